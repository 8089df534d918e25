"""The fleet's nginx, started and stopped through scripts/package-server, and what its access
log says about the bytes it served."""
import os
import re
import subprocess

# The package server's log format: ... "GET /x HTTP/1.1" STATUS BODY_BYTES range="..." conn=N
_LOG_LINE = re.compile(r'" (\d{3}) (\d+) range=')


class PackageServer:
    def __init__(self, repo_root, folder, root, extra=None):
        self._script = os.path.join(repo_root, "scripts", "package-server")
        self._folder = folder
        self._root = root
        self.extra = extra
        self._running = False

    def start(self, port):
        """Starts nginx on port (0: a free one) and returns the port it listens on."""
        command = ["bash", self._script, "start", self._folder, self._root, str(port)]
        if self.extra:
            command.append(self.extra)
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, timeout=60)
        if result.returncode != 0:
            raise RuntimeError("nginx did not start: " + result.stderr.strip())
        self._running = True
        return int(result.stdout.strip().splitlines()[-1])

    def stop(self):
        if self._running:
            subprocess.run(["bash", self._script, "stop", self._folder], timeout=60)
            self._running = False

    def served_bytes(self):
        """The body bytes of every request logged so far (nginx logs a request when it ends,
        also when the client went away early)."""
        total = 0
        for status_and_bytes in self._log_entries():
            total += int(status_and_bytes[1])
        return total

    def request_count(self):
        return sum(1 for _ in self._log_entries())

    def shortage_warnings(self):
        """How often nginx ran out of connections: then the fleet measured nginx, not us."""
        try:
            with open(os.path.join(self._folder, "error.log"), errors="replace") as log:
                return sum("worker_connections are not enough" in line for line in log)
        except FileNotFoundError:
            return 0

    def _log_entries(self):
        try:
            with open(os.path.join(self._folder, "access.log"), errors="replace") as log:
                for line in log:
                    match = _LOG_LINE.search(line)
                    if match:
                        yield match.groups()
        except FileNotFoundError:
            return
