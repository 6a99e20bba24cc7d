"""Saving a whole manga from a real page: progress events to every listening page, the files, the folder opened."""
import json
import os
import queue
import subprocess
import threading
import time
import urllib.parse

import harness
from harness import E2ETest, page_with_script
from test_images import image_bytes

PAGES = 8


class MangaDownloadTest(E2ETest):
    def test_download_with_progress_in_two_pages(self):
        port = harness.ARGS.origin.rsplit(":", 1)[1]
        jpeg = image_bytes(40, 60, "jpg")

        def slow_page(handler):
            time.sleep(0.25)  # long enough to see the download under way
            return jpeg

        for n in range(1, PAGES + 1):
            self.server.page("/b/p/%d.jpg" % n, slow_page, content_type="image/jpeg")
        request = {"mangaId": "m42", "host": "127.0.0.1:" + port, "bucket": "b", "photosId": "p",
                   "title": "  Vol. 1/2:  The End!  ", "pages": PAGES}
        folder = os.path.join(self.home.downloads, "Quarn", "Vol_ 1_2_ The End_-m42")

        def saved(handler):  # whether the page's file is in the folder at the moment the page asks
            page = int(urllib.parse.parse_qs(urllib.parse.urlsplit(handler.path).query)["page"][0])
            return b"yes" if os.path.exists(os.path.join(folder, "%03d.jpg" % page)) else b"no"

        self.server.page("/saved", saved, content_type="text/plain")
        # Each listener asks, while handling the event (a synchronous request), whether that
        # page's file exists yet.
        listener = """
          const events = [];
          const saved = [];
          await QuarnDesktop.event.listen('download-progress', (message) => {
            events.push(message.payload);
            const ask = new XMLHttpRequest();
            ask.open('GET', '/saved?page=' + message.payload.current, false);
            ask.send();
            saved.push(ask.responseText);
            const bar = document.querySelector('progress');
            if (bar) { bar.max = message.payload.total; bar.value = message.payload.current; }
            if (message.payload.current === message.payload.total) report({page: %s, events, saved});
          });
        """
        self.server.page("/listener", page_with_script(listener % '"frame"' + "parent.postMessage('ready', '*');"))
        self.server.page("/desktop", page_with_script(listener % '"top"' + """
          window.addEventListener('message', async (event) => {
            if (event.data !== 'ready') return;
            report({page: 'started'});
            const answer = await settle(QuarnDesktop.invoke('download_manga', {request: %s}));
            report({page: 'answer', answer});
          });
          const frame = document.createElement('iframe');
          frame.src = '/listener';
          document.body.appendChild(frame);
        """ % json.dumps(request), body='<h1 style="font:24px sans-serif">Saving&hellip;</h1>'
                                       '<progress style="width:600px;height:30px" value="0" max="1"></progress><br>'))
        program = self.start()
        self.assertEqual(self.server.report()["page"], "started")
        time.sleep(PAGES * 0.25 / 2)
        self.screenshot("download-in-progress")
        seen = {}
        for _ in range(3):
            report = self.server.report(60)
            seen[report["page"]] = report
        self.assertEqual(seen["answer"]["answer"], {"ok": True, "value": {"path": folder, "pages": PAGES}})
        expected_events = [{"current": n, "total": PAGES} for n in range(1, PAGES + 1)]
        self.assertEqual(seen["top"]["events"], expected_events)
        self.assertEqual(seen["frame"]["events"], expected_events)
        self.assertEqual(seen["top"]["saved"], ["yes"] * PAGES)
        self.assertEqual(seen["frame"]["saved"], ["yes"] * PAGES)
        self.assertEqual(sorted(os.listdir(folder)), ["%03d.jpg" % n for n in range(1, PAGES + 1)])
        with open(os.path.join(folder, "001.jpg"), "rb") as page:
            self.assertEqual(page.read(), jpeg)
        self.assertEqual(self.home.opened_by(1), [folder])
        self.assertEqual(program.quit(), 0)

    def download(self, title, manga_id):
        """Runs download_manga of two pages from the page, shows the answer, and gives it."""
        port = harness.ARGS.origin.rsplit(":", 1)[1]
        jpeg = image_bytes(40, 60, "jpg")
        for n in (1, 2):
            self.server.page("/b/p/%d.jpg" % n, jpeg, content_type="image/jpeg")
        request = {"mangaId": manga_id, "host": "127.0.0.1:" + port, "bucket": "b", "photosId": "p",
                   "title": title, "pages": 2}
        self.server.page("/desktop", page_with_script("""
          const answer = await settle(QuarnDesktop.invoke('download_manga', {request: %s}));
          document.body.style.font = '20px sans-serif';
          document.body.textContent = JSON.stringify(answer);
          await new Promise((painted) => requestAnimationFrame(() => setTimeout(painted, 200)));
          report(answer);
        """ % json.dumps(request)))
        program = self.start()
        answer = self.server.report(60)
        return program, answer, jpeg

    def test_saves_into_home_downloads_when_the_desktop_names_none(self):
        os.remove(os.path.join(self.home.config, "user-dirs.dirs"))
        os.rmdir(self.home.downloads)
        program, answer, jpeg = self.download("Fresh Home", "m7")
        self.screenshot("download-into-home-downloads")
        folder = os.path.join(self.home.root, "Downloads", "Quarn", "Fresh Home-m7")
        self.assertEqual(answer, {"ok": True, "value": {"path": folder, "pages": 2}})
        self.assertEqual(sorted(os.listdir(folder)), ["001.jpg", "002.jpg"])
        self.assertEqual(self.home.opened_by(1), [folder])
        self.assertEqual(program.quit(), 0)

    def test_a_saved_manga_is_no_failure_where_no_folder_opens(self):
        # A desktop with no handler for folders: the opener fails, the download is still saved.
        self.home.stub_opener(3)
        program, answer, _ = self.download("No Handler", "m9")
        folder = os.path.join(self.home.downloads, "Quarn", "No Handler-m9")
        self.assertEqual(answer, {"ok": True, "value": {"path": folder, "pages": 2}})
        self.assertEqual(self.home.opened_by(1), [folder])
        self.assertEqual(program.quit(), 0)

    def test_a_download_is_answered_while_the_folder_opener_stays(self):
        # Some desktops' opener stays in the foreground while the file manager is open; this one
        # stays until the test lets it go. The download's answer does not wait for it.
        release = self.home.stub_opener_that_stays()
        try:
            program, answer, _ = self.download("Staying Opener", "m8")
        finally:
            open(release, "w").close()
        folder = os.path.join(self.home.downloads, "Quarn", "Staying Opener-m8")
        self.assertEqual(answer, {"ok": True, "value": {"path": folder, "pages": 2}})
        self.assertEqual(self.home.opened_by(1), [folder])
        # Once let go, the opener is reaped: no child of the program is left a zombie.
        deadline = time.time() + 10
        while time.time() < deadline:
            states = subprocess.run(["ps", "-o", "stat=", "--ppid", str(program.process.pid)], capture_output=True,
                                    text=True).stdout.split()
            if not any(state.startswith("Z") for state in states):
                break
            time.sleep(0.1)
        self.assertFalse(any(state.startswith("Z") for state in states), states)
        self.assertEqual(program.quit(), 0)

    def test_long_title_is_cut_to_fit_a_file_name(self):
        manga_id = "0123456789abcdefghijklmn"
        title = "\u6f22" * 80  # 80 kanji, 240 bytes: with the id, over 255
        program, answer, jpeg = self.download(title, manga_id)
        self.screenshot("download-long-title")
        name = "\u6f22" * 76 + "-" + manga_id
        self.assertEqual(len(name.encode()), 253)
        folder = os.path.join(self.home.downloads, "Quarn", name)
        self.assertEqual(answer, {"ok": True, "value": {"path": folder, "pages": 2}})
        with open(os.path.join(folder, "002.jpg"), "rb") as page:
            self.assertEqual(page.read(), jpeg)
        self.assertEqual(program.quit(), 0)


