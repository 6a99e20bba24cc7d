"""What a saved manga's card does besides opening: "Export as CBZ" writes a comic book archive
beside the folder, read back here with Python's zipfile. And the library in the desktop's language."""
import os
import xml.etree.ElementTree as ElementTree
import zipfile

import harness
from test_offline import ProgramPageTest

NOTES = "[...document.querySelectorAll('#shelf .card-note')].map((n) => n.textContent)"


class CardActionsTest(ProgramPageTest):
    def card(self, s, title):
        return next(c for c in s["cards"] if c["row"] == "all" and c["title"] == title)

    def test_export_as_cbz(self):
        self.start()
        s = self.page(until="s.view === 'library' && s.cards.length === 2")
        courier = self.card(s, "Paper Moon Courier")
        self.click(courier["actions"][1])  # Show in folder, Export as CBZ, Remove
        s = self.page(do=NOTES, until=f"({NOTES})[0].startsWith('Saved as')")
        self.assertEqual(s["value"][0], "Saved as Paper Moon Courier-1004.cbz")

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
        s = self.page(do="[document.documentElement.lang, document.title, q('#shelf .card-actions').textContent]",
                      until="s.view === 'library' && s.cards.length === 2 && s.cards.every((c) => c.image.loaded)")
        self.assertEqual(s["status"], "No se puede acceder a Quarn")
        self.assertEqual(s["statusText"], "Comprueba tu conexión. Quarn lo vuelve a intentar cada 30 segundos.")
        self.assertEqual([c["pages"] for c in s["cards"]], ["2 páginas", "3 páginas"])
        self.assertEqual(s["value"], ["es", "Quarn · Sin conexión", "Mostrar en la carpetaExportar como CBZQuitar"])
        self.shot("offline-library-es", [(s["cards"][0]["rect"], (128, 64, 176))])
        # The reader too; the commands' own texts stay as the program gives them.
        self.click(s["cards"][0]["rect"])
        s = self.page(until="s.reader && s.reader.page === 1 && s.reader.image.loaded")
        self.assertEqual((s["reader"]["label"], s["reader"]["fitLabel"]), ("Página 1 de 2", "Ajustar al alto"))


if __name__ == "__main__":
    harness.main()
