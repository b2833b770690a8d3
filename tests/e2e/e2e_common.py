"""Shared pieces of the end-to-end tests: tool checks, free ports, a private
IPC prefix and registry store per test, starting and stopping qssim,
qssnmpd, snmpd and snmptrapd, and running net-snmp's client tools with the
standard and private MIB modules loaded.

Every test runs in its own temporary directory and IPC prefix, and removes
what it started and created when it ends, also when it fails.
"""
import argparse
import glob
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77  # CTest SKIP_RETURN_CODE of every e2e test

AGENT_KEY = r"HKEY_LOCAL_MACHINE\SOFTWARE\Veltrano\QsSnmpSubagent\CurrentVersion\Environment"


def require_tools(*tools):
    missing = [t for t in tools if shutil.which(t) is None and not os.path.exists(t)]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        sys.exit(SKIP)


def free_port(kind=socket.SOCK_DGRAM):
    s = socket.socket(socket.AF_INET, kind)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_for(predicate, timeout, step=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


class Fail(Exception):
    pass


def check(cond, message):
    if not cond:
        raise Fail(message)


class World:
    """One test's processes, directories and settings."""

    def __init__(self, name, bin_dir, std_mibs, private_mibs, scenario):
        self.name = name
        self.bin = bin_dir
        self.std_mibs = std_mibs
        self.private_mibs = private_mibs
        self.scenario = scenario
        self.tmp = tempfile.mkdtemp(prefix=f"qs-e2e-{name}-")
        self.prefix = f"e2e{name}{os.getpid()}"
        self.install = os.path.join(self.tmp, "install")
        self.logdir = os.path.join(self.tmp, "log")
        os.makedirs(self.logdir)
        self.procs = []
        self.log_paths = []
        self.env = dict(os.environ)
        self.env.update({
            "QS_IPC_PREFIX": self.prefix,
            "QS_REGISTRY": os.path.join(self.tmp, "registry.db"),
            "QS_USER_REGISTRY": os.path.join(self.tmp, "user-registry.db"),
            "VELTRANODIR": self.install,
            "SNMP_PERSISTENT_DIR": os.path.join(self.tmp, "snmp-state"),
            "SNMPCONFPATH": os.path.join(self.tmp, "snmp-conf"),
            "MIBS": "",
        })
        # The host and the library leak nothing of their own, but net-snmp
        # keeps process-lifetime allocations that are not freed at exit.
        self.env["ASAN_OPTIONS"] = "handle_segv=0:handle_sigbus=0:detect_leaks=0"
        os.makedirs(self.env["SNMP_PERSISTENT_DIR"])
        os.makedirs(self.env["SNMPCONFPATH"])

    # processes -------------------------------------------------------------
    def start(self, argv, log_name, env=None):
        log = open(os.path.join(self.tmp, log_name), "w")
        p = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=env or self.env,
                             start_new_session=True)
        p.log_path = log.name
        p.log_file = log
        self.procs.append(p)
        self.log_paths.append(log.name)
        return p

    def stop(self, p, sig=signal.SIGTERM, timeout=10):
        if p.poll() is None:
            p.send_signal(sig)
            try:
                p.wait(timeout)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        p.log_file.close()
        if p in self.procs:
            self.procs.remove(p)
        return p.returncode

    def log(self, p):
        with open(p.log_path) as f:
            return f.read()

    def tool(self, name):
        return os.path.join(self.bin, name)

    # the simulated server and the agent ------------------------------------
    def run_checked(self, argv, timeout=30):
        r = subprocess.run(argv, capture_output=True, text=True, env=self.env, timeout=timeout)
        if r.returncode != 0:
            raise Fail(f"{' '.join(argv)} failed ({r.returncode}): {r.stdout}{r.stderr}")
        return r.stdout

    def start_server(self):
        p = self.start([self.tool("qssim"), "run", "--scenario", self.scenario, "--install-dir", self.install,
                        "--register"], "qssim.log")
        # qssim says so once the server is up and registered.
        ok = self.wait_log(p, " up at ", 20)
        check(ok and p.poll() is None, "qssim did not start: " + self.log(p))
        return p

    def ctl(self, *words):
        """One qssim control command; its reply, which must be OK."""
        return self.run_checked([self.tool("qssim"), "ctl", "--install-dir", self.install] + list(words))

    def stop_server(self):
        self.ctl("stop")

    def write_agent_key(self, refresh="2", level="INFORM"):
        if not os.path.exists(self.tool("qsreg")):
            return  # the agent then runs on its built-in defaults
        for name, data in (("LOGDIR", self.logdir), ("DEBUG_LEVEL", level), ("REFRESH_TIME", refresh)):
            self.run_checked([self.tool("qsreg"), "add", AGENT_KEY, "/v", name, "/d", data])

    def start_host(self, role_args, extra_env=None, log_name="qssnmpd.log"):
        env = dict(self.env)
        env.update(extra_env or {})
        return self.start([self.tool("qssnmpd")] + role_args, log_name, env=env)

    def start_standalone(self, extra_env=None):
        """The demo server, the agent's key and qssnmpd standalone on a free
        loopback port, once the library serves the server's row: (host, port)."""
        self.start_server()
        self.write_agent_key()
        port = free_port()
        host = self.start_host(["--listen", f"udp:127.0.0.1:{port}"], extra_env)
        check(self.wait_log(host, "serving"), "qssnmpd did not start")
        self.wait_appl_index(port)
        return host, port

    def start_master(self, port, socket_path, extra_config=""):
        """A private snmpd as AgentX master: its own configuration, SNMP on a
        loopback port, the AgentX socket at socket_path."""
        conf = os.path.join(self.tmp, "snmpd.conf")
        with open(conf, "w") as f:
            f.write(f"master agentx\nagentXSocket unix:{socket_path}\nagentaddress udp:127.0.0.1:{port}\n"
                    "rocommunity public 127.0.0.1\ndontLogTCPWrappersConnects yes\n" + extra_config)
        # No SMUX: its fixed TCP port belongs to the system's snmpd.
        p = self.start(["snmpd", "-f", "-C", "-c", conf, "-I", "-smux", "-Lo", "-p",
                        os.path.join(self.tmp, "snmpd.pid")], "snmpd.log")
        check(wait_for(lambda: os.path.exists(socket_path) or p.poll() is not None, 15) and p.poll() is None,
              "snmpd did not start: " + self.log(p))
        return p

    def start_trap_receiver(self):
        """snmptrapd on a loopback port of its own, accepting every community
        and writing each trap as one line: "V1 enterprise generic specific
        bindings" or "V2 bindings", with numeric names. Returns (port, log path)."""
        port = free_port()
        conf = os.path.join(self.tmp, "snmptrapd.conf")
        with open(conf, "w") as f:
            f.write("disableAuthorization yes\n"
                    "format1 V1 %N %w %q %v\\n\n"
                    "format2 V2 %v\\n\n")
        log = os.path.join(self.tmp, "traps.log")
        p = self.start(["snmptrapd", "-f", "-C", "-c", conf, "-Lf", log, "-On", "-p",
                        os.path.join(self.tmp, "snmptrapd.pid")] + self.mib_args() + [f"udp:127.0.0.1:{port}"],
                       "snmptrapd.out")
        check(wait_for(lambda: os.path.exists(log) or p.poll() is not None, 10) and p.poll() is None,
              "snmptrapd did not start: " + self.log(p))
        return port, log

    def wait_log(self, p, text, timeout=15):
        return wait_for(lambda: text in self.log(p) or p.poll() is not None, timeout) and text in self.log(p)

    # net-snmp's tools --------------------------------------------------------
    def mib_args(self):
        return ["-M", self.std_mibs + ":" + self.private_mibs, "-m", "ALL"]

    def snmp(self, tool, port, *oids, options=(), version="2c", community="public", timeout=3, retries=1):
        """Runs a client tool: every option, then the agent's address, then every OID."""
        # -OU: values without the MIB's UNITS, as the tests compare them.
        argv = [tool, "-v", version, "-c", community, "-t", str(timeout), "-r", str(retries)] + self.mib_args() + \
            ["-OU"] + list(options) + [f"udp:127.0.0.1:{port}"] + list(oids)
        r = subprocess.run(argv, capture_output=True, text=True, env=self.env, timeout=120)
        return r.returncode, r.stdout, r.stderr

    def wait_appl_index(self, port, timeout=30):
        """The application index of the demo server's applTable row, once the
        library serves it."""
        rows = []

        def found():
            _, out, _ = self.snmp("snmpwalk", port, "applName")
            rows[:] = [line for line in out.splitlines() if line.startswith("NETWORK-SERVICES-MIB::applName.")]
            return bool(rows)
        check(wait_for(found, timeout, 0.5), "no applName row appeared")
        return rows[0].split(" = ")[0].split(".")[-1]

    def sanitizer_reports(self):
        """Sanitizer reports in every log of the test: the programs' own and
        the library's, which takes over standard error once it starts."""
        found = []
        paths = self.log_paths + glob.glob(os.path.join(self.logdir, "*"))
        for path in paths:
            try:
                with open(path, errors="replace") as f:
                    text = f.read()
            except OSError:
                continue
            for marker in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"):
                at = text.find(marker)
                if at >= 0:
                    found.append(f"{path}:\n{text[max(0, at - 200):at + 2000]}")
        return found

    def cleanup(self):
        for p in list(self.procs):
            self.stop(p, timeout=5)
        for f in glob.glob(f"/dev/shm/{self.prefix}.*"):
            try:
                os.unlink(f)
            except OSError:
                pass
        shutil.rmtree(self.tmp, ignore_errors=True)


