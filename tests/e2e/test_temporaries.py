"""The hidden temporaries of writes cut short: only the program's own are removed, only in the
folders it makes, never through a link and never while a writer holds one."""
import fcntl
import hashlib
import http.server
import json
import os
import ssl
import subprocess
import tempfile
import threading
import time

import harness
from harness import E2ETest, page_with_script

HOURS_AGO = 2 * 3600


def plant(path, content=b"x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)
    old = time.time() - HOURS_AGO
    os.utime(path, (old, old))
    return path


def open_files(pid):
    """What the process's descriptors point at; an unlinked or unnamed file reads "<path> (deleted)"."""
    paths = []
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            paths.append(os.readlink("/proc/%d/fd/%s" % (pid, fd)))
        except OSError:
            pass
    return paths


def webp_bytes():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "image.webp")
        subprocess.run(["/usr/bin/convert", "-size", "400x400", "plasma:", path], check=True)
        with open(path, "rb") as f:
            return f.read()


class StallingImageServer:
    """Serves one image over HTTPS, holding back all but its first bytes until released."""

    def __init__(self, body):
        self.release = threading.Event()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                if not self.path.endswith("/1.webp"):
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", "image/webp")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[:1024])
                self.wfile.flush()
                server.release.wait(60)
                self.wfile.write(body[1024:])
                self.wfile.flush()

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        folder = os.path.dirname(harness.ARGS.ca)
        context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.release.set()
        self.httpd.shutdown()
        self.httpd.server_close()


class TemporariesTest(E2ETest):
    def test_only_the_programs_own_abandoned_temporaries_go(self):
        # The image cache is a link into the user's documents: nothing there is the program's to sweep.
        documents = os.path.join(self.home.root, "Documents", "a" * 64)
        linked = [plant(os.path.join(documents, name)) for name in (
            ".quarn-partial-aaaaaaaa-page-1.webp", ".bashrc.backup1")]
        os.makedirs(self.home.app_cache)
        os.symlink(os.path.join(self.home.root, "Documents"), os.path.join(self.home.app_cache, "images"))
        # Saved manga: a download killed midway left a temporary; beside it, files of the user's own,
        # a temporary a writer still holds, and a link to a folder elsewhere.
        quarn = os.path.join(self.home.downloads, "Quarn")
        abandoned = plant(os.path.join(quarn, "Saved-1", ".quarn-partial-bbbbbbbb-001.webp"))
        kept = [plant(os.path.join(quarn, "Saved-1", name)) for name in (".notes.txt2024", "001.webp")]
        held = plant(os.path.join(quarn, "Saved-1", ".quarn-partial-cccccccc-002.webp"))
        elsewhere = plant(os.path.join(self.home.root, "elsewhere", ".quarn-partial-dddddddd-001.webp"))
        os.symlink(os.path.dirname(elsewhere), os.path.join(quarn, "linked"))
        with open(held, "rb") as writer:
            fcntl.flock(writer, fcntl.LOCK_EX)
            self.server.page("/desktop", page_with_script("""
              report({info: await settle(QuarnDesktop.invoke('get_cache_info'))});
            """))
            program = self.start()
            self.assertTrue(self.server.report(60)["info"]["ok"])
            # The start-up sweep runs on a task of its own; give it a moment past the page's call.
            time.sleep(1)
            for path in linked + kept + [held, elsewhere]:
                self.assertTrue(os.path.exists(path), path)
            self.assertFalse(os.path.exists(abandoned), "the killed download's temporary is left in Downloads")
        self.assertEqual(program.quit(), 0)

    def test_a_temporary_being_written_survives_a_sweep_whatever_its_time(self):
        images = os.path.join(self.home.app_cache, "images")
        abandoned = plant(os.path.join(images, "b" * 64, ".quarn-partial-eeeeeeee-page-1.webp"))
        users = plant(os.path.join(images, "b" * 64, ".notes.txt2024"))
        image = webp_bytes()
        stalling = StallingImageServer(image)
        try:
            request = {"mangaId": "77", "host": "127.0.0.1:%d" % stalling.port, "bucket": "b", "photosId": "p",
                       "page": 1}
            self.server.page("/desktop", page_with_script("""
              const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
              const download = settle(QuarnDesktop.invoke('download_page', {request: %s}));
              await report({page: 'started'});
              while ((await fetch('%s/go')).status !== 200) await sleep(100);
              await report({page: 'swept', info: await settle(QuarnDesktop.invoke('get_cache_info'))});
              await report({page: 'done', result: await download});
            """ % (json.dumps(request), harness.ARGS.origin)))
            program = self.start()
            self.assertEqual(self.server.report(60)["page"], "started")
            folder = os.path.join(images, hashlib.sha256(("77:127.0.0.1:%d:b:p" % stalling.port).encode()).hexdigest())
            # The write under way is a file the program holds open in the folder: one without a
            # name where the file system has unnamed files, a hidden temporary elsewhere.
            deadline = time.time() + 30
            hidden, unnamed = [], []
            while not (hidden or unnamed) and time.time() < deadline:
                if os.path.isdir(folder):
                    hidden = [name for name in os.listdir(folder) if name.startswith(".")]
                    unnamed = [path for path in open_files(program.process.pid)
                               if os.path.dirname(path) == folder and path.endswith(" (deleted)")]
                time.sleep(0.05)
            self.assertEqual(len(hidden) + len(unnamed), 1, "one file being written")
            if hidden:
                # Its time set back, as a restored backup or a clock change would.
                old = time.time() - HOURS_AGO
                os.utime(os.path.join(folder, hidden[0]), (old, old))
            self.server.page("/go", "go")
            swept = self.server.report(60)
            self.assertEqual(swept["page"], "swept")
            self.assertTrue(swept["info"]["ok"])
            self.assertFalse(os.path.exists(abandoned))
            self.assertTrue(os.path.exists(users))
            stalling.release.set()
            done = self.server.report(60)
            self.assertEqual(done["result"], {"ok": True, "value": os.path.join(folder, "page-1.webp")})
            with open(os.path.join(folder, "page-1.webp"), "rb") as f:
                self.assertEqual(f.read(), image)
            self.assertEqual([name for name in os.listdir(folder) if name.startswith(".")], [], "left behind")
            self.assertEqual(program.quit(), 0)
        finally:
            stalling.close()


if __name__ == "__main__":
    harness.main()
