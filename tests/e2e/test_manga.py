"""Saving a whole manga from a real page: progress events to every listening page, the files, the folder opened."""
import json
import os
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
        self.assertEqual(self.home.opened(), [folder])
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
        self.assertEqual(self.home.opened(), [folder])
        self.assertEqual(program.quit(), 0)

    def test_a_saved_manga_is_no_failure_where_no_folder_opens(self):
        # A desktop with no handler for folders: the opener fails, the download is still saved.
        self.home.stub_opener(3)
        program, answer, _ = self.download("No Handler", "m9")
        folder = os.path.join(self.home.downloads, "Quarn", "No Handler-m9")
        self.assertEqual(answer, {"ok": True, "value": {"path": folder, "pages": 2}})
        self.assertEqual(self.home.opened(), [folder])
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


if __name__ == "__main__":
    harness.main()
