#!/usr/bin/env python3
"""Download benchmark: our fetch driver against aria2c and curl, from a real nginx on port 80.

Run through scripts/bench, which puts this inside a private network namespace (loopback only).
Each round runs every contender once per case in a freshly shuffled order; each output is
deleted before its run and compared with the served file afterwards (a wrong file fails the
run). Prints the medians (wall seconds, CPU seconds user+sys, peak RSS) and the ratios, and
ends with one line per case:
"ratio CASE ours/aria2c=X ours/curl=Y cpu/aria2c=Z rss/aria2c=R", with " efficiency=E" added
for the cases whose link is the limit (E: the link's best time over ours), and
" network-texts=N" for the slow cases (N: how often the installer's window would have shown
the network text, as the fetch driver's --monitor counts it: the job's no-connection
condition, or no byte for 5 s).
The wide-area case goes through bench/relay.py, which adds a delay each way and a rate limit
to every connection, the same for every contender.
The -tls cases fetch the same file over HTTPS from a second nginx on port 443 (the test
authority's server certificate, made into the build tree with --tls); every contender trusts
that authority (ours through SSL_CERT_FILE, aria2c --ca-certificate, curl --cacert). The
wide-area one goes through a relay of its own on port 4443, with the same delay and rate.
The slow cases share one bottleneck among all of a contender's connections: Linux's tbf queue
on the loopback (8 or 2 KiB/s, a 32 KiB queue, the loopback's MTU lowered to 1500), on the
server's side of a relay that adds the round trip (25 ms each way, no rate limit of its own),
so that nothing but the queue buffers between nginx and the bottleneck.
Every run also measures its bytes on the wire, two ways, each over the file's size: what
nginx's access log counts as sent (the bodies of every request of the run: what nginx handed
to its sockets), and what crossed the case's link (the payload of the packets that left the
link's sending end, from the loopback's queue statistics: nginx's port for the direct and the
slow cases, the relay's for the wide-area one); and the run's requests.
"""
import argparse
import hashlib
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SMALL_SIZE = 14382184
LARGE_SIZE = 1 << 30
LIMIT_RATE = 512 * 1024          # bytes per second and connection
SEGMENTS = 4
WAN_DELAY = 0.025                # seconds each way, added by the relay
WAN_RATE = 512 * 1024            # bytes per second and connection, through the relay
WAN_HOST = "127.0.0.2"           # the relay listens here on port 80, nginx on 127.0.0.1
SLOW_SIZE = 633000
SLOW_HOST = "127.0.0.3"          # the slow link's relay: the round trip, no rate of its own
SLOW_DELAY = 0.025               # seconds each way
SLOW_QUEUE = 32 * 1024           # bytes the bottleneck's queue holds
SLOW_MTU = 1500
TLS_HOST = "127.0.0.1"           # the HTTPS server's name: an address its certificate holds
TLS_PORT = 443
WAN_TLS_PORT = 4443              # the wide-area relay in front of port 443
# Bytes of each packet on the loopback that are not payload: the link header (14), IPv4 (20)
# and TCP with timestamps (32).
PACKET_OVERHEAD = 14 + 20 + 32
# The loopback's classes that count the bytes crossing each link (see start_link_counters).
SERVER_CLASS = "1:10"            # nginx's replies, from ports 80 and 443 (the slow cases' tbf)
RELAY_CLASS = "1:30"             # the relays' replies to the client (127.0.0.2/3:80, :4443)


class Case:
    def __init__(self, name, file_name, size, url_path, ideal=None, host="127.0.0.1",
                 link_rate=None, tls_port=None, link_class=SERVER_CLASS):
        self.name, self.file_name, self.size, self.url_path = name, file_name, size, url_path
        self.ideal = ideal       # the best wall time the link allows, when it is the limit
        self.host = host
        self.tls_port = tls_port  # over HTTPS to this port, if set
        self.link_rate = link_rate  # bytes per second of the shared bottleneck, if any
        self.link_class = link_class  # the loopback class whose bytes crossed the case's link

    def url(self):
        if not self.tls_port:
            return f"http://{self.host}{self.url_path}"
        port = "" if self.tls_port == 443 else f":{self.tls_port}"
        return f"https://{self.host}{port}{self.url_path}"


