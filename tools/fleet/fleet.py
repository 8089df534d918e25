"""The load a fleet of installers puts on one package server, measured by simulation: N copies
of the fetch driver against one nginx on loopback, in one of three scenarios.

  outage       the server is down for the first --outage seconds (a listener of ours accepts
               and closes each connection and counts it), then nginx comes up on that port
  new-version  every client is pinned to the old package; the server serves a new one
  no-ranges    the server ignores ranges and answers 200 with the whole file
  overloaded   for the first --outage seconds (default 60) every request is answered 503 with
               "Retry-After: --retry-after" (default 60) by a listener of ours, which notes
               when each client asked (each client comes to a loopback address of its own);
               then nginx serves

The run ends when every client has ended, or at --time-limit (then the clients still running
are stopped and count as failed). The last line:
  fleet SCENARIO: N clients, C completed, F failed, D damaged, A attempts during outage,
  R s to recover, B MiB served per client
A counts the connections during an outage, and the requests while overloaded. R is the time
from the moment the server serves (the end of the outage or overload; otherwise the start)
until the last client ended. Exit 1 when a client reported success with a wrong file.
Run it through scripts/fleet, which builds the driver and makes the private network namespace.
"""
import argparse
import hashlib
import os
import random
import shutil
import sys
import tempfile
import time

from clients import ClientFleet
from listener import CountingListener, OverloadedListener
from packageserver import PackageServer

SCENARIOS = ("outage", "new-version", "no-ranges", "overloaded")
DOWN_SCENARIOS = {"outage": 120, "overloaded": 60}  # the scenarios with a time the server does
                                                    # not serve, and its default length
MIB = 1 << 20
POLL_S = 0.05
PROGRESS_EVERY_S = 10
FILE_NAME = "Fleet.bin"


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog="fleet", description="a fleet of fetch drivers "
                                     "against one package server")
    parser.add_argument("--fetch", required=True, help="the native fetch driver")
    # Each client holds up to five connections, and nginx has 1024: beyond about 200 clients
    # the fleet also measures nginx running short (the summary then says so).
    parser.add_argument("--clients", type=_number_from_to(1, 1000), default=200)
    parser.add_argument("--scenario", choices=SCENARIOS, default="outage")
    parser.add_argument("--outage", type=_number_from_to(1, 3600),
                        help="seconds the server is down (outage, default 120) or overloaded "
                             "(overloaded, default 60)")
    parser.add_argument("--retry-after", type=_number_from_to(1, 3600), default=60,
                        help="the Retry-After seconds of the overloaded server's 503")
    parser.add_argument("--time-limit", type=_number_from_to(1, 24 * 3600),
                        help="seconds from the start until the clients still running are "
                             "stopped (default: the outage, if any, plus 240)")
    parser.add_argument("--size", type=_number_from_to(1, 256 * MIB), default=3 * MIB,
                        help="package size in bytes")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    arguments = parser.parse_args(argv)
    if not os.access(arguments.fetch, os.X_OK):
        parser.error("--fetch: %s is not a program" % arguments.fetch)
    outage = 0
    if arguments.scenario in DOWN_SCENARIOS:
        outage = arguments.outage or DOWN_SCENARIOS[arguments.scenario]
    arguments.outage = outage
    if arguments.time_limit is None:
        arguments.time_limit = outage + 240
    if arguments.time_limit <= outage:
        parser.error("--time-limit must be longer than the outage")
    return arguments


def _number_from_to(low, high):
    def number(text):
        if not text.isdigit() or not low <= int(text) <= high:
            raise argparse.ArgumentTypeError("wants a whole number from %d to %d" % (low, high))
        return int(text)
    return number


def write_packages(root, scenario, size):
    """Writes the package the server serves; returns (digest a client must end with, the
    digest to pin or None, the served size). The new version is a little longer, as a
    rebuilt package usually is."""
    old = random.Random(1).randbytes(size)
    served = random.Random(2).randbytes(size + 4096) if scenario == "new-version" else old
    folder = os.path.join(root, "download")
    os.makedirs(folder)
    with open(os.path.join(folder, FILE_NAME), "wb") as stream:
        stream.write(served)
    old_digest = hashlib.sha256(old).hexdigest()
    pin = old_digest if scenario == "new-version" else None
    return old_digest, pin, len(served)


def loopback_bytes():
    """Bytes that crossed the namespace's loopback so far, headers and both directions
    included: what really left nginx's sockets, unlike its log, which also counts what it
    handed to a socket that the client closed unread."""
    # /proc/net follows the reader's network namespace; /sys/class/net that of the mount.
    with open("/proc/net/dev") as counters:
        for line in counters:
            name, _, fields = line.partition(":")
            if name.strip() == "lo":
                return int(fields.split()[8])  # the first transmit field: bytes
    raise RuntimeError("no loopback in /proc/net/dev")


def write_server_extra(work, scenario, port=None):
    if scenario == "overloaded" and port:
        text = "listen %d;\n" % port  # every loopback address: each client comes to its own
    elif scenario == "no-ranges":
        text = "max_ranges 0;\n"  # a ranged request gets 200 and the whole file
    else:
        return None
    path = os.path.join(work, scenario + ".conf")
    with open(path, "w") as stream:
        stream.write(text)
    return path


