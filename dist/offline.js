// The offline library: the manga saved under Downloads/Quarn, and a reader for them.
(() => {
  const $ = (id) => document.getElementById(id);
  const desktop = window.QuarnDesktop;
  let library = { path: '', manga: [] };
  let reading = null; // { manga, page } with page counted from 0

  const pagesText = (count) => (count === 1 ? '1 page' : `${count} pages`);
  const fileUrl = (manga, file) => desktop.assetUrl(`${manga.path}/${file}`);
  const folderName = (manga) => manga.path.slice(manga.path.lastIndexOf('/') + 1);

  // ---- What is remembered, in this page's own storage: per title its mode, its page and when it
  // was last read; the fit for every title.

  const MODES = ['rtl', 'ltr', 'strip'];
  const FITS = ['height', 'width', 'original'];
  const FIT_LABELS = { height: 'Fit height', width: 'Fit width', original: 'Original size' };

  function readStored(key, fallback) {
    try {
      return JSON.parse(localStorage.getItem(key)) ?? fallback;
    } catch (_) {
      return fallback;
    }
  }
  // Keyed by folder name, which may be any name at all ("__proto__", "constructor"): a map with no
  // prototype, so that every name is a key of its own.
  const titles = Object.create(null);
  const storedTitles = readStored('quarn.offline.titles', {});
  if (storedTitles && typeof storedTitles === 'object' && !Array.isArray(storedTitles))
    for (const [name, entry] of Object.entries(storedTitles)) titles[name] = entry;
  let fit = FITS.includes(localStorage.getItem('quarn.offline.fit')) ? localStorage.getItem('quarn.offline.fit') : 'height';

  function remembered(manga) {
    const entry = titles[folderName(manga)];
    return entry && typeof entry === 'object' ? entry : {};
  }
  function saveTitles() {
    try {
      localStorage.setItem('quarn.offline.titles', JSON.stringify(titles));
    } catch (_) {}
  }
  function remember(manga, changes) {
    titles[folderName(manga)] = { ...remembered(manga), ...changes };
    saveTitles();
  }
  // Manga read right to left, so that is where a title starts until the user picks another mode.
  const modeOf = (manga) => (MODES.includes(remembered(manga).mode) ? remembered(manga).mode : 'rtl');
  function placeOf(manga) {
    const page = remembered(manga).page;
    return Number.isInteger(page) && page >= 0 && page < manga.files.length ? page : null;
  }

  // ---- Back to the service

  const retry = $('retry');
  function setStatus(title, text) {
    $('status-title').textContent = title;
    $('status-text').textContent = text;
  }
  async function backToQuarn() {
    retry.disabled = true;
    $('online-back').disabled = true;
    setStatus('Trying to reach Quarn…', 'This takes a few seconds at most.');
    try {
      await desktop.invoke('retry_service');
      setStatus('Quarn answers again', 'Opening Quarn…');
    } catch (_) {
      setStatus('Quarn still cannot be reached', 'Check your connection. Quarn tries again every 30 seconds.');
      retry.disabled = false;
      $('online-back').disabled = false;
      $('online-notice').hidden = true;
    }
  }
  retry.addEventListener('click', backToQuarn);
  $('online-back').addEventListener('click', backToQuarn);
  $('online-dismiss').addEventListener('click', () => {
    $('online-notice').hidden = true;
    focusReader();
  });
  // The service answers again: from the library the window goes back at once; a reader in the
  // middle of a manga is only told, and goes back when it chooses to.
  desktop.event.listen('service-reachable', () => {
    if (reading) $('online-notice').hidden = false;
    else backToQuarn();
  });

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

  // "3 pages"; "4 of 6 pages, download stopped" when the download never got to its end.
  function pagesOf(manga) {
    const have = manga.files.length;
    const download = manga.download;
    if (download && download.pages > have)
      return `${have} of ${download.pages} pages${download.finished ? '' : ', download stopped'}`;
    if (download && !download.finished) return `${pagesText(have)}, download stopped`;
    return pagesText(have);
  }

  function span(className, text) {
    const node = document.createElement('span');
    node.className = className;
    node.textContent = text;
    return node;
  }

  function actionButton(text, label, action) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'button small ghost';
    button.textContent = text;
    button.setAttribute('aria-label', label);
    button.addEventListener('click', action);
    return button;
  }

  function card(manga, row) {
    const index = library.manga.indexOf(manga);
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'card';
    button.dataset.index = String(index);
    button.dataset.row = row;
    const place = placeOf(manga);
    const placeText = place === null ? '' : `Page ${place + 1} of ${manga.files.length}`;
    const mark = pagesOf(manga);
    button.setAttribute('aria-label', [manga.title, placeText, mark].filter(Boolean).join(', '));
    button.append(cover(manga), span('card-title', manga.title));
    if (placeText) button.append(span('card-place', placeText));
    const pages = span('card-pages', mark);
    if (manga.download && !manga.download.finished) pages.classList.add('stopped');
    button.append(pages);
    button.addEventListener('click', () => open(index));
    const item = document.createElement('li');
    item.appendChild(button);
    if (row === 'all') {
      const actions = document.createElement('div');
      actions.className = 'card-actions';
      actions.append(
        actionButton('Show in folder', `Show ${manga.title} in its folder`, () => showInFolder(manga)),
        actionButton('Remove', `Remove ${manga.title}`, () => confirmRemove(manga)),
      );
      item.appendChild(actions);
    }
    return item;
  }

  function showLibrary() {
    const recent = library.manga
      .filter((manga) => placeOf(manga) !== null)
      .sort((a, b) => (remembered(b).read || 0) - (remembered(a).read || 0))
      .slice(0, 6);
    $('continue-shelf').replaceChildren(...recent.map((manga) => card(manga, 'continue')));
    $('continue').hidden = recent.length === 0;
    $('shelf').replaceChildren(...library.manga.map((manga) => card(manga, 'all')));
    $('count').textContent = library.manga.length ? `${library.manga.length} saved` : '';
    $('library-path').textContent = library.path;
    $('empty').hidden = library.manga.length > 0;
  }

  function showLibraryError(text) {
    $('library-error').textContent = text;
    $('library-error').hidden = !text;
  }

  async function loadLibrary() {
    try {
      library = await desktop.invoke('list_downloaded_manga');
      showLibraryError('');
    } catch (error) {
      library = { path: '', manga: [] };
      showLibraryError(`The downloaded manga could not be listed: ${error}`);
    }
    showLibrary();
    route();
  }

  async function showInFolder(manga) {
    try {
      await desktop.invoke('show_downloaded_manga', { path: manga.path });
    } catch (error) {
      showLibraryError(`The folder of ${manga.title} could not be opened: ${error}`);
    }
  }

  let removing = null;
  function confirmRemove(manga) {
    removing = manga;
    $('confirm-title').textContent = `Remove “${manga.title}”?`;
    $('confirm').returnValue = '';
    $('confirm').showModal();
    $('confirm-cancel').focus();
  }
  $('confirm').addEventListener('close', async () => {
    const manga = removing;
    removing = null;
    if (!manga) return;
    const at = library.manga.indexOf(manga);
    if ($('confirm').returnValue !== 'remove') {
      focusCard(at);
      return;
    }
    try {
      await desktop.invoke('trash_downloaded_manga', { path: manga.path });
      delete titles[folderName(manga)];
      saveTitles();
      await loadLibrary();
    } catch (error) {
      showLibraryError(`${manga.title} could not be removed: ${error}`);
    }
    focusCard(Math.min(at, library.manga.length - 1));
  });

  function focusCard(index) {
    const target = document.querySelector(`#shelf .card[data-index="${index}"]`);
    if (target) target.focus();
  }

  // Arrow keys move between the cards of a shelf, as in a grid; Delete removes the focused title.
  function onLibraryKey(event) {
    const current = document.activeElement;
    if (!current || !current.classList.contains('card')) return;
    if (event.key === 'Delete' && current.dataset.row === 'all') {
      event.preventDefault();
      confirmRemove(library.manga[Number(current.dataset.index)]);
      return;
    }
    const cards = [...current.closest('.shelf').querySelectorAll('.card')];
    const at = cards.indexOf(current);
    const columns = cards.filter((c) => c.offsetTop === cards[0].offsetTop).length || 1;
    const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -columns, ArrowDown: columns }[event.key];
    if (!step) return;
    event.preventDefault();
    const next = cards[Math.min(Math.max(at + step, 0), cards.length - 1)];
    next.focus();
    next.scrollIntoView({ block: 'nearest' });
  }

  // ---- The reader: #/read/<manga index>/<page number>

  const reader = $('reader');
  const stage = $('stage');
  const strip = $('strip');

  function open(index) {
    const manga = library.manga[index];
    location.hash = `#/read/${index}/${(placeOf(manga) ?? 0) + 1}`;
  }

  function focusReader() {
    (modeOf(reading.manga) === 'strip' ? strip : stage).focus({ preventScroll: true });
  }

  // The page turned to is shown at once where it was fetched and decoded ahead: the two pages
  // after the current one and the one before it are kept ready, each in an image of its own.
  const prepared = new Map(); // asset URL -> { img, ready: Promise<boolean> }
  function preparedImage(url) {
    let entry = prepared.get(url);
    if (!entry) {
      const img = new Image();
      img.className = 'page';
      img.alt = '';
      img.src = url;
      const ready = img.decode().then(
        () => true,
        () => img.complete && img.naturalWidth > 0,
      );
      ready.then((ok) => img.classList.toggle('wide', ok && img.naturalWidth > img.naturalHeight));
      entry = { img, ready };
      prepared.set(url, entry);
    }
    return entry;
  }

  function prepareAround(manga, page) {
    const wanted = new Set();
    for (const near of [page, page + 1, page + 2, page - 1]) {
      if (near < 0 || near >= manga.files.length) continue;
      const url = fileUrl(manga, manga.files[near]);
      wanted.add(url);
      preparedImage(url);
    }
    for (const url of prepared.keys()) if (!wanted.has(url)) prepared.delete(url);
  }

  function showLabel() {
    const { manga, page } = reading;
    $('page-label').textContent = `Page ${page + 1} of ${manga.files.length}`;
    stage.dataset.page = String(page + 1);
    strip.dataset.page = String(page + 1);
  }

  function showPaged() {
    const { manga, page } = reading;
    const count = manga.files.length;
    const entry = preparedImage(fileUrl(manga, manga.files[page]));
    const current = $('page-image');
    if (current !== entry.img) {
      current.removeAttribute('id');
      entry.img.id = 'page-image';
      current.replaceWith(entry.img);
    }
    entry.img.alt = `Page ${page + 1} of ${count}`;
    entry.img.hidden = false;
    $('page-error').hidden = true;
    entry.ready.then((ok) => {
      if ($('page-image') !== entry.img || ok) return;
      entry.img.hidden = true;
      $('page-error').hidden = false;
    });
    $('prev').disabled = page === 0;
    $('next').disabled = page === count - 1;
    stage.scrollTo(0, 0);
    showLabel();
    prepareAround(manga, page);
  }

  // ---- The strip: every page one below the other, each loaded as it comes near the view.

  let stripObserver = null;
  let stripManga = null;

  function placeholderHeight() {
    const height = strip.clientHeight;
    const width = Math.min(strip.clientWidth, 900);
    return fit === 'height' ? height : Math.round((width * 860) / 600);
  }

  function loadSlot(slot) {
    const img = slot.firstChild;
    if (img.getAttribute('src')) return;
    img.addEventListener('load', () => {
      // A page that grows above the view pushes the one being read down: scroll by as much.
      const above = slot.getBoundingClientRect().bottom <= strip.getBoundingClientRect().top;
      const before = slot.offsetHeight;
      img.classList.toggle('wide', img.naturalWidth > img.naturalHeight);
      slot.style.height = '';
      slot.classList.add('loaded');
      if (above) strip.scrollTop += slot.offsetHeight - before;
    }, { once: true });
    img.addEventListener('error', () => slot.classList.add('failed'), { once: true });
    img.src = img.dataset.src;
  }

  function buildStrip(manga) {
    if (stripObserver) stripObserver.disconnect();
    stripManga = manga;
    strip.style.setProperty('--strip-height', `${strip.clientHeight}px`);
    const height = placeholderHeight();
    const slots = manga.files.map((file, i) => {
      const slot = document.createElement('div');
      slot.className = 'strip-page';
      slot.dataset.page = String(i + 1);
      slot.style.height = `${height}px`;
      const img = document.createElement('img');
      img.alt = `Page ${i + 1} of ${manga.files.length}`;
      img.dataset.src = fileUrl(manga, file);
      slot.appendChild(img);
      return slot;
    });
    strip.replaceChildren(...slots);
    stripObserver = new IntersectionObserver((entries) => {
      for (const entry of entries) if (entry.isIntersecting) loadSlot(entry.target);
    }, { root: strip, rootMargin: '150% 0px' });
    for (const slot of slots) stripObserver.observe(slot);
  }

  function scrollStripTo(page) {
    const slot = strip.children[page];
    if (slot) strip.scrollTop = slot.offsetTop;
  }

  // The page being read is the one across a line a third of the way down the view.
  function stripPageInView() {
    const line = strip.scrollTop + strip.clientHeight / 3;
    let page = 0;
    for (const slot of strip.children) {
      if (slot.offsetTop > line) break;
      page = Number(slot.dataset.page) - 1;
    }
    if (strip.scrollTop + strip.clientHeight >= strip.scrollHeight - 2) page = strip.children.length - 1;
    return page;
  }

  let scrollPending = false;
  strip.addEventListener('scroll', () => {
    if (scrollPending) return;
    scrollPending = true;
    requestAnimationFrame(() => {
      scrollPending = false;
      if (!reading || modeOf(reading.manga) !== 'strip') return;
      const page = stripPageInView();
      if (page !== reading.page) {
        reading.page = page;
        keepPlace();
        showLabel();
      }
    });
  });

  // ---- Reader layout: mode, fit, bars

  function applyMode() {
    const mode = modeOf(reading.manga);
    reader.dataset.mode = mode;
    reader.dataset.fit = fit;
    for (const button of document.querySelectorAll('.mode'))
      button.setAttribute('aria-pressed', String(button.dataset.mode === mode));
    $('fit').textContent = FIT_LABELS[fit];
    // The buttons stand where a click on the page turns the same way.
    $('prev').textContent = mode === 'rtl' ? '›' : '‹';
    $('next').textContent = mode === 'rtl' ? '‹' : '›';
    stage.hidden = mode === 'strip';
    strip.hidden = mode !== 'strip';
  }

  function show() {
    applyMode();
    if (modeOf(reading.manga) === 'strip') {
      if (stripManga !== reading.manga) buildStrip(reading.manga);
      scrollStripTo(reading.page);
      showLabel();
    } else {
      showPaged();
    }
  }

  function keepPlace() {
    remember(reading.manga, { page: reading.page, read: Date.now() });
    history.replaceState(null, '', `#/read/${library.manga.indexOf(reading.manga)}/${reading.page + 1}`);
  }

  function goTo(page) {
    if (!reading) return;
    const target = Math.min(Math.max(page, 0), reading.manga.files.length - 1);
    if (target === reading.page) return;
    reading.page = target;
    keepPlace();
    if (modeOf(reading.manga) === 'strip') {
      scrollStripTo(target);
      showLabel();
    } else {
      showPaged();
    }
  }
  const turn = (step) => reading && goTo(reading.page + step);
  // A side of the page, left or right, turns forward or back as the reading direction has it.
  const turnToward = (side) => turn((side === 'right') !== (modeOf(reading.manga) === 'rtl') ? 1 : -1);

  function setMode(mode) {
    if (!reading || !MODES.includes(mode)) return;
    remember(reading.manga, { mode });
    show();
    focusReader();
  }

  function setFit(next) {
    fit = next;
    try {
      localStorage.setItem('quarn.offline.fit', fit);
    } catch (_) {}
    stripManga = null;
    if (reading) show();
  }

  function setBars(shown) {
    document.body.classList.toggle('bars-hidden', !shown);
  }

  function route() {
    const match = /^#\/read\/(\d+)\/(\d+)$/.exec(location.hash);
    const manga = match && library.manga[Number(match[1])];
    if (!manga) {
      const was = reading;
      reading = null;
      document.body.dataset.view = 'library';
      reader.hidden = true;
      $('library').hidden = false;
      $('online-notice').hidden = true;
      setBars(true);
      if (was) {
        // Its card now shows the page where the reader stopped.
        showLibrary();
        focusCard(library.manga.indexOf(was.manga));
      }
      return;
    }
    const page = Math.min(Math.max(Number(match[2]) - 1, 0), manga.files.length - 1);
    const fresh = !reading || reading.manga !== manga;
    reading = { manga, page };
    remember(manga, { page, read: Date.now() });
    document.body.dataset.view = 'reader';
    $('library').hidden = true;
    reader.hidden = false;
    $('reader-title').textContent = manga.title;
    if (fresh) {
      stripManga = null;
      setBars(true);
    }
    show();
    if (fresh) focusReader();
  }

  $('back').addEventListener('click', () => { location.hash = '#/library'; });
  $('prev').addEventListener('click', (event) => { event.stopPropagation(); turn(-1); });
  $('next').addEventListener('click', (event) => { event.stopPropagation(); turn(1); });
  for (const button of document.querySelectorAll('.mode'))
    button.addEventListener('click', () => setMode(button.dataset.mode));
  $('fit').addEventListener('click', () => setFit(FITS[(FITS.indexOf(fit) + 1) % FITS.length]));
  // A click on the first third of the page turns one way, on the last third the other, and the
  // middle shows or hides the bars.
  stage.addEventListener('click', (event) => {
    const box = stage.getBoundingClientRect();
    const at = (event.clientX - box.left) / box.width;
    if (at < 1 / 3) turnToward('left');
    else if (at > 2 / 3) turnToward('right');
    else setBars(document.body.classList.contains('bars-hidden'));
  });
  // Hidden bars come back as soon as the keyboard reaches them.
  $('reader-bar').addEventListener('focusin', () => setBars(true));

  function onReaderKey(event) {
    const inStrip = modeOf(reading.manga) === 'strip';
    const key = event.key === ' ' ? (event.shiftKey ? 'PageUp' : 'PageDown') : event.key;
    if (key === 'Escape') {
      location.hash = '#/library';
    } else if (key === 'ArrowLeft' || key === 'ArrowRight') {
      if (inStrip) turn(key === 'ArrowRight' ? 1 : -1);
      else turnToward(key === 'ArrowRight' ? 'right' : 'left');
    } else if ((key === 'PageUp' || key === 'PageDown') && !inStrip) {
      turn(key === 'PageDown' ? 1 : -1);
    } else if (key === 'Home' || key === 'End') {
      goTo(key === 'Home' ? 0 : reading.manga.files.length - 1);
    } else if (key === 'm' || key === 'M') {
      const mode = modeOf(reading.manga);
      setMode(MODES[(MODES.indexOf(mode) + 1) % MODES.length]);
    } else if (key === 'f' || key === 'F') {
      setFit(FITS[(FITS.indexOf(fit) + 1) % FITS.length]);
    } else {
      return;
    }
    event.preventDefault();
  }

  document.addEventListener('keydown', (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey || $('confirm').open) return;
    // Keys typed into a button of the bars act on the button (Enter, Space), except for turning.
    if (reading) {
      if (event.key === 'Tab') setBars(true);
      if (event.target.closest && event.target.closest('.reader-bar, .online-notice') &&
          (event.key === ' ' || event.key === 'Enter')) return;
      onReaderKey(event);
    } else {
      onLibraryKey(event);
    }
  });
  window.addEventListener('hashchange', route);
  window.addEventListener('resize', () => {
    if (!reading || modeOf(reading.manga) !== 'strip') return;
    stripManga = null;
    show();
  });

  loadLibrary();
})();