def cases_wanted(names):
    # nginx's limiter grants every request about one second of credit up front, so with four
    # connections the whole file can take S / (4 R) - 1 s at best.
    limited_ideal = SMALL_SIZE / (SEGMENTS * LIMIT_RATE) - 1.0
    # Through the relay: one round trip for the handshake and one for the request, then four
    # connections at the relay's rate each.
    wan_ideal = 4 * WAN_DELAY + SMALL_SIZE / (SEGMENTS * WAN_RATE)
    # TLS 1.3 adds one round trip for its handshake.
    wan_tls_ideal = wan_ideal + 2 * WAN_DELAY
    def slow(name, rate):
        # One round trip for the handshake, one for the request, then the file at the rate.
        ideal = 4 * SLOW_DELAY + SLOW_SIZE / rate
        return Case(name, "Package633k.bin", SLOW_SIZE, "/download/Package633k.bin", ideal,
                    host=SLOW_HOST, link_rate=rate)
    every = [
        Case("loopback-14m", "Package14m.bin", SMALL_SIZE, "/download/Package14m.bin"),
        Case("loopback-1g", "Package1g.bin", LARGE_SIZE, "/download/Package1g.bin"),
        Case("limited-14m", "Package14m.bin", SMALL_SIZE, "/limited/Package14m.bin", limited_ideal),
        Case("wan-14m", "Package14m.bin", SMALL_SIZE, "/download/Package14m.bin", wan_ideal,
             host=WAN_HOST, link_class=RELAY_CLASS),
        Case("loopback-14m-tls", "Package14m.bin", SMALL_SIZE, "/download/Package14m.bin",
             host=TLS_HOST, tls_port=TLS_PORT),
        Case("wan-14m-tls", "Package14m.bin", SMALL_SIZE, "/download/Package14m.bin",
             wan_tls_ideal, host=TLS_HOST, tls_port=WAN_TLS_PORT, link_class=RELAY_CLASS),
        slow("slow-8k", 8 * 1024),
        slow("slow-2k", 2 * 1024),
    ]
    chosen = [c for c in every if c.name in names]
    unknown = set(names) - {c.name for c in every}
    if unknown:
        sys.exit("bench: unknown case(s): " + ", ".join(sorted(unknown)))
    return chosen


def make_file(path, size, seed):
    """A file of pseudo-random bytes, made once and kept beside the build for later runs."""
    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    rng = random.Random(seed)
    tmp = path + ".part"
    with open(tmp, "wb") as out:
        left = size
        while left:
            n = min(left, 1 << 20)
            out.write(rng.randbytes(n))
            left -= n
    os.replace(tmp, path)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


class Contender:
    def __init__(self, name, command):
        self.name = name
        self.command = command   # (url, out_dir, file_name) -> argv, env, output path or None


def ours(fetch, authority):
    def command(url, out_dir, file_name):
        env = dict(os.environ, TMPDIR=out_dir + "/")
        if authority:
            env["SSL_CERT_FILE"] = authority
        return [fetch, "--segments", str(SEGMENTS), "--monitor", url], env, None
    return Contender("ours", command)


def aria2c(authority):
    def command(url, out_dir, file_name):
        trust = ["--ca-certificate=" + authority] if authority else []
        return (["aria2c", "-x4", "-s4", "-k1M", "--file-allocation=none", "--allow-overwrite=true",
                 "--quiet=true"] + trust + ["-d", out_dir, "-o", file_name, url],
                dict(os.environ), os.path.join(out_dir, file_name))
    return Contender("aria2c", command)


def curl(authority):
    def command(url, out_dir, file_name):
        path = os.path.join(out_dir, file_name)
        trust = ["--cacert", authority] if authority else []
        return (["curl", "--silent", "--show-error", "--fail"] + trust + ["-o", path, url],
                dict(os.environ), path)
    return Contender("curl", command)


