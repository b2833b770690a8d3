"""Shared pieces of the end-to-end tests: tool checks, free ports, a private
IPC prefix and registry store per test, starting and stopping qssim,
qssnmpd, snmpd and snmptrapd, and running net-snmp's client tools with the
standard and private MIB modules loaded.

Every test runs in its own temporary directory and IPC prefix, and removes
what it started and created when it ends, also when it fails.
"""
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

    def stop_server(self):
        self.run_checked([self.tool("qssim"), "ctl", "--install-dir", self.install, "stop"])

    def write_agent_key(self, refresh="2", level="INFORM"):
        if not os.path.exists(self.tool("qsreg")):
            return  # the agent then runs on its built-in defaults
        for name, data in (("LOGDIR", self.logdir), ("DEBUG_LEVEL", level), ("REFRESH_TIME", refresh)):
            self.run_checked([self.tool("qsreg"), "add", AGENT_KEY, "/v", name, "/d", data])

    def start_host(self, role_args, extra_env=None, log_name="qssnmpd.log"):
        env = dict(self.env)
        env.update(extra_env or {})
        return self.start([self.tool("qssnmpd")] + role_args, log_name, env=env)

    def wait_log(self, p, text, timeout=15):
        return wait_for(lambda: text in self.log(p) or p.poll() is not None, timeout) and text in self.log(p)

    # net-snmp's tools --------------------------------------------------------
    def mib_args(self):
        return ["-M", self.std_mibs + ":" + self.private_mibs, "-m", "ALL"]

    def snmp(self, tool, port, *args, version="2c", community="public", timeout=3, retries=1):
        argv = [tool, "-v", version, "-c", community, "-t", str(timeout), "-r", str(retries)] + self.mib_args() + \
            list(args[:-1]) + [f"udp:127.0.0.1:{port}"] + ([args[-1]] if args else [])
        r = subprocess.run(argv, capture_output=True, text=True, env=self.env, timeout=120)
        return r.returncode, r.stdout, r.stderr

    def cleanup(self):
        for p in list(self.procs):
            self.stop(p, timeout=5)
        for f in glob.glob(f"/dev/shm/{self.prefix}.*"):
            try:
                os.unlink(f)
            except OSError:
                pass
        shutil.rmtree(self.tmp, ignore_errors=True)


def run(name, body):
    """Runs body(world) with the command-line paths; prints a failure and
    returns the test's exit code. argv: BIN_DIR STD_MIBS PRIVATE_MIBS SCENARIO"""
    bin_dir, std_mibs, private_mibs, scenario = sys.argv[1:5]
    needed = [os.path.join(bin_dir, t) for t in ("qssnmpd", "qssim")]
    require_tools("snmpget", "snmpwalk", "snmpbulkwalk", "snmpset", *needed)
    if not os.path.exists(scenario):
        print("skipped: no scenario " + scenario)
        return SKIP
    w = World(name, bin_dir, std_mibs, private_mibs, scenario)
    try:
        body(w)
        print("passed")
        return 0
    except Fail as e:
        print("FAILED: " + str(e))
        for p in w.procs:
            print(f"--- {p.log_path}\n{w.log(p)[-4000:]}")
        return 1
    finally:
        w.cleanup()
