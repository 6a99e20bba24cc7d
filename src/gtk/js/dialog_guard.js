// Runs first in every frame, given the origins whose pages may open modal dialogs (the service's
// and the program's own). A dialog blocks the whole window and is titled with the window's address,
// so in any other frame (a foreign advertisement, a sandboxed frame, a blank frame such a page
// made) alert, confirm, prompt and print answer at once, as a dismissed dialog would, and the page
// cannot put them back.
(allowed) => {
  if (allowed.includes(String(self.origin))) return;
  const dismissed = { alert: undefined, confirm: false, prompt: null, print: undefined };
  for (const [name, answer] of Object.entries(dismissed)) {
    Object.defineProperty(window, name, {
      value: function () { return answer; }, writable: false, configurable: false, enumerable: true,
    });
  }
}
