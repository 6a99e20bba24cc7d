// Something dropped onto the window that the page does not take itself (it did not cancel the
// drag) is refused: without this the engine would show the dropped link or file in the window.
// Text dropped into a field still lands there. The drag is taken and its drop cancelled, since a
// drag refused outright (a drop effect of "none") leaves the drop to the engine, which loads it
// (seen with WebKitGTK 2.50.6);
// it is taken as a copy, or a link, so that the drag's source never deletes what it gave.
(() => {
  const editable = (node) => node instanceof Element &&
    node.closest('input, textarea, [contenteditable]:not([contenteditable="false"])') !== null;
  const harmless = (allowed) => /copy|all|uninitialized/i.test(allowed) ? 'copy' : /link/i.test(allowed) ? 'link' : 'none';
  for (const type of ['dragenter', 'dragover', 'drop']) {
    window.addEventListener(type, (event) => {
      if (event.defaultPrevented || editable(event.target)) return;
      event.preventDefault();
      if (event.dataTransfer && type !== 'drop') event.dataTransfer.dropEffect = harmless(event.dataTransfer.effectAllowed);
    });
  }
})();