# rdbmsSrvInfoEntry, and those of its columns that each show one root counter
# of the server's memory (column: the counter's name for qssim's set and
# rebuild).
SRV_INFO_ENTRY = [1, 3, 6, 1, 2, 1, 39, 1, 6, 1]
SRV_INFO_COUNTERS = {3: "diskReads", 4: "bufferReads", 5: "diskWrites", 6: "bufferWrites", 7: "pageReads",
                     8: "pageWrites", 9: "diskOutOfSpace", 10: "handledRequests"}


# The library's three views and the module that names what each holds; the
# private view is named through our MIB, so it follows the enterprise number.
VIEWS = {".1.3.6.1.2.1.27": "NETWORK-SERVICES-MIB::", ".1.3.6.1.2.1.39": "RDBMS-MIB::",
         "QESTRA-MIB::qsTables": "QESTRA-MIB::"}


def bindings(out):
    """(name, type) of each line of a walk; the values may move between walks."""
    result = []
    for line in out.splitlines():
        if " = " not in line:
            continue
        name, value = line.split(" = ", 1)
        result.append((name, value.split(":", 1)[0]))
    return result


def cells(w, port, table, tool="snmpwalk", options=("-OQe",)):
    """{column.instance: value} of a walk of table, the names without their
    module, the values unquoted."""
    rc, out, err = w.snmp(tool, port, table, options=options)
    check(rc == 0, f"{tool} of {table}: {err}")
    rows = {}
    for line in out.splitlines():
        # A walk that finds nothing ends with a GET of the table's own name.
        if " = " in line and "No Such" not in line:
            name, value = line.split(" = ", 1)
            rows[name.split("::", 1)[1]] = value.strip().strip('"')
    return rows


