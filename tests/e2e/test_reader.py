"""The reader of the local service in the real program: the library of previews, the page viewer,
a whole-manga download in progress, the cache panel, and sign-in through a deep link.

The service runs in this process. A probe script added to its pages runs the steps the test asks
for, waits for a condition on what the page shows, and reports that to /report; clicks and keys
are real X input where a person would use them. Screenshots are checked for the key regions."""
import json
import os
import queue
import re
import sys
import threading
import urllib.parse

import harness
from harness import E2ETest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "service"))
import server  # noqa: E402

ACCENT = (255, 122, 89)

# What the page shows, as the test reads it.
PROBE_PAGE_JS = r"""
  const q = (selector) => document.querySelector(selector);
  const shown = (el) => Boolean(el) && !el.closest('[hidden]') && el.getClientRects().length > 0;
  const rect = (target) => {
    const el = typeof target === 'string' ? q(target) : target;
    if (!shown(el)) return null;
    const r = el.getBoundingClientRect();
    return {x: r.left, y: r.top, w: r.width, h: r.height};
  };
  const text = (selector) => (shown(q(selector)) ? q(selector).textContent.trim() : null);
  const image = (img) => ({src: img.getAttribute('src') || '', size: [img.naturalWidth, img.naturalHeight],
                           loaded: img.complete && img.naturalWidth > 0, rect: rect(img)});

  function snapshot() {
    const s = {href: location.href, view: document.body.dataset.view, notice: text('#notice'),
               version: text('#version'), account: text('#signed-in')};
    s.cards = [...document.querySelectorAll('.card')].map((card) => ({
      title: card.querySelector('.card-title').textContent, mangaId: card.dataset.mangaId,
      loading: card.querySelector('.cover').classList.contains('loading'),
      error: card.querySelector('.cover-error') ? card.querySelector('.cover-error').textContent : null,
      image: image(card.querySelector('img')), rect: rect(card.querySelector('.cover')),
    }));
    if (s.view === 'reader') {
      const stage = q('#stage');
      s.reader = {state: stage.dataset.state, page: Number(stage.dataset.page), label: text('#page-label'),
                  error: text('#page-error-text'), errorBox: rect('#page-error'), image: image(q('#page-image')),
                  next: rect('#next'), stage: rect('#stage'), turnPrev: rect('#turn-prev'),
                  bars: !q('#reader-view').classList.contains('bars-hidden'),
                  prev: rect('#prev'), download: rect('#download'), downloadText: text('#download')};
    }
    const tray = q('#download-tray');
    if (shown(tray)) {
      const bar = q('#progress');
      s.download = {status: tray.dataset.status, heading: text('#tray-status') + ' · ' + text('#tray-title'),
                    text: text('#tray-text'),
                    now: Number(bar.getAttribute('aria-valuenow')), max: Number(bar.getAttribute('aria-valuemax')),
                    fill: rect('#progress-fill'), track: rect('#progress'), tray: rect(tray)};
    }
    if (s.view === 'storage') {
      s.cache = {size: text('#cache-size'), sizeBox: rect('.cache-figure'), bytes: q('#cache-size').dataset.bytes ?? null,
                 path: text('#cache-path'), status: text('#cache-status'),
                 failed: q('#cache-status').classList.contains('error'), open: rect('#open-cache'),
                 clear: rect('#clear-cache')};
    }
    const dialog = q('#sign-in-dialog');
    if (dialog && dialog.open) {
      s.signIn = {command: text('#sign-in-command'), direct: text('#sign-in-direct-command'), box: rect('.command')};
    }
    const done = q('#complete-card');
    if (done) s.complete = {state: done.dataset.state, heading: text('#complete-heading'),
                            message: text('#complete-message'), back: rect('#complete-back'), card: rect(done)};
    return s;
  }
"""
PROBE_JS = harness.probe_script(PROBE_PAGE_JS, "'/test/next?path=' + encodeURIComponent(location.pathname)", "'/report'")


class ProbedHandler(server.ReaderHandler):
    def send_static(self, path):
        body = self.service.static_file(path)
        if body.startswith(b"<!doctype html>"):
            body = body.replace(b"</body>", b'<script src="/test/probe.js"></script></body>')
        self.send(200, server.STATIC[path][1], body)

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        if parts.path == "/test/probe.js":
            self.send(200, "text/javascript", PROBE_JS.encode())
        elif parts.path == "/test/next":
            action = self.service.take_action(urllib.parse.parse_qs(parts.query).get("path", [""])[0])
            if action is None:
                self.send(204, "text/plain", b"")
            else:
                self.send_json(action)
        else:
            super().do_GET()

    def do_POST(self):
        if urllib.parse.urlsplit(self.path).path == "/report":
            report = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
            self.service.reports.put(report)
            self.send(204, "text/plain", b"")
        else:
            super().do_POST()

    def send_image(self, path):
        self.service.wait_if_held(path)
        super().send_image(path)


