#!/usr/bin/env python3
"""qssnmpd beside a plain net-snmp handler serving the same bindings.

Starts qssim (the demo scenario, a generated large server or a scenario
file) in a private IPC prefix and registry store, and qssnmpd standalone on a
loopback port and as AgentX subagent of a private snmpd. It dumps qssnmpd's
walk of its three views (qsbenchclient dump) and starts qsreplay on that
dump: a plain net-snmp agent with one handler registration per table that
serves the same names, types and values, standalone and as AgentX subagent
of a second private snmpd. It records qssnmpd's answers to the walks and
GETs and starts a bare UDP responder that answers each request with the
recorded answer (qsbenchclient floor): the transport's floor, standalone.

Then, in rounds that interleave the agents (who goes first alternates), one
client process of ours on raw UDP (qsbenchclient, no tool start-up, no MIB
loading) times

  bulkR     a whole-MIB GETBULK walk with R repetitions (R from --bulk)
  walk      a whole-MIB GET-NEXT walk
  get1      GETs of one binding  (--gets per sample; p50 and p99 latency)
  get20     GETs of 20 bindings  (the same)
  clientsN  N clients walking the whole MIB at once, GETBULK of 50 (--clients)
  cpu       the agent's CPU time per binding over GETBULK walks of 50
            (all its threads, from /proc/PID/task/*/schedstat)
  allocwalk, allocget
            heap allocations per binding in GETBULK walks of 50 and in
            GETs of 20 (needs --count-allocations: the agents then run with
            our LD_PRELOAD counter, lib/libqsalloccount.so)
  syswalk, sysget
            system calls per binding, the same way (strace -c -f on the
            agent; for AgentX the subagent's only)

and prints per operation and path the median and range of each target,
bindings per second (walks) or latency (GETs), and the ratio to the plain
handler (>= 1 for walks, <= 1 for latencies: as fast as the handler).

With --cpus A,B,C the masters and qssim run on CPU A, the agents and the
responder on B and the client on C; "none" leaves placement to the kernel.
The default, 12,13,13, puts the client on the agents' CPU: on a virtual
machine a CPU that a packet wakes from idle costs tens to hundreds of
microseconds of the host's scheduling, for every agent alike, which swamps
what the agents do (a GET of one binding: about 145 us at the median with
the client on a CPU of its own, 31-35 us beside the agent). On one CPU a
round trip costs what the client, the kernel and the agent spend on it.
--keep-awake, with the client on a CPU of its own, instead keeps the
agents' and the client's CPUs busy with spinners of the lowest scheduling
class (SCHED_IDLE, which gives way at once to any other task).

Everything it starts runs in its own temporary directory and is stopped
and removed at the end, also on Ctrl-C. Exit codes: 0 done, 1 a step
failed, 2 bad usage, 77 a tool is missing.

Examples:
  bench/e2e_compare.py --build build-rel --json demo.json
  bench/e2e_compare.py --build build-rel --scenario large --rounds 5 --ops bulk50,get1,get20,cpu
  bench/e2e_compare.py --build build-rel --paths standalone --ops bulk50,clients32
"""
import argparse
import glob
import json
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import e2e_common as e2e  # noqa: E402

