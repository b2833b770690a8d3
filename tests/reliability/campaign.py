#!/usr/bin/env python3
"""The fault campaign against qssim, bounded.

Phases (all by default; --phases picks some):

  faults    qssim and qssnmpd standalone with --walkers concurrent walkers
            (GETBULK walks of the views and of the whole MIB, checked for
            order and well-formed answers) while --cycles cycles of stop,
            crash, restart, renumber, rebuild and pointer faults run in turn;
            after each cycle the agent must serve the server again. Each
            rebuild gives the server-information row's counters one new
            value in the new memory only, and a further client asking for
            them in one GET must never see two memories in one answer. Open
            descriptors, /dev/shm mappings and RSS of qssnmpd are sampled
            and must stay flat; qsSnmpTable retries and failures may grow
            only in pointer-fault cycles, and there by the guard's rule
            (3 x failures <= retries); a pointer the agent reads counts
            retries, one it never reads here (locks, recovery) none.
  mutex     a process holding COMMON_MUTEX or QSSNMP_Mutex is killed at a
            random point, --mutex-kills times: the agent must answer again
            within --wedge-seconds every time (abandoned-mutex path).
  agent     qssnmpd is killed with SIGKILL and started again --agent-kills
            times while qssim runs: it must serve within one refresh.
  registry  a registry writer is killed with SIGKILL mid-transaction
            --writer-kills times: the store opens and holds every value the
            writer reported committed.

Prints one line of figures per phase. Exit codes: 0 passed, 1 failed, 77 a
tool is missing.
  campaign.py BIN_DIR SCENARIO [--cycles N] [--walkers N] [--mutex-kills N]
              [--agent-kills N] [--writer-kills N] [--phases LIST] [--seed S]
"""
import argparse
import os
import random
import signal
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import e2e_common as e2e  # noqa: E402
import snmp_wire as wire  # noqa: E402

ARC = 32473
APPL_BASE = 32473 * 10000
POINTERS = ["process", "sessions", "network", "logs", "locks", "partitions", "recovery", "decisionSupport",
            "physicalLogBuffer", "dbspace:1", "chunk:1", "mirror:1"]
# What the agent never reads here: the lock table (locks are found through
# the sessions' transactions) and the recovery record (read only while the
# server recovers). A fault in them must count nothing; one in any other
# pointer must count retries.
UNREAD_POINTERS = {"locks", "recovery"}
ACTIONS = ["stop", "crash", "restart", "renumber", "rebuild", "fault"]
ROOTS = [[1, 3, 6, 1, 2, 1, 27], [1, 3, 6, 1, 2, 1, 39], [1, 3, 6, 1, 4, 1, ARC, 1, 1], [1, 3, 6, 1]]
SNMP_TABLE = [1, 3, 6, 1, 4, 1, ARC, 1, 1, 1, 14, 1]


def log(*parts):
    print(time.strftime("%H:%M:%S"), *parts, flush=True)


# ---- processes -------------------------------------------------------------
class Agent:
    """qssim and qssnmpd of one phase, in one World."""

    def __init__(self, w, refresh):
        self.w = w
        self.refresh = refresh
        self.number = 0
        self.port = e2e.free_port()
        self.host = None
        self.server = None

    def start_server(self):
        self.server = self.w.start_server()

    def start_host(self, extra_env=None):
        self.host = self.w.start_host(["--listen", f"udp:127.0.0.1:{self.port}"], extra_env,
                                      log_name=f"qssnmpd-{time.monotonic_ns()}.log")
        return self.host

    def ctl(self, *words, check=True):
        r = subprocess.run([self.w.tool("qssim"), "ctl", "--install-dir", self.w.install] + list(words),
                           capture_output=True, text=True, env=self.w.env, timeout=30)
        if check and r.returncode != 0:
            raise e2e.Fail(f"qssim ctl {' '.join(words)}: {r.stdout}{r.stderr}")
        return r.stdout

    def index(self):
        return APPL_BASE + self.number

    def oper_status(self, client):
        r = client.ask(wire.GET, [[1, 3, 6, 1, 2, 1, 27, 1, 1, 6, self.index()]])
        if r is None or r.get("malformed") or r["error_status"] != 0:
            return None
        name, tag, value = r["varbinds"][0]
        return value if tag == wire.INTEGER else None

    def wait_up(self, timeout):
        """Seconds until applOperStatus of the server says up, or None."""
        # Short waits: a request sent before the agent listens is lost.
        c = wire.Client(self.port, timeout=0.25)
        t0 = time.monotonic()
        try:
            while time.monotonic() - t0 < timeout:
                if self.oper_status(c) == 1:
                    return time.monotonic() - t0
                time.sleep(0.05)
            return None
        finally:
            c.close()


