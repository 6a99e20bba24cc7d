"""The window as a desktop program: it outlives its web engine's helper process, stays on the
service's pages, answers the usual keys, and says its version without starting."""
import json
import os
import select
import signal
import subprocess
import time
import unittest
import urllib.parse

import harness
from harness import E2ETest, FixtureServer, page_with_script

# Each load of the page counts itself in sessionStorage, reports, and answers a bridge call and
# an event it emits to itself.
COUNTING_PAGE = """
  const loads = Number(sessionStorage.getItem('loads') || 0) + 1;
  sessionStorage.setItem('loads', String(loads));
  let hear;
  const heard = new Promise((resolve) => { hear = resolve; });
  await QuarnDesktop.event.listen('ping', (message) => hear(message.payload));
  await QuarnDesktop.event.emit('ping', loads);
  report({loads, href: location.href, version: await QuarnDesktop.invoke('app_version'), heard: await heard});
"""


class WindowTest(E2ETest):
    def setUp(self):
        super().setUp()
        # The desktop's browser: a handler for web addresses that records what it was given.
        self.browser = harness.RecordingUrlHandler(self.home, ("http", "https"))

    def handled(self, count, timeout=20):
        return self.browser.addresses(count, timeout)

    def key(self, name):
        window = harness.find_window(self.display)
        self.display.run_x("xdotool", "windowfocus", "--sync", str(window))
        self.display.run_x("xdotool", "key", "--window", str(window), name)

    def probe_server(self, script):
        """The program's own pages run `script` (test builds load it into them), with report()."""
        probe = urllib.parse.urlsplit(harness.ARGS.probe)
        server = FixtureServer(probe.hostname, probe.port, tls=False)
        self.addCleanup(server.close)
        base = "%s://%s" % (probe.scheme, probe.netloc)
        server.page(probe.path, "const report = (value) => fetch(%r + '/report', {method: 'POST', "
                    "body: JSON.stringify(value)});\n%s" % (base, script), content_type="text/javascript")
        return server


