"""Every key the program answers is documented: each key of the window's shortcut table and of the
offline pages' key handling appears in the README's key tables and in the manual page."""
import os
import re
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


MODIFIERS = {"kNone": "", "kCtrl": "Ctrl+", "kCtrlShift": "Ctrl+Shift+", "kAlt": "Alt+"}
# How the documents spell the keys that are not spelled as the code names them.
SPELLED = {"Back": "Back and Forward keys", "Forward": "Back and Forward keys",
           "ArrowLeft": "arrow keys", "ArrowRight": "arrow keys", "ArrowUp": "arrow keys", "ArrowDown": "arrow keys",
           "PageUp": "Page Up", "PageDown": "Page Down", " ": "Space"}


def shell_keys():
    """The window's shortcuts as "Ctrl+Shift+R": those of its table, not the zoom keys, which the shipped
    configuration turns off."""
    table = re.search(r"kShortcuts = \{(.*?)\};", read("src/gtk/shortcuts.cpp"), re.S)
    assert table, "no shortcut table in src/gtk/shortcuts.cpp"
    rows = re.findall(r"Shortcut\{GDK_KEY_(\w+), (k\w+),", table.group(1))
    assert rows, "no shortcut found in src/gtk/shortcuts.cpp"
    return {MODIFIERS[modifiers] + SPELLED.get(key, key.upper() if len(key) == 1 else key) for key, modifiers in rows}


def page_keys():
    """The keys the offline library and reader act on."""
    script = read("dist/offline.js")
    keys = set(re.findall(r"key === '([^']+)'", script)) | set(re.findall(r"\b(Arrow(?:Left|Right|Up|Down))\b", script))
    assert keys, "no key found in dist/offline.js"
    return {SPELLED.get(key, key.upper() if len(key) == 1 else key) for key in keys}


def readme_key_tables():
    return "\n".join(line for line in read("README.md").splitlines() if line.startswith("|"))


def manual():
    return read("packaging/quarn-desktop.1.in").replace("\\-", "-")


class KeysTest(unittest.TestCase):
    def test_every_key_is_in_the_readme_and_the_manual(self):
        for where, text in (("README", readme_key_tables()), ("manual page", manual())):
            for key in sorted(shell_keys() | page_keys()):
                with self.subTest(where=where, key=key):
                    self.assertTrue(re.search(r"(?<![\w+])%s(?!\w)" % re.escape(key), text), "%s is missing" % key)


if __name__ == "__main__":
    unittest.main(verbosity=2)
