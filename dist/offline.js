// The offline library: the manga saved under Downloads/Quarn, and a reader for them.
(() => {
  const $ = (id) => document.getElementById(id);
  const desktop = window.QuarnDesktop;
  let library = { path: '', manga: [] };
  let reading = null; // { manga, page } with page counted from 0

  const pagesText = (count) => (count === 1 ? '1 page' : `${count} pages`);
  const fileUrl = (manga, file) => desktop.assetUrl(`${manga.path}/${file}`);

  // ---- Trying the service again

  const retry = $('retry');
  function setStatus(title, text) {
    $('status-title').textContent = title;
    $('status-text').textContent = text;
  }
  retry.addEventListener('click', async () => {
    retry.disabled = true;
    setStatus('Trying to reach Quarn…', 'This takes a few seconds at most.');
    try {
      await desktop.invoke('retry_service');
      setStatus('Quarn answers again', 'Opening Quarn…');
    } catch (_) {
      setStatus('Quarn still cannot be reached', 'Check your connection. Quarn tries again every 30 seconds.');
      retry.disabled = false;
    }
  });

  // The service answers again: back to it.
  desktop.event.listen('service-reachable', () => desktop.invoke('retry_service').catch(() => {}));

  // ---- The library

  function cover(manga) {
    const frame = document.createElement('span');
    frame.className = 'cover';
    const img = document.createElement('img');
    img.alt = '';
    img.decoding = 'async';
    img.addEventListener('error', () => frame.classList.add('missing'));
    img.src = fileUrl(manga, manga.files[0]);
    frame.appendChild(img);
    return frame;
  }

  function card(manga, index) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'card';
    button.dataset.index = String(index);
    button.setAttribute('aria-label', `${manga.title}, ${pagesText(manga.files.length)}`);
    const title = document.createElement('span');
    title.className = 'card-title';
    title.textContent = manga.title;
    const pages = document.createElement('span');
    pages.className = 'card-pages';
    pages.textContent = pagesText(manga.files.length);
    button.append(cover(manga), title, pages);
    button.addEventListener('click', () => open(index, 0));
    const item = document.createElement('li');
    item.appendChild(button);
    return item;
  }

  function showLibrary() {
    const shelf = $('shelf');
    shelf.replaceChildren(...library.manga.map(card));
    $('count').textContent = library.manga.length ? `${library.manga.length} saved` : '';
    $('library-path').textContent = library.path;
    $('empty').hidden = library.manga.length > 0;
  }

  async function loadLibrary() {
    try {
      library = await desktop.invoke('list_downloaded_manga');
      $('library-error').hidden = true;
    } catch (error) {
      library = { path: '', manga: [] };
      $('library-error').textContent = `The downloaded manga could not be listed: ${error}`;
      $('library-error').hidden = false;
    }
    showLibrary();
    route();
  }

  // ---- The reader: #/read/<manga index>/<page number>

  function open(index, page) {
    location.hash = `#/read/${index}/${page + 1}`;
  }

  function showPage() {
    const { manga, page } = reading;
    const count = manga.files.length;
    const image = $('page-image');
    $('page-error').hidden = true;
    image.hidden = false;
    image.alt = `Page ${page + 1} of ${count}`;
    image.src = fileUrl(manga, manga.files[page]);
    $('page-label').textContent = `Page ${page + 1} of ${count}`;
    $('prev').disabled = page === 0;
    $('next').disabled = page === count - 1;
    $('stage').dataset.page = String(page + 1);
  }

  function turn(step) {
    if (!reading) return;
    const page = reading.page + step;
    if (page < 0 || page >= reading.manga.files.length) return;
    open(library.manga.indexOf(reading.manga), page);
  }

  $('page-image').addEventListener('error', () => {
    if (!$('page-image').getAttribute('src')) return;
    $('page-image').hidden = true;
    $('page-error').hidden = false;
  });

  function route() {
    const match = /^#\/read\/(\d+)\/(\d+)$/.exec(location.hash);
    const manga = match && library.manga[Number(match[1])];
    if (!manga) {
      const was = reading;
      reading = null;
      document.body.dataset.view = 'library';
      $('reader').hidden = true;
      $('library').hidden = false;
      const opened = was && document.querySelector(`.card[data-index="${library.manga.indexOf(was.manga)}"]`);
      if (opened) opened.focus();
      return;
    }
    const page = Math.min(Math.max(Number(match[2]) - 1, 0), manga.files.length - 1);
    const fresh = !reading;
    reading = { manga, page };
    document.body.dataset.view = 'reader';
    $('library').hidden = true;
    $('reader').hidden = false;
    $('reader-title').textContent = manga.title;
    showPage();
    if (fresh) $('stage').focus();
  }

  $('back').addEventListener('click', () => { location.hash = '#/library'; });
  $('prev').addEventListener('click', (event) => { event.stopPropagation(); turn(-1); });
  $('next').addEventListener('click', (event) => { event.stopPropagation(); turn(1); });
  // A click on either half of the page turns back or on, as in a book.
  $('stage').addEventListener('click', (event) => {
    const box = $('stage').getBoundingClientRect();
    turn(event.clientX < box.left + box.width / 2 ? -1 : 1);
  });
  document.addEventListener('keydown', (event) => {
    if (!reading || event.altKey || event.ctrlKey || event.metaKey) return;
    const step = { ArrowLeft: -1, PageUp: -1, ArrowRight: 1, PageDown: 1 }[event.key];
    if (step) {
      event.preventDefault();
      turn(step);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      location.hash = '#/library';
    }
  });
  window.addEventListener('hashchange', route);

  loadLibrary();
})();
