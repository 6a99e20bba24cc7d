// The reader web app. Images come through the desktop program (window.QuarnDesktop): it fetches
// them into its cache and the page shows the cached files through their asset URLs.
'use strict';

const desktop = window.QuarnDesktop;
const $ = (id) => document.getElementById(id);
const state = {
  library: null,      // [{mangaId, title, author, synopsis, tags, pages, host, bucket, photosId}]
  reader: null,       // {manga, page}
  pageToken: 0,       // the latest page asked for; older answers are dropped
  download: null,     // {manga, current, total, status: 'running' | 'done' | 'failed', text}
  progress: loadJson('quarn.progress', {}),
  lastRead: localStorage.getItem('quarn.lastRead'),
  previews: {},       // mangaId -> asset URL of its preview
};

function loadJson(key, fallback) {
  try {
    return JSON.parse(localStorage.getItem(key)) ?? fallback;
  } catch (_) {
    return fallback;
  }
}

function invoke(command, args) {
  if (!desktop) return Promise.reject('Quarn Desktop is not available in this window.');
  return desktop.invoke(command, args);
}

// Errors from the program are plain strings; anything else gets a readable form.
function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && error.message) return error.message;
  return String(error);
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function imageRequest(manga, page) {
  const request = {mangaId: manga.mangaId, host: manga.host, bucket: manga.bucket, photosId: manga.photosId};
  if (page !== undefined) request.page = page;
  return request;
}

function loadImage(img, path) {
  return new Promise((resolve, reject) => {
    img.onload = () => resolve();
    img.onerror = () => reject('The image file could not be shown.');
    img.src = desktop.assetUrl(path);
  });
}

// Sizes in decimal units, as file managers show them.
function humanSize(bytes) {
  if (bytes < 1000) return `${bytes} B`;
  let value = bytes;
  const units = ['kB', 'MB', 'GB', 'TB'];
  for (const unit of units) {
    value /= 1000;
    const text = value.toFixed(value < 100 ? 1 : 0);
    if (Number(text) < 1000 || unit === units[units.length - 1]) return `${text} ${unit}`;
  }
  return `${bytes} B`;
}

function showNotice(text) {
  const notice = $('notice');
  notice.textContent = text;
  notice.hidden = !text;
}

// ---- Routing: #/library, #/read/<mangaId>/<page>, #/storage