# The served tables in serving order: name, view (0-2), the table's OID
# below its view's root (the private view's root follows the enterprise arc).
TABLES = [
    ("applTable", 0, "1"), ("assocTable", 0, "2"),
    ("rdbmsDbTable", 1, "1.1"), ("rdbmsDbInfoTable", 1, "1.2"), ("rdbmsDbParamTable", 1, "1.3"),
    ("rdbmsDbLimitedResourceTable", 1, "1.4"), ("rdbmsSrvTable", 1, "1.5"), ("rdbmsSrvInfoTable", 1, "1.6"),
    ("rdbmsSrvParamTable", 1, "1.7"), ("rdbmsSrvLimitedResourceTable", 1, "1.8"), ("rdbmsRelTable", 1, "1.9"),
    ("qsServerTable", 2, "1.1"), ("qsDatabaseTable", 2, "1.2"), ("qsTableTable", 2, "1.3"),
    ("qsActiveTableTable", 2, "1.4"), ("qsFragmentTable", 2, "1.5"), ("qsDbspaceTable", 2, "1.6"),
    ("qsChunkTable", 2, "1.7"), ("qsLogicalLogTable", 2, "1.8"), ("qsPhysicalLogTable", 2, "1.9"),
    ("qsSessionTable", 2, "1.10"), ("qsLockTable", 2, "1.11"), ("qsBarTable", 2, "1.12"),
    ("qsSqlHostTable", 2, "1.13"), ("qsSnmpTable", 2, "1.14"),
]
PATHS = ("standalone", "agentx")
TARGETS = ("qssnmpd", "replay", "floor")
LARGE = {"databases": 100, "tables": 200, "sessions": 2000, "locks": 5}


def log(*parts):
    print(time.strftime("%H:%M:%S"), *parts, file=sys.stderr, flush=True)