class Run:
    def __init__(self, wall, cpu, rss_kib, tail):
        self.wall, self.cpu, self.rss_kib = wall, cpu, rss_kib
        self.on_wire, self.requests = None, None  # filled from nginx's log after the run
        self.crossed = None  # filled from the link's packet counters after the run
        # Ours only: seconds after the last byte, of them waiting for the job's poll and merging.
        self.after_last_byte, self.waiting, self.merging = tail
        self.network_texts = None  # ours only: the network texts its --monitor counted


def run_once(contender, case, url, out_dir, log_path, served_digest, cpus):
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    argv, env, output = contender.command(url, out_dir, case.file_name)
    # Every run starts with no write-back pending from the one before.
    os.sync()
    # Peak RSS comes from GNU time: a child forked by this Python process would report
    # Python's own size (Linux keeps the larger resident size across exec).
    rss_file = log_path + ".rss"
    pin = ["taskset", "-c", cpus] if cpus else []
    argv = ["/usr/bin/time", "-f", "%M", "-o", rss_file] + pin + argv
    with open(log_path, "wb") as log:
        start = time.monotonic()
        child = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=log)
        stdout = child.stdout.read()
        child.stdout.close()
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.monotonic() - start
        child.returncode = os.waitstatus_to_exitcode(status)
    text = stdout.decode("utf-8", "replace")
    with open(log_path, "ab") as log:
        log.write(stdout)
    if child.returncode != 0:
        raise SystemExit(f"bench: {contender.name} failed on {case.name} (exit {child.returncode}), "
                         f"see {log_path}")
    if output is None:  # ours prints the downloaded file's path as its last line
        lines = [l for l in text.splitlines() if l.strip()]
        output = lines[-1].strip() if lines else ""
    if not os.path.isfile(output) or sha256_of(output) != served_digest:
        raise SystemExit(f"bench: {contender.name} delivered a wrong file on {case.name}: {output}")
    tail = (None, None, None)
    with open(log_path, "rb") as log:
        text = log.read()
    found = re.findall(rb"after the last byte ([0-9.]+) s(?: \(waiting ([0-9.]+) s, merging ([0-9.]+) s)?", text)
    if found:
        after, waiting, merging = found[-1]
        tail = (float(after), float(waiting) if waiting else None, float(merging) if merging else None)
    texts = re.findall(rb"the network text ([0-9]+) times", text)
    os.remove(output)
    with open(rss_file) as f:
        rss_kib = int(f.read().split()[-1])
    run = Run(wall, usage.ru_utime + usage.ru_stime, rss_kib, tail)
    run.network_texts = int(texts[-1]) if texts else None
    return run


def median(values):
    return statistics.median(values) if values else float("nan")


