// The engine takes the arrow keys for scrolling whatever modifiers are held and never hands them
// back to the window, so the window's arrow shortcuts (Alt+Left, Alt+Right) reach it from here: an
// arrow key the page left alone (it did not cancel the event, which is known once the event has
// gone through every listener) is passed on with its modifiers, and the window's table decides.
(() => {
  const keys = { ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down' };
  window.addEventListener('keydown', (event) => {
    const key = keys[event.key];
    if (!key || !event.isTrusted) return;
    setTimeout(() => {
      if (event.defaultPrevented) return;
      window.webkit.messageHandlers.quarnShortcut.postMessage(JSON.stringify({
        key, alt: event.altKey, ctrl: event.ctrlKey, shift: event.shiftKey, meta: event.metaKey,
      }));
    }, 0);
  });
})();
