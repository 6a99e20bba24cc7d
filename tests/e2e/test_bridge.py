"""The bridge from real pages: which page, in which frame, may call what, and what it answers."""
import json

import harness
from harness import E2ETest, FixtureServer, page_with_script

# Calls a page makes, each answered {ok, value} or {ok, error}.
PROBE = """
  const calls = %s;
  const results = {};
  for (const [name, args] of calls) results[name] = await settle(QuarnDesktop.invoke(name, args));
"""

ALLOWED_ON_GRANTED_PAGES = [["app_version", None], ["plugin:window|inner_size", None]]


def probe_page(name, calls, then=""):
    return page_with_script(PROBE % json.dumps(calls) + "await report({page: %s, href: location.href, results}); %s"
                            % (json.dumps(name), then))


# Adds frames, waits until each has reported, then runs `then`.
FRAMES = """
  const sources = %s;
  let done = 0;
  window.addEventListener('message', (event) => { if (event.data === 'done' && ++done === sources.length) { %s } });
  for (const src of sources) {
    const frame = document.createElement('iframe');
    frame.src = src;
    document.body.appendChild(frame);
  }
"""
FRAME_DONE = "parent.postMessage('done', '*');"


# A frame that tries the bridge and reports what it got; a call left unanswered counts as "no answer".
OPAQUE_PROBE = """
  const answer = (promise) => Promise.race([settle(promise), new Promise((r) => setTimeout(() => r('no answer'), 5000))]);
  const results = typeof QuarnDesktop === 'undefined' ? 'no api' : {
    version: await answer(QuarnDesktop.invoke('app_version')),
    listen: await answer(QuarnDesktop.event.listen('ping', () => {})),
  };
  await report({page: %s, origin: self.origin, results});
  parent.postMessage('done', '*');
"""


