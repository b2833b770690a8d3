#!/usr/bin/env python3
"""qssnmpd beside net-snmp, end to end, in one run.

Starts qssim (the demo scenario, a generated large server or a scenario
file) in a private IPC prefix and registry store, qssnmpd standalone on a
loopback port and as AgentX subagent of a private snmpd, and qsanchor (our
net-snmp table agent) with tables of the same shapes (standalone, and as a
second subagent of the same snmpd). Then, in rounds that interleave the
agents, it times

  bulkwalk  snmpbulkwalk -Cr50 of a table or of the whole MIB
  walk      snmpwalk of the same
  get1      a GET of one binding     (a UDP client of ours, --gets per sample)
  get20     a GET of twenty bindings (the same)

and prints, per scope (table or whole MIB), operation and path, the
bindings, the minimum and median time of qssnmpd and of the anchor, both
in bindings per second, and the ratio qssnmpd / anchor (1.0 = as fast as
net-snmp serving its own in-process table). The whole MIB is the three
views walked one after another; the anchor has three groups of tables in
the same shapes, walked the same way.

Everything it starts runs in its own temporary directory and is stopped
and removed at the end, also on Ctrl-C. Exit codes: 0 done, 1 a step
failed, 2 bad usage, 77 a tool is missing.

Examples:
  bench/e2e_compare.py --build build-rel
  bench/e2e_compare.py --build build-rel --scenario large --rounds 3 --scopes whole,qsTableTable
  bench/e2e_compare.py --build build-rel --paths standalone --ops bulkwalk --json out.json
"""
import argparse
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
sys.path.insert(0, os.path.join(REPO, "tests", "reliability"))
import e2e_common as e2e  # noqa: E402
import snmp_wire as wire  # noqa: E402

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
OPS = ("bulkwalk", "walk", "get1", "get20")
PATHS = ("standalone", "agentx")
LARGE = {"databases": 100, "tables": 200, "sessions": 2000, "locks": 5}
ANCHOR_BASE = ".1.3.6.1.4.1.32473.99"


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


def table_oid(roots, view, suffix):
    return roots[view] + "." + suffix


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    p.add_argument("--build", default=os.environ.get("QS_BUILD_DIR", os.path.join(REPO, "build")),
                   help="build directory with bin/qssim, bin/qssnmpd, bin/qsanchor, bin/qsreg (default "
                        "$QS_BUILD_DIR or build/)")
    p.add_argument("--scenario", default="demo",
                   help="demo, large (qssim generate: 100 databases x 200 tables, 2,000 sessions, 10,000 "
                        "locks) or a scenario file")
    p.add_argument("--rounds", type=int, default=5, help="samples per measurement, interleaved (default 5)")
    p.add_argument("--scopes", default="all",
                   help="all, whole, tables, or a comma list of table names and 'whole' (default all)")
    p.add_argument("--ops", default=",".join(OPS), help="comma list of " + ", ".join(OPS))
    p.add_argument("--paths", default=",".join(PATHS), help="comma list of " + ", ".join(PATHS))
    p.add_argument("--gets", type=int, default=200, help="GET requests per get1/get20 sample (default 200)")
    p.add_argument("--timeout", type=float, default=600, help="seconds one walk may take (default 600)")
    p.add_argument("--json", help="also write every sample and the summary to this file")
    p.add_argument("--refresh", type=int, default=10,
                   help="the agent's refresh period in seconds (default 10, as installed)")
    a = p.parse_args(argv)
    a.ops = [o for o in a.ops.split(",") if o]
    a.paths = [x for x in a.paths.split(",") if x]
    bad = [o for o in a.ops if o not in OPS] + [x for x in a.paths if x not in PATHS]
    names = [t[0] for t in TABLES]
    if a.scopes == "all":
        a.scopes = ["whole"] + names
    elif a.scopes == "tables":
        a.scopes = names
    else:
        a.scopes = [s for s in a.scopes.split(",") if s]
        bad += [s for s in a.scopes if s != "whole" and s not in names]
    if bad or a.rounds < 1 or a.gets < 1 or a.refresh < 1:
        p.error("unknown or bad value: " + ", ".join(bad or ["--rounds/--gets/--refresh must be >= 1"]))
    return a


