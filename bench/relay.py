#!/usr/bin/env python3
"""A wide-area link in front of a local server, for the benchmark.

relay.py LISTEN_HOST:PORT UPSTREAM_HOST:PORT [--delay SECONDS] [--rate BYTES_PER_SECOND]

Every accepted connection gets a connection of its own to the upstream server, and both of
its directions behave like one path of a slow, distant link: bytes cross a bottleneck of
`rate` bytes per second (each connection and direction has its own), then travel `delay`
seconds. The client's close ends the upstream connection once it has crossed. The kernel completes the client's handshake at once, so the first bytes the client
sends wait one round trip more, as they would behind a real handshake. Prints "ready" once it
listens; runs until it is terminated.
"""
import argparse
import asyncio
import signal
import sys

CHUNK = 8 * 1024        # bytes per step through the bottleneck: 16 ms at 512 KiB/s
QUEUE_CHUNKS = 64       # what one direction holds in flight before it stops reading


async def carry(reader, writer, delay, rate, handshake):
    """Moves one direction: each chunk leaves the bottleneck len/rate after the previous one
    (or after its own arrival) and is delivered `delay` seconds after it has left."""
    loop = asyncio.get_running_loop()
    in_flight = asyncio.Queue(QUEUE_CHUNKS)

    async def take_in():
        link_free = loop.time() + handshake
        try:
            while True:
                data = await reader.read(CHUNK)
                left = max(loop.time(), link_free) + len(data) / rate
                link_free = left
                await in_flight.put((left + delay, data))
                if not data:
                    return
        except (ConnectionError, OSError):
            await in_flight.put((loop.time(), b""))

    async def deliver():
        try:
            while True:
                due, data = await in_flight.get()
                wait = due - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not data:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(data)
                await writer.drain()
        except (ConnectionError, OSError):
            return

    await asyncio.gather(take_in(), deliver())


async def serve_one(client_reader, client_writer, upstream, delay, rate):
    try:
        server_reader, server_writer = await asyncio.open_connection(*upstream)
    except OSError:
        client_writer.close()
        return
    up = asyncio.ensure_future(
        carry(client_reader, server_writer, delay, rate, handshake=2 * delay))
    down = asyncio.ensure_future(
        carry(server_reader, client_writer, delay, rate, handshake=0.0))
    try:
        # The client's close, carried to the server one way later, ends the connection, as it
        # would on a real path: the server stops sending. Without this the relay would go on
        # reading a reply nobody takes (an open-ended range closed at its end) and spend the
        # link on it.
        await up
    finally:
        down.cancel()
        for writer in (server_writer, client_writer):
            writer.close()


def address(text):
    host, _, port = text.rpartition(":")
    return host, int(port)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("listen", type=address)
    parser.add_argument("upstream", type=address)
    parser.add_argument("--delay", type=float, default=0.025, help="seconds each way")
    parser.add_argument("--rate", type=float, default=512 * 1024, help="bytes/s per connection")
    args = parser.parse_args()

    server = await asyncio.start_server(
        lambda r, w: serve_one(r, w, args.upstream, args.delay, args.rate), *args.listen)
    stop = asyncio.get_running_loop().create_future()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set_result, None)
    print("ready", flush=True)
    async with server:
        await stop


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
