"""Start-up: the window, the start page, the page API, the app's scheme, the asset scheme,
persistent website data, quitting, painting without software GL, the engine's threads at ordinary
priority."""
import json
import os
import re
import subprocess
import time

import harness
from harness import E2ETest, page_with_script

PNG_1x1 = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                        "1f15c4890000000d4944415478da63f8cfc0f01f0005000201e2b3b6c70000000049454e44ae426082")


def write_png(path, width, height):
    subprocess.run(["/usr/bin/convert", "-size", "%dx%d" % (width, height), "xc:#3060c0", "PNG32:" + path], check=True)


class StartupTest(E2ETest):
    def test_window_start_page_and_schemes(self):
        images = os.path.join(self.home.app_cache, "images", "manga")
        os.makedirs(images)
        cached = os.path.join(images, "page-1.png")
        write_png(cached, 37, 23)
        outside = os.path.join(self.home.downloads, "secret.png")
        write_png(outside, 5, 5)
        os.symlink(outside, os.path.join(images, "link-out.png"))
        # Hidden temporaries: one a crash left two hours ago, one of a write still under way.
        stale = os.path.join(images, ".quarn-partial-AbCd1234-page-2.png")
        under_way = os.path.join(images, ".quarn-partial-EfGh5678-page-3.png")
        for path in (stale, under_way):
            with open(path, "wb") as f:
                f.write(PNG_1x1)
        two_hours_ago = time.time() - 7200
        os.utime(stale, (two_hours_ago, two_hours_ago))
        paths = {
            "cached": cached,
            "downloads": outside,
            "dotdot": images + "/../../../Downloads/secret.png",
            "link": os.path.join(images, "link-out.png"),
        }
        self.server.page("/desktop", page_with_script("""
          const load = (url) => new Promise((resolve) => {
            const img = new Image();
            img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
            img.onerror = () => resolve('refused');
            img.src = url;
          });
          const paths = %s;
          const images = {};
          for (const [name, path] of Object.entries(paths)) images[name] = await load(QuarnDesktop.assetUrl(path));
          images.encoded = await load('asset://localhost/' + encodeURIComponent(paths.cached.replace('/images/manga/page-1.png', ''))
                                      + '/images/%%2e%%2e/images/manga/page-1.png');
          images.nul = await load(QuarnDesktop.assetUrl(paths.cached + '\\0.png'));
          const placeholder = await fetch('app://localhost/index.html');
          const missing = await fetch('app://localhost/other.html');
          report({
            href: location.href,
            api: typeof QuarnDesktop.invoke,
            images,
            placeholder: [placeholder.status, placeholder.headers.get('content-type'), await placeholder.text()],
            missing: missing.status,
          });
        """ % __import__("json").dumps(paths)))

        program = self.start()
        seen = self.server.report()
        self.assertEqual(seen["href"], harness.ARGS.origin + "/desktop?desktop=1")
        self.assertEqual(seen["api"], "function")
        self.assertEqual(seen["images"]["cached"], [37, 23])
        for refused in ("downloads", "dotdot", "link", "nul"):
            self.assertEqual(seen["images"][refused], "refused", refused)
        self.assertEqual(seen["images"]["encoded"], [37, 23], "an escaped '..' that stays inside the cache is fine")
        status, content_type, text = seen["placeholder"]
        self.assertEqual((status, content_type), (200, "text/html"))
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "dist", "index.html")) as f:
            self.assertEqual(text, f.read())
        self.assertEqual(seen["missing"], 404)
        for _ in range(100):  # the sweep runs beside the start-up, not before it
            if not os.path.exists(stale):
                break
            time.sleep(0.1)
        self.assertFalse(os.path.exists(stale))
        self.assertTrue(os.path.exists(under_way))

        window = harness.find_window(self.display)
        info = self.display.run_x("xwininfo", "-id", str(window)).stdout
        self.assertRegex(info, r"Width: 1200\b")
        self.assertRegex(info, r"Height: 820\b")
        hints = self.display.run_x("xprop", "-id", str(window), "WM_NORMAL_HINTS").stdout
        self.assertIn("program specified minimum size: 760 by 600", hints)
        self.assertNotIn("maximum size", hints)
        self.screenshot("startup")
        self.assertEqual(program.quit(), 0)

    def test_website_data_survives_a_restart_and_closing_quits_with_0(self):
        self.server.page("/desktop", page_with_script("""
          const before = localStorage.getItem('kept');
          localStorage.setItem('kept', 'yes');
          document.cookie = 'session=1; max-age=3600; secure';
          report({before, cookie: document.cookie});
        """))
        first = self.start()
        self.assertEqual(self.server.report()["before"], None)
        harness.close_window(self.display, harness.find_window(self.display))
        self.assertEqual(first.wait()[0], 0)

        second = self.start()
        seen = self.server.report()
        self.assertEqual(seen["before"], "yes")
        self.assertIn("session=1", seen["cookie"])
        self.assertEqual(second.quit(), 0)


