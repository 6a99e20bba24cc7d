"""What the opener hands to the desktop's default handler, from a call and from a link click."""
import json
import os
import time

import harness
from harness import E2ETest, page_with_script

SCHEMES = ("http", "https", "mailto", "tel")


class OpenerTest(E2ETest):
    def setUp(self):
        super().setUp()
        # The desktop's default handler for every scheme the opener may open: a program that
        # records the address it was given.
        self.recorder = harness.RecordingUrlHandler(self.home, SCHEMES)

    def handled(self, count, timeout=30):
        """The addresses the handler got, once there are `count` of them (the launches run apart)."""
        return sorted(self.recorder.addresses(count, timeout))

    def test_addresses_reach_the_handler_parsed_and_without_dangerous_fields(self):
        refused_character = {"ok": False, "error": (
            "Not allowed to open the URL: it holds control characters or bidirectional overrides")}
        refused_scheme = {"ok": False, "error": (
            "Not allowed to open the URL: only http, https, mailto and tel addresses can be opened")}
        refused_address = {"ok": False, "error": "Not allowed to open the URL: a mail address is not valid"}
        opened = {"ok": True, "value": None}
        cases = [
            # address the page asks for, its answer, what the handler gets
            ("mailto:a@b.c?attach=/home/u/.ssh/id_rsa&subject=Hi", opened, "mailto:a@b.c?subject=Hi"),
            ("mailto:a@b.c?Attachment=/etc/passwd&BODY=x%0D%0Ay&X-Mailer=1&In-Reply-To=%3Cm%3E", opened,
             "mailto:a@b.c?BODY=x%0D%0Ay&In-Reply-To=%3Cm%3E"),
            ("https://example.com/a b", opened, "https://example.com/a%20b"),
            ("tel:+1234", opened, "tel:+1234"),
            ("https://example.com/\n", refused_character, None),
            ("mailto:a@b.c?subject=x\r\nBcc: d@e.f", refused_character, None),
            ("https://example.com/\x1b[2J", refused_character, None),
            ("https://example.com/\u202egpj.exe", refused_character, None),
            ("https://example.com/\u2067x", refused_character, None),
            ("file:///etc/passwd", refused_scheme, None),
            # A mail address is rebuilt from its parts: no fragment, no field hidden in another's value
            # or in an address, line breaks only in the body.
            ("mailto:d@b.c?subject=x#&attach=/etc/passwd", opened, "mailto:d@b.c?subject=x"),
            ("mailto:e@b.c#?attach=/etc/passwd", opened, "mailto:e@b.c"),
            ("mailto:f@b.c?subject=x;attach=/etc/passwd", opened, "mailto:f@b.c?subject=x%3Battach%3D%2Fetc%2Fpasswd"),
            ("mailto:g@b.c?body=one%0D%0Atwo&cc=h@b.c,i@b.c", opened, "mailto:g@b.c?body=one%0D%0Atwo&cc=h@b.c,i@b.c"),
            ("mailto:a@b.c%3Fattach%3D/etc/passwd", refused_address, None),
            ("mailto:a@b.c?to=d@e.f%3Fattach=/etc/passwd", refused_address, None),
            ("mailto:a@b.c?subject=x%0D%0ABcc:%20d@e.f", refused_character, None),
            ("mailto:a@b.c%0D%0ABcc:d@e.f", refused_character, None),
        ]
        self.server.page("/desktop", page_with_script("""
          const results = [];
          for (const url of %s) results.push(await settle(QuarnDesktop.opener.openUrl(url)));
          // A link the page opens in a new window goes to the same handler, by the same rules.
          const link = document.createElement('a');
          link.href = 'mailto:x@y.z?subject=s&attach=/etc/shadow';
          link.target = '_blank';
          link.textContent = 'mail';
          document.body.appendChild(link);
          link.click();
          link.href = 'mailto:x@y.z?subject=t#&attach=/etc/shadow';
          link.click();
          report({page: 'opener', results, href: location.href});
        """ % json.dumps([url for url, _, _ in cases]), body="<p>opener</p>"))
        program = self.start()
        seen = self.server.report()
        for (url, answer, _), result in zip(cases, seen["results"]):
            self.assertEqual(result, answer, repr(url))
        self.assertEqual(seen["href"], harness.ARGS.origin + "/desktop?desktop=1", "the click left the window alone")
        expected = sorted([handled for _, _, handled in cases if handled] + ["mailto:x@y.z?subject=s", "mailto:x@y.z?subject=t"])
        self.assertEqual(self.handled(len(expected)), expected)
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    harness.main()
