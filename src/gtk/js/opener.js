// Links that would open a new window (target _blank, or Ctrl/Shift held) go to the
// desktop's default handler instead, for the schemes it may open.
(() => {
  const OPENED_SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) =>
      (node instanceof HTMLAnchorElement || node instanceof SVGAElement) && node.hasAttribute('href'));
    if (!link) return;
    const href = link instanceof SVGAElement ? link.href.animVal : link.href;
    if (!href) return;
    const target = link instanceof SVGAElement ? link.target.animVal : link.target;
    if (!(target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try { url = new URL(href, document.baseURI); } catch (_) { return; }
    if (!OPENED_SCHEMES.includes(url.protocol) || !window.QuarnDesktop) return;
    event.preventDefault();
    window.QuarnDesktop.opener.openUrl(url.toString());
  });
})();