def start_tls_server(work, served, tls_dir):
    """nginx over HTTPS on port 443, serving the same folder."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "package-server")
    server_dir = os.path.join(work, "nginx-tls")
    env = dict(os.environ, PACKAGE_SERVER_TLS=os.path.join(tls_dir, "server.pem"))
    subprocess.run(["bash", script, "start", server_dir, served, str(TLS_PORT)], check=True,
                   stdout=subprocess.DEVNULL, env=env)
    return server_dir


def start_server(work, served):
    extra = os.path.join(work, "limited.conf")
    with open(extra, "w") as f:
        # Same files under /limited/, each connection held to LIMIT_RATE.
        f.write("location /limited/ { alias %s/download/; limit_rate %d; }\n" % (served, LIMIT_RATE))
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "package-server")
    server_dir = os.path.join(work, "nginx")
    subprocess.run(["bash", script, "start", server_dir, served, "80", extra], check=True,
                   stdout=subprocess.DEVNULL)
    return script, server_dir


def access_log(server_dir):
    return os.path.join(server_dir, "access.log")


def log_size(server_dir):
    path = access_log(server_dir)
    return os.path.getsize(path) if os.path.exists(path) else 0


def wait_server_idle(limit_s=60.0, port=80):
    """Until nginx holds no connection on its port any more: it writes a request's log line
    only once it is done with it, which on a slow link can be seconds after the client left."""
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        out = subprocess.run(["ss", "-Htn", f"( sport = :{port} )"], capture_output=True, text=True)
        if not out.stdout.strip():
            return
        time.sleep(0.2)


def served_since(server_dir, offset):
    """(body bytes nginx sent, requests) in the log lines written after offset."""
    with open(access_log(server_dir), "rb") as f:
        f.seek(offset)
        lines = f.read().decode("latin-1").splitlines()
    sent = 0
    for line in lines:
        found = re.search(r'" [0-9]{3} ([0-9]+) ', line)
        if found:
            sent += int(found.group(1))
    return sent, len(lines)


def tc(*words):
    subprocess.run(["tc"] + list(words), check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def start_link_counters():
    """Classes on the loopback that count the packets of each link's sending end: nginx's
    replies (SERVER_CLASS), the relays' replies to the client (RELAY_CLASS), the rest. Their
    rates are far above anything the loopback carries, so they only count."""
    tc("qdisc", "add", "dev", "lo", "root", "handle", "1:", "htb", "default", "20")
    for classid in (SERVER_CLASS, "1:20", RELAY_CLASS):
        tc("class", "add", "dev", "lo", "parent", "1:", "classid", classid, "htb",
           "rate", "100gbit")
    senders = [("127.0.0.1", 80, SERVER_CLASS), (TLS_HOST, TLS_PORT, SERVER_CLASS),
               (WAN_HOST, 80, RELAY_CLASS), (SLOW_HOST, 80, RELAY_CLASS),
               (TLS_HOST, WAN_TLS_PORT, RELAY_CLASS)]
    for host, port, classid in senders:
        tc("filter", "add", "dev", "lo", "parent", "1:", "protocol", "ip", "prio", "1", "u32",
           "match", "ip", "src", host + "/32", "match", "ip", "sport", str(port), "0xffff",
           "flowid", classid)


def link_payload(classid):
    """The payload bytes the class has sent so far: its bytes less each packet's headers.
    Retransmitted bytes count each time they crossed; a reply's HTTP header counts too."""
    # Packets still queued (a slow link's queue outlives the connections) are waited for.
    end = time.monotonic() + 30.0
    while True:
        out = subprocess.run(["tc", "-s", "class", "show", "dev", "lo", "classid", classid],
                             capture_output=True, text=True, check=True).stdout
        if "backlog 0b" in out or time.monotonic() > end:
            break
        time.sleep(0.2)
    found = re.search(r"Sent ([0-9]+) bytes ([0-9]+) pkt", out)
    if not found:
        raise SystemExit("bench: no packet counters for class " + classid + ":\n" + out)
    return int(found.group(1)) - int(found.group(2)) * PACKET_OVERHEAD


def start_slow_link(work, rate):
    """The shared bottleneck and the round trip of a slow case; undone by stop_slow_link."""
    subprocess.run(["ip", "link", "set", "lo", "mtu", str(SLOW_MTU)], check=True)
    # Only nginx's replies (from port 80 of 127.0.0.1, to the relay) go through the tbf
    # queue; the rest of the loopback stays unlimited.
    tc("qdisc", "add", "dev", "lo", "parent", SERVER_CLASS, "handle", "10:", "tbf",
       "rate", "%dbit" % (rate * 8), "burst", str(2 * SLOW_MTU), "limit", str(SLOW_QUEUE))
    return start_relay(work, SLOW_HOST, SLOW_DELAY, 1e12, "slow-relay.log")


def stop_slow_link(relay):
    relay.terminate()
    relay.wait()
    subprocess.run(["tc", "qdisc", "del", "dev", "lo", "parent", SERVER_CLASS, "handle", "10:"],
                   stderr=subprocess.DEVNULL)
    subprocess.run(["ip", "link", "set", "lo", "mtu", "65536"], check=True)