function route() {
  const parts = location.hash.replace(/^#\/?/, '').split('/');
  if (parts[0] === 'read' && parts[1]) return {view: 'reader', mangaId: decodeURIComponent(parts[1]),
                                               page: Math.max(1, parseInt(parts[2], 10) || 1)};
  if (parts[0] === 'storage') return {view: 'storage'};
  return {view: 'library'};
}

function show(view) {
  document.body.dataset.view = view;
  for (const name of ['library', 'reader', 'storage']) $(`${name}-view`).hidden = name !== view;
  for (const tab of document.querySelectorAll('[data-tab]')) {
    tab.classList.toggle('active', tab.dataset.tab === view || (view === 'reader' && tab.dataset.tab === 'library'));
  }
}

function onRoute() {
  const where = route();
  if (where.view === 'reader') {
    const manga = state.library && state.library.find((m) => m.mangaId === where.mangaId);
    if (!manga) {
      if (state.library) location.replace('#/library');
      return;  // the library is still loading; it routes again when it is there
    }
    show('reader');
    const page = Math.min(where.page, manga.pages);
    // Page turns rewrite the address too; that change is already on screen.
    if (state.reader && state.reader.manga === manga && state.reader.page === page) return;
    openPage(manga, page);
  } else {
    state.reader = null;
    show(where.view);
    if (where.view === 'storage') refreshCache();
    if (where.view === 'library') {
      renderProgressBadges();
      renderHero();
    }
  }
}

// ---- Library

async function loadLibrary() {
  const summary = $('library-summary');
  summary.textContent = 'Loading your library…';
  summary.classList.remove('error');
  try {
    const response = await fetch('/api/library', {cache: 'no-store'});
    if (!response.ok) throw `the service answered ${response.status}`;
    state.library = (await response.json()).manga;
  } catch (error) {
    summary.textContent = `Could not load the library: ${errorText(error)}. `;
    summary.classList.add('error');
    const retry = element('button', 'button small', 'Try again');
    retry.addEventListener('click', loadLibrary);
    summary.appendChild(retry);
    return;
  }
  const count = state.library.length;
  summary.textContent = `${count} ${count === 1 ? 'title' : 'titles'} · pick one to start reading`;
  renderLibrary();
  onRoute();
}

function renderLibrary() {
  const grid = $('grid');
  grid.replaceChildren();
  for (const manga of state.library) {
    const card = element('a', 'card');
    card.href = `#/read/${encodeURIComponent(manga.mangaId)}/${state.progress[manga.mangaId] || 1}`;
    card.dataset.mangaId = manga.mangaId;
    const cover = element('div', 'cover loading');
    const img = element('img');
    img.alt = '';
    cover.appendChild(img);
    const read = element('div', 'read-progress');
    read.appendChild(element('div', 'read-progress-fill'));
    cover.appendChild(read);
    card.appendChild(cover);
    const info = element('div', 'card-info');
    info.appendChild(element('h3', 'card-title', manga.title));
    info.appendChild(element('p', 'muted card-author', manga.author));
    const meta = element('p', 'card-meta');
    meta.appendChild(element('span', 'card-pages', `${manga.pages} pages`));
    for (const tag of manga.tags) meta.appendChild(element('span', 'tag', tag));
    info.appendChild(meta);
    card.appendChild(info);
    card.title = manga.synopsis;
    grid.appendChild(card);
    loadPreview(manga, cover, img);
  }
  renderProgressBadges();
}

// The title read last, or else the first one, on top of the library.
function renderHero() {
  if (!state.library || !state.library.length) return;
  const manga = state.library.find((m) => m.mangaId === state.lastRead) || state.library[0];
  const page = state.progress[manga.mangaId];
  $('hero').hidden = false;
  $('hero-kicker').textContent = page ? 'Continue reading' : 'Featured';
  $('hero-title').textContent = manga.title;
  $('hero-author').textContent = `${manga.author} · ${manga.pages} pages`;
  $('hero-synopsis').textContent = manga.synopsis;
  $('hero-read').textContent = page ? `Continue on page ${page}` : 'Start reading';
  $('hero-read').href = `#/read/${encodeURIComponent(manga.mangaId)}/${page || 1}`;
  const preview = state.previews[manga.mangaId];
  $('hero-cover').hidden = !preview;
  if (preview) {
    $('hero-cover').src = preview;
    $('hero-backdrop').style.backgroundImage = `url("${preview}")`;
  }
}

async function loadPreview(manga, cover, img) {
  try {
    const path = await invoke('download_preview', {request: imageRequest(manga)});
    await loadImage(img, path);
    cover.classList.remove('loading');
    state.previews[manga.mangaId] = img.src;
    renderHero();
  } catch (error) {
    cover.classList.remove('loading');
    cover.classList.add('missing');
    const note = element('div', 'cover-error');
    note.appendChild(element('strong', '', 'No cover'));
    note.appendChild(element('span', '', errorText(error)));
    cover.appendChild(note);
  }
}

function renderProgressBadges() {
  if (!state.library) return;
  for (const card of document.querySelectorAll('.card')) {
    const manga = state.library.find((m) => m.mangaId === card.dataset.mangaId);
    const page = state.progress[manga.mangaId];
    card.href = `#/read/${encodeURIComponent(manga.mangaId)}/${page || 1}`;
    const bar = card.querySelector('.read-progress');
    bar.hidden = !page;
    bar.firstChild.style.width = `${page ? (100 * page) / manga.pages : 0}%`;
  }
}

// ---- Reader

async function openPage(manga, page) {
  const token = ++state.pageToken;
  state.reader = {manga, page};
  state.progress[manga.mangaId] = page;
  state.lastRead = manga.mangaId;
  localStorage.setItem('quarn.progress', JSON.stringify(state.progress));
  localStorage.setItem('quarn.lastRead', manga.mangaId);
  if (route().page !== page || route().mangaId !== manga.mangaId) {
    location.replace(`#/read/${encodeURIComponent(manga.mangaId)}/${page}`);
  }
  $('reader-title').textContent = manga.title;
  $('reader-author').textContent = manga.author;
  $('page-label').textContent = `Page ${page} of ${manga.pages}`;
  $('prev').disabled = $('turn-prev').disabled = page <= 1;
  $('next').disabled = $('turn-next').disabled = page >= manga.pages;
  renderDots(manga, page);
  renderDownloadButton();

  const img = $('page-image');
  const stage = $('stage');
  stage.dataset.state = 'loading';
  $('page-loading').hidden = false;
  $('page-error').hidden = true;
  img.classList.add('fading');
  try {
    const path = await invoke('download_page', {request: imageRequest(manga, page)});
    if (token !== state.pageToken) return;
    await loadImage(img, path);
    if (token !== state.pageToken) return;
    img.classList.remove('fading');
    img.hidden = false;
    img.alt = `${manga.title}, page ${page}`;
    stage.dataset.state = 'shown';
    stage.dataset.page = String(page);
    if (page < manga.pages) invoke('download_page', {request: imageRequest(manga, page + 1)}).catch(() => {});
  } catch (error) {
    if (token !== state.pageToken) return;
    img.hidden = true;
    img.removeAttribute('src');
    $('page-error-text').textContent = errorText(error);
    $('page-error').hidden = false;
    stage.dataset.state = 'failed';
    stage.dataset.page = String(page);
  } finally {
    if (token === state.pageToken) $('page-loading').hidden = true;
  }
}

function turn(step) {
  if (!state.reader) return;
  const {manga, page} = state.reader;
  const next = page + step;
  if (next >= 1 && next <= manga.pages) openPage(manga, next);
}

function renderDots(manga, page) {
  const dots = $('page-dots');
  dots.replaceChildren();
  for (let n = 1; n <= manga.pages; n++) {
    const dot = element('button', n === page ? 'dot-button current' : 'dot-button', String(n));
    dot.setAttribute('aria-label', `Page ${n}`);
    dot.addEventListener('click', () => openPage(manga, n));
    dots.appendChild(dot);
  }
}

// ---- Whole-manga download, one at a time: progress events do not say which download they belong to.

function renderDownloadButton() {
  const button = $('download');
  const running = state.download && state.download.status === 'running';
  button.disabled = running;
  button.textContent = running && state.reader && state.download.manga === state.reader.manga ? 'Downloading…'
                                                                                                : 'Download';
  button.title = running ? 'A download is in progress' : 'Save every page into your Downloads folder';
}

function renderTray() {
  const download = state.download;
  const tray = $('download-tray');
  tray.hidden = !download;
  if (!download) return;
  tray.dataset.status = download.status;
  const titles = {running: 'Downloading', done: 'Downloaded', failed: 'Download stopped'};
  $('tray-status').textContent = titles[download.status];
  $('tray-title').textContent = download.manga.title;
  const progress = $('progress');
  progress.setAttribute('aria-valuemax', String(download.total));
  progress.setAttribute('aria-valuenow', String(download.current));
  $('progress-fill').style.width = `${download.total ? (100 * download.current) / download.total : 0}%`;
  const text = $('tray-text');
  text.replaceChildren();
  if (download.status === 'running') {
    text.textContent = `${download.current} of ${download.total} pages`;
  } else if (download.status === 'done') {
    text.appendChild(element('span', '', `Saved ${download.total} pages to `));
    text.appendChild(element('code', 'path', download.text));
  } else {
    text.appendChild(element('span', 'error', download.text));
  }
  $('tray-close').hidden = download.status === 'running';
  renderDownloadButton();
}

async function startDownload() {
  if (!state.reader || (state.download && state.download.status === 'running')) return;
  const manga = state.reader.manga;
  state.download = {manga, current: 0, total: manga.pages, status: 'running'};
  renderTray();
  const request = {...imageRequest(manga), title: manga.title, pages: manga.pages};
  try {
    const result = await invoke('download_manga', {request});
    state.download.status = 'done';
    state.download.current = state.download.total = result.pages;
    state.download.text = result.path;
  } catch (error) {
    state.download.status = 'failed';
    state.download.text = errorText(error);
  }
  renderTray();
}

function onProgress(message) {
  const download = state.download;
  if (!download || download.status !== 'running') return;
  download.current = message.payload.current;
  download.total = message.payload.total;
  renderTray();
}

// ---- Storage

async function refreshCache() {
  try {
    const info = await invoke('get_cache_info');
    $('cache-size').textContent = humanSize(info.size_bytes);
    $('cache-size').dataset.bytes = String(info.size_bytes);
    $('cache-bytes').textContent = `${info.size_bytes.toLocaleString('en-US')} bytes`;
    $('cache-path').textContent = info.path;
  } catch (error) {
    $('cache-size').textContent = '—';
    delete $('cache-size').dataset.bytes;
    setCacheStatus(`Could not read the cache: ${errorText(error)}`, true);
  }
}

function setCacheStatus(text, failed) {
  const status = $('cache-status');
  status.textContent = text;
  status.classList.toggle('error', Boolean(failed));
}

async function cacheAction(button, command, doneText) {
  button.disabled = true;
  setCacheStatus('');
  try {
    await invoke(command);
    setCacheStatus(doneText);
  } catch (error) {
    setCacheStatus(errorText(error), true);
  } finally {
    button.disabled = false;
    refreshCache();
  }
}

// ---- Sign-in

function renderAccount() {
  const account = loadJson('quarn.account', null);
  $('signed-in').hidden = !account;
  $('sign-out').hidden = !account;
  $('sign-in').hidden = Boolean(account);
  if (account) $('account-name').textContent = `Signed in · ${account.name}`;
}

function shellQuote(text) {
  return `'${text.replace(/'/g, `'\\''`)}'`;
}

async function openSignIn() {
  const dialog = $('sign-in-dialog');
  $('sign-in-command').textContent = 'Preparing a sign-in link…';
  $('sign-in-direct').hidden = true;
  dialog.showModal();
  try {
    const response = await fetch('/api/sign-in', {method: 'POST'});
    if (!response.ok) throw `the service answered ${response.status}`;
    const answer = await response.json();
    $('sign-in-command').textContent = `xdg-open ${shellQuote(answer.link)}`;
    if (answer.program) {
      $('sign-in-direct-command').textContent = `${shellQuote(answer.program)} ${shellQuote(answer.link)}`;
      $('sign-in-direct').hidden = false;
    }
  } catch (error) {
    $('sign-in-command').textContent = `Could not start signing in: ${errorText(error)}`;
  }
}

async function copyText(button) {
  const text = $(button.dataset.copy).textContent;
  try {
    await navigator.clipboard.writeText(text);
  } catch (_) {
    const range = document.createRange();
    range.selectNodeContents($(button.dataset.copy));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    document.execCommand('copy');
  }
  button.textContent = 'Copied';
  setTimeout(() => { button.textContent = 'Copy'; }, 1500);
}

// ---- Start

function start() {
  $('prev').addEventListener('click', () => turn(-1));
  $('next').addEventListener('click', () => turn(1));
  $('turn-prev').addEventListener('click', () => turn(-1));
  $('turn-next').addEventListener('click', () => turn(1));
  // As in the program's own reader: the outer thirds of the page turn it, the middle third shows or
  // hides the bars, which come back as soon as the keyboard moves the focus.
  $('stage').addEventListener('click', (event) => {
    if (event.target.closest('.turn, .page-error')) return;
    $('reader-view').classList.toggle('bars-hidden');
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Tab') $('reader-view').classList.remove('bars-hidden');
  });
  $('retry').addEventListener('click', () => state.reader && openPage(state.reader.manga, state.reader.page));
  $('download').addEventListener('click', startDownload);
  $('tray-close').addEventListener('click', () => {
    state.download = null;
    renderTray();
  });
  $('clear-cache').addEventListener('click', (event) => cacheAction(event.currentTarget, 'clear_cache',
                                                                    'Cache cleared.'));
  $('open-cache').addEventListener('click', (event) => cacheAction(event.currentTarget, 'open_cache_folder',
                                                                   'Opened in your file manager.'));
  $('sign-in').addEventListener('click', openSignIn);
  $('sign-out').addEventListener('click', () => {
    localStorage.removeItem('quarn.account');
    renderAccount();
  });
  for (const button of document.querySelectorAll('[data-copy]')) {
    button.addEventListener('click', () => copyText(button));
  }
  document.addEventListener('keydown', (event) => {
    if (document.body.dataset.view !== 'reader' || event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key === 'ArrowRight' || event.key === 'PageDown' || event.key === ' ') turn(1);
    else if (event.key === 'ArrowLeft' || event.key === 'PageUp') turn(-1);
    else if (event.key === 'Escape') location.hash = '#/library';
    else return;
    event.preventDefault();
  });
  window.addEventListener('hashchange', onRoute);
  window.addEventListener('storage', renderAccount);
  renderAccount();

  if (!desktop) {
    showNotice('This reader runs inside Quarn Desktop: it needs the program to fetch and keep the images. '
               + 'Start it with scripts/run.');
    $('library-summary').textContent = 'Open Quarn Desktop to read.';
    $('version').textContent = 'Quarn Desktop is not running';
    return;
  }
  invoke('app_version').then((version) => { $('version').textContent = `Quarn Desktop ${version}`; },
                             (error) => { $('version').textContent = `Quarn Desktop (version unknown: ${errorText(error)})`; });
  desktop.event.listen('download-progress', onProgress).catch((error) => {
    showNotice(`Download progress will not be shown: ${errorText(error)}`);
  });
  onRoute();
  loadLibrary();
}

start();