class ProbedService(server.Service):
    """The reader service with the probe's routes, and a hold on image requests."""
    handler = ProbedHandler

    def __init__(self):
        origin = urllib.parse.urlsplit(harness.ARGS.origin)
        folder = os.path.dirname(harness.ARGS.ca)
        # Drawn once per build folder, then reused.
        data = os.path.join(os.path.dirname(os.path.abspath(harness.ARGS.program)), "reader-samples")
        super().__init__(origin.hostname, origin.port, os.path.join(folder, "server.pem"),
                         os.path.join(folder, "server.key"), data)
        self.lock = threading.Lock()
        self.actions = []
        self.reports = queue.Queue()
        self.held = None  # (photosId, first page held)
        self.release = threading.Event()
        self.start()

    def take_action(self, page_path):
        with self.lock:
            for action in self.actions:
                if action["path"] == page_path:
                    self.actions.remove(action)
                    return action
        return None

    def hold(self, photos_id, first_page):
        self.held = (photos_id, first_page)
        self.release.clear()

    def wait_if_held(self, path):
        match = re.fullmatch(r"/[^/]+/([^/]+)/(\d+)\.\w+", path)
        if self.held and match and match[1] == self.held[0] and int(match[2]) >= self.held[1]:
            self.release.wait(30)

    def close(self):
        self.release.set()
        super().close()


def drawn(colour, deviation):
    """Not a blank region: a picture has some variation."""
    return deviation > 0.05


def near(want):
    return lambda colour, deviation: all(abs(got - value) < 12 for got, value in zip(colour, want))


