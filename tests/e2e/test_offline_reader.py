"""The offline library's reader as a manga reader: reading direction and the strip, fits and clicks
on the page, the place kept across a restart, stopped downloads, Remove and Show in folder, and
what the page does when the service answers again.

Driven like the offline library's own tests: the probe reports what the program's page shows, and
clicks, keys and the mouse wheel are real X input."""
import hashlib
import json
import os
import time
import urllib.parse

import harness
from test_offline import ProgramPageTest, write_image

DARK = "[Settings]\ngtk-application-prefer-dark-theme=true\n"


class ReaderTest(ProgramPageTest):
    def record_path(self, folder):
        """Where download_manga keeps its record of a download into `folder`."""
        state = os.path.join(self.home.root, ".local", "state", harness.IDENTIFIER, "downloads")
        os.makedirs(state, exist_ok=True)
        return os.path.join(state, hashlib.sha256(os.path.basename(folder).encode()).hexdigest() + ".json")

    def record_download(self, folder, pages, finished):
        """What download_manga leaves in the program's state folder for a download into `folder`."""
        with open(self.record_path(folder), "w") as f:
            json.dump({"folder": os.path.basename(folder), "pages": pages, "finished": finished}, f)

    def prefer_dark(self):
        settings = os.path.join(self.home.config, "gtk-3.0")
        os.makedirs(settings)
        with open(os.path.join(settings, "settings.ini"), "w") as f:
            f.write(DARK)

    def open_title(self, title):
        s = self.page(until="s.view === 'library' && s.cards.length > 0 && s.cards.every((c) => c.image.loaded)")
        card = next(c for c in s["cards"] if c["title"] == title and c["row"] == "all")
        self.click(card["rect"])
        return self.page(until="s.reader && s.reader.title === %s && s.reader.page > 0" % json.dumps(title))

    def paged(self, page):
        return self.page(until="s.reader.page === %d && s.reader.image.loaded && s.reader.label === 'Page %d of 3'"
                         % (page, page))

    def test_directions_clicks_and_fits(self):
        self.start()
        s = self.open_title("Lanterns over Kessel Bay")
        self.assertEqual((s["reader"]["mode"], s["reader"]["fit"], s["reader"]["page"]), ("rtl", "height", 1))
        self.key("p")  # one page at a time
        page = self.paged(1)["reader"]["image"]["rect"]
        self.shot("reader-rtl", [(page, (192, 48, 48))])

        # Right to left: the left arrow and the left third go forward, the right ones back; the
        # forward button stands on the left.
        s = self.page(until="s.reader.next && s.reader.prev")
        self.assertLess(s["reader"]["next"]["x"], s["reader"]["prev"]["x"])
        self.key("Left")
        self.paged(2)
        self.click(s["reader"]["stage"], 0.15)
        self.paged(3)
        self.key("Right")
        s = self.paged(2)
        self.click(s["reader"]["stage"], 0.85)
        s = self.paged(1)
        # The middle third hides the bars and shows them again.
        self.click(s["reader"]["stage"], 0.5)
        s = self.page(until="!s.reader.bars && s.reader.page === 1 && s.reader.stage.y === 0")
        self.click(s["reader"]["stage"], 0.5)
        self.page(until="s.reader.bars")

        # M: left to right, where the right arrow goes forward; the mode is this title's.
        self.key("m")
        s = self.page(until="s.reader.mode === 'ltr'")
        self.key("Right")
        self.key("Right")
        s = self.paged(3)
        self.shot("reader-ltr", [(s["reader"]["image"]["rect"], (48, 80, 192))])
        self.click(s["reader"]["stage"], 0.15)
        s = self.paged(2)

        # F: fit to width, then the page's own size; a wide page stays whole in each.
        self.key("f")
        s = self.page(until="s.reader.fit === 'width' && s.reader.fitLabel === 'Fit width'")
        stage, image = s["reader"]["stage"], s["reader"]["image"]["rect"]
        self.assertGreater(image["w"], stage["w"] * 0.8)
        self.shot("reader-fit-width", [({"x": image["x"], "y": stage["y"], "w": image["w"], "h": stage["h"]},
                                        (48, 160, 64))])
        self.key("f")
        s = self.page(until="s.reader.fit === 'original'")
        self.assertEqual([s["reader"]["image"]["rect"]["w"], s["reader"]["image"]["rect"]["h"]], [320, 450])
        self.shot("reader-original", [(s["reader"]["image"]["rect"], (48, 160, 64))])
        self.key("f")
        self.page(until="s.reader.fit === 'height'")

        # The other title starts right to left: the mode belongs to each title.
        self.key("Escape")
        s = self.open_title("Paper Moon Courier")
        self.assertEqual(s["reader"]["mode"], "rtl")

    def spreads_title(self):
        """Six pages, the fourth wider than tall (a double page in one file)."""
        folder = os.path.join(self.library, "Two Moons-3003")
        colours = ["#c03030", "#30a040", "#3050c0", "#d06020", "#d0a020", "#8040b0"]
        for n, colour in enumerate(colours, 1):
            write_image(os.path.join(folder, "%03d.png" % n), *((640, 300) if n == 4 else (300, 430)), colour)
        return "Two Moons"

    def spread(self, label):
        s = self.page(until="s.reader.label === %s && s.reader.pages.every((p) => p.loaded)" % json.dumps(label))
        return s, [(p["alt"], p["rect"]) for p in s["reader"]["pages"]]

    def test_two_page_spreads_in_both_directions(self):
        title = self.spreads_title()
        self.start()
        s = self.open_title(title)
        # The window is wider than tall: two pages, the first on the right when reading right to left.
        self.assertEqual((s["reader"]["layout"], s["reader"]["shift"]), ("auto", False))
        s, pages = self.spread("Pages 1–2 of 6")
        self.assertEqual([alt for alt, _ in pages], ["Page 2 of 6", "Page 1 of 6"])
        (_, left), (_, right) = pages
        self.assertAlmostEqual(left["x"] + left["w"], right["x"], delta=1)  # they meet in the middle
        self.assertAlmostEqual(left["h"], s["reader"]["stage"]["h"] - 24, delta=2)
        self.shot("reader-spread-rtl", [(right, (192, 48, 48)), (left, (48, 160, 64))])

        # The next spread was made ready: it shows within the key's own handling. The wide fourth
        # page stands alone, and so does the third, which has no partner left before it.
        s = self.page(do="(() => { document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowLeft'}));"
                         " return [...document.querySelectorAll('#spread img')].map((i) => i.complete && i.naturalWidth > 0); })()")
        self.assertEqual(s["value"], [True])
        self.spread("Page 3 of 6")
        self.key("Left")
        s, pages = self.spread("Page 4 of 6")
        self.shot("reader-spread-wide", [(pages[0][1], (208, 96, 32))])
        self.key("Left")
        s, pages = self.spread("Pages 5–6 of 6")
        self.assertEqual([alt for alt, _ in pages], ["Page 6 of 6", "Page 5 of 6"])

        # S shifts the pairing by one, for a cover alone; the click on the left third goes forward.
        self.key("Home")
        self.key("s")
        s, pages = self.spread("Page 1 of 6")
        self.assertTrue(s["reader"]["shift"])
        self.click(s["reader"]["stage"], 0.15)
        s, pages = self.spread("Pages 2–3 of 6")
        self.assertEqual([alt for alt, _ in pages], ["Page 3 of 6", "Page 2 of 6"])

        # Left to right: the first page on the left, the right arrow forward.
        self.key("m")
        s, pages = self.spread("Pages 2–3 of 6")
        self.assertEqual([alt for alt, _ in pages], ["Page 2 of 6", "Page 3 of 6"])
        self.shot("reader-spread-ltr", [(pages[0][1], (48, 160, 64)), (pages[1][1], (48, 80, 192))])
        self.key("Right")
        self.spread("Page 4 of 6")
        self.key("Right")
        self.spread("Pages 5–6 of 6")

        # P: one page at a time, for every title; the shift stays this title's.
        self.key("p")
        s, pages = self.spread("Page 5 of 6")
        self.assertEqual((s["reader"]["layout"], s["reader"]["shift"]), ("one", None))
        self.key("p")
        s, pages = self.spread("Pages 5–6 of 6")
        self.assertEqual((s["reader"]["layout"], s["reader"]["shift"]), ("two", True))
        self.key("Escape")
        s = self.open_title("Lanterns over Kessel Bay")
        s, pages = self.spread("Pages 1–2 of 3")
        self.assertFalse(s["reader"]["shift"])

    def test_zoom_and_pan(self):
        self.start()
        s = self.open_title("Lanterns over Kessel Bay")
        self.key("p")  # one page
        s = self.page(until="s.reader.layout === 'one' && s.reader.label === 'Page 1 of 3' && s.reader.image.loaded")
        stage, fitted = s["reader"]["stage"], s["reader"]["image"]["rect"]
        width = s["reader"]["innerWidth"]

        # Ctrl+plus and Ctrl+minus zoom the page, not the web view.
        self.key("ctrl+plus")
        s = self.page(until="s.reader.zoom === '125%'")
        self.assertAlmostEqual(s["reader"]["image"]["rect"]["h"], fitted["h"] * 1.25, delta=2)
        self.assertEqual(s["reader"]["innerWidth"], width)
        self.key("ctrl+minus")
        s = self.page(until="s.reader.zoom === null")
        self.assertEqual(s["reader"]["image"]["rect"], fitted)

        # Ctrl+wheel zooms at the pointer: the point of the page under it stays under it.
        window, origin = self.window_origin()
        px, py = stage["x"] + stage["w"] / 2, fitted["y"] + fitted["h"] * 0.3
        self.display.run_x("xdotool", "mousemove", str(int(origin[0] + px)), str(int(origin[1] + py)))
        self.display.run_x("xdotool", "keydown", "ctrl", "click", "--repeat", "3", "--delay", "100", "4", "keyup", "ctrl")
        s = self.page(until="s.reader.zoom !== null && Number.parseInt(s.reader.zoom) >= 150")
        zoomed = s["reader"]["image"]["rect"]
        self.assertAlmostEqual((py - zoomed["y"]) / zoomed["h"], 0.3, delta=0.02)
        self.assertEqual(s["reader"]["page"], 1)
        self.shot("reader-zoomed", [(stage, (192, 48, 48))])

        # Ctrl+0 fits again; Ctrl+plus five times makes the page wider than the stage.
        self.key("ctrl+0")
        self.page(until="s.reader.zoom === null")
        for _ in range(5):
            self.key("ctrl+plus")
        s = self.page(until="s.reader.zoom === '305%'")
        before = s["reader"]["image"]["rect"]
        self.assertGreater(before["w"], stage["w"])

        # A drag moves the page and turns nothing, nor does its click hide the bars.
        x0, y0 = origin[0] + stage["x"] + stage["w"] / 2, origin[1] + stage["y"] + stage["h"] / 2
        self.display.run_x("xdotool", "mousemove", str(int(x0)), str(int(y0)), "mousedown", "1",
                           "mousemove", str(int(x0 + 40)), str(int(y0 + 30)),
                           "mousemove", str(int(x0 + 80)), str(int(y0 + 60)), "mouseup", "1")
        s = self.page(until="s.reader.image.rect.y > %f" % (before["y"] + 50))
        moved = s["reader"]["image"]["rect"]
        self.assertAlmostEqual(moved["x"] - before["x"], 80, delta=3)
        self.assertAlmostEqual(moved["y"] - before["y"], 60, delta=3)
        self.assertEqual((s["reader"]["page"], s["reader"]["bars"]), (1, True))
        self.shot("reader-zoomed-dragged", [(stage, (192, 48, 48))])

        # The arrow keys pan; at the page's left edge the left arrow turns (forward, right to left),
        # the zoom stays, and the new page shows its top right corner, where it starts.
        for _ in range(10):
            self.key("Left")
            s = self.page()
            if s["reader"]["page"] == 2:
                break
            self.assertLessEqual(s["reader"]["image"]["rect"]["x"], stage["x"] + 0.5)
        s = self.page(until="s.reader.page === 2 && s.reader.image.loaded")
        page = s["reader"]["image"]["rect"]
        self.assertEqual(s["reader"]["zoom"], "305%")
        self.assertAlmostEqual(page["x"] + page["w"], stage["x"] + stage["w"], delta=1)
        self.assertAlmostEqual(page["y"], stage["y"], delta=1)
        self.key("Up")
        self.assertEqual(self.page()["reader"]["page"], 2)

        # Fitted again, the wheel turns pages: each notch one page, one touchpad swipe (a stream of
        # small steps, synthesized in the page: X has no smooth scrolling) one page only.
        self.key("ctrl+0")
        s = self.page(until="s.reader.zoom === null")
        self.display.run_x("xdotool", "mousemove", str(int(x0)), str(int(y0)), "click", "5")
        self.page(until="s.reader.page === 3")
        self.display.run_x("xdotool", "sleep", "0.4", "click", "4", "sleep", "0.4", "click", "4")
        self.page(until="s.reader.page === 1")
        # The swipe starts after a quiet moment longer than a gesture's gap: begun sooner, it would
        # continue the last notch's gesture, which has turned already.
        s = self.page(do="""(async () => {
          await new Promise((resolve) => setTimeout(resolve, 400));
          for (let i = 0; i < 40; i += 1) {
            q('#stage').dispatchEvent(new WheelEvent('wheel', {deltaY: 6, deltaMode: 0, bubbles: true, cancelable: true}));
            await new Promise((resolve) => setTimeout(resolve, 12));
          }
          await new Promise((resolve) => setTimeout(resolve, 300));
          return null;
        })()""")
        self.assertEqual(s["reader"]["page"], 2)

    def test_wide_pages_are_whole_in_every_fit(self):
        spread = os.path.join(self.library, "Spread-7")
        write_image(os.path.join(spread, "001.png"), 2400, 600, "#20a0a0")
        self.start()
        self.open_title("Spread")
        for fit in ("height", "width", "original"):
            # Drawn at its own proportions, inside the stage.
            s = self.page(until="s.reader.fit === %s && s.reader.image.loaded && "
                                "Math.abs(s.reader.image.rect.w / s.reader.image.rect.h - 4) < 0.05" % json.dumps(fit))
            stage, image = s["reader"]["stage"], s["reader"]["image"]["rect"]
            self.assertLessEqual(image["x"] + image["w"], stage["x"] + stage["w"] + 1, fit)
            self.assertLessEqual(image["y"] + image["h"], stage["y"] + stage["h"] + 1, fit)
            self.assertGreaterEqual(image["x"], stage["x"], fit)
            self.key("f")

    def test_strip_and_the_place_kept_across_a_restart(self):
        program = self.start()
        s = self.open_title("Lanterns over Kessel Bay")
        self.click(s["reader"]["stage"], 0.5)  # the bars hidden, then shown again by the keyboard
        self.page(until="!s.reader.bars")
        self.key("Tab")
        self.page(until="s.reader.bars")
        self.key("Escape")
        s = self.open_title("Lanterns over Kessel Bay")
        # The strip: pages one below the other, loaded as they come near; scrolling turns the label.
        self.key("m")
        self.key("m")
        s = self.page(until="s.reader.mode === 'strip' && s.reader.stripLoaded.includes(1)")
        self.assertIsNone(s["reader"]["stage"])
        strip = s["reader"]["strip"]
        self.shot("reader-strip", [(s["reader"]["stripImages"][0], (192, 48, 48))])
        window, origin = self.window_origin()
        self.display.run_x("xdotool", "mousemove", str(int(origin[0] + strip["x"] + strip["w"] / 2)),
                           str(int(origin[1] + strip["y"] + strip["h"] / 2)))
        for _ in range(30):
            self.display.run_x("xdotool", "click", "--repeat", "5", "--delay", "30", "5")
            s = self.page()
            if s["reader"]["page"] == 3:
                break
        s = self.page(until="s.reader.page === 3 && s.reader.label === 'Page 3 of 3' && s.reader.stripLoaded.includes(3)")
        self.shot("reader-strip-page-3", [(s["reader"]["stripImages"][2], (48, 80, 192))])

        # Back in the library: the place on the card, the title first in "Continue reading".
        self.key("Escape")
        s = self.page(until="s.view === 'library' && s.cards.some((c) => c.row === 'continue')")
        self.assertEqual([(c["title"], c["place"]) for c in s["cards"] if c["row"] == "continue"],
                         [("Lanterns over Kessel Bay", "Page 3 of 3")])
        self.assertEqual([c["place"] for c in s["cards"] if c["row"] == "all"], [None, "Page 3 of 3"])
        self.shot("library-continue", [(s["cards"][0]["rect"], (192, 48, 48))])

        # The program starts again: the title opens where it was left, in the strip.
        self.assertEqual(program.quit(), 0)
        self.start()
        s = self.page(until="s.view === 'library' && s.cards.length === 3")
        self.assertEqual((s["cards"][0]["row"], s["cards"][0]["place"]), ("continue", "Page 3 of 3"))
        self.click(s["cards"][0]["rect"])
        s = self.page(until="s.reader && s.reader.page === 3 && s.reader.stripLoaded.includes(3)")
        self.assertEqual((s["reader"]["mode"], s["reader"]["label"]), ("strip", "Page 3 of 3"))
        # The left arrow in the strip goes up a page, whatever the direction of the other modes.
        self.key("Left")
        self.page(until="s.reader.page === 2")

    def test_stopped_download_remove_and_show_in_folder_dark(self):
        self.prefer_dark()
        self.record_download(self.courier, 6, False)
        self.record_download(self.kessel, 3, True)
        self.start()
        s = self.page(until="s.view === 'library' && s.cards.length === 2 && s.cards.every((c) => c.image.loaded)")
        self.assertEqual([(c["title"], c["pages"]) for c in s["cards"]],
                         [("Paper Moon Courier", "2 of 6 pages, download stopped"),
                          ("Lanterns over Kessel Bay", "3 pages")])
        self.assertTrue(s["dark"])
        self.shot("library-stopped-dark", [(s["cards"][0]["rect"], (128, 64, 176))])

        # Show in folder: the manga's own folder in the file manager.
        self.click(s["cards"][0]["actions"][0])
        deadline = time.time() + 10
        while not self.home.opened() and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.home.opened(), [self.courier])

        # Remove asks first; Escape keeps the title.
        self.click(s["cards"][1]["actions"][-1])  # Show in folder, Export as CBZ, Remove
        s = self.page(until="s.dialog === 'Remove “Lanterns over Kessel Bay”?'")
        self.shot("library-remove-dark")
        self.key("Escape")
        s = self.page(until="s.dialog === null")
        self.assertTrue(os.path.isdir(self.kessel))

        # The page cannot trash anything but a saved manga's folder.
        s = self.page(do="""(async () => {
          const seen = {};
          for (const path of %s)
            seen[path] = await QuarnDesktop.invoke('trash_downloaded_manga', {path}).then(() => 'trashed', String);
          return seen;
        })()""" % json.dumps([self.library, self.home.downloads, os.path.join(self.courier, "001.jpg"),
                              self.courier + "/../Lanterns over Kessel Bay-1001"]))
        self.assertEqual(set(s["value"].values()), {"Not a downloaded manga folder"})
        self.assertTrue(os.path.isdir(self.kessel) and os.path.isdir(self.courier))

        # By keyboard: from the title Escape came back to, an arrow key to the other, Delete, then
        # "Move to trash" in the question.
        self.key("Left")
        self.key("Delete")
        self.page(until="s.dialog === 'Remove “Paper Moon Courier”?'")
        self.key("Tab")
        self.key("Return")
        s = self.page(until="s.dialog === null && s.cards.length === 1")
        self.assertEqual(s["cards"][0]["title"], "Lanterns over Kessel Bay")
        self.assertFalse(os.path.exists(self.courier))
        trashed = os.path.join(self.home.data, "Trash", "files", os.path.basename(self.courier))
        self.assertTrue(os.path.isfile(os.path.join(trashed, "001.jpg")))
        self.assertTrue(os.path.isfile(os.path.join(self.home.data, "Trash", "info",
                                                    os.path.basename(self.courier) + ".trashinfo")))

        # The reader in the dark, in each mode.
        s = self.open_title("Lanterns over Kessel Bay")
        s, pages = self.spread("Pages 1–2 of 3")
        self.shot("reader-rtl-dark", [(pages[1][1], (192, 48, 48)), (pages[0][1], (48, 160, 64))])
        self.key("m")
        s = self.page(until="s.reader.mode === 'ltr' && s.reader.image.loaded")
        self.shot("reader-ltr-dark", [(s["reader"]["image"]["rect"], (192, 48, 48))])
        self.key("m")
        s = self.page(until="s.reader.mode === 'strip' && s.reader.stripLoaded.includes(1)")
        self.shot("reader-strip-dark", [(s["reader"]["stripImages"][0], (192, 48, 48))])

    def test_bad_records_any_folder_name_and_long_names_in_the_trash(self):
        # "__proto__" and a title of 80 CJK characters (247 bytes with its identifier), each saved
        # with three pages.
        proto = os.path.join(self.library, "__proto__")
        long_name = os.path.join(self.library, "月" * 80 + "-100777")
        self.assertEqual(len(os.path.basename(long_name).encode()), 247)
        for folder, colour in ((proto, "#c03030"), (long_name, "#3050c0")):
            for n in (1, 2, 3):
                write_image(os.path.join(folder, "%03d.png" % n), 300, 430, colour)
        # Records that are no records: a folder, a FIFO, a link to /dev/zero, a 300 MB file.
        os.makedirs(self.record_path(self.courier))
        os.mkfifo(self.record_path(self.kessel))
        os.symlink("/dev/zero", self.record_path(proto))
        with open(self.record_path(long_name), "wb") as f:
            f.truncate(300 * 1024 * 1024)

        program = self.start()
        memory = harness.Memory(program.process.pid, ceiling=1536 * harness.MIB)
        s = self.page(until="s.view === 'library' && s.cards.length === 4")
        figures = memory.stop()
        print("memory while the library is read:", figures)
        if "ASAN_OPTIONS" not in os.environ:
            self.assertLess(figures["peak MiB"], 1024, figures)
        # Each is listed as if it had no record.
        self.assertEqual(sorted((c["title"], c["pages"]) for c in s["cards"]),
                         [("Lanterns over Kessel Bay", "3 pages"), ("Paper Moon Courier", "2 pages"),
                          ("__proto__", "3 pages"), ("月" * 80, "3 pages")])

        # "__proto__" keeps its reading place, across a reload of the page.
        s = self.open_title("__proto__")
        self.key("p")  # one page at a time
        self.key("Left")
        self.paged(2)
        self.key("Escape")
        self.page(until="s.view === 'library'")
        self.page(then="location.reload()")
        s = self.page(until="s.view === 'library' && s.cards.some((c) => c.row === 'continue')")
        self.assertEqual([(c["title"], c["place"]) for c in s["cards"] if c["row"] == "continue"],
                         [("__proto__", "Page 2 of 3")])

        # The long name goes to the trash under a shorter one; its companion keeps the real path.
        s = self.page(do="[...document.querySelectorAll('#shelf .card')].find((card) => "
                      "card.textContent.includes('月')).scrollIntoView({block: 'center'}) ?? true")
        card = next(c for c in s["cards"] if c["title"] == "月" * 80 and c["row"] == "all")
        self.click(card["actions"][-1])  # Remove
        self.page(until="s.dialog !== null")
        self.key("Tab")
        self.key("Return")
        s = self.page(until="s.dialog === null && s.cards.every((c) => c.title !== %s)" % json.dumps("月" * 80))
        self.assertFalse(os.path.exists(long_name))
        trash = os.path.join(self.home.data, "Trash")
        [info] = [name for name in os.listdir(os.path.join(trash, "info")) if name.startswith("月")]
        with open(os.path.join(trash, "info", info), encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[:2], ["[Trash Info]", "Path=" + urllib.parse.quote(long_name, safe="/")])
        self.assertLessEqual(len(info.encode()), 255)
        trashed = os.path.join(trash, "files", info[:-len(".trashinfo")])
        self.assertEqual(sorted(os.listdir(trashed)), ["001.png", "002.png", "003.png"])
        self.assertEqual(program.quit(), 0)

    def test_service_answering_again_leaves_a_reader_in_the_book(self):
        self.start()
        s = self.open_title("Lanterns over Kessel Bay")
        self.key("p")  # one page at a time
        self.key("Left")
        self.paged(2)
        emit = "QuarnDesktop.event.emit('service-reachable', null)"
        # While reading: a quiet notice, and the book stays open at its page; the header says so too.
        s = self.page(do=emit, until="s.reader.notice !== null")
        self.assertIn("Quarn can be reached again.", s["reader"]["notice"])
        self.assertEqual((s["view"], s["reader"]["page"], s["status"]), ("reader", 2, "Quarn can be reached again"))
        self.shot("reader-online-notice", [(s["reader"]["image"]["rect"], (48, 160, 64))])
        # Kept reading, then back in the library: the header still says what is true, until a check
        # finds the service gone again.
        self.click(s["reader"]["noticeKeep"])
        s = self.page(until="s.reader.notice === null")
        self.key("Escape")
        s = self.page(until="s.view === 'library'")
        self.assertEqual(s["status"], "Quarn can be reached again")
        s = self.page(do="QuarnDesktop.event.emit('service-unreachable', null)",
                      until="s.status === 'Quarn cannot be reached'")
        s = self.open_title("Lanterns over Kessel Bay")
        self.paged(2)
        s = self.page(do=emit, until="s.reader.notice !== null")
        # Its button goes back to the service; down still, the reader stays, and says so.
        self.click(s["reader"]["noticeBack"])
        s = self.page(until="s.reader.notice === null && s.status === 'Quarn still cannot be reached'")
        self.assertEqual(s["reader"]["page"], 2)

        # From the library, the window goes back to the service at once.
        self.key("Escape")
        self.page(until="s.view === 'library'")
        service = harness.service_server({"/desktop": harness.page_with_script("report({href: location.href});")})
        self.server = service
        self.actions.put({"id": 0, "do": emit, "until": None, "timeout": 0})
        seen = service.report(20)
        self.assertEqual(seen["href"], harness.ARGS.origin + "/desktop?desktop=1")


if __name__ == "__main__":
    harness.main()