class EngineCrashTest(WindowTest):
    def test_killed_web_process_reloads_and_gives_up_after_three(self):
        if not harness.ARGS.probe:
            self.skipTest("the program is built without QUARN_TEST_PROBE_URL")
        probe = self.probe_server("report({href: location.href, text: document.body.innerText});")
        self.server.page("/desktop", page_with_script(COUNTING_PAGE))
        program = self.start()
        self.assertEqual(self.server.report(), {"loads": 1, "href": harness.ARGS.origin + "/desktop?desktop=1",
                                                "version": harness.VERSION, "heard": 1})
        for loads in (2, 3):
            for pid in harness.web_processes(program.process.pid):
                os.kill(pid, signal.SIGKILL)
            # The same page again within 10 s, in a new web process, with a working bridge and events.
            self.assertEqual(self.server.report(10)["heard"], loads)
        for pid in harness.web_processes(program.process.pid):
            os.kill(pid, signal.SIGKILL)
        shown = probe.report()
        self.assertTrue(shown["href"].startswith("app://localhost/crashed.html?"), shown)
        self.assertIn("Reload", shown["text"])
        self.assertEqual(urllib.parse.parse_qs(urllib.parse.urlsplit(shown["href"]).query)["page"],
                         [harness.ARGS.origin + "/desktop?desktop=1"])
        time.sleep(1)  # the window may paint a frame or two after the page is there
        self.screenshot("crash-page")
        # "Reload" (focused) goes back to the service's page.
        self.key("Return")
        self.assertEqual(self.server.report()["heard"], 4)
        self.assertEqual(program.quit(), 0)


    def test_a_web_process_kept_from_the_processor_is_waited_for(self):
        # Stopped, the process answers nothing and spends nothing, as on a machine too busy to run
        # it: the page it holds is kept.
        self.server.page("/desktop", page_with_script(COUNTING_PAGE))
        program = self.start()
        self.assertEqual(self.server.report()["loads"], 1)
        pids = harness.web_processes(program.process.pid)
        self.assertTrue(pids)
        for pid in pids:
            os.kill(pid, signal.SIGSTOP)
        time.sleep(8)
        for pid in pids:
            try:
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                pass  # ended meanwhile, which the next check tells
        time.sleep(3)
        self.assertEqual(harness.web_processes(program.process.pid), pids, "the web process was ended")
        self.assertTrue(self.server.reports.empty(), "the page was loaded again")
        self.assertEqual(program.quit(), 0)

    def test_a_spinning_frame_is_ended_and_a_page_that_keeps_ending_gets_the_crash_page(self):
        if not harness.ARGS.probe:
            self.skipTest("the program is built without QUARN_TEST_PROBE_URL")
        probe = self.probe_server("report({href: location.href});")
        # The first load frames, as it begins, a foreign page whose first script never returns: the
        # process may spin before it ever answered the program.
        spinning = "https://localhost:%d/spin" % urllib.parse.urlsplit(harness.ARGS.origin).port
        frame_once = """<script>
          if (!sessionStorage.getItem('loads')) {
            const frame = document.createElement('iframe');
            frame.src = %s;
            document.body.appendChild(frame);
          }
        </script>""" % json.dumps(spinning)
        self.server.page("/desktop", page_with_script(COUNTING_PAGE, body=frame_once))
        self.server.page("/spin", "<!doctype html><script>for (;;) {}</script>")
        program = self.start()
        deadline = time.time() + 30
        while "/spin" not in self.server.requests and time.time() < deadline:
            time.sleep(0.05)
        self.assertIn("/spin", self.server.requests)
        spun = time.time()
        # The program ends the web process that stopped answering, and loads the page again.
        loads = self.server.report(10)["loads"]
        if loads == 1:  # the first load may have reported before its frame began to spin
            loads = self.server.report(max(0, spun + 10 - time.time()))["loads"]
        self.assertEqual(loads, 2)
        print("recovered %.1f s after the frame began to spin" % (time.time() - spun))
        # The page goes on ending its process every 31 s: the third end shows the crash page.
        for loads in (3, None):
            time.sleep(max(0, spun + 31 - time.time()))
            spun = time.time()
            for pid in harness.web_processes(program.process.pid):
                os.kill(pid, signal.SIGKILL)
            if loads:
                self.assertEqual(self.server.report(10)["loads"], loads)
        self.assertTrue(probe.report()["href"].startswith("app://localhost/crashed.html?"))
        self.assertEqual(program.quit(), 0)


class NavigationTest(WindowTest):
    def test_foreign_pages_go_to_the_browser_and_the_window_stays(self):
        # Another origin: the service's port on another loopback address.
        port = urllib.parse.urlsplit(harness.ARGS.origin).port
        other = "https://127.0.0.2:%d" % port
        foreign = FixtureServer("127.0.0.2", port)
        self.addCleanup(foreign.close)
        foreign.page("/frame", "<script>fetch('/report', {method: 'POST', body: JSON.stringify("
                               "{frame: location.href})});</script>")
        self.server.page("/redirect", "", status=302, headers={"Location": other + "/redirected"})
        steps = {
            # what a click does on the page's n-th load
            1: "location.href = %s;" % json.dumps(other + "/link?a=1"),
            2: "location.href = '/redirect';",
            3: "document.querySelector('form').submit();",
        }
        # The browser gets an address for an act of the user: each step follows a real click.
        self.server.page("/desktop", page_with_script("""
          const loads = Number(sessionStorage.getItem('loads') || 0) + 1;
          sessionStorage.setItem('loads', String(loads));
          const steps = %s;
          // Each step either stays on this page (the window is kept) or loads it afresh.
          document.querySelector('button').onclick = () => {
            if (!steps[loads]) return window.open(%s, '_blank');
            eval(steps[loads]);
            setTimeout(() => location.reload(), 1500);
          };
          await report({loads, href: location.href});
        """ % (json.dumps(steps), json.dumps(other + "/popup")),
            body='<form action="%s/form"><input name=q value=1></form>'
                 '<iframe src="%s/frame"></iframe>'
                 '<button style="position:fixed;inset:0;width:100%%;height:100%%;opacity:0.2">open</button>'
                 % (other, other)))
        program = self.start()
        for loads in (1, 2, 3, 4):
            seen = self.server.report()
            self.assertEqual((seen["loads"], seen["href"]), (loads, harness.ARGS.origin + "/desktop?desktop=1"))
            harness.click_window(self.display)
        # A frame of another origin still loads inside the page.
        self.assertEqual(foreign.report()["frame"], other + "/frame")
        self.assertEqual(self.handled(4), [other + "/link?a=1", other + "/redirected", other + "/form?q=1",
                                           other + "/popup"])
        # Ctrl+W closes the window, and the program ends as with the close button.
        self.key("ctrl+w")
        self.assertEqual(program.wait()[0], 0)


