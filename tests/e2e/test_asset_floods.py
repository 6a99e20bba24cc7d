"""Floods of asset loads: thousands at once, from the service's page, a foreign frame in it, or the
offline library's covers, under the usual limit of 1024 open descriptors. The program answers them
a few at a time: its descriptors, its bridge and its memory stay its own."""
import json
import os
import subprocess
import time

import harness
from harness import E2ETest, page_with_script
from test_offline import ProgramPageTest

LIMITED = ["prlimit", "--nofile=1024:1024", "--"]

# Loads `count` images of `url` at once and reports how they ended; a bridge call made meanwhile
# must still be answered.
FLOOD = """
  const flood = (url, count) => Promise.all(Array.from({length: count}, () => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve('loaded');
    img.onerror = () => resolve('failed');
    img.src = url;
  }))).then((ends) => ({loaded: ends.filter((end) => end === 'loaded').length,
                        failed: ends.filter((end) => end === 'failed').length}));
  const meanwhile = () => new Promise((resolve) => setTimeout(resolve, 2000)).then(() => Promise.race([
    QuarnDesktop.invoke('app_version'), new Promise((resolve) => setTimeout(() => resolve('no answer'), 10000))]));
"""


def noise_image(path, side):
    """A PNG of random pixels, about side * side * 3 bytes."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["/usr/bin/convert", "-size", "%dx%d" % (side, side), "xc:", "+noise", "Random", path], check=True)


class AssetFloodTest(E2ETest):
    def test_three_thousand_loads_of_a_large_cached_image(self):
        image = os.path.join(self.home.app_cache, "images", "1004", "001.png")
        noise_image(image, 1750)
        print("image of %.1f MB" % (os.path.getsize(image) / 1e6))
        foreign = "https://localhost:%s/flood" % harness.ARGS.origin.rsplit(":", 1)[1]
        self.server.page("/flood", page_with_script(FLOOD + """
          const [ends, version] = await Promise.all([flood(%s, 3000), meanwhile()]);
          await report({page: 'foreign', ends, version});
        """ % json.dumps("asset://localhost" + image)))
        self.server.page("/desktop", page_with_script(FLOOD + """
          await report({page: 'ready'});
          const [ends, version] = await Promise.all([flood(QuarnDesktop.assetUrl(%s), 3000), meanwhile()]);
          await report({page: 'service', ends, version});
          const frame = document.createElement('iframe');
          frame.src = %s;
          document.body.appendChild(frame);
        """ % (json.dumps(image), json.dumps(foreign))))
        program = self.start(prefix=LIMITED)
        self.assertEqual(self.server.report(), {"page": "ready"})
        memory = harness.Memory(program.process.pid, ceiling=2048 * harness.MIB)
        started = time.time()
        service = self.server.report(240)
        print("3000 loads from the service's page in %.0f s" % (time.time() - started))
        self.assertEqual(service, {"page": "service", "ends": {"loaded": 3000, "failed": 0}, "version": "0.1.1"})
        # The foreign frame's loads may be refused or answered; either way they are paced alike.
        foreign = self.server.report(240)
        self.assertEqual((foreign["page"], sum(foreign["ends"].values())), ("foreign", 3000), foreign)
        figures = memory.stop()
        print("memory through the floods:", figures)
        if "ASAN_OPTIONS" not in os.environ:
            self.assertLess(figures["peak MiB"], 1024, figures)
        self.assertEqual(program.quit(), 0)


class LibraryFloodTest(ProgramPageTest):
    def test_two_thousand_saved_titles(self):
        cover = os.path.join(self.home.root, "cover.png")
        noise_image(cover, 600)
        for n in range(2000):
            folder = os.path.join(self.library, "Title %04d-%d" % (n, 5000 + n))
            os.makedirs(folder)
            os.link(cover, os.path.join(folder, "001.png"))
        program = self.start(prefix=LIMITED)
        memory = harness.Memory(program.process.pid, ceiling=2048 * harness.MIB)
        s = self.page(until="s.view === 'library' && s.cards.length === 2002", timeout=120)
        # Every cover arrives, and the library's own call still works while they do.
        s = self.page(do="QuarnDesktop.invoke('list_downloaded_manga').then((library) => library.manga.length, String)",
                      until="s.cards.every((c) => c.image.loaded)", timeout=180)
        self.assertEqual(s["value"], 2002)
        figures = memory.stop()
        print("memory while 2002 covers load:", figures)
        if "ASAN_OPTIONS" not in os.environ:
            self.assertLess(figures["peak MiB"], 1024, figures)
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    harness.main()
