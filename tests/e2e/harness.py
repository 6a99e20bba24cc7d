"""End-to-end harness: the real program in a real window under Xvfb, in a session bus of its
own, against an HTTPS fixture server on loopback that serves test pages and collects what
they report."""
import argparse
import ctypes
import http.server
import json
import os
import queue
import re
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

ARGS = None
# The program's version, from its one home: the project line of CMakeLists.txt.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt"),
          encoding="utf-8") as _cmake:
    VERSION = re.search(r"^project\(\S+ VERSION (\d+\.\d+\.\d+)", _cmake.read(), re.M).group(1)
IDENTIFIER = "com.velmor.quarn.desktop"


def parse_args():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--origin", required=True)
    parser.add_argument("--ca", required=True)
    parser.add_argument("--probe", default="", help="the script the program loads into its own pages (test builds)")
    ARGS, rest = parser.parse_known_args()
    return [sys.argv[0]] + rest


def main():
    argv = parse_args()
    unittest.main(argv=argv, verbosity=2)


class QuietTlsErrorsServer(http.server.ThreadingHTTPServer):
    """A client that leaves before or during the TLS handshake is no error of the test's."""

    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError, TimeoutError)):
            super().handle_error(request, client_address)


class FixtureServer:
    """Serves pages by path and records what pages post to /report and every request."""

    def __init__(self, host, port, tls=True, pages=None):
        self.pages = {}  # path -> (status, content type, body bytes, extra headers)
        # Pages given here are served from the first request on: a program already running may
        # connect the moment the port opens.
        for path, html in (pages or {}).items():
            self.page(path, html)
        self.reports = queue.Queue()
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def setup(self):
                # The TLS handshake happens here, on the connection's own thread, not where
                # connections are accepted: a client that connects and says nothing (the program's
                # reachability check) then holds up no other.
                if server.tls_context:
                    self.request.settimeout(30)
                    self.request = server.tls_context.wrap_socket(self.request, server_side=True)
                    self.request.settimeout(None)
                super().setup()

            def finish(self):
                try:
                    super().finish()
                finally:
                    # The TLS socket took the connection over; the server closes only what it accepted.
                    if server.tls_context:
                        self.request.close()

            def do_GET(self):
                server.requests.append(self.path)
                path = urllib.parse.urlsplit(self.path).path
                status, content_type, body, headers = server.pages.get(path, (404, "text/plain", b"not found", {}))
                if callable(body):
                    body = body(self)
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                # The program's own pages read the test probe's answers across origins.
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                data = self.rfile.read(length)
                if urllib.parse.urlsplit(self.path).path == "/report":
                    server.reports.put(json.loads(data))
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", "0")
                self.end_headers()

            def do_OPTIONS(self):
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Access-Control-Allow-Headers", "*")
                self.send_header("Content-Length", "0")
                self.end_headers()

        self.tls_context = None
        if tls:
            self.tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            folder = os.path.dirname(ARGS.ca)
            self.tls_context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
        self.httpd = QuietTlsErrorsServer((host, port), Handler)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def page(self, path, html, status=200, content_type="text/html; charset=utf-8", headers=None):
        self.pages[path] = (status, content_type, html.encode() if isinstance(html, str) else html, headers or {})

    def report(self, timeout=30):
        try:
            return self.reports.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError("no report from the page within %s s" % timeout)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def service_server(pages=None):
    parts = urllib.parse.urlsplit(ARGS.origin)
    return FixtureServer(parts.hostname, parts.port or 443, pages=pages)


# A page script prelude: report(value) posts to the service's /report.
REPORT_JS = """
const report = (value) => fetch('%s/report', {method: 'POST', body: JSON.stringify(value)});
const settle = (promise) => promise.then((value) => ({ok: true, value}), (error) => ({ok: false, error}));
"""


def page_with_script(script, body=""):
    return "<!doctype html><meta charset=utf-8><title>test</title><body>%s<script>%s\n(async () => {%s})();</script>" % (
        body, REPORT_JS % ARGS.origin, script)