def serving_agent(w, refresh, extra_env=None):
    """qssim up and qssnmpd serving it, the agent key written with refresh."""
    agent = Agent(w, refresh)
    agent.start_server()
    w.write_agent_key(refresh=refresh, level="WARN")
    host = agent.start_host(extra_env)
    e2e.check(agent.wait_up(60) is not None, "the agent never served the server")
    return agent, host


def proc_sample(pid, prefix):
    """(open descriptors, /dev/shm mappings of the prefix, RSS kB) of pid."""
    fds = len(os.listdir(f"/proc/{pid}/fd"))
    maps = 0
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            if f"/dev/shm/{prefix}." in line:
                maps += 1
    rss = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    return fds, maps, rss


class Walkers:
    """n threads walking the views and the whole MIB with GETBULK."""

    def __init__(self, port, n):
        self.port = port
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.walks = self.bindings = self.timeouts = 0
        self.problems = []
        self.last_answer = [time.monotonic()] * n
        self.threads = [threading.Thread(target=self.run, args=(i,), daemon=True) for i in range(n)]

    def start(self):
        for t in self.threads:
            t.start()

    def run(self, i):
        c = wire.Client(self.port, timeout=2)
        k = i
        while not self.stop.is_set():
            root = ROOTS[k % len(ROOTS)]
            k += 1
            try:
                got = c.walk(root, bulk=20)
                with self.lock:
                    self.walks += 1
                    self.bindings += len(got)
                    self.last_answer[i] = time.monotonic()
            except RuntimeError as e:
                with self.lock:
                    if "no answer" in str(e):
                        self.timeouts += 1
                    else:
                        self.problems.append(str(e))
        c.close()

    def stuck_for(self):
        with self.lock:
            return time.monotonic() - min(self.last_answer)

    def finish(self):
        self.stop.set()
        for t in self.threads:
            t.join(15)


class RowChecker:
    """A client asking for the server-information row's counters in one GET,
    over and over: an answer holds one value throughout (the memory of a
    rebuild cycle) or the scenario's own values (a server started afresh),
    never values of two memories."""

    def __init__(self, agent):
        self.agent = agent
        self.stop = threading.Event()
        self.answers = 0
        self.mixed = []
        c = wire.Client(agent.port, timeout=2)
        self.scenario = self.ask(c)
        c.close()
        e2e.check(self.scenario is not None, "no server-information row to check")
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def ask(self, c):
        index = self.agent.index()
        r = c.ask(wire.GET, [e2e.SRV_INFO_ENTRY + [col, index] for col in e2e.SRV_INFO_COUNTERS], retries=1)
        if r is None or r.get("malformed") or r["error_status"] != 0:
            return None
        if any(tag not in (wire.COUNTER32, wire.GAUGE32) for _, tag, _ in r["varbinds"]):
            return None  # the server is down or renumbered
        return tuple(v for _, _, v in r["varbinds"])

    def run(self):
        c = wire.Client(self.agent.port, timeout=2)
        while not self.stop.is_set():
            values = self.ask(c)
            if values is None:
                continue
            self.answers += 1
            if len(set(values)) != 1 and values != self.scenario:
                self.mixed.append(values)
        c.close()

    def finish(self):
        self.stop.set()
        self.thread.join(15)


def snmp_counters(port):
    """{instance: (retries, failures)} of every qsSnmpTable row."""
    c = wire.Client(port, timeout=3)
    try:
        retries = {tuple(n[len(SNMP_TABLE) + 1:]): v for n, _, v in c.walk(SNMP_TABLE + [11], bulk=30)}
        failures = {tuple(n[len(SNMP_TABLE) + 1:]): v for n, _, v in c.walk(SNMP_TABLE + [12], bulk=30)}
    except RuntimeError:
        return None
    finally:
        c.close()
    return {k: (retries[k], failures.get(k, 0)) for k in retries}