def check_views(w, port):
    """Each view walked and bulk-walked: the same names and types in the same
    order, every name resolved in the view's own module, no "Wrong Type"."""
    for view, module in VIEWS.items():
        rc1, walk, err1 = w.snmp("snmpwalk", port, view)
        rc2, bulk, err2 = w.snmp("snmpbulkwalk", port, view)
        check(rc1 == 0 and rc2 == 0, f"walks of {view}: {err1}{err2}")
        a, b = bindings(walk), bindings(bulk)
        check(len(a) > 0, f"walk of {view} is empty")
        check(a == b, f"walk and bulk walk of {view} differ:\n{walk}\n---\n{bulk}")
        for name, _ in a:
            check(name.startswith(module), f"{view}: unresolved or foreign name {name}")
        check("Wrong Type" not in walk + bulk, f"{view}: Wrong Type in\n{walk}")


def check_refusals(w, port, index):
    """An unserved instance of a served table answers noSuchInstance (SNMPv2c)
    or noSuchName (SNMPv1), and a SET is refused and changes nothing."""
    rc, out, err = w.snmp("snmpget", port, f".1.3.6.1.2.1.27.1.1.1.{index}")
    check("No Such Instance" in out, f"GET of the not-accessible applIndex: {out}{err}")
    rc, out, err = w.snmp("snmpget", port, f".1.3.6.1.2.1.27.1.1.1.{index}", version="1")
    check("noSuchName" in out + err, f"SNMPv1 GET of the not-accessible applIndex: {out}{err}")
    _, before, _ = w.snmp("snmpget", port, f"applName.{index}")
    rc, out, err = w.snmp("snmpset", port, f"applName.{index}", "s", "changed")
    check(rc != 0 and "changed" not in out, f"SET was not refused: {out}{err}")
    _, after, _ = w.snmp("snmpget", port, f"applName.{index}")
    check(before == after and "changed" not in after, f"SET changed the value: {before} -> {after}")


