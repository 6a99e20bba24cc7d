#!/usr/bin/env python3
"""The local reader service: the reader web app at /desktop, its sign-in completion page, and an
image server holding the sample manga, over HTTPS on a loopback address.

Usage: server.py --host 127.0.0.1 --port 47800 --cert server.pem --key server.key --data FOLDER
                 [--program PATH]

--data is where the sample images are drawn once and kept; --program, if given, is the program
the sign-in dialog suggests handing the sign-in link to when the quarn scheme is not installed.
"""
import argparse
import http.server
import json
import os
import re
import secrets
import ssl
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import samples  # noqa: E402
from tls_server import ThreadingTLSServer  # noqa: E402

WEB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "web")
STATIC = {
    "/desktop": ("index.html", "text/html; charset=utf-8"),
    "/desktop/google/complete": ("complete.html", "text/html; charset=utf-8"),
    "/static/app.js": ("app.js", "text/javascript; charset=utf-8"),
    "/static/complete.js": ("complete.js", "text/javascript; charset=utf-8"),
    "/static/app.css": ("app.css", "text/css; charset=utf-8"),
    "/static/icon.svg": ("icon.svg", "image/svg+xml"),
}
IMAGE_TYPES = {"webp": "image/webp", "jpg": "image/jpeg", "jpeg": "image/jpeg", "png": "image/png"}
TICKET_LIFETIME = 600  # seconds a sign-in ticket may wait for its link
MAX_BODY = 64 * 1024


class SignIns:
    """Tickets handed out for sign-in links; each completes one sign-in, once."""

    def __init__(self):
        self.lock = threading.Lock()
        self.pending = {}  # ticket -> expiry time

    def issue(self):
        ticket = secrets.token_urlsafe(18)
        with self.lock:
            now = time.monotonic()
            self.pending = {t: expiry for t, expiry in self.pending.items() if expiry > now}
            self.pending[ticket] = now + TICKET_LIFETIME
        return ticket

    def redeem(self, ticket):
        with self.lock:
            expiry = self.pending.pop(ticket, None)
        return expiry is not None and expiry > time.monotonic()


class ReaderHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuarnLocal/1.0"

    def log_message(self, *args):
        pass

    @property
    def service(self):
        return self.server.service

    def send(self, status, content_type, body, cache="no-store", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", cache)
        self.send_header("X-Content-Type-Options", "nosniff")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, value, status=200):
        self.send(status, "application/json", json.dumps(value).encode())

    def not_found(self):
        self.send(404, "text/plain; charset=utf-8", b"Not found\n")

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        if path == "/":
            self.send(302, "text/plain", b"", headers=[("Location", "/desktop?desktop=1")])
        elif path in STATIC:
            self.send_static(path)
        elif path == "/api/library":
            self.send_json({"manga": samples.library(self.service.image_host)})
        else:
            self.send_image(path)

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            length = -1
        if length < 0 or length > MAX_BODY:
            self.send_json({"error": "Bad request length"}, 400 if length < 0 else 413)
            return
        body = self.rfile.read(length)
        if path == "/api/sign-in":
            ticket = self.service.sign_ins.issue()
            self.send_json({"ticket": ticket, "link": "quarn://auth?ticket=" + ticket, "program": self.service.program})
        elif path == "/api/sign-in/complete":
            try:
                ticket = json.loads(body or b"{}").get("ticket")
            except (ValueError, AttributeError):
                ticket = None
            if isinstance(ticket, str) and self.service.sign_ins.redeem(ticket):
                self.send_json({"name": "Local reader"})
            else:
                self.send_json({"error": "This sign-in link is not valid or has expired. Please sign in again."}, 403)
        else:
            self.not_found()

    def send_static(self, path):
        self.send(200, STATIC[path][1], self.service.static_file(path))

    def send_image(self, path):
        # Only the sample files are served: the path is looked up, never joined to a folder.
        parts = path.lstrip("/").split("/")
        name = "/".join(parts)
        file = self.service.images.get(name) if len(parts) == 3 else None
        if file is None:
            self.not_found()
            return
        with open(file, "rb") as f:
            body = f.read()
        extension = name.rsplit(".", 1)[-1]
        self.send(200, IMAGE_TYPES[extension], body, cache="public, max-age=86400")


class Server(ThreadingTLSServer):
    allow_reuse_address = True

    def __init__(self, service, address, handler, context):
        super().__init__(address, handler, context)
        self.service = service


class Service:
    handler = ReaderHandler

    def __init__(self, host, port, cert, key, data, program=None, log=lambda text: None):
        self.images = samples.prepare(data, log)
        self.image_host = "%s:%d" % (host, port)
        self.program = program
        self.sign_ins = SignIns()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.httpd = Server(self, (host, port), self.handler, context)
        self.thread = None

    def static_file(self, path):
        with open(os.path.join(WEB, STATIC[path][0]), "rb") as f:
            return f.read()

    def start(self):
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        return self

    def serve_forever(self):
        self.httpd.serve_forever()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def main():
    parser = argparse.ArgumentParser(description="The local reader service for Quarn Desktop.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=47800)
    parser.add_argument("--cert", required=True, help="the server certificate (PEM)")
    parser.add_argument("--key", required=True, help="the server certificate's key (PEM)")
    parser.add_argument("--data", required=True, help="a folder for the generated sample images")
    parser.add_argument("--program", help="the program to suggest for sign-in links")
    args = parser.parse_args()
    if not re.fullmatch(r"127(\.\d{1,3}){3}|localhost", args.host):
        parser.error("--host must be a loopback address")

    def log(text):
        print(text, flush=True)

    try:
        service = Service(args.host, args.port, args.cert, args.key, args.data, args.program, log)
    except (OSError, RuntimeError) as error:
        print("reader service: %s" % error, file=sys.stderr)
        return 1
    log("Reader service on https://%s:%d/desktop?desktop=1" % (args.host, args.port))
    try:
        service.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
