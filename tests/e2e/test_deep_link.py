"""Sign-in links of the "quarn" scheme reach the program, at launch and while it runs."""
import time

import harness
from harness import E2ETest, page_with_script

COMPLETE = "/desktop/google/complete"


class DeepLinkTest(E2ETest):
    def setUp(self):
        super().setUp()
        self.server.page("/desktop", page_with_script("report({page: location.pathname + location.search});"))
        self.server.page(COMPLETE, page_with_script("report({page: location.pathname + location.search});"))

    def completions(self):
        return [path for path in self.server.requests if path.startswith(COMPLETE)]

    def test_links_handed_to_the_running_program(self):
        first = self.start()
        self.assertEqual(self.server.report()["page"], "/desktop?desktop=1")
        cases = [
            # link(s) given to a second launch, and the completion query expected (None: no navigation)
            (["quarn://other?ticket=abc", "otherscheme://auth?ticket=abc", "quarn://AUTH?ticket=abc"], None),
            (["quarn://auth?nothing=1", "quarn://auth?ticket=late"], None),
            (["not a url at all"], None),
            # not text: refused without a word
            ([b"quarn://auth?ticket=\xff"], None),
            (["https://example.com/", "quarn://auth/extra/path?x=1&ticket=a%20b+c%ff"], "?desktop=1&ticket=a+b+c%EF%BF%BD"),
            (["QUARN://auth?ticket=1&ticket=2"], "?desktop=1&ticket=1"),
        ]
        for links, expected in cases:
            with self.subTest(links):
                before = len(self.completions())
                second = self.start(args=links)
                # Taken at once: nothing is printed, no warning of a launch that could not hand over.
                self.assertEqual(second.wait()[::2], (0, ""))
                if expected is None:
                    time.sleep(1)
                    self.assertEqual(len(self.completions()), before)
                else:
                    self.assertEqual(self.server.report()["page"], COMPLETE + expected)
                    self.assertEqual(self.completions()[before:], [COMPLETE + expected])
        self.assertIsNone(first.process.poll(), "the first instance keeps running")
        self.assertEqual(first.quit(), 0)
        _, out, err = first.wait()
        self.assertNotIn("a+b+c", out + err, "the ticket is never written out")

    def test_links_emitted_by_a_page_are_no_sign_in(self):
        # A granted page emits the desktop's deep-link event with a forged ticket: page listeners hear
        # it, the program's own sign-in does not; a link from the desktop afterwards still signs in.
        self.server.page("/desktop", page_with_script("""
          let hear;
          const heard = new Promise((resolve) => { hear = resolve; });
          await QuarnDesktop.event.listen('deep-link://new-url', (message) => hear(message.payload));
          const emitted = await settle(QuarnDesktop.event.emit('deep-link://new-url', ['quarn://auth?ticket=forged']));
          report({page: 'emitter', emitted, heard: await heard});
        """))
        program = self.start()
        self.assertEqual(self.server.report(), {"page": "emitter", "emitted": {"ok": True, "value": None},
                                                "heard": ["quarn://auth?ticket=forged"]})
        second = self.start(args=["quarn://auth?ticket=real"])
        self.assertEqual(second.wait()[0], 0)
        self.assertEqual(self.server.report()["page"], COMPLETE + "?desktop=1&ticket=real")
        self.assertEqual(self.completions(), [COMPLETE + "?desktop=1&ticket=real"])
        self.assertEqual(program.quit(), 0)

    def test_cold_start_with_a_link(self):
        program = self.start(args=["quarn://auth?ticket=cold%2Fstart"])
        self.assertEqual(self.server.report()["page"], COMPLETE + "?desktop=1&ticket=cold%2Fstart")
        time.sleep(1)
        self.assertEqual(self.completions(), [COMPLETE + "?desktop=1&ticket=cold%2Fstart"])
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    harness.main()
