"""Finding a title in a large offline library: the search field, the orders and the filters, kept
between runs, and covers loaded as their cards come into view and kept while a title is read.

Keys and typing are real X input; the two selects are set through the probe (their menus are the
engine's own popups)."""
import json
import os
import shutil
import time

import harness
import test_offline_reader
from test_offline import ProgramPageTest, write_image

FILLERS = 150  # more titles than the library makes cards for at once


class LibraryFinderTest(ProgramPageTest):
    record_path = test_offline_reader.ReaderTest.record_path
    record_download = test_offline_reader.ReaderTest.record_download

    def setUp(self):
        super().setUp()
        now = time.time()
        cover = os.path.join(self.home.root, "cover.png")
        write_image(cover, 120, 170, "#3050c0")
        # Saved in this order, the last first; the fillers before all of them.
        named = ["eclipse-2002", "Volume 9-2005", "Volume 10-2004", "Zebra Crossing-2003", "Étoile du Nord-2001"]
        folders = ["Harbor Tale %03d-%d" % (n, 5000 + n) for n in range(1, FILLERS + 1)] + named
        for age, folder in enumerate(reversed(folders)):
            page = os.path.join(self.library, folder, "001.png")
            os.makedirs(os.path.dirname(page))
            shutil.copyfile(cover, page)
            os.utime(page, (now - 7200 - age, now - 7200 - age))
        self.total = len(folders) + 2
        self.record_download(os.path.join(self.library, "Zebra Crossing-2003"), 12, False)

    def titles(self, s):
        return [c["title"] for c in s["cards"] if c["row"] == "all"]

    def choose(self, select, value):
        return self.page(do="(() => { const pick = q('#%s'); pick.value = %s; "
                            "pick.dispatchEvent(new Event('change')); return null; })()" % (select, json.dumps(value)))

    def all_titles(self):
        """Every title the library shows, in order: the wheel turned over it until it is at its end
        and no card is missing."""
        window, origin = self.window_origin()
        self.display.run_x("xdotool", "mousemove", str(origin[0] + 600), str(origin[1] + 500))
        seen = None
        while True:
            self.display.run_x("xdotool", "click", "--repeat", "40", "--delay", "10", "5")
            s = self.page(do="new Promise((resolve) => setTimeout(() => resolve(q('#library').scrollTop), 500))")
            if (s["value"], len(s["cards"])) == seen:
                return self.titles(s)
            seen = (s["value"], len(s["cards"]))

    def test_search_orders_and_filters_kept_between_runs(self):
        program = self.start()
        s = self.page(until="s.view === 'library' && s.finder.shown && s.finder.covers.length > 0 && "
                            "s.cards[0].image.loaded")
        self.assertEqual(s["finder"]["count"], "%d saved" % self.total)
        self.assertEqual(self.titles(s)[:4], ["Paper Moon Courier", "Lanterns over Kessel Bay", "Étoile du Nord",
                                              "Zebra Crossing"])
        # Covers come as their cards come near the view, and cards as the shelf's end comes near.
        covers = s["finder"]["covers"]
        self.assertTrue(covers[0])
        self.assertLess(covers.count(True), len(covers))
        self.assertLess(len(covers), self.total)
        titles = self.all_titles()
        self.assertEqual(len(titles), self.total)
        self.page(until="s.finder.covers.length === %d && s.finder.covers[%d]" % (self.total, self.total - 1))

        # Two titles opened: one left midway, one read to its only page.
        self.page(do="(localStorage.setItem('quarn.offline.titles', JSON.stringify({"
                     "'Lanterns over Kessel Bay-1001': {page: 1, read: 2000}, 'eclipse-2002': {page: 0, read: 1000}})),"
                     " null)", then="location.reload()")
        self.page(until="s.view === 'library' && s.finder.shown && s.finder.continueRow")

        # "/" goes to the search; typing narrows the titles, accents and case aside.
        self.key("slash")
        self.page(until="s.focused === 'search'")
        self.display.run_x("xdotool", "type", "--delay", "60", "ETOILE")
        s = self.page(until="s.finder.search === 'ETOILE' && s.cards.length === 1")
        self.assertEqual((self.titles(s), s["finder"]["count"], s["finder"]["continueRow"]),
                         (["Étoile du Nord"], "1 of %d saved" % self.total, False))
        self.shot("library-search", [(s["cards"][0]["rect"], (48, 80, 192))])
        # Escape empties the field; a search that finds nothing says so.
        self.key("Escape")
        s = self.page(until="s.finder.search === '' && s.finder.count === '%d saved'" % self.total)
        self.display.run_x("xdotool", "type", "--delay", "60", "volume")
        s = self.page(until="s.cards.length === 2")
        self.assertEqual(self.titles(s), ["Volume 10", "Volume 9"])
        self.display.run_x("xdotool", "type", "--delay", "60", "x")
        s = self.page(until="s.cards.length === 0")
        self.assertEqual(s["finder"]["noMatch"], "No title matches.")
        self.key("BackSpace")

        # By title, as the language sorts words: accents and case aside, numbers by their value.
        self.choose("sort", "title")
        s = self.page(until="s.cards.length === 2")
        self.assertEqual(self.titles(s), ["Volume 9", "Volume 10"])
        # From the field, the down arrow goes to the titles and Enter opens one.
        self.page(do="(document.querySelectorAll('#shelf .card img').forEach((img) => { img.dataset.seen = '1'; }), null)")
        self.key("Down")
        self.key("Return")
        self.page(until="s.view === 'reader' && s.reader.title === 'Volume 9'")
        self.key("Escape")
        s = self.page(until="s.view === 'library' && s.focused === 'card'")
        self.assertEqual(s["finder"]["search"], "volume")
        # Back in the library, the covers shown before are the images painted then, not read again.
        s = self.page(do="[...document.querySelectorAll('#shelf .card img')].map((img) => [img.dataset.seen, img.complete])")
        self.assertEqual(s["value"], [["1", True], ["1", True]])
        self.page(do="(q('#search').value = '', q('#search').dispatchEvent(new Event('input')), null)")
        titles = self.all_titles()
        named = [t for t in titles if not t.startswith("Harbor Tale")]
        self.assertEqual(named, ["eclipse", "Étoile du Nord", "Lanterns over Kessel Bay", "Paper Moon Courier",
                                 "Volume 9", "Volume 10", "Zebra Crossing"])
        self.assertEqual(titles[2:4], ["Harbor Tale 001", "Harbor Tale 002"])

        # The last read first, then the others as they were saved.
        self.choose("sort", "read")
        s = self.page(until="s.finder.sort === 'read' && s.cards.length > 3")
        self.assertEqual(self.titles(s)[:4], ["Volume 9", "Lanterns over Kessel Bay", "eclipse", "Paper Moon Courier"])

        # The filters: opened and not read to the end, never opened, a stopped download.
        for filter, expected in [("reading", ["Lanterns over Kessel Bay"]),
                                 ("stopped", ["Zebra Crossing"])]:
            self.choose("filter", filter)
            s = self.page(until="s.finder.filter === %s && s.cards.length === %d" % (json.dumps(filter), len(expected)))
            self.assertEqual(self.titles(s), expected, filter)
            self.assertFalse(s["finder"]["continueRow"])
        self.choose("filter", "unread")
        titles = self.all_titles()
        self.assertEqual(len(titles), self.total - 3)
        self.assertNotIn("eclipse", titles)
        self.choose("filter", "stopped")
        s = self.page(until="s.cards.length === 1")
        self.assertEqual(s["cards"][0]["pages"], "1 of 12 pages, download stopped")
        self.shot("library-filter-stopped", [(s["cards"][0]["rect"], (48, 80, 192))])

        # The order and the filter are kept; the search is not.
        self.assertEqual(program.quit(), 0)
        self.start()
        s = self.page(until="s.view === 'library' && s.finder.shown && s.cards.length === 1")
        self.assertEqual((s["finder"]["sort"], s["finder"]["filter"], s["finder"]["search"], self.titles(s)),
                         ("read", "stopped", "", ["Zebra Crossing"]))


if __name__ == "__main__":
    harness.main()
