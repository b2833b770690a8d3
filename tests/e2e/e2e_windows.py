#!/usr/bin/env python3
"""qssnmp.dll on its own platform, under Wine: qssim.exe serves the demo
scenario, qsexthost.exe loads the DLL from the SNMP service's registry list
(imported from packaging/windows/qssnmp.reg) and walks the three views
through SnmpExtensionQuery. The walks must equal, binding for binding, those
of the Linux library under qssnmpd for the same scenario, values that name
the machine, a path or the moment aside. Injected pointer faults must add
the same retries and failures to qsSnmpTable as on Linux, and a server stop
must give one rdbmsStateChange per database through SnmpExtensionTrap.

argv: LINUX_BIN STD_MIBS PRIVATE_MIBS SCENARIO WIN_BIN REG_FILE WINE_PREFIX
The Wine prefix is this test's own (made on first use); its wineserver is
ended when the test ends.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402

VIEWS = [".1.3.6.1.2.1.27", ".1.3.6.1.2.1.39", None]  # the private view follows the enterprise number
REL_STATE = ".1.3.6.1.2.1.39.1.9.1.1"
DB_NAME = ".1.3.6.1.2.1.39.1.1.1.4"
AGENT = r"HKLM\SOFTWARE\Veltrano\QsSnmpSubagent\CurrentVersion"

# Pointers made to fault and the table whose walk reads through them; each
# walk must count the same retries and failures in qsSnmpTable on both systems.
FAULTS = [("logs", "qsLogicalLogTable"), ("sessions", "qsSessionTable"), ("physicalLogBuffer", "qsPhysicalLogTable")]


# Private columns that tell the moment of the walk (see volatile_columns).
VOLATILE = ("qsSessionUserTime", "qsLockGrantTime", "qsSnmpNextRefresh", "qsSnmpRefreshes")
# The private MIB's objects the test names, looked up through the MIB module.
OBJECTS = ("qsTables", "qsSnmpTable", "qsSnmpRetries", "qsSnmpFailures") + VOLATILE + tuple(t for _, t in FAULTS)


def parse_walk(text):
    """[(name, value)] of snmpwalk -On output; a Hex-STRING longer than
    sixteen octets goes on over further lines, which join its binding. The
    end of the last view, which a SNMPv2c walk shows as a binding, is left out."""
    out = []
    for line in text.splitlines():
        if " = No more variables left" in line:
            continue
        if " = " in line and line.startswith("."):
            name, value = line.split(" = ", 1)
            out.append([name, value.rstrip()])
        elif out and line.strip() and not line.startswith("."):
            out[-1][1] += " " + line.strip()
    return [tuple(b) for b in out]


def win_path(path):
    """The Wine name of a Linux path (drive Z: is the root)."""
    return "Z:" + path.replace("/", "\\")


def reg_text(keys):
    """A .reg file that sets these text values: {key: {name: text}}."""
    text = "Windows Registry Editor Version 5.00\n"
    for key, values in keys.items():
        text += "\n[" + key.replace("HKLM", "HKEY_LOCAL_MACHINE", 1) + "]\n"
        for name, data in values.items():
            text += '"%s"="%s"\n' % (name, data.replace("\\", "\\\\").replace('"', '\\"'))
    return text


def run_to_files(argv, env, timeout):
    """Runs argv with its output in files, not pipes: a process that wine
    starts on the side may hold a pipe open after argv has ended, and a read
    to the pipe's end would wait for it."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        r = subprocess.run(argv, stdout=out, stderr=err, stdin=subprocess.DEVNULL, env=env, timeout=timeout)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(argv, r.returncode, out.read().decode(errors="replace"),
                                           err.read().decode(errors="replace"))


class Wine:
    def __init__(self, prefix, env):
        self.env = dict(env)
        self.env.update({"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
                         "DISPLAY": ""})
        # The build names its wine and wineserver; by hand, those on the PATH.
        self.wine = os.environ.get("QS_WINE") or shutil.which("wine")
        self.server = os.environ.get("QS_WINESERVER") or shutil.which("wineserver")
        self.prefix = prefix

    def run(self, *argv, timeout=60):
        r = run_to_files([self.wine] + list(argv), self.env, timeout)
        if r.returncode != 0:
            raise e2e.Fail(f"wine {' '.join(argv)} failed ({r.returncode}): {r.stdout}{r.stderr}")
        return r.stdout

    def boot(self):
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            subprocess.run([self.wine, "wineboot", "-i"], capture_output=True, env=self.env, timeout=180)
        e2e.check(os.path.exists(os.path.join(self.prefix, "system.reg")), "the Wine prefix could not be made")

    def end(self):
        if self.server:
            subprocess.run([self.server, "-k"], env=self.env, capture_output=True, timeout=30)


