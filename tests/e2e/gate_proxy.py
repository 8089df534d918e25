#!/usr/bin/env python3
"""A gate between the installer and the package server, so that a test holds a phase of the
download as long as it needs it, without a slow line.

Each connection to LISTEN_PORT is relayed to the server on SERVER_PORT (both on loopback). What
the server sends back on a connection passes at full speed up to the gate's budget: the number
of bytes written in GATE_FILE, or everything once the file says "open" (or is gone). Past the
budget the connection goes on at a trickle of 4 KiB/s, so that the download stays under way (a
connection without bytes for 5 s would be a stall to the installer), until the test raises the
budget or opens the gate. The requests pass unchanged. "listening" is written to LOG once the
port is taken.

usage: gate_proxy.py LISTEN_PORT SERVER_PORT GATE_FILE LOG
"""
import socket
import sys
import threading
import time


def budget(gate_file):
    """The bytes each connection may receive, or None for no limit."""
    try:
        with open(gate_file) as f:
            text = f.read().strip()
    except FileNotFoundError:
        return None
    return None if text == "open" else int(text)


def relay_up(client, server):
    """The client's requests, as they come, until either side closes."""
    try:
        while True:
            data = client.recv(65536)
            if not data:
                break
            server.sendall(data)
    except OSError:
        pass
    finally:
        try:
            server.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def relay_down(server, client, gate_file):
    """The server's answer, slowed to a trickle past the gate's budget."""
    sent = 0
    try:
        while True:
            limit = budget(gate_file)
            if limit is None:
                want = 65536
            elif sent < limit:
                want = min(65536, limit - sent)
            else:
                time.sleep(0.25)
                want = 1024
            data = server.recv(want)
            if not data:
                break
            client.sendall(data)
            sent += len(data)
    except OSError:
        pass
    finally:
        client.close()
        server.close()


def serve(listen_port, server_port, gate_file, log):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", listen_port))
    listener.listen(64)
    with open(log, "a") as f:
        f.write("listening\n")
    while True:
        client, _ = listener.accept()
        try:
            server = socket.create_connection(("127.0.0.1", server_port))
        except OSError:
            client.close()
            continue
        threading.Thread(target=relay_up, args=(client, server), daemon=True).start()
        threading.Thread(target=relay_down, args=(server, client, gate_file), daemon=True).start()


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    serve(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4])
