"""A TCP relay that holds the bytes of each direction for a fixed time before passing them on: a
round trip through it costs twice that delay more than a direct one. It stands in for a slow network
where the kernel offers no delaying queue (netem), and needs no privilege.

DelayRelay(listen_port, upstream_port, delay_s) relays 127.0.0.1:listen_port to 127.0.0.1:upstream_port
on a thread of its own until close().
"""
import asyncio
import socket
import threading
import time


async def _pump(reader, writer, delay):
    """Copies one direction, each piece written `delay` after it was read, in order."""
    pieces = asyncio.Queue()

    async def read():
        try:
            while True:
                piece = await reader.read(1 << 16)
                await pieces.put((time.monotonic() + delay, piece))
                if not piece:
                    return
        except (ConnectionError, OSError):
            await pieces.put((time.monotonic() + delay, b""))

    async def write():
        try:
            while True:
                due, piece = await pieces.get()
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not piece:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(piece)
                await writer.drain()
        except (ConnectionError, OSError):
            pass

    await asyncio.gather(read(), write())


def _no_delay(writer):
    sock = writer.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


class DelayRelay:
    def __init__(self, listen_port, upstream_port, delay_s):
        self.delay = delay_s
        self.upstream_port = upstream_port
        self.loop = asyncio.new_event_loop()
        ready = threading.Event()
        self.server = None

        async def start():
            self.server = await asyncio.start_server(self._serve, "127.0.0.1", listen_port, backlog=512,
                                                     reuse_address=True)
            ready.set()

        def run():
            asyncio.set_event_loop(self.loop)
            self.loop.run_until_complete(start())
            self.loop.run_forever()

        self.thread = threading.Thread(target=run, daemon=True)
        self.thread.start()
        if not ready.wait(10):
            raise RuntimeError("the delay relay did not start")

    async def _serve(self, client_reader, client_writer):
        try:
            upstream_reader, upstream_writer = await asyncio.open_connection("127.0.0.1", self.upstream_port)
        except OSError:
            client_writer.close()
            return
        _no_delay(client_writer)
        _no_delay(upstream_writer)
        try:
            await asyncio.gather(_pump(client_reader, upstream_writer, self.delay),
                                 _pump(upstream_reader, client_writer, self.delay))
        finally:
            for writer in (client_writer, upstream_writer):
                writer.close()

    def close(self):
        def stop():
            self.server.close()
            self.loop.stop()

        self.loop.call_soon_threadsafe(stop)
        self.thread.join(10)
