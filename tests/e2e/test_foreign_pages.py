"""Foreign pages and the program's own: the program's page runs in no frame, and no foreign page
can tell from asset loads what is in the cache. The window shows no foreign page itself, so foreign
pages run as frames inside the service's page."""
import ctypes
import json
import os
import subprocess
import time

import harness
from harness import E2ETest, page_with_script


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


class ForeignPagesTest(E2ETest):
    def foreign(self, path):
        return "https://localhost:%s%s" % (harness.ARGS.origin.rsplit(":", 1)[1], path)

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
        # The service's page frames the program's page, then a foreign page that does the same.
        self.server.page("/desktop", page_with_script(framing + """
          const foreign = document.createElement('iframe');
          foreign.src = %s;
          foreign.style = 'width: 800px; height: 500px';
          document.body.appendChild(foreign);
        """ % json.dumps(self.foreign("/foreign"))))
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

    SHOWN = {"cached": "shown", "missing": "refused", "other": "shown"}
    REFUSED = {"cached": "refused", "missing": "refused", "other": "refused"}

    def asset_loads(self):
        """A script that loads two cached images and a missing one as assets, each 'shown' or
        'refused': loadAll() answers them, and `seen` holds the first answers."""
        images = os.path.join(self.home.app_cache, "images", "0" * 64)
        os.makedirs(images)
        cached = os.path.join(images, "page-1.png")
        other = os.path.join(images, "page-3.png")
        for path in (cached, other):
            subprocess.run(["/usr/bin/convert", "-size", "7x5", "xc:#204080", path], check=True)
        return """
          const load = (path) => new Promise((resolve) => {
            const img = new Image();
            img.onload = () => resolve('shown');
            img.onerror = () => resolve('refused');
            img.src = QuarnDesktop.assetUrl(path);
          });
          const loadAll = async () => ({cached: await load(%s), missing: await load(%s), other: await load(%s)});
          const seen = await loadAll();
        """ % (json.dumps(cached), json.dumps(os.path.join(images, "page-2.png")), json.dumps(other))

    def test_assets_load_for_the_service_and_a_foreign_page_never_takes_the_window(self):
        browser = harness.RecordingUrlHandler(self.home, ("http", "https"))
        load = self.asset_loads()
        # A foreign server that holds the window's request and never answers.
        self.server.page("/held", lambda handler: time.sleep(60) or b"")
        self.server.page("/desktop", page_with_script(load + """
          const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
          // The window never shows a foreign page itself: the address goes to the browser, this page stays.
          document.onclick = async () => {
            location.href = %s;
            await sleep(3000);
            await report({page: 'service after', href: location.href, seen: await loadAll()});
            // Judged by the page it shows, not by one it was sent to and still waits for.
            location.href = %s;
            await sleep(500);
            await report({page: 'service while held', seen: await loadAll()});
          };
          await report({page: 'service', seen});
        """ % (json.dumps(self.foreign("/foreign-top")), json.dumps(self.foreign("/held")))))
        self.server.page("/foreign-top", page_with_script(load + "await report({page: 'foreign top', seen});"))
        program = self.start()
        self.assertEqual(self.server.report(60), {"page": "service", "seen": self.SHOWN})
        harness.click_window(self.display)
        # Were the foreign page shown, its report would come here instead.
        self.assertEqual(self.server.report(60), {"page": "service after", "seen": self.SHOWN,
                                                  "href": harness.ARGS.origin + "/desktop?desktop=1"})
        self.assertEqual(self.server.report(60), {"page": "service while held", "seen": self.SHOWN})
        self.assertEqual(browser.addresses(1), [self.foreign("/foreign-top")])
        self.assertNotIn("/held", self.server.requests, "a refused page reached its server")
        self.assertEqual(program.quit(), 0)

    def test_a_foreign_frame_learns_nothing_from_asset_loads(self):
        load = self.asset_loads()
        self.server.page("/desktop", page_with_script(load + """
          await report({page: 'service', seen});
          const frame = document.createElement('iframe');
          frame.src = %s;
          document.body.appendChild(frame);
        """ % json.dumps(self.foreign("/foreign"))))
        self.server.page("/foreign", page_with_script(load + "await report({page: 'foreign frame', seen});"))
        program = self.start()
        self.assertEqual(self.server.report(60), {"page": "service", "seen": self.SHOWN})
        # Another site learns nothing from a load, also of a file the service's page has just shown.
        self.assertEqual(self.server.report(60), {"page": "foreign frame", "seen": self.REFUSED})
        self.assertEqual(program.quit(), 0)

if __name__ == "__main__":
    harness.main()