class DownloadOnTheDesktopTest(E2ETest):
    """A download as the desktop sees it, with a window manager, a notification server and a dock
    listening on the session bus."""
    WINDOW_MANAGER = True

    def listen(self):
        listener = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "bus_listener.py")],
                                    env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.display.bus_address),
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(listener.kill)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(json.loads(line)) for line in listener.stdout], daemon=True).start()
        seen = []

        def until(found, timeout=30):
            """What the listener saw so far, once `found(seen)` holds."""
            deadline = time.time() + timeout
            while not found(seen) and time.time() < deadline:
                try:
                    seen.append(lines.get(timeout=0.2))
                except queue.Empty:
                    pass
            self.assertTrue(found(seen), seen)
            return seen

        until(lambda lines: "ready" in lines)
        return until

    def test_quit_asks_while_a_download_runs_and_its_end_is_told(self):
        until = self.listen()
        port = harness.ARGS.origin.rsplit(":", 1)[1]
        jpeg = image_bytes(40, 60, "jpg")
        pages = 6

        # Pages are fetched a few at once: the last ones wait until the window is minimized, so that
        # the download still runs when it is.
        minimized = threading.Event()

        def slow_page(handler):
            time.sleep(0.5)
            return jpeg

        def held_page(handler):
            minimized.wait(30)
            return jpeg

        for n in range(1, pages + 1):
            self.server.page("/b/p/%d.jpg" % n, slow_page if n <= 2 else held_page, content_type="image/jpeg")
        request = {"mangaId": "m5", "host": "127.0.0.1:" + port, "bucket": "b", "photosId": "p",
                   "title": "Night Train", "pages": pages}
        self.server.page("/desktop", page_with_script("""
          report({page: 'started'});
          report(await settle(QuarnDesktop.invoke('download_manga', {request: %s})));
        """ % json.dumps(request)))
        program = self.start()
        self.assertEqual(self.server.report(), {"page": "started"})
        window = harness.find_window(self.display)
        # The close button while the download runs: asked first, and Cancel (focused) keeps everything.
        harness.close_window(self.display, window)
        dialog = harness.find_window(self.display, "Quit Quarn.")
        self.screenshot("quit-while-downloading")
        self.display.run_x("xdotool", "windowactivate", "--sync", str(dialog))
        self.display.run_x("xdotool", "key", "Return")
        time.sleep(1)
        self.assertIsNone(program.process.poll())
        self.assertEqual(self.display.run_x("xdotool", "search", "--name", "^Quit Quarn.$").stdout, "")
        # Its end, while the window is not the active one, is told by a notification.
        self.display.run_x("xdotool", "windowminimize", "--sync", str(window))
        minimized.set()
        folder = os.path.join(self.home.downloads, "Quarn", "Night Train-m5")
        self.assertEqual(self.server.report(60), {"ok": True, "value": {"path": folder, "pages": pages}})
        seen = until(lambda lines: any("notification" in line for line in lines[1:]))
        self.assertIn({"notification": {"summary": "Download finished", "body": "Saved 6 pages to " + folder,
                                        "actions": ["Show in folder"]}}, seen)
        # Its button shows the folder again, called as the notification server calls it.
        self.assertEqual(self.home.opened_by(1), [folder])
        subprocess.run(["gdbus", "call", "--session", "--dest", harness.IDENTIFIER,
                        "--object-path", "/" + harness.IDENTIFIER.replace(".", "/"),
                        "--method", "org.freedesktop.Application.ActivateAction", "show-in-folder",
                        "[<%s>]" % json.dumps(folder), "{}"],
                       env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.display.bus_address), check=True,
                       capture_output=True, timeout=30)
        self.assertEqual(self.home.opened_by(2), [folder, folder])
        # The dock showed the progress while it ran, and shows none after.
        app_uri = "application://%s.desktop" % harness.IDENTIFIER
        launcher = [line["launcher"] for line in seen if "launcher" in line]
        self.assertTrue(all(entry["uri"] == app_uri for entry in launcher), launcher)
        self.assertTrue(any(entry["progress-visible"] and 0 < entry["progress"] < 1 for entry in launcher), launcher)
        self.assertEqual(launcher[-1]["progress-visible"], False)
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    harness.main()