class WindowIconTest(E2ETest):
    """The window manager gets the program's icon once the first page has loaded: GTK hands the
    512 x 512 image over as the icon pixmap of the window's hints."""
    WINDOW_MANAGER = True

    def test_the_icon_comes_with_the_first_page(self):
        self.server.page("/desktop", page_with_script("await report({page: 'loaded'});"))
        program = self.start()
        self.assertEqual(self.server.report()["page"], "loaded")
        window = harness.find_window(self.display)
        hints = ""
        for _ in range(30):
            hints = self.display.run_x("xprop", "-id", str(window), "WM_HINTS").stdout
            if "bitmap id # to use for icon" in hints:
                break
            time.sleep(0.1)
        self.assertIn("bitmap id # to use for icon", hints)
        self.assertEqual(program.quit(), 0)


def usable_render_node():
    try:
        names = os.listdir("/dev/dri")
    except OSError:
        return False
    return any(name.startswith("renderD") and os.access("/dev/dri/" + name, os.R_OK | os.W_OK) for name in names)


class SoftwareGraphicsTest(E2ETest):
    """Without a graphics device (as under Xvfb here) the page is painted without GL compositing:
    no compositor thread and no thread of Mesa's software renderer in its web process, even for a
    page whose animated layer would be composited, and the page still reaches the screen."""

    def test_no_software_gl_compositing_and_the_page_is_painted(self):
        if usable_render_node() or os.environ.get("LIBGL_ALWAYS_SOFTWARE"):
            self.skipTest("this machine has a render node, or Mesa is told to render in software")
        self.server.page("/desktop", page_with_script("""
          document.body.style.margin = '0';
          const box = document.createElement('div');
          box.style.cssText = 'width: 300px; height: 200px; background: rgb(200, 40, 40); will-change: transform;' +
                              'animation: spin 1s linear infinite alternate';
          const style = document.createElement('style');
          style.textContent = '@keyframes spin { from { transform: translateX(0) } to { transform: translateX(4px) } }';
          document.head.append(style);
          document.body.append(box);
          await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
          report({drawn: true});
        """))
        program = self.start()
        self.assertTrue(self.server.report()["drawn"])
        window = harness.find_window(self.display)
        geometry = self.display.run_x("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        values = dict(line.split("=", 1) for line in geometry.split())
        origin = (int(values["X"]), int(values["Y"]))

        def failures(path):
            colour, _ = harness.region(path, origin, {"x": 10, "y": 10, "w": 200, "h": 150})
            red = abs(colour[0] - 200) < 12 and abs(colour[1] - 40) < 12 and abs(colour[2] - 40) < 12
            return [] if red else ["the animated box is not on the screen (mean colour %s)" % (colour,)]

        self.screenshot_until("painted-without-gl", failures)
        threads = []
        for pid in harness.web_processes(program.process.pid):
            for task in os.listdir("/proc/%d/task" % pid):
                try:
                    with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                        threads.append(f.read().strip())
                except OSError:
                    pass  # a thread that has just ended
        self.assertTrue(threads, "no web process found")
        self.assertEqual([name for name in threads if "Compositor" in name or name.startswith("llvmpipe")], [])
        self.assertEqual(program.quit(), 0)


def may_run_real_time():
    """Whether a thread of this user may take a real-time policy (as root, or under an RTPRIO limit)."""
    child = os.fork()
    if child == 0:
        try:
            os.sched_setscheduler(0, os.SCHED_RR, os.sched_param(1))
            os._exit(0)
        except OSError:
            os._exit(1)
    return os.waitpid(child, 0)[1] == 0


class OrdinaryThreadsTest(E2ETest):
    """Where the system would let the engine raise its threads to real-time priority, none of the
    program's processes runs a thread at a real-time policy: one that spins on a lock held by an
    ordinary thread stalls the window for the kernel's whole real-time budget."""

    def test_no_thread_runs_at_real_time_priority(self):
        if not may_run_real_time():
            self.skipTest("this user may not give a thread a real-time policy, so neither may the engine")
        images = os.path.join(self.home.app_cache, "images", "manga")
        os.makedirs(images)
        write_png(os.path.join(images, "page-1.png"), 300, 400)
        self.server.page("/desktop", page_with_script("""
          const image = new Image();
          image.src = QuarnDesktop.assetUrl(%s);
          await image.decode();
          report({version: await QuarnDesktop.invoke('app_version'), width: image.naturalWidth});
        """ % json.dumps(os.path.join(images, "page-1.png"))))
        program = self.start()
        self.assertEqual(self.server.report()["width"], 300)
        real_time = []
        for pid, _ in harness.process_tree(program.process.pid):
            for task in os.listdir("/proc/%d/task" % pid) if os.path.isdir("/proc/%d" % pid) else []:
                try:
                    with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                        stat = f.read()
                    with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                        name = f.read().strip()
                except OSError:
                    continue  # a thread or process that has just ended
                policy = int(stat[stat.rindex(")") + 2:].split()[38])
                if policy in (os.SCHED_FIFO, os.SCHED_RR):
                    real_time.append("%s (%d/%s)" % (name, pid, task))
        self.assertEqual(real_time, [])
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    harness.main()
