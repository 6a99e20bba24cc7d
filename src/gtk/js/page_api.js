// The page-side API: window.QuarnDesktop, injected into every frame's page world.
// Calls go through a relay that runs in a world the page cannot reach; that relay,
// not the page, tells the program which frame made the call.
(() => {
  if (window.QuarnDesktop) return;
  const INVOKE = '__quarn_invoke';
  const REPLY = '__quarn_reply';
  const pending = new Map();
  let nextCall = 1;

  document.addEventListener(REPLY, (event) => {
    if (typeof event.detail !== 'string') return;
    let reply;
    try { reply = JSON.parse(event.detail); } catch (_) { return; }
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.value); else call.reject(reply.value);
  });

  function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  function invoke(command, args) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      const call = { id, cmd: String(command) };
      try {
        if (args instanceof ArrayBuffer) call.bytes = base64(new Uint8Array(args));
        else if (ArrayBuffer.isView(args)) call.bytes = base64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
        else call.args = JSON.stringify(args === undefined ? {} : args) ?? 'null';
      } catch (error) {
        reject(String(error));
        return;
      }
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent(INVOKE, { detail: JSON.stringify(call) }));
    });
  }

  // Events: handlers live here; the program delivers every event to every page.
  const listeners = new Map();  // id -> { event, handler }
  let nextListener = 1;
  let nextEventId = 1;
  function deliver(event, payload) {
    for (const [id, listener] of Array.from(listeners)) {
      if (listener.event !== event) continue;
      try { listener.handler({ event, id: nextEventId++, payload }); } catch (error) { setTimeout(() => { throw error; }); }
    }
  }
  async function listen(event, handler) {
    const id = nextListener++;
    await invoke('plugin:event|listen', { event, handler: id });
    listeners.set(id, { event, handler });
    return () => {
      listeners.delete(id);
      return invoke('plugin:event|unlisten', { event, eventId: id });
    };
  }
  async function once(event, handler) {
    const unlisten = await listen(event, (message) => {
      unlisten();
      handler(message);
    });
    return unlisten;
  }

  function assetUrl(path) {
    return 'asset://localhost/' + encodeURIComponent(path);
  }

  // The relay hands over each answer's list of events as one text.
  document.addEventListener('__quarn_events', (event) => {
    if (typeof event.detail !== 'string') return;
    let batch;
    try { batch = JSON.parse(event.detail); } catch (_) { return; }
    if (!Array.isArray(batch)) return;
    for (const message of batch) if (message !== null && typeof message === 'object') deliver(message.event, message.payload);
  });
  Object.defineProperty(window, 'QuarnDesktop', {
    value: Object.freeze({
      invoke,
      assetUrl,
      event: Object.freeze({
        listen,
        once,
        emit: (event, payload) => invoke('plugin:event|emit', { event, payload }),
        emitTo: (target, event, payload) => invoke('plugin:event|emit_to', { target, event, payload }),
      }),
      opener: Object.freeze({ openUrl: (url) => invoke('plugin:opener|open_url', { url }) }),
    }),
  });
})();