def start_relay(work, host=WAN_HOST, delay=WAN_DELAY, rate=WAN_RATE, log_name="relay.log",
                listen_port=80, server_port=80):
    """A link of bench/relay.py on host port 80 in front of nginx (the wide-area one unless
    told otherwise)."""
    relay = os.path.join(os.path.dirname(os.path.abspath(__file__)), "relay.py")
    log = open(os.path.join(work, log_name), "wb")
    child = subprocess.Popen([sys.executable, relay, f"{host}:{listen_port}",
                              f"127.0.0.1:{server_port}",
                              "--delay", str(delay), "--rate", str(rate)],
                             stdout=subprocess.PIPE, stderr=log)
    if child.stdout.readline().strip() != b"ready":
        child.kill()
        raise SystemExit("bench: the relay did not start, see " + log.name)
    return child


def load():
    return "load %.2f %.2f %.2f" % os.getloadavg()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fetch", required=True, help="our fetch driver")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cases",
                        default="loopback-14m,loopback-1g,limited-14m,wan-14m,slow-8k")
    parser.add_argument("--contenders", default="ours,aria2c,curl")
    parser.add_argument("--data", required=True, help="folder that keeps the served files")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--tls", default=None,
                        help="the test TLS material (ca.pem, server.pem), for the -tls cases")
    parser.add_argument("--cpus", default=None,
                        help="run every contender on these cores only (taskset -c LIST)")
    parser.add_argument("--keep", action="store_true",
                        help="keep the run's folder (nginx's access log, each run's output)")
    args = parser.parse_args()

    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 30)
    shuffle = random.Random(seed)
    cases = cases_wanted(args.cases.split(","))
    any_tls = any(c.tls_port for c in cases)
    if any_tls and not args.tls:
        sys.exit("bench: the -tls cases need --tls DIR")
    authority = os.path.join(args.tls, "ca.pem") if any_tls else None
    every = {"ours": ours(args.fetch, authority), "aria2c": aria2c(authority),
             "curl": curl(authority)}
    contenders = [every[n] for n in args.contenders.split(",")]

    served = os.path.join(args.data, "served")
    os.makedirs(os.path.join(served, "download"), exist_ok=True)
    digests = {}
    for case in cases:
        path = os.path.join(served, "download", case.file_name)
        make_file(path, case.size, case.size)
        if case.file_name not in digests:
            digests[case.file_name] = sha256_of(path)

    work = tempfile.mkdtemp(prefix="bench.", dir=args.data)
    start_link_counters()
    script, server_dir = start_server(work, served)
    relay = start_relay(work) if any(c.host == WAN_HOST for c in cases) else None
    tls_dir = start_tls_server(work, served, args.tls) if any_tls else None
    tls_relay = None
    if any(c.tls_port == WAN_TLS_PORT for c in cases):
        tls_relay = start_relay(work, TLS_HOST, log_name="tls-relay.log",
                                listen_port=WAN_TLS_PORT, server_port=TLS_PORT)
    pinned = f", contenders on cores {args.cpus}" if args.cpus else ""
    print(f"bench: {os.cpu_count()} cores{pinned}, {args.rounds} rounds, shuffle seed {seed}, "
          f"{load()}", flush=True)
    results = {}
    slow_relay = None
    try:
        for case in cases:
            url = case.url()
            case_dir = tls_dir if case.tls_port else server_dir
            case_port = TLS_PORT if case.tls_port else 80
            if case.link_rate:
                slow_relay = start_slow_link(work, case.link_rate)
            for r in range(args.rounds):
                order = contenders[:]
                shuffle.shuffle(order)
                for c in order:
                    out_dir = os.path.join(work, "out", c.name)
                    log = os.path.join(work, f"{case.name}.{c.name}.{r}.log")
                    wait_server_idle(port=case_port)
                    offset = log_size(case_dir)
                    crossed_before = link_payload(case.link_class)
                    run = run_once(c, case, url, out_dir, log, digests[case.file_name], args.cpus)
                    wait_server_idle(port=case_port)
                    sent, run.requests = served_since(case_dir, offset)
                    run.on_wire = sent / case.size
                    run.crossed = (link_payload(case.link_class) - crossed_before) / case.size
                    results.setdefault((case.name, c.name), []).append(run)
                    texts = "" if run.network_texts is None else f" {run.network_texts} net-texts"
                    print(f"  {case.name:13} round {r + 1} {c.name:7} {run.wall:8.3f} s wall "
                          f"{run.cpu:7.3f} s cpu {run.rss_kib / 1024:7.1f} MiB "
                          f"on-wire {run.on_wire:6.3f} crossed {run.crossed:6.3f} "
                          f"{run.requests:3d} requests{texts}  {load()}",
                          flush=True)
            if slow_relay:
                stop_slow_link(slow_relay)
                slow_relay = None
    finally:
        if slow_relay:
            stop_slow_link(slow_relay)
        for child in (relay, tls_relay):
            if child:
                child.terminate()
                child.wait()
        subprocess.run(["bash", script, "stop", server_dir])
        if tls_dir:
            subprocess.run(["bash", script, "stop", tls_dir])
    report(cases, contenders, results)
    if args.keep:
        print("bench: kept " + work)
    else:
        shutil.rmtree(work, ignore_errors=True)


