"""Foreign pages and the program's own: the program's page runs in no frame, and no foreign page
can tell from asset loads what is in the cache."""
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
        self.server.page("/desktop", page_with_script(load + """
          await report({page: 'service', seen});
          location.href = %s;
        """ % json.dumps(self.foreign("/foreign"))))
        self.server.page("/foreign", page_with_script(load + "await report({page: 'foreign', seen});"))
        program = self.start()
        seen = {}
        for _ in range(2):
            report = self.server.report(60)
            seen[report["page"]] = report["seen"]
        self.assertEqual(seen["service"], {"cached": "shown", "missing": "refused", "other": "shown"})
        # Another site learns nothing from a load, also of a file the service's page has just shown.
        self.assertEqual(seen["foreign"], {"cached": "refused", "missing": "refused", "other": "refused"})
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    harness.main()
