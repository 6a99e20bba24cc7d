"""The installed desktop entry makes the desktop hand quarn:// links to the program."""
import os
import subprocess

import harness
from harness import E2ETest, page_with_script

COMPLETE = "/desktop/google/complete"


class DesktopEntryTest(E2ETest):
    def test_xdg_open_hands_the_link_to_the_running_program(self):
        prefix = os.path.join(self.home.root, "prefix")
        build = os.path.dirname(os.path.abspath(harness.ARGS.program))
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True)
        entry = os.path.join(prefix, "share", "applications", "com.velmor.quarn.desktop.desktop")
        subprocess.run(["desktop-file-validate", entry], check=True)
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "icons", "hicolor", "512x512", "apps",
                                                    "com.velmor.quarn.desktop.png")))
        subprocess.run(["update-desktop-database", os.path.dirname(entry)], check=True)

        self.server.page("/desktop", page_with_script("report({page: location.pathname + location.search});"))
        self.server.page(COMPLETE, page_with_script("report({page: location.pathname + location.search});"))
        program = self.start()
        self.assertEqual(self.server.report()["page"], "/desktop?desktop=1")

        env = self.home.env(self.display)
        env.update(XDG_DATA_HOME=os.path.join(prefix, "share"), XDG_DATA_DIRS="/usr/share",
                   PATH=os.path.join(prefix, "bin") + ":/usr/bin:/bin")
        opened = subprocess.run(["/usr/bin/xdg-open", "quarn://auth?ticket=from-the-desktop"], env=env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(opened.returncode, 0, opened.stderr)
        self.assertEqual(self.server.report()["page"], COMPLETE + "?desktop=1&ticket=from-the-desktop")
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    harness.main()