class BridgeTest(E2ETest):
    def setUp(self):
        super().setUp()
        self.granted_local = FixtureServer("127.0.0.1", 3000, tls=False)
        self.other_port = FixtureServer("127.0.0.1", 3001, tls=False)

    def tearDown(self):
        self.granted_local.close()
        self.other_port.close()
        super().tearDown()

    def reports(self, count, timeout=30):
        seen = {}
        for _ in range(count):
            try:
                report = self.server.report(timeout)
            except AssertionError as missing:
                raise AssertionError("%s; got only %s" % (missing, json.dumps(seen)))
            seen[report["page"]] = report
        return seen

    def test_access_by_page_and_frame(self):
        origin = harness.ARGS.origin
        start_calls = ALLOWED_ON_GRANTED_PAGES + [
            ["App_version", None], ["app_version ", None], ["plugin:deep-link|get_current", None],
            ["plugin:window|set_title", {"title": "x"}], ["plugin:window|close", None],
            ["plugin:opener|open_path", {"path": "/etc"}], ["plugin:menu|new", None],
            ["plugin:app|version", None], ["plugin:path|join", {"paths": ["/a", "b", "../c"]}],
        ]
        port = origin.rsplit(":", 1)[1]
        other_host = "https://localhost:%s" % port
        self.server.page("/desktop", probe_page("start", start_calls, FRAMES % (
            json.dumps([origin + "/frame?in=start", other_host + "/frame?in=start"]),
            "location.href = '/elsewhere/page?query=1#fragment';")))
        self.server.page("/frame", page_with_script(PROBE % json.dumps(ALLOWED_ON_GRANTED_PAGES) + """
            await report({page: 'frame ' + location.origin + ' in ' + new URLSearchParams(location.search).get('in'),
                          results});
        """ + FRAME_DONE))
        self.other_port.page("/frame", probe_page("frame :3001 in :3000", ALLOWED_ON_GRANTED_PAGES, FRAME_DONE))
        self.server.page("/elsewhere/page", probe_page(
            "elsewhere", ALLOWED_ON_GRANTED_PAGES, "location.href = 'http://127.0.0.1:3000/page';"))
        # The window shows no page of another origin itself, so these run as whole pages in frames.
        self.other_port.page("/page", probe_page("port 3001", ALLOWED_ON_GRANTED_PAGES))
        self.server.page("/page", probe_page("other https host", ALLOWED_ON_GRANTED_PAGES))
        self.granted_local.page("/page", probe_page("port 3000", ALLOWED_ON_GRANTED_PAGES, FRAMES % (
            json.dumps(["http://127.0.0.1:3001/frame", origin + "/frame?in=3000", "http://127.0.0.1:3001/page",
                        other_host + "/page"]), "")))

        program = self.start()
        seen = self.reports(9)
        start = seen["start"]["results"]
        self.assertEqual(start["app_version"], {"ok": True, "value": harness.VERSION})
        self.assertEqual(start["plugin:window|inner_size"], {"ok": True, "value": {"width": 1200, "height": 820}})
        for name in ["App_version", "app_version ", "plugin:deep-link|get_current", "plugin:window|set_title",
                     "plugin:window|close", "plugin:opener|open_path"]:
            self.assertEqual(start[name], {"ok": False, "error": "Command %s not allowed by ACL" % name})
        self.assertEqual(start["plugin:menu|new"], {"ok": False, "error": "Command plugin:menu|new not found"})
        self.assertEqual(start["plugin:app|version"], {"ok": True, "value": harness.VERSION})
        self.assertEqual(start["plugin:path|join"], {"ok": True, "value": "/a/c"})

        granted = ["frame %s in start" % origin, "frame %s in 3000" % origin, "elsewhere", "port 3000"]
        refused = ["frame %s in start" % other_host, "frame :3001 in :3000", "port 3001", "other https host"]
        for page in granted + refused:
            with self.subTest(page):
                results = seen[page]["results"]
                if page in granted:
                    self.assertEqual(results["app_version"], {"ok": True, "value": harness.VERSION})
                else:
                    self.assertEqual(results["app_version"],
                                     {"ok": False, "error": "Command app_version not allowed by ACL"})
                    self.assertEqual(results["plugin:window|inner_size"]["ok"], False)
        self.assertEqual(seen["elsewhere"]["href"], origin + "/elsewhere/page?query=1#fragment")
        self.assertEqual(program.quit(), 0)

    def test_answers_events_and_argument_errors(self):
        # Two pages listen (the top page and a frame); a third emits.
        listener = """
          const got = [];
          await QuarnDesktop.event.listen('ping', (message) => {
            got.push(message.payload);
            if (got.length === 2) report({page: %s, got});
          });
        """
        self.server.page("/frame", page_with_script(listener % '"frame"' + "parent.postMessage('listening', '*');"))
        self.server.page("/emit", page_with_script("""
          await QuarnDesktop.event.emit('ping', {n: 1});
          await QuarnDesktop.event.emit('ping', {n: 2});
        """))
        self.server.page("/desktop", page_with_script(listener % '"top"' + """
          const calls = await Promise.all([1, 2, 3].map(() => settle(QuarnDesktop.invoke('app_version'))));
          const bytes = await settle(QuarnDesktop.invoke('app_version', new Uint8Array([1, 2, 3])));
          const unrelated = await settle(QuarnDesktop.invoke('app_version', {unrelated: [1, {x: 2}]}));
          const withFunction = await settle(QuarnDesktop.invoke('app_version', {f: () => 1}));
          const badEvent = await settle(QuarnDesktop.event.emit('bad name!', 1));
          const huge = 'x'.repeat(20 * 1024 * 1024);
          const hugeArgs = await settle(QuarnDesktop.invoke('app_version', {huge}));
          const hugeRequest = await settle(QuarnDesktop.invoke('download_page', {request: {
            mangaId: huge, host: '127.0.0.1:1', bucket: 'b', photosId: 'p', page: 1}}));
          const hugeBytes = await settle(QuarnDesktop.invoke('download_page', new Uint8Array(12 * 1024 * 1024)));
          const notJson = await settle(QuarnDesktop.invoke('download_page', {request: String.fromCharCode(0xd800)}));
          report({page: 'calls', calls, bytes, unrelated, withFunction, badEvent, hugeArgs, hugeRequest, hugeBytes,
                  notJson});
          const add = (src) => {
            const frame = document.createElement('iframe');
            frame.src = src;
            document.body.appendChild(frame);
          };
          window.addEventListener('message', (event) => { if (event.data === 'listening') add('/emit'); });
          add('/frame');
        """))
        program = self.start()
        seen = self.reports(3, timeout=120)  # tens of megabytes go through a debug build
        self.assertEqual(seen["calls"]["calls"], [{"ok": True, "value": harness.VERSION}] * 3)
        for key in ("bytes", "unrelated", "withFunction"):
            self.assertEqual(seen["calls"][key], {"ok": True, "value": harness.VERSION}, key)
        self.assertEqual(seen["calls"]["badEvent"]["ok"], False)
        # Past the bridge's 4 MiB, a call is refused unread, with an answer of its own.
        self.assertEqual(seen["calls"]["hugeArgs"],
                         {"ok": False, "error": "Bridge message too large: more than 4194304 bytes"})
        # Every failure is an answer of its own, and the program goes on.
        for key in ("hugeRequest", "hugeBytes", "notJson"):
            self.assertEqual(seen["calls"][key]["ok"], False, key)
            self.assertIsInstance(seen["calls"][key]["error"], str, key)
        self.assertEqual(seen["top"]["got"], [{"n": 1}, {"n": 2}])
        self.assertEqual(seen["frame"]["got"], [{"n": 1}, {"n": 2}])
        self.assertEqual(program.quit(), 0)

    def test_listeners_that_come_and_go(self):
        # A frame fetches events only while it has a listener; each one the page adds after its last
        # went, at once or later, gets every event sent from then on, and none sent before.
        self.server.page("/desktop", page_with_script("""
          const heard = {a: [], b: [], once: [], c: []};
          const hear = (name) => (message) => heard[name].push(message.payload);
          const until = async (check) => {
            for (const deadline = Date.now() + 10000; !check() && Date.now() < deadline;)
              await new Promise((resolve) => setTimeout(resolve, 20));
          };
          const tick = (n) => QuarnDesktop.event.emit('tick', n);
          const stopA = await QuarnDesktop.event.listen('tick', hear('a'));
          await tick(1);
          await until(() => heard.a.length === 1);
          await stopA();
          await tick(2);
          const stopB = await QuarnDesktop.event.listen('tick', hear('b'));
          await tick(3);
          await until(() => heard.b.length === 1);
          await QuarnDesktop.event.once('tick', hear('once'));
          await tick(4);
          await until(() => heard.b.length === 2 && heard.once.length === 1);
          // The last listener goes and another comes before the program has let go of the frame.
          const goneB = stopB();
          const stopC = await QuarnDesktop.event.listen('tick', hear('c'));
          await goneB;
          await tick(5);
          await tick(6);
          await until(() => heard.c.length === 2);
          await stopC();
          report({page: 'heard', heard});
        """))
        program = self.start()
        self.assertEqual(self.reports(1)["heard"]["heard"], {"a": [1], "b": [3, 4], "once": [4], "c": [5, 6]})
        self.assertEqual(program.quit(), 0)

    def test_frames_with_opaque_or_borrowed_origins_are_refused(self):
        origin = harness.ARGS.origin
        other_host = "https://localhost:%s" % origin.rsplit(":", 1)[1]
        sandbox = {"Content-Security-Policy": "sandbox allow-scripts"}
        probe = lambda name: page_with_script(OPAQUE_PROBE % json.dumps(name))
        self.server.page("/frame/sandbox-attribute", probe("sandbox attribute"))
        self.server.page("/frame/sandbox-header", probe("sandbox header"), headers=sandbox)
        self.server.page("/sandboxed-top", probe("sandboxed top"), headers=sandbox)
        # A foreign frame that pretends to be the service: its own origin and address, and a relay
        # message of its own with the service's.
        self.server.page("/frame/tampered", page_with_script(harness.RAW_CALL + """
          Object.defineProperty(window, 'origin', {value: %s});
          const forged = await raw({cmd: 'app_version', url: %s, origin: %s, top: true});
          const handler = typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quarn);
          await report({page: 'tampered', forged, handler, version: await settle(QuarnDesktop.invoke('app_version'))});
          parent.postMessage('done', '*');
        """ % (json.dumps(origin), json.dumps(origin + "/desktop?desktop=1"), json.dumps(origin))))
        inline = {name: page_with_script(OPAQUE_PROBE % json.dumps(name)) for name in ("srcdoc", "data", "blob")}
        self.server.page("/desktop", page_with_script("""
          const html = %s;
          const frames = [
            (f) => { f.sandbox = 'allow-scripts'; f.src = '/frame/sandbox-attribute'; },
            (f) => { f.src = '/frame/sandbox-header'; },
            (f) => { f.src = %s + '/frame/tampered'; },
            (f) => { f.srcdoc = html.srcdoc; },
            (f) => { f.src = 'data:text/html;base64,' + btoa(html.data); },
            (f) => { f.src = URL.createObjectURL(new Blob([html.blob], {type: 'text/html'})); },
          ];
          let done = 0;
          window.addEventListener('message', (event) => {
            if (event.data === 'done' && ++done === frames.length) location.href = '/sandboxed-top';
          });
          // An empty frame shares this page's origin; its copy of the API is called from here.
          const blank = document.createElement('iframe');
          document.body.appendChild(blank);
          const api = blank.contentWindow.QuarnDesktop;
          const timeout = new Promise((r) => setTimeout(() => r('no answer'), 5000));
          await report({page: 'about:blank', origin: blank.contentWindow.origin,
                        results: api ? {version: await Promise.race([settle(api.invoke('app_version')), timeout])}
                                     : 'no api'});
          for (const make of frames) {
            const frame = document.createElement('iframe');
            make(frame);
            document.body.appendChild(frame);
          }
        """ % (json.dumps(inline).replace("</", "<\\/"), json.dumps(other_host))))

        program = self.start()
        seen = self.reports(8)
        refusal = lambda name: {"ok": False, "error": "Command %s not allowed by ACL" % name}
        both = {"version": refusal("app_version"), "listen": refusal("plugin:event|listen")}
        for page, frame_origin, results in [
            ("sandbox attribute", "null", both), ("sandbox header", "null", both), ("sandboxed top", "null", both),
            ("data", "null", both),
            # These borrow the service's origin, yet are no page of it.
            ("srcdoc", origin, both), ("blob", origin, both),
            ("about:blank", origin, {"version": refusal("app_version")}),
        ]:
            with self.subTest(page):
                self.assertEqual(seen[page]["origin"], frame_origin)
                self.assertEqual(seen[page]["results"], results)
        self.assertEqual(seen["tampered"]["forged"], {"ok": False, "value": "Command app_version not allowed by ACL"})
        self.assertEqual(seen["tampered"]["version"], refusal("app_version"))
        self.assertEqual(seen["tampered"]["handler"], "undefined")
        self.assertEqual(program.quit(), 0)

    def test_deep_json_and_malformed_relay_messages(self):
        self.server.page("/desktop", page_with_script(harness.RAW_CALL + """
          const deep = (depth) => '['.repeat(depth) + ']'.repeat(depth);
          // The payload goes as JSON text, so the page's own JSON routines never see it deep.
          const emit = (depth) => raw({cmd: 'plugin:event|emit', args: '{"event":"deep","payload":' + deep(depth) + '}'});
          let hear;
          const heard = new Promise((resolve) => { hear = resolve; });
          await QuarnDesktop.event.listen('deep', (message) => hear(JSON.stringify(message.payload).length / 2));
          const results = {
            limit: await emit(255),
            beyond: await emit(256),
            far: await emit(60000),
            request: await raw({cmd: 'download_page', args: '{"request":' + deep(60000) + '}'}),
            deepMessage: await raw({cmd: 'app_version', args: JSON.parse(deep(300))}),
            commandNoText: await raw({cmd: 42}),
            badBytes: await raw({cmd: 'app_version', bytes: '!!!!'}),
            notJson: await raw({cmd: 'app_version', args: '{"a":'}),
          };
          report({page: 'deep', results, heard: await heard, after: await settle(QuarnDesktop.invoke('app_version'))});
        """))
        program = self.start()
        seen = self.server.report(60)
        results = seen["results"]
        too_deep = "JSON nested deeper than 256 levels"
        self.assertEqual(results["limit"], {"ok": True, "value": None})
        # The arguments object is one level, the payload the other 255.
        self.assertEqual(seen["heard"], 255, "the deepest payload allowed reaches the listener whole")
        for key, command in (("beyond", "plugin:event|emit"), ("far", "plugin:event|emit"),
                             ("request", "download_page")):
            self.assertEqual(results[key], {"ok": False, "value": "invalid args for command `%s`: %s" % (
                command, too_deep)}, key)
        self.assertEqual(results["deepMessage"], {"ok": False, "value": "malformed bridge message: " + too_deep})
        self.assertEqual(results["commandNoText"], {"ok": False, "value": "malformed bridge message"})
        self.assertEqual(results["badBytes"], {"ok": False, "value": "malformed bridge message"})
        self.assertFalse(results["notJson"]["ok"])
        self.assertTrue(results["notJson"]["value"].startswith("invalid args for command `app_version`: "))
        self.assertEqual(seen["after"], {"ok": True, "value": harness.VERSION})
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    harness.main()