class ExtHost:
    """qsexthost.exe reading commands from a pipe; each reply ends with END.
    Trap lines may come at any time and are kept apart."""

    def __init__(self, wine, exe, log_path):
        self.log = open(log_path, "w")
        self.p = subprocess.Popen([wine.wine, exe, "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=self.log, text=True, env=wine.env, start_new_session=True)
        self.traps = []

    def ask(self, command, timeout=120):
        self.p.stdin.write(command + "\n")
        self.p.stdin.flush()
        lines = []
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            line = self.p.stdout.readline()
            if line == "":
                raise e2e.Fail(f"qsexthost ended during {command!r}")
            line = line.rstrip("\n")
            if line == "END":
                return "\n".join(lines)
            if line.startswith("TRAP "):
                self.traps.append(line[5:])
            else:
                lines.append(line)
        raise e2e.Fail(f"qsexthost did not answer {command!r}")

    def close(self):
        if self.p.poll() is None:
            try:
                self.p.stdin.close()
                self.p.wait(15)
            except (OSError, subprocess.TimeoutExpired):
                self.p.kill()
                self.p.wait()
        self.log.close()


def table_oid(w, name):
    r = subprocess.run(["snmptranslate", "-On"] + w.mib_args() + ["QESTRA-MIB::" + name], capture_output=True,
                       text=True, env=w.env)
    e2e.check(r.returncode == 0 and r.stdout.startswith("."), f"snmptranslate {name}: {r.stderr}")
    return r.stdout.strip()


def snmp_counts(rows, oids):
    """qsSnmpTable's retries and failures, by column and row."""
    counts = {}
    for name, value in rows:
        for column in ("qsSnmpRetries", "qsSnmpFailures"):
            if name.startswith(oids[column] + "."):
                counts[(column, name[len(oids[column]) + 1:])] = int(value.split(": ", 1)[1])
    return counts


def fault_deltas(walk, ctl, oids):
    """For each pointer of FAULTS: what one walk of its table adds to the
    counts of qsSnmpTable while the pointer faults."""
    deltas = {}
    for pointer, table in FAULTS:
        before = snmp_counts(walk(oids["qsSnmpTable"]), oids)
        ctl("fault", pointer, "on")
        walk(oids[table])
        after = snmp_counts(walk(oids["qsSnmpTable"]), oids)
        ctl("fault", pointer, "off")
        deltas[pointer] = {k: v - before.get(k, 0) for k, v in after.items() if v != before.get(k, 0)}
    return deltas


def linux_side(w, oids):
    """The Linux library's walks of the three views and its fault counts."""
    _, port = w.start_standalone()

    def walk(oid):
        r = subprocess.run(["snmpwalk", "-v2c", "-c", "public", "-On", "-m", "", "-t", "5", "-r", "1",
                            f"udp:127.0.0.1:{port}", oid], capture_output=True, text=True, env=w.env, timeout=120)
        e2e.check(r.returncode == 0, f"snmpwalk {oid}: {r.stderr}")
        return parse_walk(r.stdout)
    walks = {v: walk(v) for v in oids["views"]}
    deltas = fault_deltas(walk, lambda *words: w.ctl(*words), oids)
    return walks, deltas


def volatile_columns(oids):
    """Columns whose values tell the moment of the walk: the two servers
    started at different times, sessions and locks are older or younger, and
    the refresh bookkeeping follows the refresh ticks, which run by the clock."""
    return [".1.3.6.1.2.1.39.1.6.1.1."] + [oids[c] + "." for c in VOLATILE]  # rdbmsSrvInfoStartupTime


def differs(name, linux_value, win_value, machine_texts, columns):
    """True when two values differ for a reason other than the machine, a
    path or the moment of the run."""
    if linux_value == win_value:
        return False
    if any(t and t in v for t in machine_texts for v in (linux_value, win_value)):
        return False
    same_type = linux_value.split(":", 1)[0] == win_value.split(":", 1)[0]
    return not (same_type and any(name.startswith(c) for c in columns))


def body(w):
    win_bin, reg_file, wine_prefix = sys.argv[5:8]
    exe = {t: os.path.join(win_bin, t) for t in ("qssim.exe", "qsexthost.exe", "qssnmp.dll")}
    e2e.require_tools(os.environ.get("QS_WINE") or "wine", "snmptranslate", *exe.values())
    oids = {t: table_oid(w, t) for t in OBJECTS}
    oids["views"] = [v or oids["qsTables"] for v in VIEWS]

    linux_walks, linux_deltas = linux_side(w, oids)
    for p in list(w.procs):
        w.stop(p, timeout=5)

    wine = Wine(wine_prefix, w.env)
    install = os.path.join(w.tmp, "win-install")
    logdir = os.path.join(w.tmp, "win-log")
    os.makedirs(logdir)
    wine.env["VELTRANODIR"] = win_path(install)
    host = None
    try:
        wine.boot()
        # The registry as on a real machine: the shipped .reg file, then the
        # DLL's place and the agent's settings of this test.
        wine.run("reg", "import", win_path(os.path.abspath(reg_file)))
        mine = os.path.join(w.tmp, "test.reg")
        with open(mine, "w", newline="\r\n") as f:
            f.write(reg_text({AGENT: {"Pathname": win_path(exe["qssnmp.dll"])},
                              AGENT + r"\Environment": {"LOGDIR": win_path(logdir), "DEBUG_LEVEL": "INFORM",
                                                         "REFRESH_TIME": "2"}}))
        wine.run("reg", "import", win_path(mine))
        sim = w.start([wine.wine, exe["qssim.exe"], "run", "--scenario", win_path(w.scenario), "--install-dir",
                       win_path(install), "--register"], "qssim-win.log", env=wine.env)
        e2e.check(w.wait_log(sim, " up at ", 60) and sim.poll() is None, "qssim.exe did not start: " + w.log(sim))

        def ctl(*words):
            return wine.run(exe["qssim.exe"], "ctl", "--install-dir", win_path(install), *words)

        # A second server in the session is refused before it writes anything
        # (its names would be the first one's), and ctl finds no server in a
        # directory that has none.
        other = os.path.join(w.tmp, "other-install")
        r = run_to_files([wine.wine, exe["qssim.exe"], "run", "--scenario", win_path(w.scenario), "--install-dir",
                          win_path(other)], wine.env, 120)
        e2e.check(r.returncode == 4 and "stop it first" in r.stderr and not os.path.exists(other),
                  f"a second qssim.exe: exit {r.returncode}: {r.stderr}")
        r = run_to_files([wine.wine, exe["qssim.exe"], "ctl", "--install-dir", win_path(other), "status"], wine.env, 120)
        e2e.check(r.returncode == 2 and "no qssim runs in" in r.stderr, f"ctl without a server: {r.returncode}")

        host = ExtHost(wine, exe["qsexthost.exe"], os.path.join(w.tmp, "qsexthost.log"))
        served = host.ask(f"until {oids['views'][0]}.1.1.2 60")
        e2e.check(served.strip() == "served", f"the DLL did not serve the applTable: {served}")

        def walk(oid):
            return parse_walk(host.ask("walk " + oid))
        win_walks = {v: walk(v) for v in oids["views"]}
        win_deltas = fault_deltas(walk, ctl, oids)

        # Binding for binding: the same names, types and values in the same order.
        machine = [install, win_path(install), w.install, os.uname().nodename]
        columns = volatile_columns(oids)
        for view in oids["views"]:
            a, b = linux_walks[view], win_walks[view]
            e2e.check(len(a) > 0, f"the Linux walk of {view} is empty")
            e2e.check([n for n, _ in a] == [n for n, _ in b],
                      f"{view}: names differ\nLinux:\n{a}\nWindows:\n{b}")
            differ = [(n, x, y) for (n, x), (_, y) in zip(a, b) if differs(n, x, y, machine, columns)]
            e2e.check(not differ, f"{view}: values differ (name, Linux, Windows):\n" +
                      "\n".join(map(str, differ)))
        e2e.check(all(linux_deltas[p] for p, _ in FAULTS), f"a fault counted nothing on Linux: {linux_deltas}")
        e2e.check(win_deltas == linux_deltas, f"qsSnmpTable counts: Linux {linux_deltas}, Windows {win_deltas}")

        # One trap per database when the server stops.
        databases = [n[len(DB_NAME) + 1:] for n, _ in win_walks[oids["views"][1]] if n.startswith(DB_NAME + ".")]
        appl = [n for n, _ in win_walks[oids["views"][0]] if n.startswith(oids["views"][0] + ".1.1.2.")][0] \
            .split(".")[-1]
        want = sorted(f"{REL_STATE}.{db}.{appl} = INTEGER: 5" for db in databases)
        ctl("stop")
        e2e.wait_for(lambda: host.ask("sleep 0.5") is not None and
                     len([t for t in host.traps if " = " in t]) >= len(want), 30, 0)
        heads = [t for t in host.traps if " = " not in t]
        got = sorted(t for t in host.traps if " = " in t)
        e2e.check(len(databases) > 0 and got == want, f"trap bindings {got}, want one per database {want}")
        e2e.check(all(h.startswith(".1.3.6.1.2.1.39.2 6 1 ") for h in heads) and len(heads) == len(want),
                  f"trap headers {heads}")
        print(f"{sum(len(v) for v in win_walks.values())} bindings in {len(win_walks)} views equal the Linux walks; "
              f"fault counts {win_deltas}; {len(heads)} traps for {len(databases)} databases")
        host.close()
        e2e.check(w.stop(sim, sig=signal.SIGINT) == 0, "qssim.exe did not stop cleanly on Ctrl-C")
    finally:
        if host is not None:
            host.close()
        wine.end()


if __name__ == "__main__":
    sys.exit(e2e.run("windows", body))
