"""The benchmarks' HTTPS server on loopback: the service's page, a task queue the page takes its
work from, the page's reports, and generated images.

Image paths are /BUCKET/PHOTOSID/NAME, where BUCKET carries the answer's shape as dash-separated
fields: "s300000" the body size, "d200" a wait in milliseconds before answering, "h64" hold each
answer until 64 requests for the same PHOTOSID have arrived (so that many calls hold an image at
once), "j1" the image exists only as JPEG: a NAME ending in ".webp" answers 404 with a small page.
Every image is a WebP-signed body of that size (JPEG-signed for "j1").
"""
import http.server
import json
import os
import queue
import sys
import ssl
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
from tls_server import ThreadingTLSServer  # noqa: E402


def webp_body(size):
    size = max(size, 16)
    return b"RIFF" + (size - 8).to_bytes(4, "little") + b"WEBPVP8L" + bytes(size - 16)


def jpeg_body(size):
    return b"\xff\xd8\xff\xe0" + bytes(max(size, 16) - 4)


NOT_FOUND_PAGE = b"<!doctype html><title>404</title><h1>Not Found</h1>" + b" " * 400


class BenchServer(ThreadingTLSServer):
    request_queue_size = 512  # 64 clients connect at once; a short backlog would drop SYNs

    def __init__(self, host, port, cert, key):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        super().__init__((host, port), Handler, context)
        self.page_html = b""
        self.tasks = {}  # page session -> queue; a page that is gone never takes another's task
        self.reports = queue.Queue()
        self.lock = threading.Condition()
        self.bodies = {}
        self.held = {}
        self.in_flight = 0
        self.max_in_flight = 0
        self.image_requests = 0
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    @property
    def host(self):
        return "%s:%d" % self.server_address

    def report(self, timeout=120):
        """The next report from the page: (time received, value)."""
        try:
            return self.reports.get(timeout=timeout)
        except queue.Empty:
            raise RuntimeError("no report from the page within %s s" % timeout)

    def task_queue(self, session):
        with self.lock:
            return self.tasks.setdefault(session, queue.Queue())

    def run_task(self, session, task, timeout=300):
        """Hands the task to the page of that session and gives the page's result."""
        self.task_queue(session).put(task)
        _, value = self.report(timeout)
        if value.get("task") != task["name"]:
            raise RuntimeError("unexpected report %r" % value)
        if "error" in value["result"]:
            raise RuntimeError("task %s failed: %s" % (task["name"], value["result"]["error"]))
        return value["result"]

    def reset_counters(self):
        with self.lock:
            self.max_in_flight = 0
            self.image_requests = 0

    def body(self, size, jpeg=False):
        with self.lock:
            if (size, jpeg) not in self.bodies:
                self.bodies[(size, jpeg)] = jpeg_body(size) if jpeg else webp_body(size)
            return self.bodies[(size, jpeg)]

    def close(self):
        self.shutdown()
        self.server_close()


def image_shape(bucket):
    shape = {"s": 1000, "d": 0, "h": 0, "j": 0}
    for field in bucket.split("-"):
        if field[:1] in shape and field[1:].isdigit():
            shape[field[0]] = int(field[1:])
    return shape


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, content_type, body, headers=()):
        # One write for head and body: split writes meet the peer's delayed ACK and add 40 ms.
        head = ["HTTP/1.1 %d %s" % (status, self.responses[status][0]), "Content-Type: " + content_type,
                "Content-Length: %d" % len(body), "Cache-Control: no-store"]
        head += ["%s: %s" % header for header in headers]
        self.wfile.write(("\r\n".join(head) + "\r\n\r\n").encode("latin-1") + body)

    def do_GET(self):
        server = self.server
        path = urllib.parse.urlsplit(self.path).path
        if path == "/desktop" or path.startswith("/desktop/"):  # the start page, and where sign-in links lead
            # Cross-origin isolation gives performance.now() a finer step.
            return self.answer(200, "text/html; charset=utf-8", server.page_html,
                               [("Cross-Origin-Opener-Policy", "same-origin"),
                                ("Cross-Origin-Embedder-Policy", "require-corp")])
        if path == "/task":
            session = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get("session", [""])[0]
            try:
                task = server.task_queue(session).get(timeout=10)
            except queue.Empty:
                task = None
            return self.answer(200, "application/json", json.dumps(task).encode())
        parts = path.split("/")
        if len(parts) != 4:
            return self.answer(404, "text/plain", b"not found")
        self.serve_image(image_shape(parts[1]), parts[2], parts[3])

    def serve_image(self, shape, photos_id, name):
        server = self.server
        with server.lock:
            server.image_requests += 1
            server.in_flight += 1
            server.max_in_flight = max(server.max_in_flight, server.in_flight)
            if shape["h"]:
                server.held[photos_id] = server.held.get(photos_id, 0) + 1
                server.lock.notify_all()
                server.lock.wait_for(lambda: server.held[photos_id] >= shape["h"], timeout=60)
        try:
            if shape["d"]:
                time.sleep(shape["d"] / 1000)
            if not shape["j"]:
                self.answer(200, "image/webp", server.body(shape["s"]))
            elif name.endswith(".webp"):
                self.answer(404, "text/html", NOT_FOUND_PAGE)
            else:
                self.answer(200, "image/jpeg", server.body(shape["s"], jpeg=True))
        finally:
            with server.lock:
                server.in_flight -= 1

    def do_POST(self):
        received = time.monotonic()
        data = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if urllib.parse.urlsplit(self.path).path == "/report":
            self.server.reports.put((received, json.loads(data)))
        self.answer(204, "text/plain", b"")
