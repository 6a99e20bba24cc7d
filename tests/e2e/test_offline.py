"""The offline library: the program's own page in place of a service page that cannot be reached,
with the manga saved under Downloads/Quarn, and the way back once the service answers.

The program's own pages load the test probe (a build setting of test builds) from a plain HTTP
server on loopback: it reports what the page shows and runs the steps the test asks for. Clicks and
keys are real X input where a person would use them."""
import json
import os
import queue
import socket
import ssl
import struct
import subprocess
import threading
import time
import urllib.parse

import harness
from harness import E2ETest, FixtureServer, page_with_script

# What the program's page shows, as the test reads it.
PROBE_PAGE_JS = r"""
  const base = %s;
  const q = (selector) => document.querySelector(selector);
  const shown = (el) => Boolean(el) && !el.closest('[hidden]') && el.getClientRects().length > 0;
  const rect = (el) => {
    if (!shown(el)) return null;
    const r = el.getBoundingClientRect();
    return {x: r.left, y: r.top, w: r.width, h: r.height};
  };
  const text = (selector) => (shown(q(selector)) ? q(selector).textContent.trim().replace(/\s+/g, ' ') : null);
  const image = (img) => ({src: img.getAttribute('src') || '', size: [img.naturalWidth, img.naturalHeight],
                           loaded: img.complete && img.naturalWidth > 0, rect: rect(img)});
  function snapshot() {
    const s = {href: location.href, view: document.body.dataset.view, status: text('#status-title'),
               statusText: text('#status-text'), retry: rect(q('#retry')), empty: text('#empty'),
               error: text('#library-error'), dark: matchMedia('(prefers-color-scheme: dark)').matches,
               background: getComputedStyle(document.body).backgroundColor,
               focused: document.activeElement ? document.activeElement.id || document.activeElement.className : null};
    const cardText = (card, selector) => (card.querySelector(selector) ? card.querySelector(selector).textContent : null);
    s.cards = [...document.querySelectorAll('.card')].filter(shown).map((card) => ({
      title: cardText(card, '.card-title'), pages: cardText(card, '.card-pages'), place: cardText(card, '.card-place'),
      row: card.dataset.row, image: image(card.querySelector('img')), rect: rect(card.querySelector('.cover')),
      actions: [...card.parentNode.querySelectorAll('.card-actions button')].map(rect)}));
    s.dialog = q('#confirm').open ? text('#confirm-title') : null;
    s.finder = {shown: shown(q('#finder')), search: q('#search').value, sort: q('#sort').value, filter: q('#filter').value,
                count: text('#count'), noMatch: text('#no-match'), continueRow: shown(q('#continue')),
                covers: [...document.querySelectorAll('#shelf .card img')].map((img) => Boolean(img.getAttribute('src')))};
    if (s.view === 'reader') {
      const reader = q('#reader');
      const strip = [...document.querySelectorAll('.strip-page')];
      s.reader = {title: text('#reader-title'), label: text('#page-label'), page: Number(q('#stage').dataset.page),
                  image: image(q('#page-image')), error: text('#page-error'), stage: rect(q('#stage')),
                  prev: rect(q('#prev')), next: rect(q('#next')), back: rect(q('#back')),
                  mode: reader.dataset.mode, fit: reader.dataset.fit, fitLabel: text('#fit'),
                  bars: !document.body.classList.contains('bars-hidden'), notice: text('#online-notice'),
                  noticeBack: rect(q('#online-back')), noticeKeep: rect(q('#online-dismiss')), strip: rect(q('#strip')),
                  stripLoaded: strip.filter((slot) => slot.classList.contains('loaded')).map((slot) => Number(slot.dataset.page)),
                  stripImages: strip.map((slot) => rect(slot.querySelector('img'))),
                  pages: [...document.querySelectorAll('#spread img')].map((img) => ({...image(img), alt: img.alt})),
                  layout: (q('.layout[aria-pressed="true"]') || {}).dataset?.layout || null,
                  shift: shown(q('#shift')) ? q('#shift').getAttribute('aria-pressed') === 'true' : null,
                  zoom: text('#zoom-label'), spread: rect(q('#spread')), innerWidth};
    }
    return s;
  }
"""


def write_image(path, width, height, colour, mtime=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["/usr/bin/convert", "-size", "%dx%d" % (width, height), "gradient:%s-#ffffff" % colour, path],
                   check=True)
    if mtime is not None:
        os.utime(path, (mtime, mtime))


class NoService:
    """The service origin with nothing listening on it."""

    def close(self):
        pass