def option(name, default):
    """An integer count given after the runner's own arguments as
    "--name N" (the reliability scripts' long forms), else default."""
    argv = sys.argv[5:]
    for i, arg in enumerate(argv[:-1]):
        if arg == "--" + name:
            return int(argv[i + 1])
    return default


def rss_kb(pid):
    """The resident memory of process pid, in kB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def tcp_listening_ports(pid):
    """The TCP ports on which process pid has a listening socket."""
    inodes = set()
    fd_dir = f"/proc/{pid}/fd"
    for fd in os.listdir(fd_dir):
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    ports = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        if not os.path.exists(table):
            continue
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[3] == "0A" and fields[9] in inodes:  # 0A: LISTEN
                    ports.add(int(fields[1].rsplit(":", 1)[1], 16))
    return ports


def run(name, body):
    """Runs body(world) with the command-line paths; prints a failure and
    returns the test's exit code (body may return SKIP).
    argv: BIN_DIR STD_MIBS PRIVATE_MIBS SCENARIO [TRAPTEST_LIBRARY]"""
    bin_dir, std_mibs, private_mibs, scenario = sys.argv[1:5]
    traptest_library = sys.argv[5] if len(sys.argv) > 5 else "none"
    needed = [os.path.join(bin_dir, t) for t in ("qssnmpd", "qssim")]
    require_tools("snmpget", "snmpwalk", "snmpbulkwalk", "snmpset", *needed)
    if not os.path.exists(scenario):
        print("skipped: no scenario " + scenario)
        return SKIP
    w = World(name, bin_dir, std_mibs, private_mibs, scenario)
    w.traptest_library = traptest_library
    try:
        if body(w) == SKIP:
            return SKIP
        for p in list(w.procs):
            w.stop(p, timeout=5)
        reports = w.sanitizer_reports()
        check(not reports, "sanitizer report:\n" + "\n".join(reports))
        print("passed")
        return 0
    except Fail as e:
        print("FAILED: " + str(e))
        for p in w.procs:
            print(f"--- {p.log_path}\n{w.log(p)[-4000:]}")
        return 1
    finally:
        w.cleanup()


def run_with_options(name, body, add_options):
    """run() for a script that takes options of its own after the four
    paths: add_options(parser) adds them, body(world, args) gets them."""
    p = argparse.ArgumentParser()
    p.add_argument("paths", nargs=4)
    add_options(p)
    args = p.parse_args()
    sys.argv = [sys.argv[0]] + args.paths
    return run(name, lambda w: body(w, args))
