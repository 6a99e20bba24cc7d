// Runs in every frame, in a script world of its own. It forwards the page's calls to the
// program together with this frame's own address, which the page's script cannot forge.
(() => {
  const handler = window.webkit.messageHandlers.quarn;
  document.addEventListener('__quarn_invoke', (event) => {
    if (typeof event.detail !== 'string') return;
    let call;
    try { call = JSON.parse(event.detail); } catch (_) { return; }
    if (typeof call !== 'object' || call === null || typeof call.id !== 'number') return;
    const message = JSON.stringify({
      cmd: call.cmd, args: call.args, bytes: call.bytes, url: String(location.href), top: window === window.top,
    });
    const answer = (text) => document.dispatchEvent(new CustomEvent('__quarn_reply', { detail: text }));
    handler.postMessage(message).then(
      (reply) => answer(`{"id":${call.id},${String(reply).slice(1)}`),
      (error) => answer(JSON.stringify({ id: call.id, ok: false, value: String(error && error.message || error) })));
  });
})();
