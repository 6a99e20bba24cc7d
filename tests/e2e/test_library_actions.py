"""What a saved manga's card does besides opening: "Resume" finishes a download that a kill stopped,
against an image server of its own; "Export as CBZ" writes a comic book archive beside the folder,
read back here with Python's zipfile. And the library in the desktop's language."""
import hashlib
import json
import os
import threading
import xml.etree.ElementTree as ElementTree
import zipfile

import harness
from harness import FixtureServer, page_with_script
from test_images import image_bytes
from test_offline import ProgramPageTest

IMAGE_PORT = 47449  # the image server, apart from the service, which must be away for the library

NOTES = "[...document.querySelectorAll('#shelf .card-note')].map((n) => n.textContent)"


class CardActionsTest(ProgramPageTest):
    def card(self, s, title):
        return next(c for c in s["cards"] if c["row"] == "all" and c["title"] == title)

    def note(self, title):
        return ("[...document.querySelectorAll('#shelf li')].filter((li) => li.querySelector('.card-title').textContent"
                " === %s).map((li) => li.querySelector('.card-note').textContent)[0]" % json.dumps(title))

    def test_resume_after_a_killed_download(self):
        images = FixtureServer("127.0.0.1", IMAGE_PORT)
        self.addCleanup(images.close)
        pages = [image_bytes(40 + n, 60, "jpg") for n in range(5)]
        release = threading.Event()

        def page(n):
            def answer(handler):
                if n == 3:
                    release.wait(60)  # the download hangs here until the program is killed
                return pages[n - 1]
            return answer

        for n in range(1, 6):
            images.page("/b/p/%d.jpg" % n, page(n), content_type="image/jpeg")
        request = {"mangaId": "r77", "host": "127.0.0.1:%d" % IMAGE_PORT, "bucket": "b", "photosId": "p",
                   "title": "Resumed Tale", "pages": 5}
        service = harness.service_server()
        service.page("/desktop", page_with_script("""
          await QuarnDesktop.event.listen('download-progress', (m) => { if (m.payload.current === 2) report(m.payload); });
          QuarnDesktop.invoke('download_manga', {request: %s});
        """ % json.dumps(request)))
        program = self.start()
        self.assertEqual(service.report(60), {"current": 2, "total": 5})
        program.kill()
        release.set()
        service.close()
        folder = os.path.join(self.library, "Resumed Tale-r77")
        self.assertEqual(sorted(os.listdir(folder)), ["001.jpg", "002.jpg"])
        kept = {name: os.stat(os.path.join(folder, name)).st_mtime_ns for name in os.listdir(folder)}
        # A second stopped download, whose image server is gone.
        gone = os.path.join(self.library, "Lost Server-g1")
        os.makedirs(gone)
        with open(os.path.join(gone, "001.jpg"), "wb") as f:
            f.write(pages[0])
        state = os.path.join(self.home.root, ".local", "state", harness.IDENTIFIER, "downloads")
        with open(os.path.join(state, hashlib.sha256(b"Lost Server-g1").hexdigest() + ".json"), "w") as f:
            json.dump({"folder": "Lost Server-g1", "pages": 3, "finished": False,
                       "request": {**request, "mangaId": "g1", "host": "127.0.0.1:9", "title": "Lost Server",
                                   "pages": 3}}, f)

        # The service away: the library, where the killed download's card offers "Resume".
        self.start()
        s = self.page(until="s.view === 'library' && s.cards.length === 4")
        tale = self.card(s, "Resumed Tale")
        self.assertEqual(tale["pages"], "2 of 5 pages, download stopped")
        self.assertEqual(len(tale["actions"]), 4)  # Resume, Show in folder, Export as CBZ, Remove
        self.assertEqual(len(self.card(s, "Paper Moon Courier")["actions"]), 3)  # no record: nothing to resume
        self.click(tale["actions"][0])
        s = self.page(until="(%s) === 'Download finished'" % self.note("Resumed Tale"), timeout=60)
        self.assertEqual(self.card(s, "Resumed Tale")["pages"], "5 pages")
        self.assertEqual(sorted(os.listdir(folder)), ["%03d.jpg" % n for n in range(1, 6)])
        for n in range(1, 6):
            with open(os.path.join(folder, "%03d.jpg" % n), "rb") as f:
                self.assertEqual(f.read(), pages[n - 1], n)
        for name, mtime in kept.items():
            self.assertEqual(os.stat(os.path.join(folder, name)).st_mtime_ns, mtime, name)
        self.assertEqual(len(self.card(s, "Resumed Tale")["actions"]), 3)  # nothing left to resume

        # The unreachable image server: the error on the card, which stays stopped.
        self.click(self.card(s, "Lost Server")["actions"][0])
        s = self.page(until="(%s).startsWith('Could not resume: ')" % self.note("Lost Server"), timeout=60)
        self.assertIn("onnect", self.page(do=self.note("Lost Server"))["value"])
        self.assertEqual(self.card(s, "Lost Server")["pages"], "1 of 3 pages, download stopped")
        self.shot("resume-error")

    def test_export_as_cbz(self):
        self.start()
        s = self.page(until="s.view === 'library' && s.cards.length === 2")
        courier = self.card(s, "Paper Moon Courier")
        self.click(courier["actions"][1])  # Show in folder, Export as CBZ, Remove
        self.page(until=f"({NOTES})[0].startsWith('Saved as')")
        self.assertEqual(self.page(do=NOTES)["value"][0], "Saved as Paper Moon Courier-1004.cbz")

        archive = os.path.join(self.library, "Paper Moon Courier-1004.cbz")
        with zipfile.ZipFile(archive) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(z.namelist(), ["001.jpg", "002.png", "ComicInfo.xml"])
            for member in z.infolist()[:2]:
                self.assertEqual(member.compress_type, zipfile.ZIP_STORED, member.filename)
                with open(os.path.join(self.courier, member.filename), "rb") as page:
                    self.assertEqual(z.read(member), page.read(), member.filename)
            info = ElementTree.fromstring(z.read("ComicInfo.xml"))
        self.assertEqual([child.tag for child in info],
                         ["Title", "Series", "Notes", "PageCount", "Manga", "Pages"])
        self.assertEqual((info.findtext("Title"), info.findtext("Series"), info.findtext("PageCount"),
                          info.findtext("Manga")),
                         ("Paper Moon Courier", "Paper Moon Courier", "2", "YesAndRightToLeft"))
        self.assertIn("1004", info.findtext("Notes"))
        self.assertEqual([(p.get("Image"), p.get("ImageWidth"), p.get("ImageHeight"), p.get("ImageSize"))
                          for p in info.find("Pages")],
                         [("0", "200", "290", str(os.path.getsize(os.path.join(self.courier, "001.jpg")))),
                          ("1", "210", "300", str(os.path.getsize(os.path.join(self.courier, "002.png"))))])
        # Nothing else left beside the folders: no temporary.
        self.assertEqual(sorted(os.listdir(self.library)),
                         ["Lanterns over Kessel Bay-1001", "Paper Moon Courier-1004", "Paper Moon Courier-1004.cbz"])

    def test_library_follows_the_desktops_language(self):
        self.start(extra_env={"LANGUAGE": "es", "LANG": "es_ES.UTF-8"})
        s = self.page(until="s.view === 'library' && s.cards.length === 2 && s.cards.every((c) => c.image.loaded)")
        self.assertEqual(s["status"], "No se puede acceder a Quarn")
        self.assertEqual(s["statusText"], "Comprueba tu conexión. Quarn lo vuelve a intentar cada 30 segundos.")
        self.assertEqual([c["pages"] for c in s["cards"]], ["2 páginas", "3 páginas"])
        self.assertEqual(self.page(do="[document.documentElement.lang, document.title, "
                                      "q('#shelf .card-actions').textContent]")["value"],
                         ["es", "Quarn · Sin conexión", "Mostrar en la carpetaExportar como CBZQuitar"])
        self.shot("offline-library-es", [(s["cards"][0]["rect"], (128, 64, 176))])
        # The reader too; the commands' own texts stay as the program gives them.
        self.click(s["cards"][0]["rect"])
        s = self.page(until="s.reader && s.reader.page === 1 && s.reader.image.loaded")
        self.assertEqual((s["reader"]["label"], s["reader"]["fitLabel"]), ("Página 1 de 2", "Ajustar al alto"))


if __name__ == "__main__":
    harness.main()