# The part of a probe script that runs a test's steps in a page: each step runs `do`, waits until
# `until` holds for the page's state `s`, lets a frame be painted, reports, and runs `then`. The
# page's own part defines q, rect, text and snapshot(); NEXT_URL and REPORT_URL are where steps come
# from and reports go (a step is a JSON object; null or an empty answer means none yet).
PROBE_STEPS_JS = r"""
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const holds = (check, s) => { try { return Boolean(check(s)); } catch (_) { return false; } };
  async function run(action) {
    let value = null, error = null;
    try {
      if (action.do) value = await new Function('q', 'rect', 'text', `return (async () => (${action.do}))();`)(q, rect, text);
    } catch (e) { error = String(e); }
    const check = new Function('s', `return (${action.until || 'true'});`);
    const deadline = Date.now() + action.timeout;
    let s = snapshot();
    while (!holds(check, s) && Date.now() < deadline) { await sleep(50); s = snapshot(); }
    // Let a frame be painted before the test looks at the screen.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    await fetch(REPORT_URL, {method: 'POST', body: JSON.stringify({id: action.id, value, error,
                                                                   timedOut: !holds(check, s), state: s})});
    // `then` runs once the report is out, and this page takes no further step: a step that leaves
    // the page (a reload) leaves the next one to the page that comes.
    if (!action.then) return false;
    new Function(action.then)();
    return true;
  }
  (async () => {
    for (;;) {
      try {
        const next = await fetch(NEXT_URL, {cache: 'no-store'});
        const action = next.status === 200 ? await next.json() : null;
        if (action && await run(action)) return;
      } catch (_) {}
      await sleep(50);
    }
  })();
"""


def probe_script(page_part, next_url, report_url):
    """A probe script: the page's own part (see PROBE_STEPS_JS) and the steps' runner, with the
    script expressions that give the URLs of the next step and of the reports."""
    steps = PROBE_STEPS_JS.replace("NEXT_URL", next_url).replace("REPORT_URL", report_url)
    return "(() => {\n%s\n%s})();\n" % (page_part, steps)


def step_outcome(test, step_id, next_report, do, until):
    """The page's state once step `step_id` is done, with `do`'s value as state["value"]; reports of
    earlier steps that come late are passed over. Fails the test when `do` threw or `until` never held."""
    while True:
        report = next_report()
        if report["id"] == step_id:
            break
    test.assertIsNone(report["error"], do)
    if report["timedOut"]:
        raise AssertionError("never %s; the page shows %s" % (until, json.dumps(report["state"], indent=1)))
    report["state"]["value"] = report["value"]
    return report["state"]


def region(shot, origin, rect):
    """Mean colour (0-255) and standard deviation (0-1) of a page's region, `rect` in the page's
    pixels, on a screenshot where the page's corner is at `origin`."""
    geometry = "%dx%d+%d+%d" % (rect["w"], rect["h"], origin[0] + rect["x"], origin[1] + rect["y"])
    out = subprocess.run(["/usr/bin/convert", shot, "-crop", geometry, "+repage", "-format",
                          "%[fx:255*mean.r] %[fx:255*mean.g] %[fx:255*mean.b] %[fx:standard_deviation]", "info:"],
                         capture_output=True, text=True, check=True).stdout.split()
    return tuple(float(v) for v in out[:3]), float(out[3])


MIB = 1024 * 1024