class Bench:
    def __init__(self, args):
        self.a = args
        self.bin = os.path.join(args.build, "bin")
        self.arc = enterprise_arc(args.build)
        self.roots = view_roots(self.arc)
        self.samples = []  # dicts: scope, op, path, target, seconds, bindings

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

    def start(self, w):
        t0 = time.monotonic()
        w.scenario = self.scenario_path(w)
        self.qssim = w.start_server()
        log(f"qssim up ({self.a.scenario}) in {time.monotonic() - t0:.1f} s")
        w.write_agent_key(refresh=str(self.a.refresh), level="WARN")
        self.ports = {"standalone": e2e.free_port()}
        self.qs_standalone = w.start_host(["--listen", f"udp:127.0.0.1:{self.ports['standalone']}"],
                                          log_name="qssnmpd-standalone.log")
        if "agentx" in self.a.paths:
            self.ports["agentx"] = e2e.free_port()
            sock = os.path.join(w.tmp, "agentx.sock")
            self.master = w.start_master(self.ports["agentx"], sock)
            self.qs_agentx = w.start_host(["--agentx", sock], log_name="qssnmpd-agentx.log")
        self.wait_served(w)
        log(f"qssnmpd serving in {time.monotonic() - t0:.1f} s")
        self.shapes = self.measure_shapes(w)
        self.start_anchors(w)

    def wait_served(self, w):
        appl_name = self.roots[0] + ".1.1.2"
        for path, port in self.ports.items():
            def served():
                c = wire.Client(port, timeout=2)
                try:
                    r = c.ask(wire.GETNEXT, [wire.parse_oid_text(appl_name)])
                finally:
                    c.close()
                return r is not None and not r.get("malformed") and r["varbinds"] and \
                    r["varbinds"][0][0][:len(wire.parse_oid_text(appl_name))] == wire.parse_oid_text(appl_name)
            e2e.check(e2e.wait_for(served, 120, 0.5), f"qssnmpd ({path}) did not serve the server's applTable row")

    def measure_shapes(self, w):
        """Rows and columns of each served table, from one walk of each view
        (bindings per column OID)."""
        shapes = {name: [0, set()] for name, _, _ in TABLES}
        prefixes = [(wire.parse_oid_text(table_oid(self.roots, v, s)), n) for n, v, s in TABLES]
        c = wire.Client(self.ports["standalone"], timeout=10)
        try:
            for root in self.roots:
                for name, _, _ in c.walk(wire.parse_oid_text(root), bulk=50):
                    for prefix, table in prefixes:
                        if name[:len(prefix)] == prefix:
                            shapes[table][0] += 1
                            shapes[table][1].add(name[len(prefix) + 1])
                            break
        finally:
            c.close()
        result = {}
        for table, (bindings, columns) in shapes.items():
            cols = len(columns)
            result[table] = {"bindings": bindings, "columns": cols, "rows": -(-bindings // cols) if cols else 0}
        total = sum(r["bindings"] for r in result.values())
        log(f"qssnmpd serves {total} bindings in {sum(1 for r in result.values() if r['bindings'])} non-empty tables")
        return result

    def anchor_args(self):
        """qsanchor's tables: one group per view, one table per served table
        of the same rows x columns (an empty table gets none)."""
        args, self.anchor_oids = [], {}
        for view in range(3):
            args += ["--base", f"{ANCHOR_BASE}.{view + 1}"]
            k = 0
            for name, v, _ in TABLES:
                s = self.shapes[name]
                if v != view or s["bindings"] == 0:
                    continue
                k += 1
                args += ["--table", f"{s['rows']}x{s['columns']}"]
                self.anchor_oids[name] = f"{ANCHOR_BASE}.{view + 1}.{k}"
        return args

    def start_anchors(self, w):
        tables = self.anchor_args()
        self.anchor_ports = {"standalone": e2e.free_port()}
        self.anchor_standalone = w.start(
            [w.tool("qsanchor")] + tables + ["--listen", f"udp:127.0.0.1:{self.anchor_ports['standalone']}"],
            "qsanchor-standalone.log")
        if "agentx" in self.a.paths:
            self.anchor_ports["agentx"] = self.ports["agentx"]
            self.anchor_agentx = w.start([w.tool("qsanchor")] + tables + ["--agentx", os.path.join(w.tmp, "agentx.sock")],
                                         "qsanchor-agentx.log")
        for path, port in self.anchor_ports.items():
            first = wire.parse_oid_text(ANCHOR_BASE)
            def served():
                c = wire.Client(port, timeout=1)
                try:
                    r = c.ask(wire.GETNEXT, [first])
                finally:
                    c.close()
                return r is not None and not r.get("malformed") and r["varbinds"] and \
                    r["varbinds"][0][0][:len(first)] == first
            e2e.check(e2e.wait_for(served, 60, 0.2), f"qsanchor ({path}) did not start")

    # measurements -----------------------------------------------------------
    def roots_of(self, target, scope):
        if scope == "whole":
            return self.roots if target == "qssnmpd" else [f"{ANCHOR_BASE}.{v}" for v in (1, 2, 3)]
        if target == "qssnmpd":
            name, view, suffix = next(t for t in TABLES if t[0] == scope)
            return [table_oid(self.roots, view, suffix)]
        return [self.anchor_oids[scope]]

    def port(self, target, path):
        return (self.ports if target == "qssnmpd" else self.anchor_ports)[path]

    def tool_walk(self, w, op, target, path, scope):
        """(seconds, bindings) of the tool runs that walk the scope."""
        tool = ["snmpbulkwalk", "-Cr50"] if op == "bulkwalk" else ["snmpwalk"]
        total_t, total_n = 0.0, 0
        for root in self.roots_of(target, scope):
            argv = tool + ["-v2c", "-c", "public", "-t", "30", "-r", "1", "-On", "-m", "",
                           f"udp:127.0.0.1:{self.port(target, path)}", root]
            t0 = time.perf_counter()
            r = subprocess.run(argv, capture_output=True, text=True, env=w.env, timeout=self.a.timeout)
            total_t += time.perf_counter() - t0
            e2e.check(r.returncode == 0, f"{' '.join(argv)}: {r.stderr.strip()}")
            total_n += sum(1 for line in r.stdout.splitlines()
                           if line.startswith(".") and " = " in line and "No more variables" not in line
                           and "No Such" not in line)
        return total_t, total_n

    def get_names(self, target, scope, count):
        """The first count instances of the scope (the first of each table
        for the whole MIB, round-robin), from a walk."""
        c = wire.Client(self.port(target, "standalone"), timeout=10)
        try:
            found = []
            for root in self.roots_of(target, scope):
                found += [n for n, _, _ in c.walk(wire.parse_oid_text(root), bulk=50, limit=count)]
                if len(found) >= count:
                    break
        finally:
            c.close()
        while found and len(found) < count:
            found = found + found
        return found[:count]

    def get_sample(self, target, path, names):
        c = wire.Client(self.port(target, path), timeout=5)
        try:
            t0 = time.perf_counter()
            for _ in range(self.a.gets):
                r = c.ask(wire.GET, names, retries=1)
                e2e.check(r is not None and not r.get("malformed") and r["error_status"] == 0
                          and len(r["varbinds"]) == len(names), f"GET of {len(names)} on {target} {path}: {r}")
            return (time.perf_counter() - t0) / self.a.gets, len(names)
        finally:
            c.close()

    def plan(self):
        """Every (scope, op) to measure; scopes without bindings are left out."""
        items = []
        for scope in self.a.scopes:
            if scope != "whole" and self.shapes[scope]["bindings"] == 0:
                log(f"{scope}: empty, not measured")
                continue
            for op in self.a.ops:
                items.append((scope, op))
        return items

    def run(self, w):
        self.start(w)
        items = self.plan()
        names = {}
        for scope, op in items:
            if op.startswith("get"):
                n = 1 if op == "get1" else 20
                for target in ("qssnmpd", "anchor"):
                    names[(target, scope, n)] = self.get_names(target, scope, n)
        t0 = time.monotonic()
        for r in range(self.a.rounds):
            for i, (scope, op) in enumerate(items):
                # Interleaved: each round and each item alternates who goes first.
                order = [(t, p) for p in self.a.paths for t in ("qssnmpd", "anchor")]
                if (r + i) % 2:
                    order.reverse()
                for target, path in order:
                    if op.startswith("get"):
                        n = 1 if op == "get1" else 20
                        secs, bindings = self.get_sample(target, path, names[(target, scope, n)])
                    else:
                        secs, bindings = self.tool_walk(w, op, target, path, scope)
                    self.samples.append({"scope": scope, "op": op, "path": path, "target": target,
                                         "seconds": secs, "bindings": bindings, "round": r})
            log(f"round {r + 1}/{self.a.rounds} done ({time.monotonic() - t0:.0f} s)")
        self.check_alive(w)

    def check_alive(self, w):
        for p in list(w.procs):
            e2e.check(p.poll() is None, f"{os.path.basename(p.log_path)} ended early: {w.log(p)[-2000:]}")

    def peak_rss(self):
        """Peak resident set (VmHWM, kB) of the server and of each qssnmpd."""
        out = {}
        for label, p in (("qssim", self.qssim), ("qssnmpd-standalone", self.qs_standalone),
                         ("qssnmpd-agentx", getattr(self, "qs_agentx", None))):
            if p is None:
                continue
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
        keys = []
        for s in self.samples:
            k = (s["scope"], s["op"], s["path"])
            if k not in keys:
                keys.append(k)
        keys.sort(key=lambda k: (self.a.scopes.index(k[0]), self.a.ops.index(k[1]), self.a.paths.index(k[2])))
        for scope, op, path in keys:
            row = {"scope": scope, "op": op, "path": path}
            for target in ("qssnmpd", "anchor"):
                ss = [s for s in self.samples if (s["scope"], s["op"], s["path"], s["target"]) ==
                      (scope, op, path, target)]
                secs = [s["seconds"] for s in ss]
                row[target] = {"bindings": ss[0]["bindings"], "min": min(secs), "median": statistics.median(secs),
                               "bps": ss[0]["bindings"] / statistics.median(secs)}
            row["ratio"] = row["qssnmpd"]["bps"] / row["anchor"]["bps"]
            rows.append(row)
        return rows

    def print_table(self, rows, rss):
        unit = lambda op: "us/req" if op.startswith("get") else "ms"  # noqa: E731
        scale = lambda op: 1e6 if op.startswith("get") else 1e3  # noqa: E731
        head = f"{'scope':<29} {'op':<8} {'path':<10} {'bind':>7} {'qs min':>9} {'qs med':>9} " \
               f"{'ns min':>9} {'ns med':>9} {'unit':<6} {'qs b/s':>9} {'ns b/s':>9} {'ratio':>6}"
        print(f"qssnmpd (qs) beside the net-snmp anchor (ns); scenario {self.a.scenario}, "
              f"{self.a.rounds} rounds, {time.strftime('%Y-%m-%d')}, {platform.node()}")
        print(head)
        print("-" * len(head))
        for r in rows:
            q, n, f = r["qssnmpd"], r["anchor"], scale(r["op"])
            print(f"{r['scope']:<29} {r['op']:<8} {r['path']:<10} {q['bindings']:>7} {q['min'] * f:>9.2f} "
                  f"{q['median'] * f:>9.2f} {n['min'] * f:>9.2f} {n['median'] * f:>9.2f} {unit(r['op']):<6} "
                  f"{q['bps']:>9.0f} {n['bps']:>9.0f} {r['ratio']:>6.2f}")
        if rss:
            print("peak RSS: " + ", ".join(f"{k} {v / 1024:.1f} MiB" for k, v in rss.items()))


def main(argv):
    a = parse_args(argv)
    bin_dir = os.path.join(a.build, "bin")
    needed = [os.path.join(bin_dir, t) for t in ("qssim", "qssnmpd", "qsanchor", "qsreg")]
    missing = [t for t in ["snmpwalk", "snmpbulkwalk"] + (["snmpd"] if "agentx" in a.paths else [])
               if shutil.which(t) is None] + [t for t in needed if not os.path.exists(t)]
    if missing:
        print("missing: " + ", ".join(missing) + " (build with QS_BUILD_BENCH=ON; apt-get install snmp snmpd)",
              file=sys.stderr)
        return e2e.SKIP
    b = Bench(a)
    w = e2e.World("cmp", bin_dir, "", "", "")
    # A SIGTERM from a driver cleans up as Ctrl-C does.
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    try:
        b.run(w)
        rows = b.summary()
        rss = b.peak_rss()
        b.print_table(rows, rss)
        if a.json:
            with open(a.json, "w") as f:
                json.dump({"scenario": a.scenario, "rounds": a.rounds, "date": time.strftime("%Y-%m-%d"),
                           "machine": platform.node(), "cpus": os.cpu_count(), "shapes": b.shapes,
                           "peak_rss_kb": rss, "summary": rows, "samples": b.samples}, f, indent=1)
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
