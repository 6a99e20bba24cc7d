"""An HTTPS server that serves every connection on a thread of its own, TLS handshake included."""
import http.server
import socket
import ssl
import sys


class ThreadingTLSServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, context):
        super().__init__(address, handler)
        self.context = context

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a slow client holds up no other;
        # answers go out at once rather than waiting for the client's delayed acknowledgement.
        try:
            request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            super().finish_request(request, client_address)
        finally:
            request.close()  # the TLS socket took over the connection from the one the server closes

    def handle_error(self, request, client_address):
        # A client that goes away mid-answer (a page turned, a window closed) is no fault.
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError, TimeoutError)):
            super().handle_error(request, client_address)
