"""The server while it does not serve. CountingListener is down but still reachable: it
accepts each connection and closes it at once, and counts them. The fleet puts it on the
package server's port during an outage, so that every attempt a client makes is seen (a
closed port would refuse them unseen). OverloadedListener answers every request with 503 and
a Retry-After, and notes when each client (told apart by the loopback address it came to)
asked."""
import socket
import threading
import time

REQUEST_WAIT_S = 2  # a client sends its request at once; one that does not is not waited for


class CountingListener:
    def __init__(self, port=0, host="127.0.0.1"):
        self.attempts = 0
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # nginx takes the port over when the outage ends; our closed connections linger in
        # TIME_WAIT on it.
        self._socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._socket.bind((host, port))
        self._socket.listen(1024)
        self._socket.settimeout(0.1)  # how often the accept loop looks at the stop flag
        self.port = self._socket.getsockname()[1]
        self._stopping = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)

    def start(self):
        self._thread.start()

    def stop(self):
        """Stops accepting, counts what still waits in the backlog, frees the port and
        returns the number of attempts seen."""
        self._stopping.set()
        self._thread.join()
        self._socket.setblocking(False)
        while self._accept_one():
            pass
        self._socket.close()
        return self.attempts

    def _serve(self):
        while not self._stopping.is_set():
            try:
                self._accept_one()
            except socket.timeout:
                pass

    def _accept_one(self):
        try:
            connection, _ = self._socket.accept()
        except BlockingIOError:
            return False
        self.attempts += 1
        self._answer(connection)
        connection.close()
        return True

    def _answer(self, connection):
        pass


class OverloadedListener(CountingListener):
    """Listens on every loopback address, so that each client can come to one of its own."""

    def __init__(self, retry_after_s, port=0):
        super().__init__(port, host="0.0.0.0")
        self._reply = ("HTTP/1.1 503 Service Unavailable\r\nRetry-After: %d\r\n"
                       "Content-Length: 0\r\nConnection: close\r\n\r\n" % retry_after_s).encode()
        self.asked = {}  # loopback address -> monotonic seconds of each request

    def _answer(self, connection):
        connection.settimeout(REQUEST_WAIT_S)
        received = b""
        try:
            while b"\r\n\r\n" not in received:
                chunk = connection.recv(4096)
                if not chunk:
                    return
                received += chunk
            self.asked.setdefault(connection.getsockname()[0], []).append(time.monotonic())
            connection.sendall(self._reply)
        except OSError:
            pass