def counter_growth(before, after):
    """(retries, failures) grown over the rows both samples have."""
    if before is None or after is None:
        return None
    dr = df = 0
    for k, (r, f) in after.items():
        if k in before:
            dr += r - before[k][0]
            df += f - before[k][1]
    return dr, df


# ---- phases ----------------------------------------------------------------
def phase_faults(w, a):
    # Watcher ticks of 2 ms instead of 10: the waits after a stop or crash
    # (back-off, down polling) shrink fivefold, so cycles follow each other
    # faster; what happens in them is the same.
    agent, host = serving_agent(w, "1", {"QS_WATCHER_TICK_US": str(a.tick_us)})
    rng = random.Random(a.seed)
    walkers = Walkers(agent.port, a.walkers)
    walkers.start()
    rows = RowChecker(agent)
    samples, recover, growth = [], [], {}
    quiet_growth = []
    for cycle in range(a.cycles):
        action = ACTIONS[cycle % len(ACTIONS)]
        e2e.check(host.poll() is None, f"qssnmpd ended in cycle {cycle}:\n{w.log(host)[-3000:]}")
        before = snmp_counters(agent.port)
        pointer = None
        if action == "stop":
            agent.ctl("stop")
            time.sleep(rng.uniform(0.2, 1.5))
            agent.ctl("start")
        elif action == "restart":
            agent.ctl("stop")
            agent.ctl("start")
        elif action == "crash":
            agent.ctl("crash", check=False)
            try:
                agent.server.wait(10)
            except subprocess.TimeoutExpired:
                raise e2e.Fail("qssim did not die on crash")
            w.stop(agent.server)
            time.sleep(rng.uniform(0.0, 1.0))
            agent.start_server()
            agent.number = 0  # a new qssim runs under the scenario's number
        elif action == "renumber":
            agent.number = 5 if agent.number == 0 else 0
            agent.ctl("stop")
            agent.ctl("start", "--number", str(agent.number))
        elif action == "rebuild":
            # The server-information counters get a value found in this
            # memory only.
            agent.ctl("rebuild", *[f"{name}={cycle}" for name in e2e.SRV_INFO_COUNTERS.values()])
        else:
            pointer = POINTERS[(cycle // len(ACTIONS)) % len(POINTERS)]
            agent.ctl("fault", pointer, "on")
            time.sleep(rng.uniform(0.3, 1.0))
            agent.ctl("fault", pointer, "off")
        took = agent.wait_up(a.recover_seconds)
        e2e.check(took is not None, f"cycle {cycle} ({action}): the agent did not serve again within "
                  f"{a.recover_seconds} s")
        recover.append(took)
        # Let every walker go through the tables once more, so reads after a
        # fault meet the restored memory.
        time.sleep(0.2)
        g = counter_growth(before, snmp_counters(agent.port))
        if g is not None:
            if pointer:
                growth.setdefault(pointer, [0, 0])
                growth[pointer][0] += g[0]
                growth[pointer][1] += g[1]
                e2e.check(3 * g[1] <= g[0], f"cycle {cycle} fault {pointer}: {g[1]} failures for {g[0]} retries")
            elif action != "renumber":
                quiet_growth.append((cycle, action, g))
        stuck = walkers.stuck_for()
        e2e.check(stuck < a.wedge_seconds, f"cycle {cycle} ({action}): a walker had no answer for {stuck:.0f} s")
        if cycle % 10 == 0 or cycle == a.cycles - 1:
            samples.append((cycle, proc_sample(host.pid, w.prefix)))
        if cycle % 100 == 99:
            log(f"faults: {cycle + 1}/{a.cycles} cycles, {walkers.walks} walks, sample {samples[-1][1]}")
    walkers.finish()
    rows.finish()
    e2e.check(not rows.mixed, f"{len(rows.mixed)} of {rows.answers} row answers mix two memories: {rows.mixed[:5]}")
    e2e.check(not walkers.problems, "walkers saw answers a manager cannot use:\n" + "\n".join(walkers.problems[:10]))
    e2e.check(not any(g != (0, 0) for _, _, g in quiet_growth),
              f"retries or failures grew without a pointer fault: {[q for q in quiet_growth if q[2] != (0, 0)]}")
    # Flat: the last sample against the first taken with the server up again.
    first, last = samples[min(1, len(samples) - 1)][1], samples[-1][1]
    e2e.check(last[0] <= first[0] + 2, f"descriptors grew: {samples}")
    e2e.check(last[1] <= first[1], f"/dev/shm mappings grew: {samples}")
    e2e.check(last[2] <= first[2] * 1.25 + 4096, f"RSS grew: {samples}")
    e2e.check(walkers.timeouts <= max(2, walkers.walks // 20), f"{walkers.timeouts} walks timed out of {walkers.walks}")
    for p, (r, f) in growth.items():
        if p in UNREAD_POINTERS:
            e2e.check((r, f) == (0, 0), f"a fault in {p}, which nothing reads, counted {r} retries, {f} failures")
        else:
            e2e.check(r > 0, f"faults in {p} were never counted")
    faults = ", ".join(f"{p} {r}/{f}" for p, (r, f) in sorted(growth.items()))
    log(f"faults: {a.cycles} cycles, {a.walkers} walkers, {walkers.walks} walks, {walkers.bindings} bindings, "
        f"{walkers.timeouts} walk time-outs, 0 out of order, {rows.answers} row answers 0 mixed, "
        f"recovery median {statistics.median(recover):.2f} s "
        f"max {max(recover):.2f} s; descriptors {first[0]}->{last[0]}, shm mappings {first[1]}->{last[1]}, "
        f"RSS {first[2]}->{last[2]} kB; retries/failures by pointer: {faults or 'none'}")
    w.stop(host)
    w.stop(agent.server)


def phase_mutex(w, a):
    agent, host = serving_agent(w, "2")
    rng = random.Random(a.seed + 1)
    walkers = Walkers(agent.port, 2)
    walkers.start()
    helper = a.helper
    waits, abandoned = [], 0
    for i in range(a.mutex_kills):
        name = "COMMON_MUTEX" if i % 2 == 0 else "QSSNMP_Mutex"
        p = subprocess.Popen([helper, "hold-mutex", name, str(rng.randint(50, 3000))], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, env=w.env)
        point = rng.choice(["before", "holding", "holding", "holding"])
        if point == "holding":
            line = p.stdout.readline()
            abandoned += line.startswith("held")
            time.sleep(rng.uniform(0, 0.3))
        else:
            time.sleep(rng.uniform(0, 0.02))
        p.kill()
        p.wait()
        p.stdout.close()
        took = agent.wait_up(a.wedge_seconds)
        e2e.check(took is not None, f"kill {i} ({name}, {point}): the agent wedged\n{w.log(host)[-2000:]}")
        waits.append(took)
        e2e.check(host.poll() is None, f"qssnmpd ended after kill {i}")
    walkers.finish()
    e2e.check(not walkers.problems, "walkers: " + "\n".join(walkers.problems[:10]))
    log(f"mutex: {a.mutex_kills} holders killed ({abandoned} while holding), answered again after median "
        f"{statistics.median(waits):.3f} s, max {max(waits):.3f} s; {walkers.walks} walks alongside")
    w.stop(host)
    w.stop(agent.server)


def phase_agent(w, a):
    agent = Agent(w, "10")
    agent.start_server()
    w.write_agent_key(refresh="10", level="WARN")
    rng = random.Random(a.seed + 2)
    times = []
    shm_before = None
    for i in range(a.agent_kills + 1):
        t0 = time.monotonic()
        host = agent.start_host()
        took = agent.wait_up(20)
        e2e.check(took is not None, f"start {i}: qssnmpd did not serve\n{w.log(host)[-2000:]}")
        times.append(time.monotonic() - t0)
        if shm_before is None:
            shm_before = len([n for n in os.listdir("/dev/shm") if n.startswith(w.prefix + ".")])
        if i == a.agent_kills:
            w.stop(host)
            break
        # Killed at a random point: idle, or in the middle of walks.
        c = wire.Client(agent.port, timeout=1)
        c.send_raw(wire.request(wire.GETBULK, [ROOTS[3]], 1, max_repetitions=50))
        time.sleep(rng.uniform(0, 0.3))
        c.close()
        w.stop(host, signal.SIGKILL)
    shm_after = len([n for n in os.listdir("/dev/shm") if n.startswith(w.prefix + ".")])
    e2e.check(max(times) < 10, f"qssnmpd took {max(times):.1f} s (more than one refresh, 10 s) to serve again")
    e2e.check(shm_after <= shm_before + 2, f"/dev/shm names grew from {shm_before} to {shm_after}")
    log(f"agent: {a.agent_kills} SIGKILLs, serving again after median {statistics.median(times[1:] or times):.2f} s, "
        f"max {max(times):.2f} s (refresh 10 s); /dev/shm names {shm_before}->{shm_after}")
    w.stop(agent.server)


def phase_registry(w, a):
    rng = random.Random(a.seed + 3)
    committed_total = 0
    for i in range(a.writer_kills):
        key = f"SOFTWARE\\Campaign\\W{i}"
        p = subprocess.Popen([a.helper, "write-registry", key, "1000000"], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, env=w.env)
        want = rng.randint(1, 150)
        last = -1
        for line in p.stdout:
            if line.startswith("committed "):
                last = int(line.split()[1])
                if last + 1 >= want:
                    break
        time.sleep(rng.uniform(0, 0.004))
        p.kill()
        p.wait()
        p.stdout.close()
        r = subprocess.run([a.helper, "check-registry", key, str(last + 1)], capture_output=True, text=True,
                           env=w.env, timeout=30)
        e2e.check(r.returncode == 0, f"writer {i}: {r.stdout}{r.stderr}")
        committed_total += last + 1
    log(f"registry: {a.writer_kills} writers killed mid-transaction, {committed_total} committed values all "
        f"found, the store opened every time")


PHASES = {"faults": phase_faults, "mutex": phase_mutex, "agent": phase_agent, "registry": phase_registry}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("bin_dir")
    p.add_argument("scenario")
    p.add_argument("--helper", help="campaign_helper (default BIN_DIR/campaign_helper)")
    p.add_argument("--phases", default=",".join(PHASES))
    p.add_argument("--cycles", type=int, default=12)
    p.add_argument("--walkers", type=int, default=8)
    p.add_argument("--mutex-kills", type=int, default=10)
    p.add_argument("--agent-kills", type=int, default=5)
    p.add_argument("--writer-kills", type=int, default=10)
    p.add_argument("--recover-seconds", type=float, default=60)
    p.add_argument("--wedge-seconds", type=float, default=30)
    p.add_argument("--seed", type=int, default=17)
    p.add_argument("--show-library-log", type=int, default=4000, help="bytes of the library's log shown on failure")
    p.add_argument("--tick-us", type=int, default=2000, help="watcher tick in the faults phase (10000 = real)")
    a = p.parse_args()
    a.helper = a.helper or os.path.join(a.bin_dir, "campaign_helper")
    phases = [x for x in a.phases.split(",") if x]
    bad = [x for x in phases if x not in PHASES]
    if bad:
        p.error("unknown phase " + ", ".join(bad))
    e2e.require_tools(os.path.join(a.bin_dir, "qssim"), os.path.join(a.bin_dir, "qssnmpd"), a.helper)
    if not os.path.exists(a.scenario):
        print("skipped: no scenario " + a.scenario)
        return e2e.SKIP
    failed = False
    for name in phases:
        w = e2e.World("camp" + name[:3], a.bin_dir, "", "", a.scenario)
        try:
            t0 = time.monotonic()
            PHASES[name](w, a)
            for proc in list(w.procs):
                w.stop(proc, timeout=5)
            reports = w.sanitizer_reports()
            e2e.check(not reports, "sanitizer report:\n" + "\n".join(reports))
            log(f"{name}: passed in {time.monotonic() - t0:.0f} s")
        except e2e.Fail as e:
            failed = True
            print(f"FAILED ({name}): {e}")
            for proc in w.procs:
                print(f"--- {proc.log_path}\n{w.log(proc)[-3000:]}")
            for f in sorted(os.listdir(w.logdir)):
                with open(os.path.join(w.logdir, f), errors="replace") as lf:
                    print(f"--- library log {f}\n{lf.read()[-a.show_library_log:]}")
        finally:
            w.cleanup()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
