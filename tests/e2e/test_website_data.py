"""The web view keeps the web app's data under the bundle identifier, and data that earlier
builds kept in folders named after the executable is moved there once, on the first start."""
import os
import shutil

import harness
from harness import E2ETest, page_with_script

OLD_NAME = "quarn-desktop"

# Stores a value and a cookie on the first visit, and reports what it finds on every visit (storage
# that cannot be kept may also refuse outright).
STORING_SCRIPT = """
  let before = null;
  try {
    before = localStorage.getItem('kept');
    localStorage.setItem('kept', 'signed-in');
  } catch (error) {
    before = 'refused: ' + error;
  }
  document.cookie = 'session=1; max-age=3600; secure';
  report({before, cookie: document.cookie});
"""


class WebsiteDataTest(E2ETest):
    def new_folders(self):
        return (os.path.join(self.home.data, harness.IDENTIFIER, "webkit"),
                os.path.join(self.home.cache, harness.IDENTIFIER, "webkit"))

    def old_folders(self):
        return os.path.join(self.home.data, OLD_NAME), os.path.join(self.home.cache, OLD_NAME)

    def store_then_move_to_the_old_names(self):
        """Leaves the home as an earlier build left it: the engine's data under the executable's name."""
        self.server.page("/desktop", page_with_script(STORING_SCRIPT))
        first = self.start()
        self.assertEqual(self.server.report()["before"], None)
        self.assertEqual(first.quit(), 0)
        for new, old in zip(self.new_folders(), self.old_folders()):
            self.assertTrue(os.path.isdir(new), new)
            shutil.move(new, old)

    def test_old_data_is_moved_once_and_the_page_still_reads_it(self):
        self.store_then_move_to_the_old_names()
        image = os.path.join(self.home.app_cache, "images", "manga", "page-1.png")
        os.makedirs(os.path.dirname(image))
        with open(image, "wb") as f:
            f.write(b"cached before the move")

        second = self.start()
        seen = self.server.report()
        self.assertEqual(seen["before"], "signed-in")
        self.assertIn("session=1", seen["cookie"])
        self.assertEqual(second.quit(), 0)
        for old in self.old_folders():
            self.assertFalse(os.path.exists(old), old)
        data, _ = self.new_folders()
        self.assertTrue(os.path.isdir(os.path.join(data, "localstorage")))
        with open(image, "rb") as f:
            self.assertEqual(f.read(), b"cached before the move")

        # Once moved, a later start finds its data in the new place and recreates nothing old.
        third = self.start()
        self.assertEqual(self.server.report()["before"], "signed-in")
        self.assertEqual(third.quit(), 0)
        for old in self.old_folders():
            self.assertFalse(os.path.exists(old), old)

    def test_a_move_that_fails_leaves_the_old_data_and_the_program_starts(self):
        self.store_then_move_to_the_old_names()
        # The data home takes no new entries and gives none up, so the old folder cannot leave it;
        # the identifier's folder inside it stays writable, so the web view can keep data there.
        os.chmod(self.home.data, 0o555)
        try:
            second = self.start(prefix=harness.BOUND_BY_PERMISSIONS)
            seen = self.server.report()
            self.assertEqual(second.quit(), 0)
        finally:
            os.chmod(self.home.data, 0o755)
        self.assertNotEqual(seen["before"], "signed-in", "the web app starts signed out")
        old_data, old_cache = self.old_folders()
        self.assertTrue(os.path.isdir(os.path.join(old_data, "localstorage")), "the old data stays where it was")
        self.assertFalse(os.path.exists(old_cache), "the cache, which could move, did")


if __name__ == "__main__":
    harness.main()
