"""A server that is down but still reachable: it accepts each connection and closes it at
once, and counts them. The fleet puts it on the package server's port during an outage, so
that every attempt a client makes is seen (a closed port would refuse them unseen)."""
import socket
import threading


class CountingListener:
    def __init__(self, port=0):
        self.attempts = 0
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # nginx takes the port over when the outage ends; our closed connections linger in
        # TIME_WAIT on it.
        self._socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._socket.bind(("127.0.0.1", port))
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
        connection.close()
        return True