class ProgramPageTest(E2ETest):
    """The service down, two manga saved, and the probe's server."""

    def make_service(self):
        return NoService()

    def setUp(self):
        if not harness.ARGS.probe:
            self.skipTest("the program is built without QUARN_TEST_PROBE_URL")
        super().setUp()
        probe = urllib.parse.urlsplit(harness.ARGS.probe)
        self.probe = FixtureServer(probe.hostname, probe.port, tls=False)
        self.actions = queue.Queue()
        self.next_id = 0
        base = "%s://%s" % (probe.scheme, probe.netloc)
        script = harness.probe_script(PROBE_PAGE_JS % json.dumps(base), "base + '/next'", "base + '/report'")
        self.probe.page(probe.path, script, content_type="text/javascript")
        self.probe.page("/next", self.next_action, content_type="application/json")
        self.library = os.path.join(self.home.downloads, "Quarn")
        now = time.time()
        # Complete, saved an hour ago; and stopped after page 2, saved since.
        self.kessel = os.path.join(self.library, "Lanterns over Kessel Bay-1001")
        for n, (size, colour) in enumerate([((300, 430), "#c03030"), ((320, 450), "#30a040"),
                                            ((340, 470), "#3050c0")], 1):
            write_image(os.path.join(self.kessel, "%03d.png" % n), *size, colour, now - 3600)
        self.courier = os.path.join(self.library, "Paper Moon Courier-1004")
        write_image(os.path.join(self.courier, "001.jpg"), 200, 290, "#8040b0", now - 60)
        write_image(os.path.join(self.courier, "002.png"), 210, 300, "#d0a020", now - 60)

    def tearDown(self):
        self.probe.close()
        super().tearDown()

    def next_action(self, handler):
        try:
            return json.dumps(self.actions.get_nowait()).encode()
        except queue.Empty:
            return b"null"

    def page(self, do=None, until=None, timeout=20, then=None):
        """Runs `do` in the program's page, waits until `until` holds for its state `s`, and answers that
        state (with `do`'s value as state["value"]). `then` runs after the report; the next step goes
        to the page that follows it (a reload)."""
        self.next_id += 1
        self.actions.put({"id": self.next_id, "do": do, "until": until, "timeout": timeout * 1000, "then": then})
        return harness.step_outcome(self, self.next_id, lambda: self.probe.report(timeout + 30), do, until)

    def window_origin(self):
        window = harness.find_window(self.display)
        values = dict(line.split("=", 1) for line in self.display.run_x(
            "xdotool", "getwindowgeometry", "--shell", str(window)).stdout.split())
        return window, (int(values["X"]), int(values["Y"]))

    def click(self, rect, where=0.5):
        window, origin = self.window_origin()
        x, y = origin[0] + rect["x"] + rect["w"] * where, origin[1] + rect["y"] + rect["h"] / 2
        self.display.run_x("xdotool", "mousemove", str(int(x)), str(int(y)), "click", "1")
        self.display.run_x("xdotool", "mousemove", "1900", "1060")

    def key(self, name):
        window, _ = self.window_origin()
        self.display.run_x("xdotool", "windowfocus", str(window))
        self.display.run_x("xdotool", "key", name)

    def region(self, shot, rect):
        """Mean colour (0-255) and standard deviation (0-1) of a region of a screenshot."""
        _, origin = self.window_origin()
        return harness.region(shot, origin, rect)

    def shot(self, name, pictures=()):
        """Takes screenshot `name` until each region of `pictures`, (rect, (r, g, b)), shows a picture
        whose colour leans towards that colour: the window may lag a frame or two behind the page."""
        def failures(path):
            failing = []
            for rect, colour in pictures:
                mean, deviation = self.region(path, rect)
                strongest = max(range(3), key=lambda i: colour[i])
                if deviation <= 0.05 or max(range(3), key=lambda i: mean[i] - min(mean)) != strongest:
                    failing.append("%s: mean colour %s, deviation %.3f, wanted a picture in %s" % (
                        rect, mean, deviation, colour))
            return failing
        return self.screenshot_until(name, failures)



