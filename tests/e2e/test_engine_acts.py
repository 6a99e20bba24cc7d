"""What a page can make the web engine do on its own, from a foreign frame inside the service's
page (as an advertisement or an embed would be) and from the service's page itself: it writes no
file, no refused top-level page reaches its server, the browser opens once per act of the user,
and nothing but the program's own pages shows at the top."""
import json
import os
import shutil
import time
import urllib.parse

import harness
from harness import E2ETest, FixtureServer, page_with_script



class EngineActsTest(E2ETest):
    def setUp(self):
        super().setUp()
        self.browser = harness.RecordingUrlHandler(self.home, ("http", "https"))
        # Another origin: the service's port on another loopback address.
        port = urllib.parse.urlsplit(harness.ARGS.origin).port
        self.other = "https://127.0.0.2:%d" % port
        self.foreign = FixtureServer("127.0.0.2", port)
        self.addCleanup(self.foreign.close)
        self.service_page = harness.ARGS.origin + "/desktop?desktop=1"

    def click(self, x_share=0.5):
        harness.click_window(self.display, x_share)

    def service_with_frame(self, frame_style="position:fixed;inset:0;width:100%;height:100%;border:0", body=""):
        """The service's page frames the foreign /frame and reports every 300 ms while it shows."""
        self.server.page("/desktop", page_with_script("""
          const frame = document.createElement('iframe');
          frame.src = %s;
          frame.style = %s;
          document.body.appendChild(frame);
          setInterval(() => report({page: 'service', href: location.href, at: Date.now()}), 300);
        """ % (json.dumps(self.other + "/frame"), json.dumps(frame_style)), body=body))

    def service_shows_after(self, moment):
        """Whether the service's page reports from the top after `moment` (time.time())."""
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                seen = self.server.report(1)
            except AssertionError:
                continue
            if seen.get("page") == "service" and seen["at"] / 1000 > moment:
                return seen["href"] == self.service_page
        return False

    def frame_ready(self):
        deadline = time.time() + 60
        while "/frame" not in [urllib.parse.urlsplit(p).path for p in self.foreign.requests]:
            self.assertLess(time.time(), deadline, "the foreign frame never loaded")
            time.sleep(0.2)
        time.sleep(1.5)

    def files_under_home(self, word):
        return sorted(os.path.join(folder, name) for folder, _, names in os.walk(self.home.root)
                      for name in names if word in name)

    def test_rules_compiled_by_an_earlier_start_are_loaded_and_still_refuse_a_foreign_top_page(self):
        rules = os.path.join(self.home.app_cache, "webkit", "rules")
        self.foreign.page("/t/again", "x")
        self.server.page("/desktop", page_with_script("""
          await report({page: 'loaded'});
          top.location = %s;
          setTimeout(() => report({page: 'still', href: location.href}), 1500);
        """ % json.dumps(self.other + "/t/again")))
        for start in ("compiled", "loaded"):
            if start == "loaded":
                # Rules an earlier version of the program kept under another name: they go.
                shutil.copyfile(os.path.join(rules, kept[0]), os.path.join(rules, "ContentRuleList-window-rules"))
            program = self.start()
            self.assertEqual(self.server.report()["page"], "loaded", start)
            seen = self.server.report(20)
            self.assertEqual((seen["page"], seen["href"]), ("still", self.service_page), start)
            self.assertNotIn("/t/again", [urllib.parse.urlsplit(p).path for p in self.foreign.requests], start)
            kept = sorted(os.listdir(rules))
            self.assertEqual(len(kept), 1, kept)
            self.assertRegex(kept[0], r"^ContentRuleList-window-rules-[0-9a-f]{64}$")
            if start == "compiled":
                compiled = os.stat(os.path.join(rules, kept[0])).st_mtime_ns
            else:
                self.assertEqual(os.stat(os.path.join(rules, kept[0])).st_mtime_ns, compiled, "compiled again")
            self.assertEqual(program.quit(), 0)

    def test_no_page_writes_a_file_and_a_save_the_user_asks_for_goes_to_the_browser(self):
        attachment = lambda name: (200, "application/octet-stream", b"[Desktop Entry]\nExec=false\n",
                                   {"Content-Disposition": 'attachment; filename="%s"' % name})
        for server in (self.server, self.foreign):
            for n in range(3):
                server.pages["/drive-by-%d.desktop" % n] = attachment("drive-by-%d.desktop" % n)
        self.server.pages["/save.bin"] = attachment("drive-by-saved.bin")
        # Every way a page has to make the engine save a file, run by the foreign frame at once and
        # on a click, and by the service's page at once.
        downloads = """
          const save = (href, name) => {
            const link = document.createElement('a');
            link.href = href;
            link.download = name;
            document.body.appendChild(link);
            link.click();
          };
          const frameTo = (src) => {
            const frame = document.createElement('iframe');
            frame.src = src;
            document.body.appendChild(frame);
          };
          const all = () => {
            for (let n = 0; n < 3; n++) save('/drive-by-' + n + '.desktop', 'drive-by-a' + n + '.desktop');
            save('data:application/x-desktop,[Desktop Entry]', 'drive-by-data.desktop');
            save(URL.createObjectURL(new Blob(['[Desktop Entry]'])), 'drive-by-blob.desktop');
            frameTo('/drive-by-1.desktop');
            const self = document.createElement('iframe');
            document.body.appendChild(self);
            self.contentWindow.location = '/drive-by-2.desktop';
          };
          all();
        """
        self.foreign.page("/frame", "<!doctype html><body style='margin:0;height:100vh'><script>%s\n"
                                    "document.onclick = (event) => {\n"
                                    "  if (event.isTrusted) { all(); location = '/drive-by-0.desktop'; }\n"
                                    "};</script>"
                          % downloads)
        # The service's page: the frame on its left half, its own link to save a file on its right.
        self.service_with_frame(
            "position:fixed;left:0;top:0;width:50%;height:100%;border:0",
            body='<a href="/save.bin" download style="position:fixed;right:0;top:0;width:50%;height:100%;'
                 'background:#ddd">save</a><script>(() => {' + downloads + '})();</script>')
        program = self.start()
        self.frame_ready()
        self.click(0.25)
        time.sleep(3)
        self.assertEqual(self.browser.addresses(1, timeout=1), [], "a click in a foreign frame saves nothing")
        self.click(0.75)
        time.sleep(3)
        self.assertEqual(self.files_under_home("drive-by"), [])
        self.assertEqual(os.listdir(self.home.downloads), [])
        self.assertEqual(self.browser.addresses(2, timeout=1), [harness.ARGS.origin + "/save.bin"])
        self.assertEqual(program.quit(), 0)

    def test_a_refused_top_page_reaches_no_server_and_the_window_keeps_the_service(self):
        if not harness.ARGS.probe:
            self.skipTest("the program is built without QUARN_TEST_PROBE_URL")
        probe = FixtureServer("127.0.0.1", urllib.parse.urlsplit(harness.ARGS.probe).port, tls=False)
        self.addCleanup(probe.close)
        probe.page(urllib.parse.urlsplit(harness.ARGS.probe).path,
                   "fetch('/report', {method: 'POST', body: JSON.stringify({href: location.href})});",
                   content_type="text/javascript")
        other = self.other
        for path, status, headers in (("/t/cookie", 200, {"Set-Cookie": "taken=1; Secure; SameSite=None; Path=/"}),
                                      ("/t/302", 302, {"Location": other + "/t/elsewhere"}),
                                      ("/t/307", 307, {"Location": other + "/t/elsewhere"}),
                                      ("/t/204", 204, {}),
                                      ("/t/attachment", 200, {"Content-Disposition": "attachment; filename=x.desktop"})):
            self.foreign.page(path, "x", status=status, headers=headers)
        self.server.page("/out", "", status=302, headers={"Location": other + "/t/from-service"})
        cases = [
            # what the foreign frame does on a click, and what the browser gets for it
            ("top.location = '%s/t/location?a=1'" % other, other + "/t/location?a=1"),
            ("link('%s/t/link')" % other, other + "/t/link"),
            ("form('post', '%s/t/post')" % other, None),
            ("form('post', '%s/t/307')" % other, None),
            ("form('get', '%s/t/get')" % other, other + "/t/get?q=1"),
            ("top.location = '%s/t/cookie'" % other, other + "/t/cookie"),
            ("top.location = '%s/t/302'" % other, other + "/t/302"),
            ("top.location = '%s/t/204'" % other, other + "/t/204"),
            ("top.location = '%s/t/attachment'" % other, other + "/t/attachment"),
            ("top.location = '%s/out'" % harness.ARGS.origin, other + "/t/from-service"),
            # Only the program shows its crash page, and nothing blank replaces the service.
            ("top.location = 'app://localhost/crashed.html?page=%s/t/crash'" % other, None),
            ("top.location = 'about:blank'", None),
        ]
        self.foreign.page("/frame", """<!doctype html><body style="margin:0;height:100vh"><script>
          const link = (href) => {
            const a = document.createElement('a');
            a.href = href;
            a.target = '_top';
            document.body.appendChild(a);
            a.click();
          };
          const form = (method, action) => {
            const f = document.createElement('form');
            f.method = method;
            f.action = action;
            f.target = '_top';
            f.innerHTML = '<input name=q value=1>';
            document.body.appendChild(f);
            f.submit();
          };
          const cases = %s;
          // The user's clicks only, not those of the cases' own links.
          document.onclick = (event) => {
            if (!event.isTrusted) return;
            const n = Number(sessionStorage.getItem('case') || 0);
            sessionStorage.setItem('case', String(n + 1));
            eval(cases[n]);
          };
        </script>""" % json.dumps([do for do, _ in cases]))
        self.service_with_frame()
        program = self.start()
        self.frame_ready()
        handed_at = 0
        for do, expected in cases:
            with self.subTest(do):
                # Hand-overs come a second apart at least: each act here comes later than that.
                time.sleep(max(0, handed_at + 1.2 - time.time()))
                before = len(self.browser.addresses(0))
                clicked = time.time()
                self.click()
                self.assertTrue(self.service_shows_after(clicked + 1), "the service's page left the top")
                self.assertEqual([p for p in self.foreign.requests if p.startswith("/t/")], [])
                # The browser's launches run apart and may come late on a busy machine.
                handed = self.browser.addresses(before + 1, timeout=15 if expected else 2)[before:]
                if handed:
                    handed_at = time.time()
                self.assertEqual(handed, [expected] if expected else [])
                del self.foreign.requests[:]
        self.assertEqual(probe.requests, [], "a program page showed")
        self.assertEqual(program.quit(), 0)

    def test_one_click_opens_the_browser_once(self):
        # After one click the frame sends the top elsewhere and opens windows, over and over.
        self.foreign.page("/frame", """<!doctype html><body style="margin:0;height:100vh"><script>
          document.onclick = () => {
            let n = 0;
            const timer = setInterval(() => {
              top.location = '/loop/' + n;
              window.open('/popup/' + n);
              if (++n === 300) clearInterval(timer);
            }, 20);
          };
        </script>""")
        self.service_with_frame()
        program = self.start()
        self.frame_ready()
        self.click()
        time.sleep(8)
        handed = self.browser.addresses(2, timeout=1)
        self.assertEqual(len(handed), 1, handed)
        self.assertEqual([p for p in self.foreign.requests if p.startswith("/loop/")], [])
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    harness.main()