class ReaderTest(E2ETest):
    def make_service(self):
        return ProbedService()

    def setUp(self):
        super().setUp()
        self.next_id = 0
        try:
            self.program = self.start()
            self.window = harness.find_window(self.display)
            geometry = self.display.run_x("xdotool", "getwindowgeometry", "--shell", str(self.window)).stdout
            values = dict(line.split("=", 1) for line in geometry.split())
            self.origin = (int(values["X"]), int(values["Y"]))
        except BaseException:
            self.tearDown()
            raise

    def page(self, do=None, until=None, path="/desktop", timeout=20):
        """Runs `do` in the page at `path`, waits until `until` holds for the page's state `s`, and answers
        that state (and `do`'s value as state["value"])."""
        self.next_id += 1
        with self.server.lock:
            self.server.actions.append({"id": self.next_id, "path": path, "do": do, "until": until,
                                        "timeout": timeout * 1000})

        def next_report():
            try:
                return self.server.reports.get(timeout=timeout + 10)
            except queue.Empty:
                raise AssertionError("the page at %s did not answer step %s" % (path, do or until))
        return harness.step_outcome(self, self.next_id, next_report, do, until)

    def click(self, rect):
        x, y = self.origin[0] + rect["x"] + rect["w"] / 2, self.origin[1] + rect["y"] + rect["h"] / 2
        self.display.run_x("xdotool", "mousemove", str(int(x)), str(int(y)), "click", "1")
        # Out of the window again, so that no hover state or tooltip covers the next screenshot.
        self.display.run_x("xdotool", "mousemove", "1900", "1060")

    def key(self, name):
        self.display.run_x("xdotool", "windowfocus", str(self.window))
        self.display.run_x("xdotool", "key", name)

    def region(self, shot, rect):
        """Mean colour (0-255) and the standard deviation (0-1) of a region of a screenshot."""
        return harness.region(shot, self.origin, rect)

    def screen(self, name, checks):
        """Takes screenshot `name` until every check holds on it; the window may lag a frame or two behind
        the page. A check is (what, rect, predicate of the region's mean colour and deviation)."""
        def failures(path):
            failing = []
            for what, rect, predicate in checks:
                self.assertIsNotNone(rect, what)
                colour, deviation = self.region(path, rect)
                if not predicate(colour, deviation):
                    failing.append("%s (mean colour %s, deviation %.3f)" % (what, colour, deviation))
            return failing
        return self.screenshot_until(name, failures)

    def library(self):
        return self.page(until="s.cards.length === 6 && s.cards.every((c) => !c.loading)")

    def test_library_and_viewer(self):
        s = self.library()
        self.assertEqual(s["version"], "Quarn Desktop " + harness.VERSION)
        self.assertIsNone(s["notice"])
        # Covers where the image server has them, else the first page's thumbnail.
        sizes = {card["title"]: card["image"]["size"] for card in s["cards"]}
        self.assertEqual(sizes, {"Lanterns over Kessel Bay": [600, 860], "The Clockwork Orchard": [600, 860],
                                 "Tidepool Diaries": [300, 428], "Paper Moon Courier": [300, 428],
                                 "Ninefold Signal": [600, 860], "Small Hours Bakery": [600, 860]})
        for card in s["cards"]:
            self.assertIsNone(card["error"], card["title"])
            self.assertTrue(card["image"]["src"].startswith("asset://localhost/"), card["image"]["src"])
        self.screen("reader-library", [(card["title"], card["rect"], drawn) for card in s["cards"]])

        # Open a title with a click, turn with the button and with the keyboard.
        self.click(s["cards"][0]["rect"])
        s = self.page(until="s.reader && s.reader.state === 'shown' && s.reader.page === 1")
        self.assertEqual(s["reader"]["label"], "Page 1 of 8")
        self.assertEqual(s["reader"]["image"]["size"], [800, 1140])
        self.assertTrue(s["reader"]["image"]["src"].startswith("asset://localhost/"))
        self.click(s["reader"]["next"])
        s = self.page(until="s.reader.state === 'shown' && s.reader.page === 2")
        self.assertTrue(s["href"].endswith("#/read/1001/2"), s["href"])
        self.key("Right")
        s = self.page(until="s.reader.state === 'shown' && s.reader.page === 3")
        self.assertEqual(s["reader"]["label"], "Page 3 of 8")
        self.screen("reader-viewer", [("the page", s["reader"]["image"]["rect"], drawn)])
        # The page itself: its first third turns back, its middle third hides and shows the bars.
        self.assertAlmostEqual(s["reader"]["turnPrev"]["w"], s["reader"]["stage"]["w"] / 3, delta=1)
        self.click(s["reader"]["turnPrev"])
        s = self.page(until="s.reader.state === 'shown' && s.reader.page === 2")
        self.click(s["reader"]["stage"])
        s = self.page(until="!s.reader.bars && s.reader.next === null")
        self.click(s["reader"]["stage"])
        s = self.page(until="s.reader.bars && s.reader.next !== null")
        self.key("Right")
        s = self.page(until="s.reader.state === 'shown' && s.reader.page === 3")

        # A page the image server lacks reads as an error; the next page still opens.
        s = self.page(do="location.hash = '#/read/1004/4'", until="s.reader.state === 'failed'")
        self.assertEqual(s["reader"]["error"], "No image format found for page-4")
        self.assertEqual(s["reader"]["label"], "Page 4 of 6")
        self.screen("reader-missing-page", [("the error", s["reader"]["errorBox"], drawn)])
        self.click(s["reader"]["next"])
        s = self.page(until="s.reader.state === 'shown' && s.reader.page === 5")
        self.assertIsNone(s["reader"]["error"])

        # Progress is kept: the library resumes the title where it was left.
        s = self.page(do="location.hash = '#/library'", until="s.view === 'library'")
        self.click(s["cards"][0]["rect"])
        s = self.page(until="s.reader && s.reader.state === 'shown'")
        self.assertEqual(s["reader"]["page"], 3)
        self.assertEqual(self.program.quit(), 0)

    def test_download_and_cache_panel(self):
        self.library()
        self.page(do="location.hash = '#/read/1001/1'", until="s.reader && s.reader.state === 'shown'")
        # Page 2 is fetched ahead; hold the rest so that the download stays in progress.
        self.server.hold("kessel-bay", 3)
        s = self.page()
        self.click(s["reader"]["download"])
        # The bar's filled part settles at a quarter of its track.
        s = self.page(until="s.download && s.download.now === 2 && Math.abs(s.download.fill.w / s.download.track.w - 0.25) < 0.01")
        self.assertEqual(s["download"]["status"], "running")
        self.assertEqual(s["download"]["heading"], "Downloading · Lanterns over Kessel Bay")
        self.assertEqual(s["download"]["text"], "2 of 8 pages")
        self.assertEqual(s["reader"]["downloadText"], "Downloading…")
        self.screen("reader-download", [("the progress bar's filled part", s["download"]["fill"], near(ACCENT))])
        self.server.release.set()
        s = self.page(until="s.download.status === 'done'", timeout=30)
        folder = os.path.join(self.home.downloads, "Quarn", "Lanterns over Kessel Bay-1001")
        self.assertEqual(s["download"]["text"], "Saved 8 pages to " + folder)
        self.assertEqual(sorted(os.listdir(folder)), ["%03d.webp" % n for n in range(1, 9)])
        self.assertEqual(self.home.opened_by(1), [folder])

        # A download that meets the missing page stops there and says why.
        self.page(do="q('#tray-close').click(), location.hash = '#/read/1004/1'",
                  until="!s.download && s.reader.state === 'shown'")
        s = self.page()
        self.click(s["reader"]["download"])
        s = self.page(until="s.download && s.download.status === 'failed'", timeout=30)
        self.assertEqual(s["download"]["text"], "No image format found for page-4")
        self.assertEqual(s["download"]["heading"], "Download stopped · Paper Moon Courier")
        self.assertEqual(sorted(os.listdir(os.path.join(self.home.downloads, "Quarn", "Paper Moon Courier-1004"))),
                         ["001.jpg", "002.webp", "003.png"])
        self.screen("reader-download-failed", [("the download tray", s["download"]["tray"], drawn)])

        # The cache panel: the size on disk in human units; opening, refused and then done; clearing.
        s = self.page(do="location.hash = '#/storage'", until="s.cache && s.cache.bytes !== null")
        images = os.path.join(self.home.app_cache, "images")
        on_disk = sum(os.path.getsize(os.path.join(folder, name))
                      for folder, _, names in os.walk(images) for name in names)
        self.assertEqual(int(s["cache"]["bytes"]), on_disk)
        self.assertRegex(s["cache"]["size"], r"^\d\.\d MB$")
        self.assertAlmostEqual(float(s["cache"]["size"].split()[0]), on_disk / 1e6, delta=0.051)
        self.assertEqual(s["cache"]["path"], images)
        self.screen("reader-cache", [("the cache size", s["cache"]["sizeBox"], drawn)])
        self.home.stub_opener(3)
        self.click(s["cache"]["open"])
        s = self.page(until="s.cache.status")
        self.assertEqual((s["cache"]["status"], s["cache"]["failed"]),
                         ("Could not open the downloaded manga folder", True))
        self.home.stub_opener(0)
        self.click(s["cache"]["open"])
        s = self.page(until="s.cache.status === 'Opened in your file manager.'")
        self.assertEqual(self.home.opened()[-1], images)
        self.click(s["cache"]["clear"])
        s = self.page(until="s.cache.status === 'Cache cleared.' && s.cache.size === '0 B'")
        self.assertEqual(os.listdir(images), [])
        self.assertEqual(self.program.quit(), 0)

    def test_sign_in_through_a_deep_link(self):
        s = self.library()
        self.assertIsNone(s["account"])
        s = self.page(do="rect('#sign-in')")
        self.click(s["value"])
        s = self.page(until="s.signIn && s.signIn.command.startsWith('xdg-open')")
        command = s["signIn"]["command"]
        match = re.fullmatch(r"xdg-open '(quarn://auth\?ticket=([A-Za-z0-9_-]+))'", command)
        self.assertIsNotNone(match, command)
        link, ticket = match.groups()
        self.screen("reader-sign-in", [("the command", s["signIn"]["box"], drawn)])

        # The link handed to a second start of the program reaches the running one.
        self.assertEqual(self.start(args=[link]).wait()[0], 0)
        s = self.page(path="/desktop/google/complete", until="s.complete.state !== 'working'")
        self.assertEqual(s["href"], harness.ARGS.origin + "/desktop/google/complete?desktop=1&ticket=" + ticket)
        self.assertEqual((s["complete"]["state"], s["complete"]["heading"]), ("signed-in", "Signed in"))
        self.screen("reader-signed-in", [("the completion card", s["complete"]["card"], drawn)])
        self.click(s["complete"]["back"])
        s = self.page(until="s.account")
        self.assertEqual(s["account"], "Signed in · Local reader")

        # A link works once.
        self.assertEqual(self.start(args=[link]).wait()[0], 0)
        s = self.page(path="/desktop/google/complete", until="s.complete.state !== 'working'")
        self.assertEqual(s["complete"]["heading"], "Sign-in failed")
        self.assertEqual(s["complete"]["message"], "This sign-in link is not valid or has expired. Please sign in again.")
        self.assertEqual(self.program.quit(), 0)


if __name__ == "__main__":
    harness.main()