def rss(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def process_tree(pid):
    """`pid` and the pids of every process below it, each with its name."""
    table = subprocess.run(["ps", "-eo", "pid=,ppid=,comm="], capture_output=True, text=True).stdout.split("\n")
    children, names = {}, {}
    for line in filter(None, table):
        child, parent, name = line.split(None, 2)
        children.setdefault(int(parent), []).append(int(child))
        names[int(child)] = name
    found, todo = [], [pid]
    while todo:
        found.append(todo.pop())
        todo.extend(children.get(found[-1], []))
    return [(each, names.get(each, "")) for each in found]


def web_processes(pid):
    """The pids of the engine's web processes below `pid`."""
    return [each for each, name in process_tree(pid)[1:] if name.startswith("WebKitWebProces")]


class Memory:
    """The program's resident size: a baseline, the peak seen since, and the size now. A program
    that grows past `ceiling` bytes is killed there, before it takes the machine's memory."""

    def __init__(self, pid, ceiling=4 * 1024 * MIB):
        self.pid = pid
        self.ceiling = ceiling
        self.baseline = rss(pid)
        self.peak = self.baseline
        self.running = True
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()

    def sample(self):
        while self.running:
            try:
                self.peak = max(self.peak, rss(self.pid))
                if self.peak > self.ceiling:
                    os.kill(self.pid, signal.SIGKILL)
                    return
            except OSError:
                return
            time.sleep(0.02)

    def stop(self):
        self.running = False
        self.thread.join()
        now = rss(self.pid)
        return {"baseline MiB": self.baseline // MIB, "peak MiB": self.peak // MIB, "after MiB": now // MIB,
                "peak growth": self.peak - self.baseline, "growth": now - self.baseline}


class Display:
    """An Xvfb display and a private session bus; with `window_manager`, a window manager on it
    (focus, key input and window states then go as on a desktop)."""

    def __init__(self, window_manager=False):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.bus_address = self.bus.stdout.readline().decode().strip()
        self.window_manager = None
        if window_manager:
            self.window_manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=self.name),
                                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.time() + 20
            while "window id #" not in self.run_x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout:
                if time.time() > deadline:
                    raise RuntimeError("the window manager did not start")
                time.sleep(0.1)

    def close(self):
        for process in filter(None, (self.window_manager, self.bus, self.xvfb)):
            process.terminate()
            process.wait(timeout=10)

    def screenshot(self, path):
        subprocess.run(["/usr/bin/import", "-display", self.name, "-window", "root", path], check=True)

    def run_x(self, *command):
        return subprocess.run(list(command), env=dict(os.environ, DISPLAY=self.name),
                              capture_output=True, text=True, timeout=30)


