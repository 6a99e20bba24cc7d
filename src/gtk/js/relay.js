// Runs in every frame, in a script world of its own. It forwards the page's calls to the
// program together with this frame's own address and origin, which the page's script cannot
// forge (a sandboxed frame's origin is "null" whatever its address), and, once the page
// listens to events, fetches the program's events for this frame.
(() => {
  const handler = window.webkit.messageHandlers.quarn;
  const toPage = (name, detail) => document.dispatchEvent(new CustomEvent(name, { detail }));
  const frame = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let polling = false;
  const where = () => ({ url: String(location.href), origin: String(self.origin) });

  // Each answer carries the events sent since the last one; the next request follows at once.
  async function pollEvents() {
    if (polling) return;
    polling = true;
    for (;;) {
      let batch;
      try {
        batch = JSON.parse(await handler.postMessage(JSON.stringify({ poll: frame, ...where() })));
      } catch (_) {
        polling = false;
        return;
      }
      for (const message of batch) toPage('__quarn_event', JSON.stringify(message));
    }
  }

  document.addEventListener('__quarn_invoke', (event) => {
    if (typeof event.detail !== 'string') return;
    let call;
    try { call = JSON.parse(event.detail); } catch (_) { return; }
    if (typeof call !== 'object' || call === null || typeof call.id !== 'number') return;
    const message = JSON.stringify({ cmd: call.cmd, args: call.args, bytes: call.bytes, ...where() });
    const answer = (text) => toPage('__quarn_reply', text);
    handler.postMessage(message).then(
      (reply) => {
        answer(`{"id":${call.id},${String(reply).slice(1)}`);
        if (call.cmd === 'plugin:event|listen' && String(reply).startsWith('{"ok":true')) pollEvents();
      },
      (error) => answer(JSON.stringify({ id: call.id, ok: false, value: String(error && error.message || error) })));
  });
})();
