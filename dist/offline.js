// The offline library: the manga saved under Downloads/Quarn, and a reader for them.
(() => {
  const $ = (id) => document.getElementById(id);
  const desktop = window.QuarnDesktop;
  const { t, tn, tParts } = window.QuarnI18n;
  let library = { path: '', manga: [] };
  let reading = null; // { manga, page } with page counted from 0

  const pagesText = (count) => tn('{count} page', '{count} pages', count, { count });
  const pageOf = (page, count) => t('Page {page} of {count}', { page, count });
  const fileUrl = (manga, file) => desktop.assetUrl(`${manga.path}/${file}`);
  const folderName = (manga) => manga.path.slice(manga.path.lastIndexOf('/') + 1);

  // ---- What is remembered, in this page's own storage: per title its mode, its page and when it
  // was last read; the fit for every title.

  const MODES = ['rtl', 'ltr', 'strip'];
  const FITS = ['height', 'width', 'original'];
  const FIT_LABELS = { height: t('Fit height'), width: t('Fit width'), original: t('Original size') };
  const LAYOUTS = ['auto', 'one', 'two'];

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
  const storedChoice = (key, choices) => (choices.includes(localStorage.getItem(key)) ? localStorage.getItem(key) : choices[0]);
  let fit = storedChoice('quarn.offline.fit', FITS);
  // One page, two, or two when the window is wider than tall: like the fit, for every title.
  let layout = storedChoice('quarn.offline.layout', LAYOUTS);
  function storeChoice(key, value) {
    try {
      localStorage.setItem(key, value);
    } catch (_) {}
  }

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
  const shiftedOf = (manga) => remembered(manga).shifted === true;
  // The pages seen to be wider than tall, kept so that the pairing before them is right next time.
  function wideOf(manga) {
    const wide = remembered(manga).wide;
    return new Set(Array.isArray(wide) ? wide.filter(Number.isInteger) : []);
  }
  function placeOf(manga) {
    const page = remembered(manga).page;
    return Number.isInteger(page) && page >= 0 && page < manga.pages ? page : null;
  }

  // ---- Back to the service

  const retry = $('retry');
  function setStatus(title, text) {
    $('status-title').textContent = title;
    $('status-text').textContent = text;
  }
  // The header says why the library shows: the program opens it with ?by=choice when the user asked
  // for it while Quarn answered, and without when a page of Quarn could not be loaded.
  const unreachable = () => setStatus(t('Quarn cannot be reached'), t('Check your connection. Quarn tries again every 30 seconds.'));
  if (new URLSearchParams(location.search).get('by') === 'choice')
    setStatus(t('Library opened from Quarn'), t('Quarn was answering when you left it. Back to Quarn returns to the page you left.'));
  else unreachable();
  // A service just seen answering that fails the next try is most likely still starting up: the
  // way back is tried again a few times, seconds apart, rather than only at the next regular check.
  const RETURN_TRIES = 3;
  const RETURN_TRY_GAP = 3000;
  let returnTries = 0;
  let returnTimer = null;
  async function backToQuarn() {
    clearTimeout(returnTimer);
    retry.disabled = true;
    $('online-back').disabled = true;
    setStatus(t('Trying to reach Quarn…'), t('This takes a few seconds at most.'));
    try {
      await desktop.invoke('retry_service');
      setStatus(t('Quarn answers again'), t('Opening Quarn…'));
    } catch (_) {
      setStatus(t('Quarn still cannot be reached'), t('Check your connection. Quarn tries again every 30 seconds.'));
      retry.disabled = false;
      $('online-back').disabled = false;
      $('online-notice').hidden = true;
      if (returnTries > 0) {
        returnTries -= 1;
        returnTimer = setTimeout(backToQuarn, RETURN_TRY_GAP);
      }
    }
  }
  retry.addEventListener('click', backToQuarn);
  $('online-back').addEventListener('click', backToQuarn);
  $('online-dismiss').addEventListener('click', () => {
    $('online-notice').hidden = true;
    focusReader();
  });
  // The service answers again: from the library the window goes back at once; a reader in the
  // middle of a manga is only told, and goes back when it chooses to. The header says so until a
  // later check finds the service gone again.
  desktop.event.listen('service-reachable', () => {
    if (retry.disabled) return;
    returnTries = RETURN_TRIES;
    setStatus(t('Quarn can be reached again'), t('Back to Quarn opens the page that could not be shown.'));
    if (reading) $('online-notice').hidden = false;
    else backToQuarn();
  });
  desktop.event.listen('service-unreachable', () => {
    if (retry.disabled) return;
    returnTries = 0;
    clearTimeout(returnTimer);
    unreachable();
    $('online-notice').hidden = true;
  });

  // ---- The library

  // A cover is loaded once its card comes near the view: a library of thousands of titles never
  // reads thousands of images at once.
  const coverObserver = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      if (!entry.isIntersecting) continue;
      const img = entry.target.firstChild;
      coverObserver.unobserve(entry.target);
      img.src = img.dataset.src;
    }
  }, { root: $('library'), rootMargin: '50% 0px' });

  // The empty library's hint holds the service's button name and the folder.
  $('empty-text').replaceChildren(...tParts(
    'When Quarn is back, open a manga and choose {download}. Its pages are saved in {folder} and can be read here without a network.',
    { download: $('empty-text').querySelector('strong'), folder: $('library-path') },
  ));

  // A title's cover in each row is made once per listing of the library, and kept while the reader
  // is open: going back to the library shows the covers already painted instead of reading every
  // one of them again. A new listing (after a download, a removal) reads them anew.
  let covers = new Map(); // row + '\n' + asset URL -> cover
  function cover(manga, row) {
    const url = fileUrl(manga, manga.cover);
    const key = `${row}\n${url}`;
    if (covers.has(key)) return covers.get(key);
    const frame = document.createElement('span');
    frame.className = 'cover';
    const img = document.createElement('img');
    img.alt = '';
    img.decoding = 'async';
    img.addEventListener('error', () => frame.classList.add('missing'));
    img.dataset.src = url;
    frame.appendChild(img);
    coverObserver.observe(frame);
    covers.set(key, frame);
    return frame;
  }

  // "3 pages"; "4 of 6 pages, download stopped" when the download never got to its end.
  function pagesOf(manga) {
    const have = manga.pages;
    const download = manga.download;
    const total = download && download.pages;
    if (download && total > have)
      return download.finished
        ? t('{have} of {total} pages', { have, total })
        : t('{have} of {total} pages, download stopped', { have, total });
    if (download && !download.finished) return t('{pages}, download stopped', { pages: pagesText(have) });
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

  function card(manga, row, index = library.manga.indexOf(manga)) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'card';
    button.dataset.index = String(index);
    button.dataset.row = row;
    const place = placeOf(manga);
    const placeText = place === null ? '' : pageOf(place + 1, manga.pages);
    const mark = pagesOf(manga);
    button.setAttribute('aria-label', [manga.title, placeText, mark].filter(Boolean).join(', '));
    button.append(cover(manga, row), span('card-title', manga.title));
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
      if (manga.download && manga.download.resumable) actions.append(resumeButton(manga));
      actions.append(
        actionButton(t('Show in folder'), t('Show {title} in its folder', manga), () => showInFolder(manga)),
        actionButton(t('Export as CBZ'), t('Export {title} as CBZ', manga), () => exportAsCbz(manga)),
        actionButton(t('Remove'), t('Remove {title}', manga), () => confirmRemove(manga)),
      );
      item.append(actions, cardNote(manga));
    }
    return item;
  }

  // ---- Search, order and filter. The order and the filter are kept between runs; the search is
  // this visit's.

  const finder = {
    search: '',
    sort: storedChoice('quarn.offline.sort', LibraryFinder.SORTS),
    filter: storedChoice('quarn.offline.filter', LibraryFinder.FILTERS),
    folded: [], // each title folded for search, in the library's order
    items: [], // what the order and the filters read of each title, in the library's order
    ordered: [], // the positions in library.manga in the chosen order
    found: [], // the positions in library.manga of the titles shown, in order
    shown: 0, // how many of them have cards so far
    cards: new Map(), // position in library.manga -> its shelf card, made once per showing of the library
  };
  // Cards added at a time, as the end of the shelf comes near: a few rows, so that a key typed lays
  // out little more than the cards in view.
  const BATCH = 36;

  function finderItem(manga) {
    const place = placeOf(manga);
    const stopped = Boolean(manga.download && !manga.download.finished);
    return {
      title: manga.title,
      readAt: place === null ? 0 : remembered(manga).read || 0,
      started: place !== null,
      readToEnd: place === manga.pages - 1 && !stopped,
      stopped,
    };
  }

  // Made again when the library, the places or the order change; a key typed only filters.
  function orderTitles() {
    finder.items = library.manga.map(finderItem);
    finder.ordered = LibraryFinder.order(finder.items, finder.sort);
  }

  function findTitles() {
    const matches = LibraryFinder.matcher(finder.search);
    finder.found = finder.ordered.filter(
      (i) => LibraryFinder.keeps(finder.filter, finder.items[i]) && matches(finder.folded[i]));
  }

  // A key typed puts back cards made before: the cards of a library of thousands are made once,
  // and only as far as the shelf is seen.
  function shelfCard(i) {
    let item = finder.cards.get(i);
    if (!item) {
      item = card(library.manga[i], 'all', i);
      finder.cards.set(i, item);
    }
    return item;
  }

  function showMoreCards() {
    const next = finder.found.slice(finder.shown, finder.shown + BATCH);
    if (!next.length) return;
    finder.shown += next.length;
    $('shelf').append(...next.map(shelfCard));
  }
  // The end of the shelf within a view's height of the view brings more cards, however fast it
  // came there.
  function fillToShelfEnd() {
    const view = $('library');
    if (!view.clientHeight) return; // hidden behind the reader
    const limit = view.getBoundingClientRect().bottom + view.clientHeight;
    while (finder.shown < finder.found.length && $('shelf-end').getBoundingClientRect().top <= limit) showMoreCards();
  }
  new IntersectionObserver((entries) => {
    if (entries.some((entry) => entry.isIntersecting)) fillToShelfEnd();
  }, { root: $('library'), rootMargin: '0px 0px 100% 0px' }).observe($('shelf-end'));

  // The shelf made to hold `cards` in that order, leaving each card that is already where it
  // belongs: a key typed keeps the order, so it only takes some cards out and puts some in.
  function placeCards(cards) {
    const shelf = $('shelf');
    const wanted = new Set(cards);
    for (const item of [...shelf.children]) if (!wanted.has(item)) item.remove();
    let next = shelf.firstElementChild;
    for (const item of cards) {
      if (item === next) next = next.nextElementSibling;
      else shelf.insertBefore(item, next);
    }
  }

  function showFound() {
    findTitles();
    finder.shown = Math.min(BATCH, finder.found.length);
    placeCards(finder.found.slice(0, finder.shown).map(shelfCard));
    fillToShelfEnd();
    const total = library.manga.length;
    const narrowed = finder.found.length !== total;
    $('count').textContent = !total
      ? ''
      : narrowed
        ? t('{found} of {count} saved', { found: finder.found.length, count: total })
        : t('{count} saved', { count: total });
    $('no-match').hidden = !total || finder.found.length > 0;
    $('continue').hidden = narrowed || finder.filter !== 'all' || !$('continue-shelf').children.length;
  }

  function showLibrary() {
    const recent = library.manga
      .filter((manga) => placeOf(manga) !== null)
      .sort((a, b) => (remembered(b).read || 0) - (remembered(a).read || 0))
      .slice(0, 6);
    $('continue-shelf').replaceChildren(...recent.map((manga) => card(manga, 'continue')));
    finder.cards.clear();
    finder.folded = library.manga.map((manga) => LibraryFinder.fold(manga.title));
    orderTitles();
    $('finder').hidden = library.manga.length === 0;
    $('sort').value = finder.sort;
    $('filter').value = finder.filter;
    showFound();
    $('library-path').textContent = library.path;
    $('empty').hidden = library.manga.length > 0;
  }

  $('search').addEventListener('input', () => {
    finder.search = $('search').value;
    showFound();
  });
  for (const [id, key] of [['sort', 'quarn.offline.sort'], ['filter', 'quarn.offline.filter']]) {
    $(id).addEventListener('change', () => {
      finder[id] = $(id).value;
      storeChoice(key, finder[id]);
      if (id === 'sort') orderTitles();
      showFound();
    });
  }
  // In the search field, Escape empties it (then leaves it) and the down arrow goes to the titles.
  $('search').addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && $('search').value) {
      $('search').value = '';
      finder.search = '';
      showFound();
    } else if (event.key === 'Escape' || event.key === 'ArrowDown') {
      const first = $('shelf').querySelector('.card');
      if (first) first.focus();
    } else {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
  });

  function showLibraryError(text) {
    $('library-error').textContent = text;
    $('library-error').hidden = !text;
  }

  async function loadLibrary() {
    covers = new Map();
    try {
      library = await desktop.invoke('list_downloaded_manga');
      showLibraryError('');
    } catch (error) {
      library = { path: '', manga: [] };
      showLibraryError(t('The downloaded manga could not be listed: {error}', { error }));
    }
    showLibrary();
    route();
  }

  async function showInFolder(manga) {
    try {
      await desktop.invoke('show_downloaded_manga', { path: manga.path });
    } catch (error) {
      showLibraryError(t('The folder of {title} could not be opened: {error}', { title: manga.title, error }));
    }
  }

  // ---- What a card's own actions say on the card, kept by folder across the library's redraws.

  const notes = new Map(); // folder name -> { text, error }
  function cardNote(manga) {
    const note = notes.get(folderName(manga));
    const node = document.createElement('p');
    node.className = 'card-note';
    node.setAttribute('role', 'status');
    if (note) {
      node.textContent = note.text;
      node.classList.toggle('error', note.error);
    }
    return node;
  }
  function setCardNote(manga, text, error = false) {
    notes.set(folderName(manga), { text, error });
    const item = finder.cards.get(library.manga.indexOf(manga));
    const node = item && item.querySelector('.card-note');
    if (node) {
      node.textContent = text;
      node.classList.toggle('error', error);
    }
  }

  // "Export as CBZ": one archive beside the folder, read right to left unless the reader was set
  // to another mode for this title.
  async function exportAsCbz(manga) {
    setCardNote(manga, t('Exporting…'));
    try {
      const archive = await desktop.invoke('export_downloaded_manga', {
        path: manga.path,
        rightToLeft: modeOf(manga) === 'rtl',
      });
      setCardNote(manga, t('Saved as {file}', { file: archive.slice(archive.lastIndexOf('/') + 1) }));
    } catch (error) {
      setCardNote(manga, t('Could not export: {error}', { error }), true);
    }
  }

  // "Resume" on a stopped download: the missing pages go into the same folder, the card counting
  // them; at the end the library is read again. A failure leaves the download stopped, and says why.
  const resuming = new Set(); // folder names
  function resumeButton(manga) {
    const button = actionButton(t('Resume'), t('Resume the download of {title}', manga), () => resumeDownload(manga));
    button.classList.add('resume');
    button.disabled = resuming.has(folderName(manga));
    return button;
  }
  desktop.event.listen('resume-progress', ({ payload }) => {
    const manga = library.manga.find((entry) => entry.path === payload.path);
    if (manga && resuming.has(folderName(manga)))
      setCardNote(manga, t('Resuming… page {current} of {total}', payload));
  });
  async function resumeDownload(manga) {
    const folder = folderName(manga);
    if (resuming.has(folder)) return;
    resuming.add(folder);
    for (const button of document.querySelectorAll(`#shelf .card[data-index="${library.manga.indexOf(manga)}"] ~ .card-actions .resume`))
      button.disabled = true;
    setCardNote(manga, t('Resuming…'));
    let note;
    try {
      await desktop.invoke('resume_downloaded_manga', { path: manga.path });
      note = { text: t('Download finished'), error: false };
    } catch (error) {
      note = { text: t('Could not resume: {error}', { error }), error: true };
    }
    resuming.delete(folder);
    notes.set(folder, note);
    await loadLibrary();
  }

  let removing = null;
  function confirmRemove(manga) {
    removing = manga;
    $('confirm-title').textContent = t('Remove “{title}”?', manga);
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
      showLibraryError(t('{title} could not be removed: {error}', { title: manga.title, error }));
    }
    focusCard(Math.min(at, library.manga.length - 1));
  });

  // Cards are made a batch at a time: a card further down than those made so far is made first.
  function focusCard(index) {
    const at = finder.found.indexOf(index);
    while (at >= finder.shown && finder.shown < finder.found.length) showMoreCards();
    const target = document.querySelector(`#shelf .card[data-index="${index}"]`) ||
      document.querySelector('#shelf .card');
    if (target) target.focus();
  }

  // Arrow keys move between the cards of a shelf, as in a grid; Delete removes the focused title.
  function onLibraryKey(event) {
    const current = document.activeElement;
    if (event.key === '/' && !(current && current.matches('input, select'))) {
      event.preventDefault();
      $('search').focus();
      $('search').select();
      return;
    }
    if (!current || !current.classList.contains('card')) return;
    if (event.key === 'Delete' && current.dataset.row === 'all') {
      event.preventDefault();
      confirmRemove(library.manga[Number(current.dataset.index)]);
      return;
    }
    let cards = [...current.closest('.shelf').querySelectorAll('.card')];
    const at = cards.indexOf(current);
    const top = (card) => card.getBoundingClientRect().top;
    const columns = cards.filter((c) => Math.abs(top(c) - top(cards[0])) < 1).length || 1;
    const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -columns, ArrowDown: columns }[event.key];
    if (!step) return;
    event.preventDefault();
    if (current.dataset.row === 'all' && at + step >= cards.length && finder.shown < finder.found.length) {
      showMoreCards();
      cards = [...$('shelf').querySelectorAll('.card')];
    }
    const next = cards[Math.min(Math.max(at + step, 0), cards.length - 1)];
    next.focus();
    next.scrollIntoView({ block: 'nearest' });
  }

  // ---- The reader: #/read/<manga index>/<page number>

  const reader = $('reader');
  const stage = $('stage');
  const strip = $('strip');
  const zoom = ReaderZoom.create(stage, $('spread'), (scale) => {
    $('zoom-label').textContent = `${Math.round(scale * 100)}%`;
    $('zoom-label').hidden = scale === 1;
  });

  function open(index) {
    const manga = library.manga[index];
    location.hash = `#/read/${index}/${(placeOf(manga) ?? 0) + 1}`;
  }

  function focusReader() {
    (modeOf(reading.manga) === 'strip' ? strip : stage).focus({ preventScroll: true });
  }

  // The spread turned to shows at once where it was fetched and painted ahead: the spread after the
  // current one and the one after that, and the one before it, are kept ready, each a layer of its
  // own stacked on the stage, hidden, and a turn only makes another layer the one shown. The engine
  // does the costly part of showing a large image the first time it paints it, decoded before or
  // not, so each page made ready is painted once, beneath the stage's background where nothing of it
  // shows, and then hidden again.
  const prepared = new Map(); // asset URL -> { img, ready: Promise<boolean> }
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  // Once the frame that paints what was changed now has been drawn.
  const afterPaint = () => nextFrame().then(nextFrame).then(() => new Promise((resolve) => setTimeout(resolve, 0)));
  function preparedImage(manga, page, shownNow = false) {
    const url = fileUrl(manga, manga.files[page]);
    let entry = prepared.get(url);
    if (!entry) {
      const img = new Image();
      img.className = 'page';
      img.alt = '';
      img.src = url;
      const ready = new Promise((resolve) => {
        img.addEventListener('load', () => resolve(img.naturalWidth > 0), { once: true });
        img.addEventListener('error', () => resolve(false), { once: true });
      });
      ready.then((ok) => {
        if (!ok) return;
        const wide = img.naturalWidth > img.naturalHeight;
        img.classList.toggle('wide', wide);
        learnShape(manga, page, wide);
      });
      // A page shown at once is painted as it comes; one made ready ahead is decoded off the main
      // thread first, so that painting it beneath the stage takes little.
      if (!shownNow) {
        ready.then((ok) => ok && img.decode().catch(() => {})).then(async () => {
          if (!img.naturalWidth || !img.parentNode || img.closest('.layer.shown')) return;
          img.classList.add('priming');
          await nextFrame();
          await nextFrame();
          img.classList.remove('priming');
        });
      }
      entry = { img, ready };
      prepared.set(url, entry);
    }
    return entry;
  }

  // The layer of a spread, its images from left to right, made or taken from the stage.
  const layerKey = (images) => images.map((img) => img.getAttribute('src')).join('\n');
  function layerOf(images) {
    const key = layerKey(images);
    let layer = [...stage.querySelectorAll(':scope > .layer')].find((each) => each.dataset.key === key);
    if (!layer) {
      layer = document.createElement('div');
      layer.className = 'layer';
      layer.dataset.key = key;
      layer.setAttribute('aria-hidden', 'true');
      const spread = document.createElement('div');
      spread.className = 'spread';
      layer.append(spread);
      stage.insertBefore(layer, $('page-error'));
    }
    // An image has one place: a spread paired anew takes its images from the layers they were in.
    const spread = layer.firstChild;
    if (images.some((img, i) => spread.children[i] !== img) || spread.children.length !== images.length)
      spread.replaceChildren(...images);
    spread.dataset.count = String(images.length);
    return layer;
  }

  function showLayer(layer) {
    const spread = layer.firstChild;
    if (spread.id === 'spread') return spread;
    const was = $('spread');
    was.removeAttribute('id');
    was.parentNode.classList.remove('shown');
    was.parentNode.setAttribute('aria-hidden', 'true');
    spread.id = 'spread';
    layer.classList.add('shown');
    layer.removeAttribute('aria-hidden');
    for (const img of spread.children) img.classList.remove('priming');
    zoom.retarget(spread);
    return spread;
  }

  // A page found wider than tall (or no longer so) changes the pairing from there on.
  function learnShape(manga, page, wide) {
    const known = wideOf(manga);
    if (known.has(page) === wide) return;
    if (wide) known.add(page);
    else known.delete(page);
    remember(manga, { wide: [...known].sort((a, b) => a - b) });
    if (reading && reading.manga === manga && modeOf(manga) !== 'strip' && twoPages()) showPaged();
  }

  const twoPages = () => layout === 'two' || (layout === 'auto' && window.innerWidth > window.innerHeight);
  const spreadsOf = (manga) =>
    ReaderSpreads.spreadsOf(manga.files.length, wideOf(manga), shiftedOf(manga), twoPages());

  // The spreads near the one at `at`; the layers of others are let go. New pages are fetched once
  // the spread shown has been drawn: until then they would only slow it down.
  let preparing = 0;
  function prepareAround(manga, spreads, at, shown) {
    const near = [at, at + 1, at + 2, at - 1].filter((index) => spreads[index]);
    const pagesOf = (index) => ReaderSpreads.leftToRight(spreads[index], modeOf(manga) === 'rtl');
    const urls = (index) => pagesOf(index).map((page) => fileUrl(manga, manga.files[page]));
    const wanted = new Set(near.flatMap(urls));
    const keys = new Set(near.map((index) => urls(index).join('\n')));
    for (const url of prepared.keys()) if (!wanted.has(url)) prepared.delete(url);
    for (const layer of stage.querySelectorAll(':scope > .layer:not(.shown)'))
      if (!keys.has(layer.dataset.key)) layer.remove();
    const round = ++preparing;
    Promise.all(shown.map((entry) => entry.ready)).then(afterPaint).then(() => {
      if (round !== preparing || !reading || reading.manga !== manga) return;
      for (const index of near.slice(1))
        layerOf(pagesOf(index).map((page) => preparedImage(manga, page).img));
    });
  }

  function showLabel(text) {
    const { manga, page } = reading;
    $('page-label').textContent = text || pageOf(page + 1, manga.files.length);
    stage.dataset.page = String(page + 1);
    strip.dataset.page = String(page + 1);
  }

  function showPaged() {
    const { manga } = reading;
    const count = manga.files.length;
    const spreads = spreadsOf(manga);
    const at = ReaderSpreads.spreadIndexOf(spreads, reading.page);
    const spread = spreads[at];
    reading.page = spread[0];
    const rtl = modeOf(manga) === 'rtl';
    const pages = ReaderSpreads.leftToRight(spread, rtl);
    const entries = pages.map((page) => preparedImage(manga, page, true));
    const images = entries.map((entry) => entry.img);
    showLayer(layerOf(images));
    for (const id of ['page-image', 'page-image-2']) if ($(id) && !images.includes($(id))) $(id).removeAttribute('id');
    pages.forEach((page, i) => {
      const img = images[i];
      img.id = page === spread[0] ? 'page-image' : 'page-image-2';
      img.alt = pageOf(page + 1, count);
      img.hidden = false;
      img.classList.toggle('left', images.length === 2 && i === 0);
      img.classList.toggle('right', images.length === 2 && i === 1);
    });
    $('page-error').hidden = true;
    entries.forEach((entry) => entry.ready.then((ok) => {
      if (ok || entry.img.parentNode !== $('spread')) return;
      entry.img.hidden = true;
      $('page-error').hidden = false;
    }));
    $('prev').disabled = at === 0;
    $('next').disabled = at === spreads.length - 1;
    $('shift').hidden = !twoPages();
    $('shift').setAttribute('aria-pressed', String(shiftedOf(manga)));
    if (!zoom.zoomed()) stage.scrollTo(0, 0);
    showLabel(spread.length === 1 ? pageOf(spread[0] + 1, count)
      : t('Pages {first}–{last} of {count}', { first: spread[0] + 1, last: spread[spread.length - 1] + 1, count }));
    prepareAround(manga, spreads, at, entries);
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
      img.alt = pageOf(i + 1, manga.files.length);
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
    for (const button of document.querySelectorAll('.layout'))
      button.setAttribute('aria-pressed', String(button.dataset.layout === layout));
    $('layout').hidden = mode === 'strip';
    $('shift').hidden = mode === 'strip' || !twoPages();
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
    const forward = target > reading.page;
    reading.page = target;
    if (modeOf(reading.manga) === 'strip') {
      keepPlace();
      scrollStripTo(target);
      showLabel();
    } else {
      showPaged();
      keepPlace();
      zoom.place(forward, modeOf(reading.manga) === 'rtl');
    }
  }
  // A step is a page in the strip, a spread (one page or two) otherwise.
  function turn(step) {
    if (!reading) return;
    if (modeOf(reading.manga) === 'strip') {
      goTo(reading.page + step);
      return;
    }
    const spreads = spreadsOf(reading.manga);
    const at = ReaderSpreads.spreadIndexOf(spreads, reading.page) + step;
    if (at >= 0 && at < spreads.length) goTo(spreads[at][0]);
  }
  // A side of the page, left or right, turns forward or back as the reading direction has it.
  const turnToward = (side) => turn((side === 'right') !== (modeOf(reading.manga) === 'rtl') ? 1 : -1);

  function setMode(mode) {
    if (!reading || !MODES.includes(mode)) return;
    remember(reading.manga, { mode });
    zoom.reset();
    show();
    focusReader();
  }

  function setFit(next) {
    fit = next;
    storeChoice('quarn.offline.fit', fit);
    stripManga = null;
    zoom.reset();
    if (reading) show();
  }

  function setLayout(next) {
    layout = next;
    storeChoice('quarn.offline.layout', layout);
    zoom.reset();
    if (reading) show();
  }

  // The cover alone (or not): every later pair moves by one page.
  function toggleShift() {
    if (!reading || modeOf(reading.manga) === 'strip' || !twoPages()) return;
    remember(reading.manga, { shifted: !shiftedOf(reading.manga) });
    show();
  }

  function setBars(shown) {
    document.body.classList.toggle('bars-hidden', !shown);
  }

  // A title's page files are read when it is opened: the library only counts them.
  async function readPages(manga) {
    let files = null;
    try {
      files = await desktop.invoke('list_downloaded_pages', { path: manga.path });
    } catch (error) {
      showLibraryError(t('The downloaded manga could not be listed: {error}', { error }));
    }
    if (!library.manga.includes(manga)) return; // the library was read again meanwhile
    if (files && files.length) {
      manga.files = files;
      manga.pages = files.length;
      route();
      return;
    }
    location.hash = '#/library';
    if (files) loadLibrary(); // its pages are gone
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
    if (!manga.files) {
      readPages(manga);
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
      zoom.reset();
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
  for (const button of document.querySelectorAll('.layout'))
    button.addEventListener('click', () => setLayout(button.dataset.layout));
  $('shift').addEventListener('click', toggleShift);
  // A click on the first third of the page turns one way, on the last third the other, and the
  // middle shows or hides the bars.
  stage.addEventListener('click', (event) => {
    if (zoom.takeDrag()) return;
    const box = stage.getBoundingClientRect();
    const at = (event.clientX - box.left) / box.width;
    if (at < 1 / 3) turnToward('left');
    else if (at > 2 / 3) turnToward('right');
    else setBars(document.body.classList.contains('bars-hidden'));
  });
  // The wheel: with Ctrl it zooms at the pointer; over a zoomed page it moves the view; over a page
  // that fits it turns, once per gesture, so that one swipe of a touchpad (a stream of small steps)
  // turns one page and each notch of a mouse wheel one more.
  const WHEEL_THRESHOLD = 40; // pixels of one gesture that make a turn
  const WHEEL_GESTURE_GAP = 200; // milliseconds of quiet that end a gesture
  const wheel = { sum: 0, turned: false, timer: 0 };
  const wheelPixels = (event, delta) => delta * (event.deltaMode === 1 ? 40 : event.deltaMode === 2 ? stage.clientHeight : 1);
  stage.addEventListener('wheel', (event) => {
    if (!reading || modeOf(reading.manga) === 'strip') return;
    const dx = wheelPixels(event, event.deltaX);
    const dy = wheelPixels(event, event.deltaY);
    if (event.ctrlKey) {
      event.preventDefault();
      zoom.zoomBy(Math.exp(-Math.max(-100, Math.min(100, dy)) * (Math.log(ReaderZoom.STEP) / 50)),
                  event.clientX, event.clientY);
      return;
    }
    if (zoom.zoomed()) {
      event.preventDefault();
      zoom.pan(-dx, -dy);
      return;
    }
    if (stage.scrollHeight > stage.clientHeight + 1 || stage.scrollWidth > stage.clientWidth + 1) return;
    event.preventDefault();
    clearTimeout(wheel.timer);
    wheel.timer = setTimeout(() => Object.assign(wheel, { sum: 0, turned: false }), WHEEL_GESTURE_GAP);
    if (wheel.turned) return;
    wheel.sum += Math.abs(dx) > Math.abs(dy) ? dx : dy;
    if (Math.abs(wheel.sum) < WHEEL_THRESHOLD) return;
    wheel.turned = true;
    if (Math.abs(dx) > Math.abs(dy)) turnToward(wheel.sum > 0 ? 'right' : 'left');
    else turn(wheel.sum > 0 ? 1 : -1);
  }, { passive: false });

  // Hidden bars come back as soon as the keyboard reaches them.
  $('reader-bar').addEventListener('focusin', () => setBars(true));

  // Zoomed, the arrow keys move over the page; at its edge, left and right turn it.
  const PAN_KEYS = { ArrowLeft: [1, 0], ArrowRight: [-1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1] };
  function panByKey(key) {
    const [dx, dy] = PAN_KEYS[key];
    const moved = zoom.pan(dx * stage.clientWidth * 0.2, dy * stage.clientHeight * 0.2);
    if (!moved && dx) turnToward(dx > 0 ? 'left' : 'right');
  }

  function onReaderKey(event) {
    const inStrip = modeOf(reading.manga) === 'strip';
    const key = event.key === ' ' ? (event.shiftKey ? 'PageUp' : 'PageDown') : event.key;
    if (key === 'Escape') {
      location.hash = '#/library';
    } else if (key in PAN_KEYS && !inStrip && zoom.zoomed()) {
      panByKey(key);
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
    } else if ((key === 'p' || key === 'P') && !inStrip) {
      setLayout(LAYOUTS[(LAYOUTS.indexOf(layout) + 1) % LAYOUTS.length]);
    } else if (key === 's' || key === 'S') {
      toggleShift();
    } else {
      return;
    }
    event.preventDefault();
  }

  // Ctrl with +, - or 0 zooms the pages in the paged modes; the web view itself never zooms.
  const ZOOM_KEYS = { '+': 'in', '=': 'in', '-': 'out', _: 'out', 0: 'reset' };
  function onZoomKey(event) {
    const action = ZOOM_KEYS[event.key];
    if (!action || event.altKey || event.metaKey) return false;
    event.preventDefault();
    if (!reading || modeOf(reading.manga) === 'strip') return true;
    if (action === 'in') zoom.zoomIn();
    else if (action === 'out') zoom.zoomOut();
    else zoom.reset();
    return true;
  }

  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey && onZoomKey(event)) return;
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
    if (!reading) return;
    if (modeOf(reading.manga) === 'strip') stripManga = null;
    else if (layout !== 'auto') return;
    show();
  });

  loadLibrary();
})();
