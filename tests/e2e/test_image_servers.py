"""Image servers that stall by the thousand or pad their answers' heads: the program's limits hold
and its other work goes on."""
import hashlib
import json
import os
import resource
import socket
import subprocess
import tempfile

import harness
from harness import E2ETest, page_with_script

STALLED = 1500
NO_SLOT = "Too many image downloads at once: no file descriptor is left for another connection (192 at most)"


def image_bytes(fmt):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "image." + fmt)
        subprocess.run(["/usr/bin/convert", "-size", "16x16", "xc:#4080c0", path], check=True)
        with open(path, "rb") as f:
            return f.read()


def open_descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


class ImageServersTest(E2ETest):
    def setUp(self):
        super().setUp()
        # Takes connections (the kernel completes them) and never answers: every download stalls.
        self.stalling = socket.socket()
        self.stalling.bind(("127.0.0.1", 0))
        self.stalling.listen(4096)
        self.port = harness.ARGS.origin.rsplit(":", 1)[1]
        self.server.page("/b7/p9/1.webp", image_bytes("webp"), content_type="image/webp")

    def tearDown(self):
        super().tearDown()
        self.stalling.close()

    def start_with_descriptor_limit(self, soft, hard=None):
        """Starts the program under a soft limit (and a hard one, lowered once it runs: raising is
        not the test's to do)."""
        saved = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, saved[1]))
        try:
            program = self.start()
        finally:
            resource.setrlimit(resource.RLIMIT_NOFILE, saved)
        if hard is not None:
            resource.prlimit(program.process.pid, resource.RLIMIT_NOFILE, (hard, hard))
        return program

    def stall_then(self, calls):
        stall = {"mangaId": "1", "host": "127.0.0.1:%d" % self.stalling.getsockname()[1], "bucket": "b", "page": 1}
        fast = {"mangaId": "2", "host": "127.0.0.1:" + self.port, "bucket": "b7", "photosId": "p9", "page": 1}
        self.server.page("/desktop", page_with_script("""
          const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
          const early = [];
          for (let i = 0; i < %d; i++)
            QuarnDesktop.invoke('download_page', {request: {...%s, photosId: 'p' + i}})
              .then((value) => early.push('answered'), (error) => early.push(error));
          await sleep(8000);
          await report({page: 'stalling'});
          await sleep(500);
          const fast = %s;
          const results = {};
          for (const [name, call] of Object.entries(%s)) results[name] = await settle(call());
          await report({page: 'calls', results, early});
          location.href = '/next';
        """ % (STALLED, json.dumps(stall), json.dumps(fast), "{%s}" % ", ".join(
            "%s: () => %s" % (name, call) for name, call in calls))))
        self.server.page("/next", page_with_script("report({page: 'next'});"))

    def test_thousands_of_stalled_downloads_leave_others_working(self):
        self.stall_then([("fast", "QuarnDesktop.invoke('download_page', {request: fast})")])
        # The usual soft limit; the program raises it to the hard one (20000 and more on test machines).
        program = self.start_with_descriptor_limit(1024)
        self.assertEqual(self.server.report(60)["page"], "stalling")
        held = open_descriptors(program.process.pid)
        print("descriptors held with %d downloads stalled: %d" % (STALLED, held))
        self.assertGreater(held, 2 * STALLED)
        seen = self.server.report(60)
        self.assertEqual(seen["results"]["fast"]["ok"], True, seen["results"])
        self.assertEqual(seen["early"], [], "no stalled download failed early")
        self.assertEqual(self.server.report(60), {"page": "next"})
        program.kill()

    def test_when_connections_use_up_the_limit_they_fail_clearly_and_the_rest_goes_on(self):
        # A cached page needs no connection.
        request = {"mangaId": "3", "host": "127.0.0.1:" + self.port, "bucket": "b7", "photosId": "p9", "page": 1}
        folder = hashlib.sha256(("3:127.0.0.1:%s:b7:p9" % self.port).encode()).hexdigest()
        cached = os.path.join(self.home.app_cache, "images", folder, "page-1.png")
        os.makedirs(os.path.dirname(cached))
        with open(cached, "wb") as f:
            f.write(image_bytes("png"))
        self.stall_then([
            ("fast", "QuarnDesktop.invoke('download_page', {request: fast})"),
            ("cached", "QuarnDesktop.invoke('download_page', {request: %s})" % json.dumps(request)),
            ("info", "QuarnDesktop.invoke('get_cache_info')"),
            ("version", "QuarnDesktop.invoke('app_version')"),
        ])
        program = self.start_with_descriptor_limit(1024, 1024)
        self.assertEqual(self.server.report(60)["page"], "stalling")
        print("descriptors held with the limit at 1024: %d" % open_descriptors(program.process.pid))
        seen = self.server.report(60)
        results = seen["results"]
        self.assertEqual(results["fast"], {"ok": False, "error": NO_SLOT})
        self.assertTrue(results["cached"]["ok"], results["cached"])
        self.assertTrue(results["cached"]["value"].endswith("page-1.png"))
        self.assertTrue(results["info"]["ok"], results["info"])
        self.assertEqual(results["version"], {"ok": True, "value": harness.VERSION})
        # Those past the connections' share failed at once, saying why; the rest still stall.
        self.assertEqual(sorted(set(seen["early"])), [NO_SLOT])
        self.assertEqual(len(seen["early"]), STALLED - 192)
        # The web view still loads pages.
        self.assertEqual(self.server.report(60), {"page": "next"})
        program.kill()

    def test_a_head_padded_with_status_lines_is_too_large(self):
        # Header lines that begin like a status line count like any other.
        padding = {"HTTP/1.1 200 OK %04d" % i: "x" * 80 for i in range(1500)}
        self.server.page("/b8/p9/1.webp", image_bytes("webp"), content_type="image/webp", headers=padding)
        request = {"mangaId": "4", "host": "127.0.0.1:" + self.port, "bucket": "b8", "photosId": "p9", "page": 1}
        self.server.page("/desktop", page_with_script("""
          report(await settle(QuarnDesktop.invoke('download_page', {request: %s})));
        """ % json.dumps(request)))
        program = self.start()
        self.assertEqual(self.server.report(60), {
            "ok": False, "error": "Image server answer too large: its header block exceeds 102400 bytes"})
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    harness.main()
