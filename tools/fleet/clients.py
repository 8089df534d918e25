"""The fleet's clients: N copies of the fetch driver, each its own process with its own
temporary folder, watched until they end and then judged by the file they left."""
import hashlib
import os
import re
import signal
import subprocess
import time

STOP_GRACE_S = 15  # a stopped driver joins its segment threads; a blocked receive ends in 5 s


class Client:
    def __init__(self, index, folder):
        self.index = index
        self.folder = folder
        self.process = None
        self.ended_at = None       # monotonic seconds, when the fleet saw it end
        self.exit_status = None
        self.stopped = False       # ended by the fleet at its time limit
        self.outcome = None        # "completed", "failed" or "damaged", once judged
        self.reason = ""           # the driver's last line on its standard error

    def path(self, name):
        return os.path.join(self.folder, name)


def client_host(index):
    """A loopback address of the client's own (the whole of 127/8 is loopback)."""
    return "127.1.%d.%d" % (index // 250, index % 250 + 1)


class ClientFleet:
    """url may hold "{host}": each client then asks at its own client_host."""

    def __init__(self, fetch, count, url, port, work, sha256=None):
        self._command = [fetch, "--port", str(port)]
        if sha256:
            self._command += ["--sha256", sha256]
        self._url = url
        self._count = count
        self._work = work
        self.clients = []  # those started so far

    def start(self):
        for index in range(self._count):
            client = Client(index, os.path.join(self._work, "client-%03d" % index))
            os.makedirs(client.path("tmp"))
            environment = dict(os.environ, TMPDIR=client.path("tmp") + "/")
            with open(client.path("out"), "wb") as out, open(client.path("err"), "wb") as err:
                command = self._command + [self._url.format(host=client_host(index))]
                client.process = subprocess.Popen(command, env=environment,
                                                  stdin=subprocess.DEVNULL, stdout=out,
                                                  stderr=err)
            self.clients.append(client)

    def poll(self):
        """Notes the clients that have ended since the last look; returns how many run."""
        now = time.monotonic()
        running = 0
        for client in self.clients:
            if client.ended_at is not None:
                continue
            status = client.process.poll()
            if status is None:
                running += 1
            else:
                client.ended_at = now
                client.exit_status = status
        return running

    def ended_count(self):
        return sum(client.ended_at is not None for client in self.clients)

    def stop_remaining(self):
        """Asks every client still running to stop (the driver stops its job on SIGTERM),
        then kills what is left after the grace time."""
        remaining = [c for c in self.clients if c.ended_at is None]
        for client in remaining:
            client.stopped = True
            client.process.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + STOP_GRACE_S
        while self.poll() and time.monotonic() < deadline:
            time.sleep(0.05)
        for client in self.clients:
            if client.ended_at is None:
                client.process.kill()
                client.process.wait()
        self.poll()

    def judge(self, expected_sha256):
        """A client completed when it exited 0 with a file of the expected digest; exiting 0
        with anything else is a damaged file reported as success."""
        for client in self.clients:
            client.reason = _last_line(client.path("err"))
            if client.stopped:
                client.outcome = "failed"
                client.reason = "stopped at the time limit (" + client.reason + ")"
            elif client.exit_status != 0:
                client.outcome = "failed"
            elif _digest(_last_line(client.path("out"))) == expected_sha256:
                client.outcome = "completed"
            else:
                client.outcome = "damaged"

    def count(self, outcome):
        return sum(client.outcome == outcome for client in self.clients)

    def reasons(self):
        """The distinct endings of the failed clients, most common first: (count, example).
        Numbers in the texts (seconds, tries) do not make a reason distinct."""
        groups = {}
        for client in self.clients:
            if client.outcome != "failed":
                continue
            key = re.sub(r"\d+(\.\d+)?", "#", client.reason)
            count, example = groups.get(key, (0, client.reason))
            groups[key] = (count + 1, example)
        return sorted(groups.values(), key=lambda group: -group[0])


def _last_line(path):
    try:
        with open(path, "rb") as stream:
            lines = stream.read().decode("utf-8", "replace").replace("\r", "\n").split("\n")
    except FileNotFoundError:
        return ""
    lines = [line.strip() for line in lines if line.strip()]
    return lines[-1] if lines else ""


def _digest(path):
    if not path or not os.path.isfile(path):
        return None
    sha = hashlib.sha256()
    with open(path, "rb") as stream:
        for block in iter(lambda: stream.read(1 << 20), b""):
            sha.update(block)
    return sha.hexdigest()
