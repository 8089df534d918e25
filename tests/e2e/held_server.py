#!/usr/bin/env python3
"""A TCP server on 127.0.0.1 that holds its clients, for the close tests:
  held_server.py PORT LOG silent          accept, read, never answer
  held_server.py PORT LOG trickle FILE    after the first bytes of a request, send FILE (a
                                          whole HTTP reply) 4 bytes a second
  held_server.py PORT LOG relay N UPSTREAM
                                          relay the first N connections to 127.0.0.1:UPSTREAM
                                          unchanged, then hold every later one silent
LOG gets "listening on PORT" once, "accepted K" as connection K (from 0) comes and "closed K"
once its client has closed it. Runs until killed."""
import socket
import sys
import threading
import time

port, log_path, mode = int(sys.argv[1]), sys.argv[2], sys.argv[3]
log_lock = threading.Lock()


def log(line):
    with log_lock, open(log_path, "a") as out:
        out.write(line + "\n")


def read_until_closed(client):
    try:
        while client.recv(65536):
            pass
    except OSError:
        pass


def pump(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(client, index):
    if mode == "trickle":
        reply = open(sys.argv[4], "rb").read()
        try:
            client.recv(65536)
            for i in range(0, len(reply), 4):
                client.sendall(reply[i:i + 4])
                time.sleep(1)
        except OSError:
            pass
    elif mode == "relay" and index < int(sys.argv[4]):
        upstream = socket.create_connection(("127.0.0.1", int(sys.argv[5])))
        threading.Thread(target=pump, args=(upstream, client), daemon=True).start()
        pump(client, upstream)
        return
    read_until_closed(client)
    log("closed %d" % index)


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen(64)
log("listening on %d" % port)
count = 0
while True:
    client, _ = listener.accept()
    log("accepted %d" % count)
    threading.Thread(target=serve, args=(client, count), daemon=True).start()
    count += 1
