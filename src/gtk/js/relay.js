// Runs in every frame, in a script world of its own. It forwards the page's calls to the
// program together with this frame's own address and origin, which the page's script cannot
// forge (a sandboxed frame's origin is "null" whatever its address), and, once the page
// listens to events, fetches the program's events for this frame.
(() => {
  // The program refuses larger messages unread; refused here already, they never leave the frame.
  const MAX_MESSAGE = 4 * 1024 * 1024;
  const TOO_LARGE = `Bridge message too large: more than ${MAX_MESSAGE} bytes`;
  const handler = window.webkit.messageHandlers.quarn;
  const toPage = (name, detail) => document.dispatchEvent(new CustomEvent(name, { detail }));
  const frame = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let polling = false;
  let listening = false;
  let hidden = false;
  const where = () => ({ url: String(location.href), origin: String(self.origin) });

  // Each answer carries the events sent since the last one, a JSON list that goes to the page's API
  // as the program wrote it, read there once; the next request follows at once.
  async function pollEvents() {
    if (polling || hidden) return;
    polling = true;
    for (;;) {
      let batch;
      try {
        batch = await handler.postMessage(JSON.stringify({ poll: frame, ...where(), top: window === window.top }));
      } catch (_) {
        polling = false;
        return;
      }
      // Anything but a list (the program let go of this frame) ends the stream.
      if (hidden || typeof batch !== 'string' || !batch.startsWith('[')) {
        polling = false;
        return;
      }
      if (batch !== '[]') toPage('__quarn_events', batch);
    }
  }

  // The program forgets a frame as soon as it goes (removed, or navigated away): events sent to it
  // meanwhile would only pile up. A frame kept for going back resumes when it is shown again.
  window.addEventListener('pagehide', (event) => {
    if (!event.isTrusted || !listening) return;
    hidden = true;
    handler.postMessage(JSON.stringify({ gone: frame, ...where() })).catch(() => {});
  });
  window.addEventListener('pageshow', (event) => {
    if (!event.isTrusted || !event.persisted || !listening) return;
    hidden = false;
    pollEvents();
  });

  document.addEventListener('__quarn_invoke', (event) => {
    if (typeof event.detail !== 'string') return;
    if (event.detail.length > MAX_MESSAGE) {
      // The page's API writes the call's id first; a message without one has no caller to answer.
      const id = /^\{"id":(\d+),/.exec(event.detail.slice(0, 32));
      if (id) toPage('__quarn_reply', JSON.stringify({ id: Number(id[1]), ok: false, value: TOO_LARGE }));
      return;
    }
    let call;
    try { call = JSON.parse(event.detail); } catch (_) { return; }
    if (typeof call !== 'object' || call === null || typeof call.id !== 'number') return;
    const message = JSON.stringify({ cmd: call.cmd, args: call.args, bytes: call.bytes, ...where(), top: window === window.top });
    const answer = (text) => toPage('__quarn_reply', text);
    handler.postMessage(message).then(
      (reply) => {
        answer(`{"id":${call.id},${String(reply).slice(1)}`);
        if (call.cmd === 'plugin:event|listen' && String(reply).startsWith('{"ok":true')) {
          listening = true;
          pollEvents();
        }
      },
      (error) => answer(JSON.stringify({ id: call.id, ok: false, value: String(error && error.message || error) })));
  });
})();
