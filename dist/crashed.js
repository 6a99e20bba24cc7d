// "Reload" goes back to the page that was showing when the web engine gave up.
(() => {
  const page = new URLSearchParams(location.search).get('page');
  const button = document.getElementById('reload');
  let target = null;
  try {
    const url = new URL(page);
    if (['https:', 'http:', 'app:'].includes(url.protocol)) target = url.href;
  } catch (_) {}
  button.disabled = target === null;
  button.addEventListener('click', () => location.replace(target));
  button.focus();
})();