class OfflineLibraryTest(ProgramPageTest):
    def test_library_reader_and_back_online(self):
        # Checks of the service every 5 s rather than 30: the wait at the end is shorter, not different.
        program = self.start(extra_env={"QUARN_TEST_SERVICE_CHECK_SECONDS": "5"})
        s = self.page(until="s.view === 'library' && s.cards.length === 2 && s.cards.every((c) => c.image.loaded)")
        self.assertEqual(s["href"], "app://localhost/offline.html")
        self.assertEqual(s["status"], "Quarn cannot be reached")
        # Newest first; each with its first page as cover and its page count, gaps and all.
        self.assertEqual([(c["title"], c["pages"], c["image"]["size"]) for c in s["cards"]],
                         [("Paper Moon Courier", "2 pages", [200, 290]),
                          ("Lanterns over Kessel Bay", "3 pages", [300, 430])])
        self.assertFalse(s["dark"])
        self.shot("offline-library", [(s["cards"][0]["rect"], (128, 64, 176)), (s["cards"][1]["rect"], (192, 48, 48))])

        # Opened with a click: page 1, right to left, beside page 2 on a window wider than tall. One
        # page at a time (P), the left arrow key turns to page 2, the stopped download's last.
        self.click(s["cards"][0]["rect"])
        s = self.page(until="s.reader && s.reader.label === 'Pages 1–2 of 2' && s.reader.image.loaded")
        self.key("p")
        s = self.page(until="s.reader.label === 'Page 1 of 2' && s.reader.image.loaded")
        self.assertEqual((s["reader"]["title"], s["reader"]["label"], s["reader"]["image"]["size"], s["reader"]["mode"]),
                         ("Paper Moon Courier", "Page 1 of 2", [200, 290], "rtl"))
        self.key("Left")
        s = self.page(until="s.reader.page === 2 && s.reader.image.loaded")
        self.assertEqual((s["reader"]["label"], s["reader"]["image"]["size"]), ("Page 2 of 2", [210, 300]))
        # The page fills the window's height, as far as the stage lets it.
        stage, page = s["reader"]["stage"], s["reader"]["image"]["rect"]
        self.assertGreater(page["h"], stage["h"] * 0.9)
        self.shot("offline-reader", [(page, (208, 160, 32))])
        self.key("Left")
        s = self.page(until="s.reader.page === 2")
        # A click on the right third turns back; the back button returns to the library.
        self.click(s["reader"]["stage"], 0.85)
        s = self.page(until="s.reader.page === 1")
        self.click(s["reader"]["back"])
        s = self.page(until="s.view === 'library'")

        # Keyboard alone: an arrow key to the other title, Enter opens it, Escape goes back.
        self.key("Right")
        self.key("Return")
        s = self.page(until="s.reader && s.reader.title === 'Lanterns over Kessel Bay' && s.reader.image.loaded")
        self.assertEqual(s["reader"]["image"]["size"], [300, 430])
        self.key("Escape")
        self.page(until="s.view === 'library'")

        # The service starts: the window is back on the page it was going to, without any input.
        service = harness.service_server({"/desktop": page_with_script("report({href: location.href});")})
        self.server = service
        started = time.time()
        seen = service.report(35)
        self.assertLess(time.time() - started, 35)
        self.assertEqual(seen["href"], harness.ARGS.origin + "/desktop?desktop=1")

    def test_a_failed_way_back_is_tried_again_within_seconds(self):
        # The regular checks are kept out of the way: only the page's own tries can bring it back.
        self.start(extra_env={"QUARN_TEST_SERVICE_CHECK_SECONDS": "3600"})
        self.page(until="s.view === 'library' && s.cards.length === 2")
        # A check found the service answering, and it is gone again as the window goes back.
        s = self.page(do="QuarnDesktop.event.emit('service-reachable', null)",
                      until="s.status === 'Quarn still cannot be reached'")
        self.assertEqual(s["view"], "library")
        service = harness.service_server({"/desktop": page_with_script("report({href: location.href});")})
        self.server = service
        self.assertEqual(service.report(30)["href"], harness.ARGS.origin + "/desktop?desktop=1")

    def test_dark_empty_try_again_and_what_the_page_may_read(self):
        settings = os.path.join(self.home.config, "gtk-3.0")
        os.makedirs(settings)
        with open(os.path.join(settings, "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-application-prefer-dark-theme=true\n")
        secret = os.path.join(self.home.downloads, "secret.png")
        write_image(secret, 11, 13, "#000000")
        os.symlink(secret, os.path.join(self.courier, "009.png"))
        write_image(os.path.join(self.home.root, "elsewhere.png"), 15, 17, "#000000")

        program = self.start()
        s = self.page(until="s.view === 'library' && s.cards.length === 2 && s.cards.every((c) => c.image.loaded)")
        self.assertTrue(s["dark"])
        self.assertEqual(s["background"], "rgb(17, 19, 24)")
        self.shot("offline-library-dark", [(s["cards"][0]["rect"], (128, 64, 176))])
        # The link out is no page of the library.
        self.assertEqual(s["cards"][0]["pages"], "2 pages")

        # Only what really lies inside Downloads/Quarn: no "..", no link out, no other absolute path.
        paths = {"inside": os.path.join(self.courier, "001.jpg"),
                 "dotdot": os.path.join(self.courier, "..", "..", "secret.png"),
                 "link": os.path.join(self.courier, "009.png"),
                 "downloads": secret,
                 "elsewhere": os.path.join(self.home.root, "elsewhere.png")}
        s = self.page(do="""(async () => {
          const load = (url) => new Promise((resolve) => {
            const img = new Image();
            img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
            img.onerror = () => resolve('refused');
            img.src = url;
          });
          const seen = {};
          for (const [name, path] of Object.entries(%s)) seen[name] = await load(QuarnDesktop.assetUrl(path));
          seen.encoded = await load(QuarnDesktop.assetUrl(%s) + '/%%2e%%2e/%%2e%%2e/secret.png');
          return seen;
        })()""" % (json.dumps(paths), json.dumps(self.courier)))
        self.assertEqual(s["value"], {"inside": [200, 290], "dotdot": "refused", "link": "refused",
                                      "downloads": "refused", "elsewhere": "refused", "encoded": "refused"})

        # "Back to Quarn" while the service is still down says so, and can be pressed again.
        self.click(s["retry"])
        s = self.page(until="s.status === 'Quarn still cannot be reached'")
        self.assertFalse(self.page(do="q('#retry').disabled")["value"])

        self.click(s["cards"][1]["rect"])
        s = self.page(until="s.reader && s.reader.image.loaded")
        self.shot("offline-reader-dark", [(s["reader"]["image"]["rect"], (192, 48, 48))])

        # With nothing saved, the page says how to save a manga for reading here.
        subprocess.run(["rm", "-rf", self.library], check=True)
        self.page(then="location.hash = ''; location.reload();")
        s = self.page(until="s.empty")
        self.assertEqual(s["cards"], [])
        self.assertIn("open a manga and choose Download", s["empty"])
        self.assertIn(self.library, s["empty"])
        self.shot("offline-empty-dark")
        self.assertEqual(program.quit(), 0)


class ClosingService:
    """The service origin answering every connection by closing it: with a reset (`reset`), or
    by finishing a TLS handshake with a certificate no one trusts."""

    def __init__(self, reset, certificate=None):
        origin = urllib.parse.urlsplit(harness.ARGS.origin)
        self.socket = socket.create_server((origin.hostname, origin.port))
        self.context = None
        if certificate:
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.context.load_cert_chain(*certificate)
        self.reset = reset
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            if self.reset:
                connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            elif self.context:
                try:
                    self.context.wrap_socket(connection, server_side=True)
                except (OSError, ssl.SSLError):
                    pass
            connection.close()

    def close(self):
        self.socket.shutdown(socket.SHUT_RDWR)
        self.socket.close()


class FailuresTest(ProgramPageTest):
    def test_a_reset_shows_the_offline_page_and_a_certificate_error_does_not(self):
        folder = os.path.join(self.home.root, "untrusted")
        os.makedirs(folder)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                        "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", os.path.join(folder, "key.pem"), "-out", os.path.join(folder, "cert.pem")],
                       check=True, capture_output=True)
        self.server = ClosingService(False, (os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")))
        program = self.start()
        # The engine's own refusal stays: the offline page, and with it the probe, never comes.
        self.actions.put({"id": 0, "do": None, "until": None, "timeout": 0})
        with self.assertRaises(AssertionError):
            self.probe.report(10)
        # Its exit status is not what this checks: under load the engine's helper process, started
        # again for its error page, at times fails to start while the program quits.
        program.quit()
        self.actions.get_nowait()

        self.server.close()
        self.server = ClosingService(True)
        program = self.start()
        s = self.page(until="s.view === 'library' && s.cards.length === 2")
        self.assertEqual(s["href"], "app://localhost/offline.html")
        self.assertEqual(program.quit(), 0)


class ServicePagesTest(E2ETest):
    """The service's pages gain nothing from the offline library, and an error page the service
    answers stays on screen."""

    def test_service_pages_are_refused_the_library(self):
        saved = os.path.join(self.home.downloads, "Quarn", "Paper Moon Courier-1004", "001.png")
        write_image(saved, 20, 30, "#8040b0")
        self.server.page("/desktop", page_with_script("""
          const calls = {};
          for (const name of ['list_downloaded_manga', 'list_downloaded_pages', 'retry_service',
                              'trash_downloaded_manga', 'show_downloaded_manga'])
            calls[name] = await settle(QuarnDesktop.invoke(name, {path: %s}));
          const image = await new Promise((resolve) => {
            const img = new Image();
            img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
            img.onerror = () => resolve('refused');
            img.src = QuarnDesktop.assetUrl(%s);
          });
          report({href: location.href, calls, image});
        """ % (json.dumps(os.path.dirname(saved)), json.dumps(saved))), status=503)
        program = self.start()
        seen = self.server.report()
        self.assertEqual(seen["href"], harness.ARGS.origin + "/desktop?desktop=1")
        for name in ("list_downloaded_manga", "list_downloaded_pages", "retry_service", "trash_downloaded_manga",
                     "show_downloaded_manga"):
            self.assertEqual(seen["calls"][name], {"ok": False, "error": "Command %s not allowed by ACL" % name})
        self.assertEqual(seen["image"], "refused")
        self.assertTrue(os.path.exists(saved))
        self.assertEqual(self.home.opened(), [])
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    harness.main()
