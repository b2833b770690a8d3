#!/usr/bin/env python3
"""What qssnmpd tells an operator about its surroundings: --version on every
program, --check with one line per start-up check (all ok beside a running
server, the cause of each failure otherwise), the error number and a hint
when the AgentX master cannot be reached, a clear refusal when another agent
already serves our views on the same master, SIGHUP logged and ignored, and
syslog priority prefixes when standard error is the journal."""
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402


def run(w, argv, env=None, timeout=30):
    r = subprocess.run(argv, capture_output=True, text=True, env=env or w.env, timeout=timeout)
    return r.returncode, r.stdout + r.stderr


def check_lines(out):
    """{check name: (ok, text)} of --check's output."""
    result = {}
    for line in out.splitlines():
        name, _, rest = line.partition(": ")
        if rest.startswith("ok") or rest.startswith("FAILED: "):
            result[name] = (rest.startswith("ok"), rest)
    return result


def body(w):
    host = w.tool("qssnmpd")
    for tool in ("qssnmpd", "qssim", "qsreg"):
        rc, out = run(w, [w.tool(tool), "--version"])
        e2e.check(rc == 0 and out.startswith(tool + " ") and len(out.splitlines()) == 1, f"{tool} --version: {out}")

    os.makedirs(w.install, exist_ok=True)
    # Nothing registered, no server: each check says what is missing.
    rc, out = run(w, [host, "--check", "--listen", str(e2e.free_port())])
    lines = check_lines(out)
    e2e.check(rc == 9, f"--check with nothing set up: exit {rc}: {out}")
    e2e.check(not lines.get("client environment", (True,))[0] and "VELTRANOSERVER" in lines["client environment"][1],
              "--check does not name the missing registry value: " + out)
    e2e.check(not lines.get("environment", (True,))[0] and "qsconfig.std" in lines["environment"][1],
              "--check does not name the missing installation file: " + out)

    # A running, registered server: every check passes, for both roles.
    w.start_server()
    w.write_agent_key()
    rc, out = run(w, [host, "--check", "--listen", str(e2e.free_port())])
    lines = check_lines(out)
    want = {"environment", "library", "agent key", "client environment", "installation", "configuration file",
            "shared memory", "SQL hosts entry", "catalog", "listening address"}
    e2e.check(rc == 0 and set(lines) == want and all(ok for ok, _ in lines.values()),
              f"--check beside a running server: exit {rc}, checks {sorted(lines)}: {out}")

    missing = os.path.join(w.tmp, "no-master")
    rc, out = run(w, [host, "--check", "--agentx", "unix:" + missing])
    lines = check_lines(out)
    e2e.check(rc == 9 and not lines["AgentX socket"][0] and "errno 2" in lines["AgentX socket"][1]
              and all(ok for name, (ok, _) in lines.items() if name != "AgentX socket"),
              f"--check with no AgentX master: exit {rc}: {out}")
    # The same cause when the agent itself starts and cannot connect.
    rc, out = run(w, [host, "--agentx", "unix:" + missing, "--ping-interval", "1"])
    e2e.check(rc == 6 and "No such file or directory (errno 2)" in out and "master agentx" in out,
              f"unreachable master: exit {rc}: {out}")

    # The server stopped: its memory is gone, and --check says so.
    w.stop_server()
    rc, out = run(w, [host, "--check", "--listen", str(e2e.free_port())])
    lines = check_lines(out)
    e2e.check(rc == 9 and not lines["shared memory"][0] and "does not exist" in lines["shared memory"][1],
              f"--check with the server stopped: exit {rc}: {out}")
    w.ctl("start")

    if shutil.which("snmpd") is not None:
        port = e2e.free_port()
        sock = os.path.join(w.tmp, "agentx")
        w.start_master(port, sock)
        first = w.start_host(["--agentx", "unix:" + sock, "--ping-interval", "1"])
        e2e.check(w.wait_log(first, "serving"), "the first agent did not connect: " + w.log(first))
        index = w.wait_appl_index(port)
        # A second agent for the same views on the same master is refused
        # at once; the first keeps serving.
        rc, out = run(w, [host, "--agentx", "unix:" + sock, "--ping-interval", "1"])
        e2e.check(rc == 8 and "another agent already serves them" in out and "serving" not in out,
                  f"second agent on the same master: exit {rc}: {out}")
        rc, out, err = w.snmp("snmpget", port, f"applName.{index}")
        e2e.check("qestra1" in out, f"the first agent stopped answering: {out}{err}")

        # SIGHUP: one line, and the agent goes on.
        first.send_signal(signal.SIGHUP)
        e2e.check(w.wait_log(first, "SIGHUP ignored", 5) and first.poll() is None,
                  "SIGHUP: no line, or the agent stopped: " + w.log(first))
        rc, out, err = w.snmp("snmpget", port, f"applName.{index}")
        e2e.check("qestra1" in out, f"no answer after SIGHUP: {out}{err}")
        w.stop(first)

    # Standard error as a journal stream: each line starts with its priority.
    log_path = os.path.join(w.tmp, "journal.log")
    with open(log_path, "w") as log:
        st = os.fstat(log.fileno())
        env = dict(w.env, JOURNAL_STREAM=f"{st.st_dev}:{st.st_ino}")
        p = subprocess.Popen([host, "--listen", f"udp:127.0.0.1:{e2e.free_port()}"], stdout=log, stderr=log, env=env)
        e2e.check(e2e.wait_for(lambda: "serving" in open(log_path).read() or p.poll() is not None, 20),
                  "the agent did not start under a journal stream")
        p.send_signal(signal.SIGTERM)
        p.wait(10)
    own = [line for line in open(log_path).read().splitlines() if " qssnmpd[" in line]
    e2e.check(own and all(line[:3] in ("<3>", "<4>", "<6>", "<7>") for line in own),
              "lines without a priority prefix under a journal stream:\n" + "\n".join(own))
    e2e.check(any(line.startswith("<6>") and "serving" in line for line in own), "no <6> info line:\n" + "\n".join(own))


if __name__ == "__main__":
    sys.exit(e2e.run("diagnostics", body))