def enterprise_arc(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("vendorEnterpriseArc:"):
                    return int(line.split("=", 1)[1])
    except (OSError, ValueError):
        pass
    return 32473


def view_roots(arc):
    return [".1.3.6.1.2.1.27", ".1.3.6.1.2.1.39", f".1.3.6.1.4.1.{arc}.1.1"]


def words(line):
    """key=value words of one result line."""
    out = {}
    for w in line.split():
        k, _, v = w.partition("=")
        out[k] = float(v)
    return out


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    p.add_argument("--build", default=os.environ.get("QS_BUILD_DIR", os.path.join(REPO, "build")),
                   help="build directory with bin/qssim, bin/qssnmpd, bin/qsreplay, bin/qsbenchclient, bin/qsreg")
    p.add_argument("--agent-build", help="take qssim, qssnmpd, its library and qsreg from this build directory "
                                          "instead (an older tree, for before-and-after figures)")
    p.add_argument("--scenario", default="demo",
                   help="demo, large (qssim generate: 100 databases x 200 tables, 2,000 sessions, 10,000 "
                        "locks) or a scenario file")
    p.add_argument("--rounds", type=int, default=5, help="samples per measurement, interleaved (default 5)")
    p.add_argument("--ops", default="bulk10,bulk25,bulk50,walk,get1,get20,clients32,cpu",
                   help="comma list of bulkR, walk, get1, get20, clientsN, cpu")
    p.add_argument("--paths", default=",".join(PATHS), help="comma list of " + ", ".join(PATHS))
    p.add_argument("--gets", type=int, default=2000, help="GET requests per get1/get20 sample (default 2000)")
    p.add_argument("--sample", type=int, default=100000,
                   help="bindings a walk sample covers at least, in whole walks (default 100000)")
    p.add_argument("--cpus", default="12,13,13",
                   help="CPUs for masters+qssim, agents, client (default 12,13,13; 'none': unpinned)")
    p.add_argument("--count-allocations", action="store_true",
                   help="run the agents with the allocation counter (for allocwalk, allocget)")
    p.add_argument("--keep-awake", action="store_true",
                   help="SCHED_IDLE spinners on the agents' and the client's CPUs (when they differ)")
    p.add_argument("--json", help="also write every sample and the summary to this file")
    p.add_argument("--serve", type=float, default=0,
                   help="only start everything, print the ports, PIDs and GET names, and keep serving this many "
                        "seconds (for perf, strace and the allocation counter)")
    p.add_argument("--refresh", type=int, default=10,
                   help="the agent's refresh period in seconds (default 10, as installed)")
    a = p.parse_args(argv)
    a.ops = [o for o in a.ops.split(",") if o]
    a.paths = [x for x in a.paths.split(",") if x]
    bad = [x for x in a.paths if x not in PATHS]
    for o in a.ops:
        if o in ("walk", "get1", "get20", "cpu", "allocwalk", "allocget", "syswalk", "sysget"):
            continue
        for head in ("bulk", "clients"):
            if o.startswith(head) and o[len(head):].isdigit() and int(o[len(head):]) > 0:
                break
        else:
            bad.append(o)
    a.cpus = None if a.cpus == "none" else a.cpus.split(",")
    if any(o.startswith("alloc") for o in a.ops) and not a.count_allocations:
        bad.append("allocwalk/allocget need --count-allocations")
    if a.cpus is not None and len(a.cpus) != 3:
        bad.append("--cpus needs three CPUs")
    if bad or a.rounds < 1 or a.gets < 1 or a.refresh < 1:
        p.error("unknown or bad value: " + ", ".join(bad or ["--rounds/--gets/--refresh must be >= 1"]))
    return a


class Bench:
    def __init__(self, args):
        self.a = args
        self.bin = os.path.join(args.build, "bin")
        self.arc = enterprise_arc(args.build)
        self.roots = view_roots(self.arc)
        self.table_oids = [self.roots[v] + "." + s for _, v, s in TABLES]
        self.samples = []

    def pinned(self, role, argv):
        if self.a.cpus is None:
            return argv
        return ["taskset", "-c", self.a.cpus[role]] + argv

    def client(self, *args, timeout=3600):
        argv = self.pinned(2, [os.path.join(self.bin, "qsbenchclient")] + [str(x) for x in args])
        r = subprocess.run(argv, capture_output=True, text=True, timeout=timeout)
        e2e.check(r.returncode == 0, f"{' '.join(argv[:12])} ...: {r.stderr.strip()}")
        return r.stdout

    # set-up ---------------------------------------------------------------
    def scenario_path(self, w):
        s = self.a.scenario
        if s == "demo":
            return os.path.join(REPO, "tools", "qssim", "scenarios", "demo.json")
        if s == "large":
            out = os.path.join(w.tmp, "large.json")
            w.run_checked([w.tool("qssim"), "generate", "--out", out, "--databases", str(LARGE["databases"]),
                           "--tables", str(LARGE["tables"]), "--sessions", str(LARGE["sessions"]),
                           "--locks", str(LARGE["locks"])], timeout=300)
            return out
        return os.path.abspath(s)

    def start_master(self, w, name):
        """A private snmpd as AgentX master: (process, UDP port, socket)."""
        port = e2e.free_port()
        sock = os.path.join(w.tmp, f"{name}.sock")
        conf = os.path.join(w.tmp, f"{name}.conf")
        with open(conf, "w") as f:
            f.write(f"master agentx\nagentXSocket unix:{sock}\nagentaddress udp:127.0.0.1:{port}\n"
                    "rocommunity public 127.0.0.1\ndontLogTCPWrappersConnects yes\n")
        p = w.start(self.pinned(0, ["snmpd", "-f", "-C", "-c", conf, "-I", "-smux", "-Lo", "-p",
                                    os.path.join(w.tmp, f"{name}.pid")]), f"{name}.log")
        e2e.check(e2e.wait_for(lambda: os.path.exists(sock) or p.poll() is not None, 15) and p.poll() is None,
                  "snmpd did not start: " + w.log(p))
        return p, port, sock

    def keep_awake(self, w):
        """Spinners on the agents' and the client's CPUs, when they differ."""
        if self.a.cpus[1] == self.a.cpus[2]:
            log("--keep-awake: the client shares the agents' CPU, nothing to keep awake")
            return
        for cpu in (self.a.cpus[1], self.a.cpus[2]):
            w.start(["taskset", "-c", cpu, "chrt", "-i", "0", "sh", "-c", "while :; do :; done"], f"spinner-{cpu}.log")

    def agent_env(self, w, key):
        """The agent's environment: the allocation counter when asked for."""
        if not self.a.count_allocations:
            return None
        env = dict(w.env)
        env["LD_PRELOAD"] = os.path.join(self.a.build, "lib", "libqsalloccount.so")
        env["QS_ALLOC_COUNT_FILE"] = self.alloc_file(w, key)
        return env

    def alloc_file(self, w, key):
        return os.path.join(w.tmp, f"allocs-{key[0]}-{key[1]}")

    def allocations(self, w, key):
        try:
            with open(self.alloc_file(w, key), "rb") as f:
                return int.from_bytes(f.read(8), "little")
        except OSError:
            return 0

    def start(self, w):
        t0 = time.monotonic()
        self.w = w
        if self.a.cpus is not None and self.a.keep_awake:
            self.keep_awake(w)
        w.scenario = self.scenario_path(w)
        self.qssim = w.start_server()
        if self.a.cpus is not None:
            subprocess.run(["taskset", "-a", "-p", "-c", self.a.cpus[0], str(self.qssim.pid)],
                           capture_output=True)
        log(f"qssim up ({self.a.scenario}) in {time.monotonic() - t0:.1f} s")
        w.write_agent_key(refresh=str(self.a.refresh), level="WARN")
        self.ports = {("qssnmpd", "standalone"): e2e.free_port()}
        self.procs = {}
        self.procs[("qssnmpd", "standalone")] = w.start(
            self.pinned(1, [w.tool("qssnmpd"), "--listen", f"udp:127.0.0.1:{self.ports[('qssnmpd', 'standalone')]}"]),
            "qssnmpd-standalone.log", env=self.agent_env(w, ("qssnmpd", "standalone")))
        if "agentx" in self.a.paths:
            m, port, sock = self.start_master(w, "snmpd-qssnmpd")
            self.ports[("qssnmpd", "agentx")] = port
            self.procs[("qssnmpd", "agentx")] = w.start(self.pinned(1, [w.tool("qssnmpd"), "--agentx", sock]),
                                                        "qssnmpd-agentx.log",
                                                        env=self.agent_env(w, ("qssnmpd", "agentx")))
        for path in self.a.paths:
            self.wait_served(("qssnmpd", path))
        log(f"qssnmpd serving in {time.monotonic() - t0:.1f} s")
        self.dump = os.path.join(w.tmp, "walk.dump")
        with open(self.dump, "w") as f:
            f.write(self.client("dump", "--port", self.ports[("qssnmpd", "standalone")], *self.roots))
        with open(self.dump) as f:
            self.bindings = sum(1 for _ in f)
        log(f"qssnmpd serves {self.bindings} bindings")
        e2e.check(self.bindings > 0, "qssnmpd served nothing")
        replay = [os.path.join(self.bin, "qsreplay"), "--dump", self.dump]
        for t in self.table_oids:
            replay += ["--table", t]
        self.ports[("replay", "standalone")] = e2e.free_port()
        self.procs[("replay", "standalone")] = w.start(
            self.pinned(1, replay + ["--listen", f"udp:127.0.0.1:{self.ports[('replay', 'standalone')]}"]),
            "qsreplay-standalone.log", env=self.agent_env(w, ("replay", "standalone")))
        if "agentx" in self.a.paths:
            m, port, sock = self.start_master(w, "snmpd-replay")
            self.ports[("replay", "agentx")] = port
            self.procs[("replay", "agentx")] = w.start(self.pinned(1, replay + ["--agentx", sock]),
                                                       "qsreplay-agentx.log",
                                                       env=self.agent_env(w, ("replay", "agentx")))
        for path in self.a.paths:
            self.wait_served(("replay", path))
        self.check_same_walk()
        self.pick_get_names()
        self.start_floor(w)

    def wait_served(self, key):
        first = self.roots[0]

        def served():
            argv = [os.path.join(self.bin, "qsbenchclient"), "walk", "--bulk", "1", "--port",
                    str(self.ports[key]), first]
            r = subprocess.run(argv, capture_output=True, text=True, timeout=30)
            return r.returncode == 0 and words(r.stdout).get("bindings", 0) > 0
        e2e.check(e2e.wait_for(served, 120, 0.5), f"{key[0]} ({key[1]}) did not serve the first view")

    def check_same_walk(self):
        """Every agent's walk gives the dump's names and types; the replay's
        gives the dump itself (qssnmpd's counters and times move on)."""
        with open(self.dump) as f:
            want = f.read()
        shape = lambda text: [line.rsplit(" ", 1)[0] for line in text.splitlines()]  # noqa: E731
        for key, port in self.ports.items():
            got = self.client("dump", "--port", port, *self.roots)
            same = got == want if key[0] == "replay" else shape(got) == shape(want)
            e2e.check(same, f"{key[0]} ({key[1]}) walks to other bindings than the dump")

    def pick_get_names(self):
        """One binding for get1 (the first of the server table, as a manager
        polls it) and 20 spread over the MIB for get20."""
        with open(self.dump) as f:
            names = [line.split()[0] for line in f]
        server = next((n for n in names if n.startswith(self.table_oids[11] + ".")), names[0])
        step = max(1, len(names) // 20)
        self.get_names = {"get1": [server], "get20": names[::step][:20]}

    def start_floor(self, w):
        self.record = os.path.join(w.tmp, "answers.rec")
        port = self.ports[("qssnmpd", "standalone")]
        for op in self.a.ops:
            if op.startswith("bulk") or op.startswith("clients") or op == "cpu":
                reps = int(op[4:]) if op.startswith("bulk") else 50
                self.client("record", "--port", port, "--bulk", reps, "--out", self.record, *self.roots)
            elif op == "walk":
                self.client("record", "--port", port, "--bulk", 0, "--out", self.record, *self.roots)
            elif op.startswith("get"):
                self.client("get", "--port", port, "--requests", 1, "--out", self.record, *self.get_names[op])
        if not os.path.exists(self.record):
            return
        self.ports[("floor", "standalone")] = e2e.free_port()
        self.procs[("floor", "standalone")] = w.start(
            self.pinned(1, [os.path.join(self.bin, "qsbenchclient"), "floor", "--port",
                            str(self.ports[("floor", "standalone")]), "--answers", self.record]), "floor.log")
        time.sleep(0.3)

    # measurements -----------------------------------------------------------
    def cpu_ns(self, key):
        total = 0
        for f in glob.glob(f"/proc/{self.procs[key].pid}/task/*/schedstat"):
            try:
                with open(f) as s:
                    total += int(s.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass
        return total

    def repeats(self, path="standalone", bulk=50):
        """Whole walks in one sample: at least --sample bindings for GETBULK
        walks standalone, a tenth for GET-NEXT walks (a round trip per
        binding) and a tenth again through AgentX (whose master asks one
        GET-NEXT per repetition)."""
        sample = self.a.sample // (1 if bulk > 0 else 10) // (1 if path == "standalone" else 10)
        return max(1, -(-sample // self.bindings))

    def measure(self, op, target, path):
        key = (target, path)
        port = self.ports[key]
        if op.startswith("bulk") or op == "walk":
            reps = int(op[4:]) if op.startswith("bulk") else 0
            out = self.client("walk", "--port", port, "--bulk", reps, "--repeat", self.repeats(path, reps), *self.roots)
            runs = [words(line) for line in out.splitlines()]
            e2e.check(all(r["bindings"] == self.bindings for r in runs), f"{target} {path}: a walk came out short")
            secs = sum(r["seconds"] for r in runs)
            return {"value": sum(r["bindings"] for r in runs) / secs, "unit": "b/s", "seconds": secs}
        if op.startswith("clients"):
            n = int(op[7:])
            r = words(self.client("clients", "--port", port, "--clients", n, "--bulk", 50, *self.roots))
            e2e.check(r["bindings"] == n * self.bindings, f"{target} {path}: a client's walk came out short")
            return {"value": r["bindings"] / r["seconds"], "unit": "b/s", "seconds": r["seconds"]}
        if op.startswith("get"):
            r = words(self.client("get", "--port", port, "--requests", self.a.gets, *self.get_names[op]))
            return {"value": r["p50_us"], "p99": r["p99_us"], "mean": r["mean_us"], "unit": "us"}
        if op == "cpu":
            before = self.cpu_ns(key)
            out = self.client("walk", "--port", port, "--bulk", 50, "--repeat", self.repeats(path), *self.roots)
            n = sum(words(line)["bindings"] for line in out.splitlines())
            return {"value": (self.cpu_ns(key) - before) / 1000.0 / n, "unit": "us/b"}
        if op in ("allocwalk", "allocget", "syswalk", "sysget"):
            return self.count_per_binding(op, key)
        raise ValueError(op)

    def count_work(self, op, key):
        """The work counted: GETBULK walks of 50 or GETs of 20; bindings."""
        port = self.ports[key]
        if op.endswith("walk"):
            out = self.client("walk", "--port", port, "--bulk", 50, "--repeat", self.repeats(key[1]), *self.roots)
            return sum(words(line)["bindings"] for line in out.splitlines())
        n = max(1, self.a.gets // 4)
        self.client("get", "--port", port, "--requests", n, *self.get_names["get20"])
        return n * len(self.get_names["get20"])

    def count_per_binding(self, op, key):
        if op.startswith("alloc"):
            before = self.allocations(self.w, key)
            n = self.count_work(op, key)
            return {"value": (self.allocations(self.w, key) - before) / n, "unit": "n/b"}
        out = os.path.join(self.w.tmp, "strace.txt")
        tracer = subprocess.Popen(["strace", "-c", "-f", "-o", out, "-p", str(self.procs[key].pid)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)  # attached to every thread
        n = self.count_work(op, key)
        tracer.send_signal(signal.SIGINT)
        tracer.wait(30)
        calls = 0
        with open(out) as f:
            for line in f:
                parts = line.split()
                # % time, seconds, usecs/call, calls, [errors,] total
                if parts and parts[-1] == "total":
                    calls = int(parts[3])
        return {"value": calls / n, "unit": "n/b"}

    def targets(self, op, path):
        """Who is measured: the floor answers recorded walks and GETs only,
        standalone."""
        out = ["qssnmpd", "replay"]
        timed = op in ("walk", "get1", "get20") or op.startswith("bulk") or op.startswith("clients")
        if timed and path == "standalone" and ("floor", "standalone") in self.ports:
            out.append("floor")
        return out

    def run(self, w):
        self.start(w)
        if self.a.serve > 0:
            print(json.dumps({"ports": {f"{t}-{p}": v for (t, p), v in self.ports.items()},
                              "pids": {f"{t}-{p}": v.pid for (t, p), v in self.procs.items()},
                              "roots": self.roots, "get": self.get_names, "dump": self.dump}), flush=True)
            time.sleep(self.a.serve)
            return
        t0 = time.monotonic()
        for r in range(self.a.rounds):
            for i, op in enumerate(self.a.ops):
                for path in self.a.paths:
                    order = self.targets(op, path)
                    if (r + i) % 2:
                        order.reverse()
                    for target in order:
                        s = self.measure(op, target, path)
                        s.update({"op": op, "path": path, "target": target, "round": r})
                        self.samples.append(s)
            log(f"round {r + 1}/{self.a.rounds} done ({time.monotonic() - t0:.0f} s)")
        for p in list(w.procs):
            e2e.check(p.poll() is None, f"{os.path.basename(p.log_path)} ended early: {w.log(p)[-2000:]}")

    def peak_rss(self):
        out = {}
        for label, p in [("qssim", self.qssim)] + [(f"{t}-{path}", p) for (t, path), p in self.procs.items()]:
            try:
                with open(f"/proc/{p.pid}/status") as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            out[label] = int(line.split()[1])
            except OSError:
                pass
        return out

    # report -----------------------------------------------------------------
    def summary(self):
        rows = []
        for op in self.a.ops:
            for path in self.a.paths:
                row = {"op": op, "path": path}
                for target in TARGETS:
                    ss = [s for s in self.samples if (s["op"], s["path"], s["target"]) == (op, path, target)]
                    if not ss:
                        continue
                    v = [s["value"] for s in ss]
                    row[target] = {"median": statistics.median(v), "min": min(v), "max": max(v), "unit": ss[0]["unit"]}
                    if "p99" in ss[0]:
                        p99 = [s["p99"] for s in ss]
                        row[target].update({"p99": statistics.median(p99), "p99_min": min(p99), "p99_max": max(p99)})
                q, n = row["qssnmpd"]["median"], row["replay"]["median"]
                row["ratio"] = q / n if n else None
                if "p99" in row["qssnmpd"]:
                    row["ratio_p99"] = row["qssnmpd"]["p99"] / row["replay"]["p99"]
                rows.append(row)
        return rows

    def print_table(self, rows, rss):
        print(f"qssnmpd beside qsreplay (plain net-snmp handler, same {self.bindings} bindings) and the bare "
              f"responder (floor); scenario {self.a.scenario}, {self.a.rounds} rounds, "
              f"{time.strftime('%Y-%m-%d %H:%M')}, {platform.node()}, load {os.getloadavg()[0]:.1f}")
        print("median [min-max] per target; ratio qssnmpd/replay on the medians "
              "(walks b/s: >= 1 is faster; GETs and CPU: <= 1 is faster)")
        fmt = lambda c: (f"{c['median']:.2f} [{c['min']:.2f}-{c['max']:.2f}]" if c["unit"] in ("us/b", "n/b") else  # noqa: E731
                         f"{c['median']:.0f} [{c['min']:.0f}-{c['max']:.0f}]")
        for r in rows:
            cells = [f"{r['op']:<10} {r['path']:<10} {r['qssnmpd']['unit']:<5}"]
            for t in TARGETS:
                if t in r:
                    cells.append(f"{t} {fmt(r[t])}")
                    if "p99" in r[t]:
                        cells.append(f"p99 {r[t]['p99']:.0f} [{r[t]['p99_min']:.0f}-{r[t]['p99_max']:.0f}]")
            cells.append(f"ratio {r['ratio']:.2f}" + (f" (p99 {r['ratio_p99']:.2f})" if "ratio_p99" in r else ""))
            print("  ".join(cells))
        if rss:
            print("peak RSS: " + ", ".join(f"{k} {v / 1024:.1f} MiB" for k, v in rss.items()))


def main(argv):
    a = parse_args(argv)
    bin_dir = os.path.join(a.build, "bin")
    agent_bin = os.path.join(a.agent_build or a.build, "bin")
    needed = [os.path.join(agent_bin, t) for t in ("qssim", "qssnmpd", "qsreg")] + \
        [os.path.join(bin_dir, t) for t in ("qsreplay", "qsbenchclient")]
    missing = [t for t in (["snmpd"] if "agentx" in a.paths else []) + (["taskset"] if a.cpus else [])
               if shutil.which(t) is None] + [t for t in needed if not os.path.exists(t)]
    if missing:
        print("missing: " + ", ".join(missing) + " (build with QS_BUILD_BENCH=ON; apt-get install snmpd)",
              file=sys.stderr)
        return e2e.SKIP
    b = Bench(a)
    w = e2e.World("cmp", agent_bin, "", "", "")
    # A SIGTERM from a driver cleans up as Ctrl-C does.
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    try:
        b.run(w)
        if a.serve > 0:
            return 0
        rows = b.summary()
        rss = b.peak_rss()
        b.print_table(rows, rss)
        if a.json:
            with open(a.json, "w") as f:
                json.dump({"scenario": a.scenario, "rounds": a.rounds, "date": time.strftime("%Y-%m-%d %H:%M"),
                           "machine": platform.node(), "cpus": os.cpu_count(), "pinned": a.cpus,
                           "keep_awake": a.keep_awake,
                           "load": os.getloadavg(), "bindings": b.bindings, "peak_rss_kb": rss, "summary": rows,
                           "samples": b.samples}, f, indent=1)
        return 0
    except e2e.Fail as e:
        print("FAILED: " + str(e), file=sys.stderr)
        for p in w.procs:
            print(f"--- {p.log_path}\n{w.log(p)[-3000:]}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("interrupted", file=sys.stderr)
        return 1
    finally:
        w.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