class ShortcutTest(WindowTest):
    def test_reload_keys_the_page_first_say_library_and_quit(self):
        if not harness.ARGS.probe:
            self.skipTest("the program is built without QUARN_TEST_PROBE_URL")
        # The library, opened by choice, says so: "Try again" goes back to the service page it left.
        probe = self.probe_server("""
          report({href: location.href, status: document.getElementById('status-title').textContent});
          setTimeout(() => QuarnDesktop.invoke('retry_service'), 500);
        """)
        self.server.page("/desktop", page_with_script("""
          const loads = Number(sessionStorage.getItem('loads') || 0) + 1;
          sessionStorage.setItem('loads', String(loads));
          // From the third load on, the page keeps F5 for itself.
          addEventListener('keydown', (event) => {
            if (loads >= 3 && event.key === 'F5') { event.preventDefault(); report({kept: event.key}); }
          });
          report({loads});
        """))
        program = self.start()
        self.assertEqual(self.server.report(), {"loads": 1})
        self.key("F5")
        self.assertEqual(self.server.report(), {"loads": 2})
        self.key("ctrl+r")
        self.assertEqual(self.server.report(), {"loads": 3})
        self.key("F5")
        self.assertEqual(self.server.report(), {"kept": "F5"})
        self.key("ctrl+shift+r")
        self.assertEqual(self.server.report(), {"loads": 4})

        self.key("ctrl+shift+l")
        self.assertEqual(probe.report(), {"href": "app://localhost/offline.html?by=choice",
                                          "status": "Library opened from Quarn"})
        self.assertEqual(self.server.report(), {"loads": 5})
        self.key("ctrl+q")
        self.assertEqual(program.wait()[0], 0)


