#!/usr/bin/env python3
"""A package server that answers every request with a header sent one byte at a time.

    trickle_server.py PORT EVERY_SECONDS LOG

Listens on 127.0.0.1:PORT; each connection gets "HTTP/1.1 200 OK" and a Content-Length, one
byte every EVERY_SECONDS, and never a body. LOG receives "listening" once, then "request PATH"
for each request and "closed" when the client has gone. Ends on SIGTERM.
"""
import signal
import socket
import sys
import threading
import time

HEADER = b"HTTP/1.1 200 OK\r\nContent-Length: 633000\r\n\r\n"


def note(log, text):
    with open(log, "a") as f:
        f.write(text + "\n")


def serve(conn, every, log):
    with conn:
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = conn.recv(4096)
            if not chunk:
                return
            request += chunk
        path = request.split(b" ")[1].decode("latin-1") if b" " in request else "?"
        note(log, "request " + path)
        try:
            for i in range(len(HEADER)):
                conn.sendall(HEADER[i:i + 1])
                time.sleep(every)
        except OSError:
            pass
        note(log, "closed")


def main():
    port, every, log = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(16)
    note(log, "listening")
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, every, log), daemon=True).start()


if __name__ == "__main__":
    main()