class Run:
    def __init__(self, arguments, work):
        self.arguments = arguments
        self.work = work
        repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        root = os.path.join(work, "root")
        self.expected, self.pin, self.served_size = write_packages(root, arguments.scenario,
                                                                   arguments.size)
        self.server = PackageServer(repo, os.path.join(work, "nginx"), root,
                                    write_server_extra(work, arguments.scenario))
        self.asked = {}  # overloaded: loopback address -> when each of its requests came
        self.listener = None
        self.fleet = None
        self.attempts = 0

    def execute(self):
        arguments = self.arguments
        overloaded = arguments.scenario == "overloaded"
        host = "{host}" if overloaded else "127.0.0.1"
        if arguments.outage:
            self.listener = (OverloadedListener(arguments.retry_after) if overloaded
                             else CountingListener())
            self.listener.start()
            port = self.listener.port
        else:
            port = self.server.start(0)
        self.fleet = ClientFleet(arguments.fetch, arguments.clients,
                                 "http://%s/download/%s" % (host, FILE_NAME), port,
                                 os.path.join(self.work, "clients"), self.pin)
        self.loopback_before = loopback_bytes()
        self.started = time.monotonic()
        self.fleet.start()
        self.serving_since = self.started
        if arguments.outage:
            self.wait_until(arguments.outage, stop_when_all_ended=False)
            self.attempts = self.listener.stop()
            if overloaded:
                self.attempts = sum(len(times) for times in self.listener.asked.values())
                self.asked = self.listener.asked
                self.server.extra = write_server_extra(self.work, arguments.scenario, port)
            self.listener = None
            self.server.start(port)
            self.serving_since = time.monotonic()
            say("server up after %.1f s; %d %s"
                % (self.serving_since - self.started, self.attempts,
                   "requests while overloaded" if overloaded else "attempts during the outage"))
        self.wait_until(arguments.time_limit, stop_when_all_ended=True)
        self.fleet.stop_remaining()
        self.loopback = loopback_bytes() - self.loopback_before
        self.served = self.server.served_bytes()
        self.requests = self.server.request_count()
        self.shortages = self.server.shortage_warnings()
        self.server.stop()
        self.fleet.judge(self.expected)

    def wait_until(self, seconds, stop_when_all_ended):
        next_progress = time.monotonic() + PROGRESS_EVERY_S
        while time.monotonic() - self.started < seconds:
            running = self.fleet.poll()
            if stop_when_all_ended and running == 0:
                return
            if time.monotonic() >= next_progress:
                next_progress += PROGRESS_EVERY_S
                self.show_progress(running)
            time.sleep(POLL_S)

    def show_progress(self, running):
        seen = ("%d attempts" % self.listener.attempts if self.listener
                else "%d requests" % self.server.request_count())
        say("%.0f s: %d running, %d ended, %s"
            % (time.monotonic() - self.started, running, self.fleet.ended_count(), seen))

    def cleanup(self):
        if self.listener:
            self.listener.stop()
        if self.fleet:
            self.fleet.stop_remaining()
        self.server.stop()

    def report(self):
        clients = self.arguments.clients
        ends = [client.ended_at for client in self.fleet.clients]
        recover_s = max(0.0, max(ends) - self.serving_since)
        per_client = self.served / clients
        say("served %.1f MiB in %d requests (%.1f per client): %.2f whole files of %d bytes "
            "per client; %.1f MiB crossed the loopback (%.2f whole files per client)"
            % (self.served / MIB, self.requests, self.requests / clients,
               per_client / self.served_size, self.served_size, self.loopback / MIB,
               self.loopback / clients / self.served_size))
        for count, example in self.fleet.reasons():
            say("%d failed, e.g.: %s" % (count, example))
        if self.shortages:
            say("nginx ran short of connections %d times (worker_connections)" % self.shortages)
        if self.arguments.scenario == "overloaded":
            self.report_overload()
        damaged = self.fleet.count("damaged")
        print("fleet %s: %d clients, %d completed, %d failed, %d damaged, %d attempts during "
              "outage, %.1f s to recover, %.1f MiB served per client"
              % (self.arguments.scenario, clients, self.fleet.count("completed"),
                 self.fleet.count("failed"), damaged, self.attempts, recover_s,
                 per_client / MIB), flush=True)
        return 1 if damaged else 0


    def report_overload(self):
        """How often each client asked while overloaded, against the Retry-After it got."""
        counts = [len(times) for times in self.asked.values()]
        gaps = [later - earlier for times in self.asked.values()
                for earlier, later in zip(times, times[1:])]
        say("overloaded for %d s with Retry-After %d s: %d of %d clients asked, %d requests, "
            "at most %d by one client; shortest gap between two requests of one client: %s"
            % (self.arguments.outage, self.arguments.retry_after, len(counts),
               self.arguments.clients, sum(counts), max(counts, default=0),
               "%.1f s" % min(gaps) if gaps else "none (one request each)"))


def say(text):
    print("fleet: " + text, flush=True)


def main(argv):
    arguments = parse_arguments(argv)
    work = tempfile.mkdtemp(prefix="fleet.")
    run = None
    try:
        run = Run(arguments, work)
        say("%d clients, scenario %s, time limit %d s, work folder %s"
            % (arguments.clients, arguments.scenario, arguments.time_limit, work))
        run.execute()
        return run.report()
    finally:
        if run:
            run.cleanup()
        if not arguments.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