class DesktopInputTest(WindowTest):
    """Input as a desktop gives it: a window manager, keys as real X input, a drag from another program."""
    WINDOW_MANAGER = True

    def real_key(self, name):
        window = harness.find_window(self.display)
        self.display.run_x("xdotool", "windowactivate", "--sync", str(window))
        self.display.run_x("xdotool", "key", "--clearmodifiers", name)

    def test_history_keys(self):
        if not harness.ARGS.probe:
            self.skipTest("the program is built without QUARN_TEST_PROBE_URL")
        # Reports each showing, from the back-forward cache too.
        probe = self.probe_server("addEventListener('pageshow', () => report({href: location.href}));")
        # The first load goes on to a second page; the keys then walk the history both ways, from
        # the service's pages and from the offline library.
        self.server.page("/desktop", page_with_script("""
          await report({page: location.pathname});
          if (!sessionStorage.getItem('on')) { sessionStorage.setItem('on', '1'); location.href = '/desktop/next'; }
        """))
        self.server.page("/desktop/next", page_with_script("report({page: location.pathname});"))
        program = self.start()
        self.assertEqual([self.server.report()["page"] for _ in range(2)], ["/desktop", "/desktop/next"])
        for key, page in (("alt+Left", "/desktop"), ("alt+Right", "/desktop/next"), ("alt+Left", "/desktop")):
            with self.subTest(key):
                self.real_key(key)
                self.assertEqual(self.server.report(10)["page"], page)
        self.real_key("ctrl+shift+l")
        self.assertEqual(probe.report(), {"href": "app://localhost/offline.html?by=choice"})
        self.real_key("alt+Left")
        self.assertEqual(self.server.report(10)["page"], "/desktop")
        self.real_key("alt+Right")
        self.assertEqual(probe.report(10), {"href": "app://localhost/offline.html?by=choice"})
        self.assertEqual(program.quit(), 0)


    def window_point(self, window, x, y):
        """The screen position of point (x, y) of `window`."""
        values = dict(line.split("=", 1) for line in self.display.run_x(
            "xdotool", "getwindowgeometry", "--shell", str(window)).stdout.split())
        return int(values["X"]) + x, int(values["Y"]) + y

    def drag_link(self, url, to):
        """Drags `url` from another program's window and drops it at screen point `to`; gives the
        action the drop's target chose."""
        source = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "drag_source.py"), url],
                                  env=dict(os.environ, DISPLAY=self.display.name, GDK_BACKEND="x11"),
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(source.kill)

        def line():
            ready, _, _ = select.select([source.stdout], [], [], 15)
            return source.stdout.readline().strip() if ready else "(nothing)"

        self.assertEqual(line(), "ready")
        x, y = self.window_point(harness.find_window(self.display, "drag source"), 80, 80)
        run = self.display.run_x
        run("xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1")
        for step in range(1, 6):
            run("xdotool", "mousemove", "--sync", str(x + 4 * step), str(y + 4 * step))
            time.sleep(0.05)
        for step in range(1, 6):
            run("xdotool", "mousemove", "--sync", str(to[0] + step), str(to[1] + step))
            time.sleep(0.1)
        self.screenshot("drag-over-the-window")
        run("xdotool", "mouseup", "1")
        action = line()
        source.kill()
        return action

    def test_drops_open_nothing_and_open_link_keeps_own_pages(self):
        port = urllib.parse.urlsplit(harness.ARGS.origin).port
        other = "https://127.0.0.2:%d" % port
        foreign = FixtureServer("127.0.0.2", port)
        self.addCleanup(foreign.close)
        self.server.page("/desktop", page_with_script(
            "report({page: location.pathname});",
            body='<a id=card href="/desktop/card" style="position:fixed;left:0;top:0;width:300px;height:100px;'
                 'display:block;background:#ccc">a manga card</a>'
                 '<a href="%s/elsewhere" style="position:fixed;left:0;top:150px;width:300px;height:100px;'
                 'display:block;background:#ccc">elsewhere</a>' % other))
        self.server.page("/desktop/card", page_with_script("report({page: location.pathname});"))
        program = self.start()
        self.assertEqual(self.server.report()["page"], "/desktop")
        window = harness.find_window(self.display)
        # Dropped in the middle of the page, which takes no drop: nothing is loaded anywhere.
        for url in (other + "/dropped", harness.ARGS.origin + "/desktop/dropped"):
            with self.subTest(dropped=url):
                self.assertIn(self.drag_link(url, self.window_point(window, 600, 400)), ("copy", "none"))
                time.sleep(1)
                self.assertEqual([path for path in self.server.requests + foreign.requests if "dropped" in path], [])
                self.assertTrue(self.server.reports.empty(), "the page stays")
        self.assertEqual(self.handled(0, timeout=0), [])
        # "Open Link" (the menu's first entry over a link): the service's page in the window, another in the browser.
        for y, expected_page, expected_handled in ((50, "/desktop/card", []), (200, None, [other + "/elsewhere"])):
            with self.subTest(y=y):
                if expected_page is None:
                    self.real_key("alt+Left")
                    self.assertEqual(self.server.report()["page"], "/desktop")
                x, y = self.window_point(window, 150, y)
                self.display.run_x("xdotool", "mousemove", "--sync", str(x), str(y), "click", "3")
                time.sleep(0.5)
                self.display.run_x("xdotool", "key", "Down", "Return")
                if expected_page:
                    self.assertEqual(self.server.report()["page"], expected_page)
                self.assertEqual(self.handled(len(expected_handled), timeout=5), expected_handled)
        self.assertEqual(program.quit(), 0)


