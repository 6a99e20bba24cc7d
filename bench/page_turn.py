#!/usr/bin/env python3
"""Page-turn latency of the offline reader: from the key press to the frame that paints the new
page, for a page the reader loaded and decoded ahead and for one it never loaded, beside the same
image shown from file:// in a bare GTK + WebKitGTK window.

The program runs with its service unreachable, so it shows its own offline library; a probe script
(the build's QUARN_TEST_PROBE_URL, served here) opens each title and times each turn in the page.
The keys are real X input. See bench/README.md.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402
from harness import Display, FixtureServer, Home  # noqa: E402

# Runs what the bench hands it; arm(suffix) starts a clock at the next key press and answers, once
# a frame starts with the page whose address ends in `suffix` loaded and decoded in #page-image,
# the milliseconds in between, and how long the frame before that one took: the frame that
# painted the new page.
PROBE_JS = r"""
(() => {
  const base = %s;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  window.benchArm = (suffix) => new Promise((resolve) => {
    addEventListener('keydown', async (event) => {
      const now = performance.now();
      const start = event.timeStamp > now - 1000 && event.timeStamp <= now ? event.timeStamp : now;
      for (;;) {
        await frame();
        const img = document.getElementById('page-image');
        if (!img || !(img.getAttribute('src') || '').endsWith(suffix) || !img.complete || !img.naturalWidth) continue;
        await img.decode().catch(() => {});
        const inPlace = performance.now();
        await frame();
        const end = performance.now();
        resolve({ms: end - start, paintingFrame: end - inPlace});
        return;
      }
    }, {capture: true, once: true});
  });
  (async () => {
    for (;;) {
      try {
        const next = await fetch(base + '/next', {cache: 'no-store'});
        const action = await next.json();
        if (action) {
          let value = null, error = null;
          try { value = await new Function(`return (async () => (${action.do}))();`)(); } catch (e) { error = String(e); }
          await fetch(base + '/report', {method: 'POST', body: JSON.stringify({id: action.id, value, error})});
        }
      } catch (_) {}
      await sleep(20);
    }
  })();
})();
"""

# The bare window's page: one image, and each key press shows the next file from file://.
BARE_HTML = """<!doctype html><meta charset=utf-8><title>bare</title>
<style>html,body{margin:0;height:100%%;background:#e4e5ea}img{display:block;height:100%%;margin:auto}</style>
<img id="page-image" src="%s">
<script>
const files = %s;
let at = 0;
addEventListener('keydown', () => {
  at += 1;
  const img = document.getElementById('page-image');
  img.src = files[at];
});
%s
</script>"""

# The floor: the bare window switching between two images stacked in one place, both painted
# before (each turn shows the one that was shown the turn before last), the other made invisible.
FLOOR_HTML = """<!doctype html><meta charset=utf-8><title>bare</title>
<style>html,body{margin:0;height:100%%;background:#e4e5ea}
img{position:absolute;left:0;right:0;top:0;height:100%%;margin:auto}.off{visibility:hidden}</style>
<img id="page-image" src="%s"><img class="off" src="%s">
<script>
const images = Array.from(document.images);
let at = 0;
addEventListener('keydown', () => {
  images[at].classList.add('off');
  images[at].removeAttribute('id');
  at = 1 - at;
  images[at].classList.remove('off');
  images[at].id = 'page-image';
});
%s
</script>"""


class Page:
    """The probe's side of the conversation: steps handed out on /next, answers taken from /report."""

    def __init__(self, server):
        self.server = server
        self.actions = []
        self.next_id = 0
        server.page("/next", self.take, content_type="application/json")

    def take(self, handler):
        return json.dumps(self.actions.pop(0) if self.actions else None).encode()

    def run(self, script, timeout=30):
        self.next_id += 1
        self.actions.append({"id": self.next_id, "do": script})
        while True:
            report = self.server.report(timeout)
            if report["id"] == self.next_id:
                break
        if report["error"]:
            raise RuntimeError("%s: %s" % (script, report["error"]))
        return report["value"]

    def until(self, condition, timeout=30):
        deadline = time.time() + timeout
        check = "(() => { try { return Boolean(%s); } catch (_) { return false; } })()" % condition
        while not self.run(check, timeout):
            if time.time() > deadline:
                raise RuntimeError("never %s" % condition)
            time.sleep(0.1)


def draw_pages(folder, count):
    """A manga page of realistic weight: 1400 x 2000 JPEG of noisy tones; copies of it."""
    os.makedirs(folder, exist_ok=True)
    first = os.path.join(folder, "001.jpg")
    subprocess.run(["/usr/bin/convert", "-size", "1400x2000", "-seed", "7", "plasma:fractal", "-blur", "0x1",
                    "+noise", "Gaussian", "-quality", "85", first], check=True)
    for n in range(2, count + 1):
        shutil.copyfile(first, os.path.join(folder, "%03d.jpg" % n))


def start_probed(program_path, probe_url, probe_js, home, display):
    """The program in `home`, its pages loading `probe_js` from here: the probe's server, the
    conversation with the page, and the program's process."""
    probe = urllib.parse.urlsplit(probe_url)
    server = FixtureServer(probe.hostname, probe.port, tls=False)
    page = Page(server)
    server.page(probe.path, probe_js % json.dumps("%s://%s" % (probe.scheme, probe.netloc)),
                content_type="text/javascript")
    program = subprocess.Popen([program_path], env=home.env(display), stdout=subprocess.DEVNULL, stderr=sys.stderr)
    return server, page, program


def press(display, window, key):
    display.run_x("xdotool", "windowfocus", "--sync", str(window))
    display.run_x("xdotool", "key", key)


def turn(page, display, window, key, suffix):
    page.run("(window.benchTurn = benchArm(%s), true)" % json.dumps(suffix))
    press(display, window, key)
    return page.run("benchTurn")


def measure_program(args, display, titles, pages):
    home = Home()
    try:
        library = os.path.join(home.downloads, "Quarn")
        source = os.path.join(home.root, "source")
        draw_pages(source, pages)
        for n in range(titles):
            shutil.copytree(source, os.path.join(library, "Title %02d-%d" % (n, n)))
        server, page, program = start_probed(args.program, args.probe, PROBE_JS, home, display)
        try:
            window = harness.find_window(display, timeout=60)
            page.until("document.body.dataset.view === 'library' && document.querySelectorAll('#shelf .card').length === %d"
                       % titles, 90)
            # One page at a time: the window is wider than tall, where the reader would show two.
            page.run("(localStorage.setItem('quarn.offline.layout', 'one'), setTimeout(() => location.reload(), 100), true)")
            time.sleep(1)
            page.until("document.querySelectorAll('#shelf .card').length === %d" % titles, 90)
            preloaded, cold = [], []
            for n in range(titles):
                # Opened at page 1, right to left: the left arrow goes to page 2, loaded ahead; End
                # goes to the last page, which nothing loaded before.
                page.run("(location.hash = '#/read/%d/1', true)" % n)
                page.until("document.getElementById('page-image').complete && "
                           "document.getElementById('page-image').naturalWidth > 0")
                time.sleep(0.6)
                preloaded.append(turn(page, display, window, "Left", "002.jpg"))
                time.sleep(0.6)
                cold.append(turn(page, display, window, "End", "%03d.jpg" % pages))
                page.run("(location.hash = '#/library', true)")
                time.sleep(0.2)
            return preloaded, cold
        finally:
            program.terminate()
            program.wait(30)
            server.close()
    finally:
        home.close()


def in_bare_window(args, display, pages, html, measure):
    """Draws `pages` pages, writes html(files, probe) as the bare window's page, opens it and answers
    measure(page, window)."""
    home = Home()
    try:
        folder = os.path.join(home.root, "pages")
        draw_pages(folder, pages)
        files = ["file://%s/%03d.jpg" % (folder, n) for n in range(1, pages + 1)]
        report = urllib.parse.urlsplit(args.probe)
        server = FixtureServer(report.hostname, report.port, tls=False)
        page = Page(server)
        probe = PROBE_JS % json.dumps("%s://%s" % (report.scheme, report.netloc))
        path = os.path.join(home.root, "bare.html")
        with open(path, "w") as f:
            f.write(html(files, probe))
        window_program = subprocess.Popen([args.baseline, "file://" + path, harness.ARGS.ca],
                                          env=home.env(display), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            return measure(page, bare_window(display))
        finally:
            window_program.terminate()
            window_program.wait(30)
            server.close()
    finally:
        home.close()


def measure_bare(args, display, turns):
    def measure(page, window):
        page.until("document.getElementById('page-image').complete")
        times = []
        for n in range(2, turns + 2):
            time.sleep(0.6)
            times.append(turn(page, display, window, "space", "%03d.jpg" % n))
        return times

    return in_bare_window(args, display, turns + 1,
                          lambda files, probe: BARE_HTML % (files[0], json.dumps(files), probe), measure)


def measure_floor(args, display, turns):
    """The bare window turning between two images it has painted before (the first turn, which shows
    the second image for the first time, is not counted)."""
    def measure(page, window):
        page.until("Array.from(document.images).every((img) => img.complete && img.naturalWidth > 0)")
        times = []
        for n in range(turns + 1):
            time.sleep(0.6)
            times.append(turn(page, display, window, "space", "%03d.jpg" % (2 - n % 2)))
        return times[1:]

    return in_bare_window(args, display, 2, lambda files, probe: FLOOR_HTML % (files[0], files[1], probe), measure)


def bare_window(display, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = display.run_x("xdotool", "search", "--onlyvisible", "--class", "baseline_view").stdout.split()
        if found:
            return int(found[0])
        time.sleep(0.2)
    raise RuntimeError("the bare window never showed")


def figures(values):
    ordered = sorted(values)
    return "%7.1f %7.1f %7.1f" % (statistics.median(ordered), ordered[int(0.9 * (len(ordered) - 1))], ordered[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--baseline", required=True, help="bench/baseline_view")
    parser.add_argument("--probe", required=True, help="the program's compiled-in QUARN_TEST_PROBE_URL")
    parser.add_argument("--ca", required=True, help="any PEM certificate, for the bare window's argument")
    parser.add_argument("--titles", type=int, default=20, help="titles, one preloaded and one cold turn each")
    args = parser.parse_args()
    harness.ARGS = argparse.Namespace(ca=args.ca)

    display = Display()
    try:
        turns = dict(zip(("preloaded", "cold"), measure_program(args, display, args.titles, 8)))
        turns["bare"] = measure_bare(args, display, args.titles)
        turns["floor"] = measure_floor(args, display, args.titles)
    finally:
        display.close()
    preloaded, cold, bare, floor = ([turn["ms"] for turn in turns[name]]
                                    for name in ("preloaded", "cold", "bare", "floor"))
    painting = {name: statistics.median(turn["paintingFrame"] for turn in turns[name]) for name in turns}
    print("page turn, key press to the frame that paints the new page (ms)   median     p90     max")
    print("  offline reader, page loaded and decoded ahead                   %s" % figures(preloaded))
    print("  offline reader, page never loaded                               %s" % figures(cold))
    print("  bare window, the same image from file://                        %s" % figures(bare))
    print("  bare window, between two images both painted before (the floor) %s" % figures(floor))
    print("  ratios, median: preloaded %.2fx of the floor (target 1.2x), largest %.2fx of its own median (target "
          "2x); never loaded %.2fx of the bare window (target 1.2x)"
          % (statistics.median(preloaded) / statistics.median(floor), max(preloaded) / statistics.median(preloaded),
             statistics.median(cold) / statistics.median(bare)))
    print("  each turn in order (ms): preloaded %s; never loaded %s" % (" ".join("%.0f" % v for v in preloaded),
                                                                         " ".join("%.0f" % v for v in cold)))
    print("  the frame that painted the new page, from the page in place to the next frame (ms), median: preloaded "
          "%.1f, never loaded %.1f, bare window %.1f, floor %.1f" % tuple(painting[name] for name in turns))
    print("  one frame at 60 Hz: 16.7 ms; %d turns each; 1400 x 2000 JPEG pages; load average %s"
          % (args.titles, " ".join("%.2f" % v for v in os.getloadavg())))


if __name__ == "__main__":
    main()