class Home:
    """A fresh home with its own XDG folders; Downloads is declared the way desktops do."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="quarn-e2e-")
        self.cache = os.path.join(self.root, "cache")
        self.config = os.path.join(self.root, "config")
        self.data = os.path.join(self.root, "data")
        self.downloads = os.path.join(self.root, "Downloads")
        for folder in (self.cache, self.config, self.data, self.downloads):
            os.makedirs(folder)
        with open(os.path.join(self.config, "user-dirs.dirs"), "w") as dirs:
            dirs.write('XDG_DOWNLOAD_DIR="%s"\n' % self.downloads)
        self.app_cache = os.path.join(self.cache, IDENTIFIER)
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        self.stub_opener(0)

    def stub_opener(self, status):
        """xdg-open that records its arguments and exits with `status`."""
        path = os.path.join(self.bin, "xdg-open")
        with open(path, "w") as stub:
            stub.write('#!/bin/sh\necho "$@" >> "%s/opened"\nexit %d\n' % (self.root, status))
        os.chmod(path, 0o755)

    def stub_opener_that_stays(self):
        """xdg-open that records its arguments, then stays, as some desktops' does while the file
        manager is open, until the file whose path it gives exists."""
        release = os.path.join(self.root, "release")
        with open(os.path.join(self.bin, "xdg-open"), "w") as stub:
            stub.write('#!/bin/sh\necho "$@" >> "%s/opened"\nwhile [ ! -e "%s" ]; do sleep 0.1; done\nexit 0\n'
                       % (self.root, release))
        return release

    def opened(self):
        try:
            with open(os.path.join(self.root, "opened")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def opened_by(self, count, timeout=10):
        """What the opener was given, once it has been started `count` times or `timeout` has passed:
        where the program starts it without waiting for it."""
        deadline = time.time() + timeout
        while len(self.opened()) < count and time.time() < deadline:
            time.sleep(0.05)
        return self.opened()

    def env(self, display):
        env = {key: value for key, value in os.environ.items() if not key.startswith(("XDG_", "DBUS_", "WAYLAND"))}
        env.update(HOME=self.root, XDG_CACHE_HOME=self.cache, XDG_CONFIG_HOME=self.config, XDG_DATA_HOME=self.data,
                   DISPLAY=display.name, DBUS_SESSION_BUS_ADDRESS=display.bus_address, GDK_BACKEND="x11",
                   PATH=self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin"), LIBGL_ALWAYS_SOFTWARE="1")
        # The program's own pages follow the desktop's language: English unless a test asks otherwise.
        env.update(LANGUAGE="en")
        return env

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


# A command prefix that runs the program without root's power to pass over permission bits, so
# that a refused folder means the same for every user.
BOUND_BY_PERMISSIONS = (["setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"]
                        if os.geteuid() == 0 else [])


class Program:
    def __init__(self, display, home, args=(), extra_env=None, prefix=()):
        env = home.env(display)
        env.update(extra_env or {})
        self.process = subprocess.Popen([*prefix, ARGS.program, *args], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.output = None

    def wait(self, timeout=30):
        """Waits for the end and gives the exit status and everything the program wrote."""
        if self.output is None:
            self.output = self.process.communicate(timeout=timeout)
        return (self.process.returncode,) + self.output

    def quit(self, timeout=30):
        """Ends the program the way a desktop session does, and gives its exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        return self.wait(timeout)[0]

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def send_client_message(display, window_id, message_type, data, to_root=False, resize_first=None):
    """Sends an X client message about `window_id`, with up to five longs of `data` (names are made
    atoms): to the window itself, or with `to_root` to the root window, where window managers take
    requests such as _NET_WM_STATE. With `resize_first` (width, height), the window is resized just
    before, in the same flush: the program gets both in one batch of events."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x11.XOpenDisplay(display.name.encode())
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = window_id
    event.client.message_type = x11.XInternAtom(dpy, message_type.encode(), 0)
    event.client.format = 32
    for i, value in enumerate(data):
        event.client.data[i] = x11.XInternAtom(dpy, value.encode(), 0) if isinstance(value, str) else value
    # SubstructureRedirect and SubstructureNotify, as the window manager's requests are sent.
    target, mask = (x11.XDefaultRootWindow(dpy), (1 << 20) | (1 << 19)) if to_root else (window_id, 0)
    if resize_first:
        x11.XResizeWindow(dpy, window_id, *resize_first)
    x11.XSendEvent(dpy, target, 0, mask, ctypes.byref(event))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


def close_window(display, window_id, resize_first=None):
    """Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW); with
    `resize_first` (width, height), right after resizing it to that size."""
    send_client_message(display, window_id, "WM_PROTOCOLS", ["WM_DELETE_WINDOW"], resize_first=resize_first)


def maximize_window(display, window_id):
    """Asks the window manager to maximize the window, as its title bar's button does."""
    send_client_message(display, window_id, "_NET_WM_STATE",
                        [1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", 1], to_root=True)


def find_window(display, name="Quarn", timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = display.run_x("xdotool", "search", "--name", "^%s$" % name)
        ids = found.stdout.split()
        if ids:
            return int(ids[0])
        time.sleep(0.2)
    raise AssertionError("no window named %s" % name)


def click_window(display, x_share=0.5, y_share=0.5):
    """A real click at a point of the window, given as shares of its width and height."""
    window = find_window(display)
    values = dict(line.split("=", 1) for line in display.run_x(
        "xdotool", "getwindowgeometry", "--shell", str(window)).stdout.split())
    x = int(values["X"]) + int(int(values["WIDTH"]) * x_share)
    y = int(values["Y"]) + int(int(values["HEIGHT"]) * y_share)
    display.run_x("xdotool", "mousemove", str(x), str(y), "click", "1")


# A call through the relay with a message of the page's own making, its id first as the page's API
# writes it; resolves with the relay's answer.
RAW_CALL = """
  let nextRaw = 1e9;
  const raw = (call) => new Promise((resolve) => {
    const id = nextRaw++;
    const listener = (event) => {
      const reply = JSON.parse(event.detail);
      if (reply.id !== id) return;
      document.removeEventListener('__quarn_reply', listener);
      resolve({ok: reply.ok, value: reply.value});
    };
    document.addEventListener('__quarn_reply', listener);
    document.dispatchEvent(new CustomEvent('__quarn_invoke', {detail: JSON.stringify({id, ...call})}));
  });
"""


class RecordingUrlHandler:
    """The desktop's default handler for `schemes`, registered through mimeapps.list: a program
    that records every address it is given."""

    def __init__(self, home, schemes):
        self.file = os.path.join(home.root, "handled")
        recorder = os.path.join(home.bin, "record-url")
        with open(recorder, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\0" "$1" >> "%s"\n' % self.file)
        os.chmod(recorder, 0o755)
        applications = os.path.join(home.data, "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, "record-url.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Record\nExec=%s %%u\nNoDisplay=true\nMimeType=%s\n" % (
                recorder, "".join("x-scheme-handler/%s;" % scheme for scheme in schemes)))
        with open(os.path.join(home.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + "".join(
                "x-scheme-handler/%s=record-url.desktop\n" % scheme for scheme in schemes))

    def addresses(self, count, timeout=30):
        """The addresses handled so far, once there are `count` of them or the time is up."""
        deadline = time.time() + timeout
        while True:
            try:
                with open(self.file, "rb") as f:
                    urls = f.read().decode().split("\0")[:-1]
            except FileNotFoundError:
                urls = []
            if len(urls) >= count or time.time() > deadline:
                return urls
            time.sleep(0.1)


class E2ETest(unittest.TestCase):
    """Each test gets a display, a session bus, a fresh home and the service's fixture server; a
    window manager where the class asks for one."""
    WINDOW_MANAGER = False

    def setUp(self):
        self.display = Display(self.WINDOW_MANAGER)
        self.home = Home()
        try:
            self.server = self.make_service()
        except BaseException:
            # tearDown does not run when setUp fails: no display may outlive the test.
            self.display.close()
            self.home.close()
            raise
        self.programs = []

    def make_service(self):
        """What serves the service origin: the fixture server, unless a test brings its own."""
        return service_server()

    def tearDown(self):
        for program in self.programs:
            # A program that died on its own says why, or a test only sees a page that never answered.
            if program.process.poll() not in (None, 0) and program.output is None:
                try:
                    sys.stderr.write("the program ended with status %s:\n%s\n" % program.wait(5)[:3:2])
                except subprocess.TimeoutExpired:
                    pass
            program.kill()
        self.server.close()
        self.display.close()
        self.home.close()

    def start(self, *args, **kwargs):
        program = Program(self.display, self.home, *args, **kwargs)
        self.programs.append(program)
        return program

    def screenshot_until(self, name, failures):
        """Takes screenshot `name` until `failures(path)` finds nothing wrong with it (the window may lag a
        frame or two behind the page, longer on a busy machine) and answers its path; after 10 s, fails
        with what was wrong."""
        path = self.screenshot(name) or os.path.join(self.home.root, name + ".png")
        deadline = time.time() + 10
        while True:
            self.display.screenshot(path)
            failing = failures(path)
            if not failing:
                return path
            if time.time() > deadline:
                raise AssertionError("screenshot %s: %s" % (name, "; ".join(failing)))
            time.sleep(0.25)

    def screenshot(self, name):
        folder = os.environ.get("QUARN_SCREENSHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, name + ".png")
            self.display.screenshot(path)
            return path
        return None