def report(cases, contenders, results):
    print()
    print(f"{'case':13} {'contender':9} {'wall s':>8} {'cpu s':>8} {'peak RSS MiB':>13} "
          f"{'bytes-on-wire':>13} {'crossed':>8} {'requests':>8}")
    medians = {}
    for case in cases:
        for c in contenders:
            runs = results[(case.name, c.name)]
            m = (median([r.wall for r in runs]), median([r.cpu for r in runs]),
                 median([r.rss_kib for r in runs]) / 1024, median([r.on_wire for r in runs]),
                 median([r.requests for r in runs]), median([r.crossed for r in runs]))
            medians[(case.name, c.name)] = m
            print(f"{case.name:13} {c.name:9} {m[0]:8.3f} {m[1]:8.3f} {m[2]:13.1f} "
                  f"{m[3]:13.3f} {m[5]:8.3f} {m[4]:8.1f}")
    print()
    names = [c.name for c in contenders]
    for case in cases:
        if "ours" not in names:
            continue
        o = medians[(case.name, "ours")]
        parts = []
        for other in [n for n in names if n != "ours"]:
            x = medians[(case.name, other)]
            parts.append(f"vs {other}: wall {o[0] / x[0]:.3f} cpu {o[1] / x[1]:.3f} rss {o[2] / x[2]:.3f}")
        extra = ""
        if case.ideal:
            extra += f"  efficiency {case.ideal / o[0]:.3f} (ideal {case.ideal:.3f} s)"
        ours_runs = results[(case.name, "ours")]
        merging = [r.merging for r in ours_runs if r.merging is not None]
        waiting = [r.waiting for r in ours_runs if r.waiting is not None]
        if merging:
            extra += (f"  merge {median(merging):.3f} s ({median(merging) / o[0] * 100:.1f}% of ours),"
                      f" waiting for the job's poll {median(waiting):.3f} s")
        print(f"{case.name:13} " + "; ".join(parts) + extra)
    print()
    print(load())
    for case in cases:
        if "ours" not in names:
            continue
        o = medians[(case.name, "ours")]
        line = f"ratio {case.name}"
        for other in ("aria2c", "curl"):
            if other in names:
                line += f" ours/{other}={o[0] / medians[(case.name, other)][0]:.3f}"
        if "aria2c" in names:
            a = medians[(case.name, "aria2c")]
            line += f" cpu/aria2c={o[1] / a[1]:.3f} rss/aria2c={o[2] / a[2]:.3f}"
        if case.ideal:
            line += f" efficiency={case.ideal / o[0]:.3f}"
        line += f" bytes-on-wire={o[3]:.3f} crossed={o[5]:.3f}"
        texts = [r.network_texts for r in results[(case.name, "ours")] if r.network_texts is not None]
        if case.link_rate and texts:
            line += f" network-texts={median(texts):g}"
        print(line)


if __name__ == "__main__":
    main()
