"""What pages that are refused, or gone, can cost the program: huge calls and event floods."""
import json
import os
import threading
import time

import harness
from harness import E2ETest, page_with_script

MIB = 1024 * 1024
TOO_LARGE = "Bridge message too large: more than %d bytes" % (4 * MIB)

# A call with arguments already written as JSON text, as the page's API sends it.
TEXT_CALL = harness.RAW_CALL + """
  const call = (cmd, args) => raw({cmd, args});
  // `[{},{},…]` of about `bytes` bytes.
  const objects = (bytes) => '[' + '{},'.repeat(Math.floor(bytes / 3)) + '{}]';
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
"""


def rss(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


class Memory:
    """The program's resident size: a baseline, the peak seen since, and the size now."""

    def __init__(self, pid):
        self.pid = pid
        self.baseline = rss(pid)
        self.peak = self.baseline
        self.running = True
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()

    def sample(self):
        while self.running:
            try:
                self.peak = max(self.peak, rss(self.pid))
            except OSError:
                return
            time.sleep(0.02)

    def stop(self):
        self.running = False
        self.thread.join()
        now = rss(self.pid)
        return {"baseline MiB": self.baseline // MIB, "peak MiB": self.peak // MIB, "after MiB": now // MIB,
                "peak growth": self.peak - self.baseline, "growth": now - self.baseline}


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
        memory = Memory(program.process.pid)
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
        memory = Memory(program.process.pid)
        done = self.server.report(180)
        figures = memory.stop()
        print("memory around the event flood:", figures)
        self.assertEqual(done, {"page": "done", "received": 2000}, "the page that stayed got every event")
        # 2000 events of 10 KB for each of 40 frames would be 800 MB.
        self.assert_grew_less(figures, "peak growth", 100 * MIB)
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    harness.main()