class KeptWindow:
    """The file the window's size is kept in, and a start that waits for the page."""

    def memory(self):
        return os.path.join(self.home.root, ".local", "state", harness.IDENTIFIER, "window.ini")

    def kept(self):
        with open(self.memory()) as f:
            return f.read()

    def run_shown(self):
        """Starts the program and answers it and its window once the page has loaded."""
        program = self.start()
        self.assertEqual(self.server.report(), {"shown": True})
        return program, harness.find_window(self.display)


class WindowMemoryTest(KeptWindow, E2ETest):
    """The window opens at the size it had when it last closed, maximized if it was; not where it was."""
    WINDOW_MANAGER = True

    def size(self, window):
        values = dict(line.split("=", 1) for line in self.display.run_x(
            "xdotool", "getwindowgeometry", "--shell", str(window)).stdout.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def maximized(self, window):
        return "_NET_WM_STATE_MAXIMIZED_HORZ" in self.display.run_x("xprop", "-id", str(window), "_NET_WM_STATE").stdout

    def until(self, check, what, timeout=10):
        deadline = time.time() + timeout
        while not check():
            if time.time() > deadline:
                raise AssertionError("never " + what)
            time.sleep(0.1)

    def test_size_and_maximized_kept_between_runs(self):
        self.server.page("/desktop", page_with_script("report({shown: true});"))
        # As configured at first; resized and closed with the close button, the size is kept.
        program, window = self.run_shown()
        self.assertEqual(self.size(window), (1200, 820))
        self.display.run_x("xdotool", "windowsize", str(window), "1000", "700")
        self.until(lambda: self.size(window) == (1000, 700), "resized")
        harness.close_window(self.display, window)
        self.assertEqual(program.wait()[0], 0)
        self.assertEqual(self.kept(), "[main]\nwidth=1000\nheight=700\nmaximized=false\n")

        # Opened at that size; maximized, then ended as a session ends: maximized, and the size it
        # goes back to is kept.
        program, window = self.run_shown()
        self.assertEqual(self.size(window), (1000, 700))
        harness.maximize_window(self.display, window)
        self.until(lambda: self.maximized(window), "maximized")
        self.assertEqual(program.quit(), 0)
        self.assertEqual(self.kept(), "[main]\nwidth=1000\nheight=700\nmaximized=true\n")
        program, window = self.run_shown()
        self.until(lambda: self.maximized(window), "maximized again")
        self.assertEqual(program.quit(), 0)

        # A kept size is fitted within the configured minimum and the screen; a file that does not
        # read as one (a FIFO in its place included) changes nothing.
        for kept, fits in (("[main]\nwidth=5000\nheight=4000\nmaximized=false\n", lambda w, h: w <= 1920 and h <= 1080
                            and w >= 1800),
                           ("[main]\nwidth=100\nheight=90\nmaximized=false\n", lambda w, h: (w, h) == (760, 600)),
                           ("[main]\nwidth=-5\nheight=700\nmaximized=false\n", lambda w, h: (w, h) == (1200, 820)),
                           ("\x00\x01 not a key file", lambda w, h: (w, h) == (1200, 820)),
                           (None, lambda w, h: (w, h) == (1200, 820))):
            with self.subTest(kept=kept):
                os.remove(self.memory())
                if kept is None:
                    os.mkfifo(self.memory())
                else:
                    with open(self.memory(), "w") as f:
                        f.write(kept)
                program, window = self.run_shown()
                size = self.size(window)
                self.assertTrue(fits(*size), size)
                self.assertFalse(self.maximized(window))
                self.assertEqual(program.quit(), 0)


class ResizeThenCloseTest(KeptWindow, E2ETest):
    """A close that comes right after a resize, before a frame has laid the new size out, keeps the
    new size. Without a window manager the resize reaches the program at once, in the same batch of
    events as the close."""

    def test_a_resize_right_before_closing_is_kept(self):
        self.server.page("/desktop", page_with_script("report({shown: true});"))
        program, window = self.run_shown()
        harness.close_window(self.display, window, resize_first=(1010, 710))
        self.assertEqual(program.wait()[0], 0)
        self.assertEqual(self.kept(), "[main]\nwidth=1010\nheight=710\nmaximized=false\n")


class EndingTest(E2ETest):
    def test_a_launch_while_the_program_ends_is_not_lost(self):
        complete = "/desktop/google/complete"
        for path in ("/desktop", complete):
            self.server.page(path, page_with_script("report({page: location.pathname + location.search});"))
        # Right as the window closes, and a little later while the program ends.
        for n, delay in enumerate((0, 0.05, 0.2)):
            with self.subTest(delay=delay):
                first = self.start()
                self.assertEqual(self.server.report()["page"], "/desktop?desktop=1")
                harness.close_window(self.display, harness.find_window(self.display))
                time.sleep(delay)
                second = self.start(args=["quarn://auth?ticket=t%d" % n])
                # The ending program opens its window again for the link, or the launch becomes the program.
                seen = self.server.report()["page"]
                while seen == "/desktop?desktop=1":
                    seen = self.server.report()["page"]
                self.assertEqual(seen, complete + "?desktop=1&ticket=t%d" % n)
                deadline = time.time() + 10
                running = [first, second]
                while len(running) > 1 and time.time() < deadline:
                    time.sleep(0.1)
                    running = [program for program in running if program.process.poll() is None]
                self.assertEqual(len(running), 1)
                self.assertEqual(running[0].quit(), 0)
                self.assertEqual([program.wait()[0] for program in (first, second)], [0, 0])


class CommandLineTest(E2ETest):
    def test_version_and_help_start_nothing(self):
        env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        version = subprocess.run([harness.ARGS.program, "--version"], env=env, capture_output=True, text=True,
                                 timeout=10)
        self.assertEqual((version.returncode, version.stdout, version.stderr), (0, "Quarn Desktop %s\n" % harness.VERSION, ""))
        help_text = subprocess.run([harness.ARGS.program, "--help"], env=env, capture_output=True, text=True,
                                   timeout=10)
        self.assertEqual(help_text.returncode, 0)
        self.assertEqual(len(help_text.stdout.splitlines()), 2)
        self.assertIn("quarn://auth?ticket=", help_text.stdout)

    def test_other_options_are_refused_with_a_usage_line(self):
        # The toolkit's own options among them: "--gapplication-service" would leave a windowless process.
        for option in ("--bogus", "-x", "--gapplication-service", "--gapplication-app-id=org.example.other"):
            with self.subTest(option):
                program = self.start(args=[option, "quarn://auth?ticket=t"])
                status, out, err = program.wait(timeout=15)
                self.assertEqual((status, out), (2, ""))
                self.assertEqual(err.splitlines(), ["quarn-desktop: unknown option " + option,
                                                    "Usage: quarn-desktop [--version | --help | quarn://auth?ticket=…]"])
                self.assertEqual(self.display.run_x("xdotool", "search", "--name", "^Quarn$").stdout, "")


if __name__ == "__main__":
    harness.main()
