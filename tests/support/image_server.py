#!/usr/bin/python3
"""An HTTPS image server on 127.0.0.1 for the tests, driven through its standard input.

Usage: image_server.py CERT KEY

It prints {"port": N, "plain_port": M} once it listens (M serves the same routes over plain HTTP), then reads one JSON command per line and answers each
with one JSON line:
  {"op": "route", "path": "/b/p/1.jpg", "status": 200, "headers": [["Content-Type", "image/jpeg"]],
   "body": "<hex>", "cut_after": N, "stall_after": N, "stall_seconds": S, "piece": N, "piece_delay": S}
      Serves that path from now on. Header values are sent as Latin-1 bytes, in the given order,
      followed by Content-Length (the whole body's). "cut_after" closes the connection after N
      body bytes; "stall_after" sends N body bytes and then nothing for S seconds; "piece" sends
      the body in writes of N bytes, S seconds apart. Other paths answer 404 with an empty body.
  {"op": "log"}    -> {"requests": [{"method", "path", "version", "headers": [[name, value], ...],
                                     "connection": the client's port}]}
  {"op": "clear"}  forgets the routes and the log.
It exits when its standard input closes.
"""
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "service"))
from tls_server import ThreadingTLSServer  # noqa: E402

lock = threading.Lock()
routes = {}
log = []


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with lock:
            log.append({
                "method": self.command,
                "path": self.path,
                "version": self.request_version,
                "headers": [[name, value] for name, value in self.headers.items()],
                "connection": self.client_address[1],
            })
            route = routes.get(self.path, {"status": 404})
        body = bytes.fromhex(route.get("body", ""))
        status = route.get("status", 200)
        head = f"HTTP/1.1 {status} {self.responses.get(status, ('Other',))[0]}\r\n".encode("latin-1")
        for name, value in route.get("headers", []):
            head += f"{name}: {value}\r\n".encode("latin-1")
        head += f"Content-Length: {len(body)}\r\n\r\n".encode("latin-1")
        if "cut_after" in route:
            self.wfile.write(head + body[:route["cut_after"]])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif "stall_after" in route:
            self.wfile.write(head + body[:route["stall_after"]])
            self.wfile.flush()
            time.sleep(route.get("stall_seconds", 5))
            self.close_connection = True
        elif "piece" in route:
            self.wfile.write(head)
            self.wfile.flush()
            size = max(1, route["piece"])
            for start in range(0, len(body), size):
                if start:
                    time.sleep(route.get("piece_delay", 0))
                self.wfile.write(body[start:start + size])
                self.wfile.flush()
        else:
            self.wfile.write(head + body)
            self.wfile.flush()


class Server(ThreadingTLSServer):
    def __init__(self, context):
        super().__init__(("127.0.0.1", 0), Handler, context)


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server = Server(context)
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    plain.daemon_threads = True
    for listening in (server, plain):
        threading.Thread(target=listening.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1], "plain_port": plain.server_address[1]}), flush=True)
    for line in sys.stdin:
        command = json.loads(line)
        answer = {}
        with lock:
            if command["op"] == "route":
                routes[command["path"]] = command
            elif command["op"] == "log":
                answer = {"requests": list(log)}
            elif command["op"] == "clear":
                routes.clear()
                log.clear()
        print(json.dumps(answer), flush=True)
    # Connections may still be stalling on purpose: leave without waiting for them.
    os._exit(0)


if __name__ == "__main__":
    main()
