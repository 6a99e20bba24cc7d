"""What pages that are refused, or gone, can cost the program: huge calls, event floods, framing
the program's own page, and telling from asset loads what is in the cache."""
import ctypes
import json
import os
import subprocess
import threading
import time

import harness
from harness import E2ETest, page_with_script

MIB = 1024 * 1024
TOO_LARGE = "Bridge message too large: more than %d bytes" % (4 * MIB)

# A call with arguments already written as JSON text, as the page's API sends it (its id first).
TEXT_CALL = """
  let nextId = 2e9;
  const call = (cmd, args) => new Promise((resolve) => {
    const id = nextId++;
    const listener = (event) => {
      const reply = JSON.parse(event.detail);
      if (reply.id !== id) return;
      document.removeEventListener('__quarn_reply', listener);
      resolve({ok: reply.ok, value: reply.value});
    };
    document.addEventListener('__quarn_reply', listener);
    document.dispatchEvent(new CustomEvent('__quarn_invoke', {detail: JSON.stringify({id, cmd, args})}));
  });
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


class Opens:
    """Whether anything opens a folder from now on (inotify IN_OPEN)."""

    def __init__(self, folder):
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        self.libc.inotify_add_watch(self.fd, folder.encode(), 0x20)

    def seen(self):
        try:
            return len(os.read(self.fd, 65536)) > 0
        except BlockingIOError:
            return False

    def close(self):
        os.close(self.fd)


class HostilePagesTest(E2ETest):
    def foreign(self, path):
        return "https://localhost:%s%s" % (harness.ARGS.origin.rsplit(":", 1)[1], path)

    def test_huge_calls_are_refused_before_they_are_read(self):
        # A foreign top page, and a sandboxed frame in it, each send calls of 100 MiB and of 3 MiB.
        self.server.page("/desktop", page_with_script(TEXT_CALL + """
          const results = {
            // Within the limit, a granted page's call is read in full, away from the main thread.
            large: await call('app_version', objects(3.5 * 1024 * 1024)),
            tooLarge: await call('app_version', objects(5 * 1024 * 1024)),
            after: await settle(QuarnDesktop.invoke('app_version')),
          };
          await report({page: 'service', results});
          location.href = %s;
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
        self.assertEqual(service["results"], {"large": {"ok": True, "value": "0.1.1"},
                                              "tooLarge": {"ok": False, "value": TOO_LARGE},
                                              "after": {"ok": True, "value": "0.1.1"}})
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
        self.assertLess(figures["peak growth"], 100 * MIB, figures)
        self.assertLess(figures["growth"], 64 * MIB, figures)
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
        self.assertLess(figures["peak growth"], 100 * MIB, figures)
        self.assertEqual(program.quit(), 0)

    def test_the_program_page_runs_in_no_frame(self):
        manga = os.path.join(self.home.downloads, "Quarn", "Saved-1")
        os.makedirs(manga)
        with open(os.path.join(manga, "001.png"), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
        framing = """
          const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
          await report({page: location.origin + ' ready'});
          while ((await fetch('%s/go')).status !== 200) await sleep(200);
          const frame = document.createElement('iframe');
          frame.src = 'app://localhost/offline.html';
          frame.style = 'width: 600px; height: 400px';
          document.body.appendChild(frame);
          await sleep(4000);
          await report({page: location.origin + ' framed'});
        """ % harness.ARGS.origin
        self.server.page("/desktop", page_with_script(framing + "location.href = %s;" % json.dumps(
            self.foreign("/foreign"))))
        self.server.page("/foreign", page_with_script(framing))
        program = self.start()
        for origin in (harness.ARGS.origin, self.foreign("")):
            with self.subTest(origin):
                self.assertEqual(self.server.report(60)["page"], origin + " ready")
                # Past the start-up sweep of Downloads, nothing has reason to open the saved manga.
                time.sleep(2)
                opens = Opens(manga)
                self.server.page("/go", "go")
                try:
                    self.assertEqual(self.server.report(60)["page"], origin + " framed")
                    self.screenshot("program-page-framed-" + ("service" if origin == harness.ARGS.origin else "foreign"))
                    self.assertFalse(opens.seen(), "the saved manga were read from a framed program page")
                finally:
                    opens.close()
                    del self.server.pages["/go"]
        self.assertEqual(program.quit(), 0)

    def test_assets_load_only_for_the_service_and_the_program(self):
        images = os.path.join(self.home.app_cache, "images", "0" * 64)
        os.makedirs(images)
        cached = os.path.join(images, "page-1.png")
        other = os.path.join(images, "page-3.png")
        for path in (cached, other):
            subprocess.run(["/usr/bin/convert", "-size", "7x5", "xc:#204080", path], check=True)
        load = """
          const load = (path) => new Promise((resolve) => {
            const img = new Image();
            img.onload = () => resolve('shown');
            img.onerror = () => resolve('refused');
            img.src = QuarnDesktop.assetUrl(path);
          });
          const seen = {cached: await load(%s), missing: await load(%s), other: await load(%s)};
        """ % (json.dumps(cached), json.dumps(os.path.join(images, "page-2.png")), json.dumps(other))
        self.server.page("/frame", page_with_script(load + """
          await report({page: 'frame ' + location.origin, seen});
          parent.postMessage('done', '*');
        """))
        self.server.page("/desktop", page_with_script(load + """
          await report({page: 'service', seen});
          window.addEventListener('message', () => { location.href = %s; });
          const frame = document.createElement('iframe');
          frame.src = %s;
          document.body.appendChild(frame);
        """ % (json.dumps(self.foreign("/foreign")), json.dumps(self.foreign("/frame")))))
        self.server.page("/foreign", page_with_script(load + "await report({page: 'foreign', seen});"))
        program = self.start()
        seen = {}
        for _ in range(3):
            report = self.server.report(60)
            seen[report["page"]] = report["seen"]
        self.assertEqual(seen["service"], {"cached": "shown", "missing": "refused", "other": "shown"})
        # Another site, at the top or framed in the service's page, learns nothing from a load, also
        # of a file the service's page has just shown.
        nothing = {"cached": "refused", "missing": "refused", "other": "refused"}
        self.assertEqual(seen["foreign"], nothing)
        self.assertEqual(seen["frame " + self.foreign("")], nothing)
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    harness.main()
