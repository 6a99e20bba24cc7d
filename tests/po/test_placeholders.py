"""Every translation keeps the {placeholders} its English text has: the pages and the program fill
them by name, so one lost, renamed or invented shows the reader a raw "{count}" or drops the value."""
import ast
import os
import re
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PO = os.path.join(ROOT, "po")


def entries(path):
    """(msgid, msgid_plural or None, [msgstr forms]) for each entry of a catalogue but its header."""
    found, fields, field = [], {}, None

    def close():
        if fields.get("msgid"):
            forms = [text for name, text in sorted(fields.items()) if name.startswith("msgstr")]
            found.append((fields["msgid"], fields.get("msgid_plural"), forms))
        fields.clear()

    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("#~") or not line or line.startswith("#"):
                if not line:
                    close()
                continue
            if line.startswith('"'):
                fields[field] += ast.literal_eval(line)
                continue
            field, text = line.split(" ", 1)
            if field == "msgid" and "msgid" in fields:
                close()
            fields[field] = ast.literal_eval(text)
    close()
    return found


def names(text):
    return set(re.findall(r"\{(\w+)\}", text))


class Placeholders(unittest.TestCase):
    def test_every_translation_keeps_the_placeholders(self):
        catalogues = sorted(name for name in os.listdir(PO) if name.endswith(".po"))
        self.assertTrue(catalogues)
        for catalogue in catalogues:
            for msgid, plural, forms in entries(os.path.join(PO, catalogue)):
                for form in forms:
                    if not form:
                        continue
                    with self.subTest(catalogue=catalogue, msgid=msgid, msgstr=form):
                        if plural is None:
                            self.assertEqual(names(form), names(msgid))
                        else:
                            # A form for one may say "one page" where English says "{count} pages".
                            self.assertLessEqual(names(form), names(msgid) | names(plural))


if __name__ == "__main__":
    unittest.main()
