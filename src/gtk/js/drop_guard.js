// Something dropped onto the window that the page does not take itself (it did not cancel the
// drag) is refused: without this the engine would show the dropped link or file in the window
// (seen with WebKitGTK 2.50.6).
// Text dropped into a field still lands there.
(() => {
  const editable = (node) => node instanceof Element &&
    node.closest('input, textarea, [contenteditable]:not([contenteditable="false"])') !== null;
  for (const type of ['dragover', 'drop']) {
    window.addEventListener(type, (event) => {
      if (event.defaultPrevented || editable(event.target)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
    });
  }
})();
