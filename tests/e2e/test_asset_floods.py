"""Floods of asset loads: thousands at once from the service's page, under the usual limit of 1024
open descriptors. The program answers them a few at a time: its descriptors and its memory stay its
own, and it still answers."""
import json
import os
import signal
import subprocess
import time

import harness
from harness import E2ETest, page_with_script

LIMITED = ["prlimit", "--nofile=1024:1024", "--"]

# Starts `count` image loads and `count` fetches of `url` at once, each under an address of its own
# (the engine loads one address once for all).
FLOOD = """
  const flood = (url, count) => {
    for (let i = 0; i < count; i++) {
      new Image().src = url + '?' + i;
      fetch(url + '?f' + i).then((answer) => answer.arrayBuffer()).catch(() => {});
    }
  };
"""


def noise_image(path, side):
    """A PNG of random pixels, about side * side * 3 bytes."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["/usr/bin/convert", "-size", "%dx%d" % (side, side), "xc:", "+noise", "Random", "-depth", "8",
                    path], check=True)


def descriptors(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return 0


class Watch:
    """The program's memory and open descriptors, sampled for `seconds`."""

    def __init__(self, test, program):
        self.test = test
        self.pid = program.process.pid
        self.memory = harness.Memory(self.pid, ceiling=2048 * harness.MIB)
        self.most_descriptors = 0

    def over(self, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            self.most_descriptors = max(self.most_descriptors, descriptors(self.pid))
            time.sleep(0.1)
        figures = dict(self.memory.stop(), descriptors=self.most_descriptors)
        print("through the flood:", figures)
        # Well inside the limit: the reserve of 256 is the rest of the program's.
        self.test.assertLess(self.most_descriptors, 1024 - 256, figures)
        # The program's own answers hold at most 64 MiB, and the next ones go out only once the web
        # process has taken them: about 250 MiB more at the peak. Counted only until the engine had
        # read them, its queue for the web process grew past 2 GiB on six processors; unpaced, the
        # flood's answers would be tens of gigabytes.
        if "ASAN_OPTIONS" not in os.environ:
            self.test.assertLess(figures["peak MiB"], 768, figures)


class AssetFloodTest(E2ETest):
    def test_three_thousand_loads_of_a_large_cached_image(self):
        image = os.path.join(self.home.app_cache, "images", "1004", "001.png")
        noise_image(image, 1750)
        self.server.page("/desktop", page_with_script(FLOOD + """
          await report({page: 'ready'});
          flood(QuarnDesktop.assetUrl(%s), 3000);
        """ % json.dumps(image)))
        program = self.start(prefix=LIMITED)
        self.assertEqual(self.server.report(), {"page": "ready"})
        Watch(self, program).over(30)
        # The program itself still answers (the web process may have been ended meanwhile, as one
        # that a flood keeps from answering).
        self.assertEqual(program.quit(), 0)

    def test_answers_out_when_the_web_process_ends_are_given_back(self):
        # Answers still out when the page's web process ends wait for it no longer: the page loaded
        # again in a new one gets its images.
        image = os.path.join(self.home.app_cache, "images", "1005", "001.png")
        noise_image(image, 1000)
        flooding = page_with_script(FLOOD + """
          await report({page: 'flooding'});
          flood(QuarnDesktop.assetUrl(%s), 3000);
        """ % json.dumps(image))
        one_image = page_with_script("""
          const shown = new Image();
          shown.onload = () => report({page: 'again', width: shown.naturalWidth});
          shown.onerror = () => report({page: 'again', failed: true});
          shown.src = QuarnDesktop.assetUrl(%s) + '?again';
        """ % json.dumps(image))
        loads = []

        def desktop(handler):
            loads.append(handler.path)
            return (flooding if len(loads) == 1 else one_image).encode()

        self.server.page("/desktop", desktop)
        program = self.start(prefix=LIMITED)
        self.assertEqual(self.server.report(), {"page": "flooding"})
        time.sleep(3)
        for pid in harness.web_processes(program.process.pid):
            os.kill(pid, signal.SIGKILL)
        self.assertEqual(self.server.report(60), {"page": "again", "width": 1000})
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    harness.main()
