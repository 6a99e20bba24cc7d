"""What pages that are refused, or gone, can cost the program: huge calls and event floods."""
import json
import os
import time

import harness
from harness import E2ETest, page_with_script

MIB = harness.MIB
TOO_LARGE = "Bridge message too large: more than %d bytes" % (4 * MIB)

# A call with arguments already written as JSON text, as the page's API sends it.
TEXT_CALL = harness.RAW_CALL + """
  const call = (cmd, args) => raw({cmd, args});
  // `[{},{},…]` of about `bytes` bytes.
  const objects = (bytes) => '[' + '{},'.repeat(Math.floor(bytes / 3)) + '{}]';
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
"""


class HostilePagesTest(E2ETest):
    def assert_grew_less(self, figures, key, limit):
        # Under the address sanitizer freed memory waits in its quarantine (256 MiB) before it is
        # reused, so the program's resident size tells nothing there; the answers are still checked.
        if "ASAN_OPTIONS" not in os.environ:
            self.assertLess(figures[key], limit, figures)

    def foreign(self, path):
        return "https://localhost:%s%s" % (harness.ARGS.origin.rsplit(":", 1)[1], path)

    def test_huge_calls_are_refused_before_they_are_read(self):
        # A foreign frame in the service's page, and a sandboxed frame in that, each send calls of
        # 100 MiB and of 3 MiB.
        self.server.page("/desktop", page_with_script(TEXT_CALL + """
          const results = {
            // Within the limit, a granted page's call is read in full, away from the main thread.
            large: await call('app_version', objects(3.5 * 1024 * 1024)),
            tooLarge: await call('app_version', objects(5 * 1024 * 1024)),
            after: await settle(QuarnDesktop.invoke('app_version')),
          };
          await report({page: 'service', results});
          const foreign = document.createElement('iframe');
          foreign.src = %s;
          document.body.appendChild(foreign);
        """ % json.dumps(self.foreign("/foreign"))))
        flood = TEXT_CALL + """
          const results = {};
          for (let i = 0; i < 3; i++) results['huge' + i] = await call('download_page', objects(100 * 1024 * 1024));
          for (let i = 0; i < 5; i++) results['refused' + i] = await call('download_page', objects(3 * 1024 * 1024));
          results.version = await settle(QuarnDesktop.invoke('app_version'));
        """
        self.server.page("/sandboxed", page_with_script(flood + "parent.postMessage(JSON.stringify(results), '*');"))
        self.server.page("/foreign", page_with_script("""
          await report({page: 'foreign start'});
          await new Promise((r) => setTimeout(r, 1000));
        """ + flood + """
          const framed = await new Promise((resolve) => {
            window.addEventListener('message', (event) => resolve(JSON.parse(event.data)));
            const frame = document.createElement('iframe');
            frame.sandbox = 'allow-scripts';
            frame.src = '/sandboxed';
            document.body.appendChild(frame);
          });
          await report({page: 'foreign', results, framed});
        """))
        program = self.start()
        service = self.server.report(60)
        self.assertEqual(service["page"], "service")
        self.assertEqual(service["results"], {"large": {"ok": True, "value": harness.VERSION},
                                              "tooLarge": {"ok": False, "value": TOO_LARGE},
                                              "after": {"ok": True, "value": harness.VERSION}})
        self.assertEqual(self.server.report(60)["page"], "foreign start")
        memory = harness.Memory(program.process.pid)
        foreign = self.server.report(180)
        self.assertEqual(foreign["page"], "foreign")
        time.sleep(1)
        figures = memory.stop()
        print("memory around the refused calls:", figures)
        refused = {"ok": False, "value": "Command download_page not allowed by ACL"}
        for results in (foreign["results"], foreign["framed"]):
            for i in range(3):
                self.assertEqual(results["huge%d" % i], {"ok": False, "value": TOO_LARGE})
            for i in range(5):
                self.assertEqual(results["refused%d" % i], refused)
            self.assertEqual(results["version"], {"ok": False, "error": "Command app_version not allowed by ACL"})
        self.assert_grew_less(figures, "peak growth", 100 * MIB)
        self.assert_grew_less(figures, "growth", 64 * MIB)
        self.assertEqual(program.quit(), 0)

    def test_an_event_flood_does_not_pile_up_for_frames_that_are_gone(self):
        self.server.page("/listener", page_with_script("""
          await QuarnDesktop.event.listen('flood', () => {});
          parent.postMessage('listening', '*');
        """))
        self.server.page("/desktop", page_with_script("""
          const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
          let received = 0;
          await QuarnDesktop.event.listen('flood', () => { received++; });
          const frames = [];
          await new Promise((resolve) => {
            let listening = 0;
            window.addEventListener('message', (event) => { if (event.data === 'listening' && ++listening === 40) resolve(); });
            for (let i = 0; i < 40; i++) {
              const frame = document.createElement('iframe');
              frame.src = '/listener';
              document.body.appendChild(frame);
              frames.push(frame);
            }
          });
          for (const frame of frames) frame.remove();
          await sleep(500);
          await report({page: 'ready'});
          await sleep(1000);
          const payload = 'x'.repeat(10000);
          for (let i = 0; i < 2000; i++) await QuarnDesktop.event.emit('flood', payload);
          await sleep(1000);
          await report({page: 'done', received});
        """))
        program = self.start()
        self.assertEqual(self.server.report(60)["page"], "ready")
        memory = harness.Memory(program.process.pid)
        done = self.server.report(180)
        figures = memory.stop()
        print("memory around the event flood:", figures)
        self.assertEqual(done, {"page": "done", "received": 2000}, "the page that stayed got every event")
        # 2000 events of 10 KB for each of 40 frames would be 800 MB.
        self.assert_grew_less(figures, "peak growth", 100 * MIB)
        self.assertEqual(program.quit(), 0)

    def key(self, name):
        window = harness.find_window(self.display)
        self.display.run_x("xdotool", "windowfocus", "--sync", str(window))
        self.display.run_x("xdotool", "key", "--window", str(window), name)

    def press_return_until_report(self, most):
        """Presses Return (a dialog may take a moment to show) until the page reports, at most `most` times."""
        for _ in range(most):
            self.key("Return")
            try:
                return self.server.report(3)
            except AssertionError:
                pass
        self.fail("no report after %d presses of Return" % most)

    def test_foreign_frames_open_no_dialogs_and_a_dialog_loop_is_stopped(self):
        # Each way a foreign frame could open a modal dialog answers at once, as a dismissed one.
        self.server.page("/dialogs", page_with_script("""
          const blank = document.createElement('iframe');
          document.body.appendChild(blank);
          const seen = {frame: [alert('Your session expired'), confirm('Continue?'),
                                prompt('Password for quarn.app', ''), print()],
                        blank: [blank.contentWindow.alert('x'), blank.contentWindow.confirm('y'),
                                blank.contentWindow.prompt('z')]};
          delete window.alert;
          window.confirm = () => 'mine';
          seen.after = [alert('again'), confirm('again')];
          parent.postMessage(JSON.stringify(seen), '*');
        """))
        self.server.page("/desktop", page_with_script("""
          const framed = new Promise((resolve) => window.addEventListener('message', (e) => resolve(JSON.parse(e.data))));
          const frame = document.createElement('iframe');
          frame.src = %s;
          document.body.appendChild(frame);
          await report({foreign: await framed});
          // The service's own dialogs still show.
          await report({kept: confirm('Keep this manga?')});
          for (let i = 0; i < 50; i++) alert('Again ' + i);
          await report({loop: 'done'});
        """ % json.dumps(self.foreign("/dialogs"))))
        program = self.start()
        self.assertEqual(self.server.report(), {"foreign": {"frame": [None, False, None, None],
                                                            "blank": [None, False, None], "after": [None, False]}})
        self.assertEqual(self.press_return_until_report(3), {"kept": True})
        # Fifty alerts in a row: a few Returns, and the page gets no more of them.
        self.assertEqual(self.press_return_until_report(4), {"loop": "done"})
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    harness.main()
