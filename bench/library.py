#!/usr/bin/env python3
"""The offline library with thousands of saved titles: how long the listing command takes, how long
the page takes to show the library, and how long each key typed into its search takes to answer,
beside `ls` listing the same folders.

The program runs with its service unreachable, so it shows its own offline library; a probe script
(the build's QUARN_TEST_PROBE_URL, served here) times what the page does. The keys are real X input.
See bench/README.md.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402
from harness import Display, Home  # noqa: E402
from page_turn import PROBE_JS as STEPS_JS, press, start_probed  # noqa: E402

# shown(): milliseconds from the page's start to the frame that first shows cards with their
# covers in view loaded. benchKey(): starts a clock at the next key press and answers, at the start
# of the frame after the page handled the search field's input, the milliseconds in between, and
# how long the page's own handler of that input took.
PROBE_JS = STEPS_JS.replace("(() => {\n  const base", r"""(() => {
  const frameStart = () => new Promise((resolve) => requestAnimationFrame(resolve));
  window.benchShown = (async () => {
    for (;;) {
      await frameStart();
      const covers = [...document.querySelectorAll('#shelf .card img')].slice(0, 6);
      if (covers.length && covers.every((img) => img.complete && img.naturalWidth > 0)) break;
    }
    await frameStart();
    return performance.now();
  })();
  window.benchKey = () => new Promise((resolve) => {
    addEventListener('keydown', (event) => {
      const now = performance.now();
      const start = event.timeStamp > now - 1000 && event.timeStamp <= now ? event.timeStamp : now;
      let input = 0;
      addEventListener('input', () => { input = performance.now(); }, {capture: true, once: true});
      document.getElementById('search').addEventListener('input', async () => {
        const handled = performance.now() - input;
        await frameStart();
        resolve({frame: performance.now() - start, handled});
      }, {once: true});
    }, {capture: true, once: true});
  });
  const base""", 1)

QUERY = "tale 4217"


def save_titles(library, titles, pages):
    """`titles` folders of `pages` page files each: a real cover, and the other pages linked to it."""
    source = os.path.join(os.path.dirname(library), "cover.jpg")
    os.makedirs(library, exist_ok=True)
    subprocess.run(["/usr/bin/convert", "-size", "300x430", "-seed", "7", "plasma:fractal", "-quality", "85", source],
                   check=True)
    for n in range(titles):
        folder = os.path.join(library, "Harbor Tale %05d-%d" % (n, 100000 + n))
        os.mkdir(folder)
        shutil.copyfile(source, os.path.join(folder, "001.jpg"))
        for page in range(2, pages + 1):
            os.link(os.path.join(folder, "001.jpg"), os.path.join(folder, "%03d.jpg" % page))


def timed(command):
    started = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return (time.perf_counter() - started) * 1000


def measure(args, display):
    home = Home()
    try:
        library = os.path.join(home.downloads, "Quarn")
        save_titles(library, args.titles, args.pages)
        server, page, program = start_probed(args.program, args.probe, PROBE_JS, home, display)
        figures = {"list": [], "pages": [], "ls": [], "ls -l": [], "shown": [], "key": [], "handled": []}
        opened = os.path.join(library, "Harbor Tale %05d-%d" % (args.titles // 2, 100000 + args.titles // 2))
        try:
            window = harness.find_window(display, timeout=60)
            for run in range(args.runs):
                # The page from its start; then the listing command alone; ls beside it.
                if run:
                    page.run("(setTimeout(() => location.reload(), 100), true)")
                    time.sleep(1)
                figures["shown"].append(page.run("benchShown", 120))
                figures["list"].append(page.run("""(async () => {
                  const started = performance.now();
                  await QuarnDesktop.invoke('list_downloaded_manga');
                  return performance.now() - started; })()""", 120))
                figures["pages"].append(page.run("""(async () => {
                  const started = performance.now();
                  await QuarnDesktop.invoke('list_downloaded_pages', {path: %s});
                  return performance.now() - started; })()""" % json.dumps(opened), 120))
                figures["ls"].append(timed(["ls", "-R", library]))
                figures["ls -l"].append(timed(["ls", "-lR", library]))
            # The search: each key of a query typed, then erased.
            press(display, window, "slash")
            page.until("document.activeElement.id === 'search'")
            keys = [("space" if c == " " else c) for c in QUERY] + ["BackSpace"] * len(QUERY)
            for key in keys * args.runs:
                page.run("(window.benchTyped = benchKey(), true)")
                press(display, window, key)
                typed = page.run("benchTyped")
                figures["key"].append(typed["frame"])
                figures["handled"].append(typed["handled"])
                time.sleep(0.15)
            return figures
        finally:
            program.terminate()
            program.wait(30)
            server.close()
    finally:
        home.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True, help="the program's compiled-in QUARN_TEST_PROBE_URL")
    parser.add_argument("--ca", required=True)
    parser.add_argument("--titles", type=int, default=10000)
    parser.add_argument("--pages", type=int, default=20, help="page files in each title")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    harness.ARGS = argparse.Namespace(ca=args.ca)

    display = Display()
    try:
        figures = measure(args, display)
    finally:
        display.close()

    def row(name, values, target=""):
        ordered = sorted(values)
        print("  %-58s %8.1f %8.1f %8.1f  %s" % (name, statistics.median(ordered),
                                                 ordered[int(0.9 * (len(ordered) - 1))], ordered[-1], target))

    print("offline library, %d titles of %d pages (ms)                         median      p90      max  target"
          % (args.titles, args.pages))
    row("page start to the library shown, covers in view loaded", figures["shown"], "<= 1000")
    row("list_downloaded_manga from the page", figures["list"])
    row("list_downloaded_pages of one title (opening it)", figures["pages"])
    row("baseline: ls -R of Downloads/Quarn", figures["ls"])
    row("baseline: ls -lR (each file's time, as the listing once read)", figures["ls -l"])
    row("search: key press to the frame with the answer", figures["key"], "<= 50")
    row("  of which the page's handling of the key (script, layout)", figures["handled"])
    print("  %d page loads; %d keys (typing %r and erasing it); load average %s"
          % (len(figures["shown"]), len(figures["key"]), QUERY, " ".join("%.2f" % v for v in os.getloadavg())))


if __name__ == "__main__":
    main()
