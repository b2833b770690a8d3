#!/usr/bin/env python3
"""Where the library's diagnostic log goes and what reaches it, through the
real host: a second qssnmpd that fails (its port taken) leaves the running
agent's log untouched; a configuration error found before the log opens is
in the log, with its level and time, and the lines after it are too; a
LOGDIR that is not text puts the log in C:\\TMP with a line that says so; a
QSCONFIG that is a path is refused with one line that names it."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402

CLIENT_KEY = r"HKEY_LOCAL_MACHINE\Software\Veltrano\Qestra\CurrentVersion\Environment"
STAMPED = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (MAJOR|INFO |WARN |FATAL|DEBUG):  ")


def read(path):
    if not os.path.exists(path):
        return ""
    with open(path, errors="replace") as f:
        return f.read()


def body(w):
    host = w.tool("qssnmpd")
    w.start_server()
    w.write_agent_key()
    # A configuration error the agent meets before its log is open.
    config = os.path.join(w.install, "etc", "qsconfig.qestra1")
    with open(config, "a") as f:
        f.write("NETTYPE bogus,1,1\n")
    port = e2e.free_port()
    first = w.start([host, "--listen", f"udp:127.0.0.1:{port}"], "first.log")
    e2e.check(w.wait_log(first, "serving 3 view(s)", 20), "the first agent did not start: " + w.log(first))
    w.wait_appl_index(port)
    log = os.path.join(w.logdir, "qssnmp.qestra1.log")
    e2e.check(e2e.wait_for(lambda: "QsSnmpInit - Started" in read(log), 10),
              "no start line in the log; standard error has:\n" + w.log(first)[-2000:])
    before = read(log)
    lines = before.splitlines()
    early = [line for line in lines if "Error ReadQsConfig - Error -1 reading Config file" in line]
    e2e.check(len(early) == 1 and STAMPED.match(early[0]), f"the early configuration error is not in the log:\n{before}")
    e2e.check(any("Message 1531" in line or "bogus" in line for line in lines if STAMPED.match(line)),
              f"the reader's own message is not a log entry:\n{before}")
    e2e.check("Error ReadQsConfig" not in w.log(first), "the early error went to standard error: " + w.log(first))

    # A second agent of the same server on the same port fails, and the
    # running agent's log keeps what it had.
    r = subprocess.run([host, "--listen", f"udp:127.0.0.1:{port}"], capture_output=True, text=True, env=w.env,
                       timeout=30)
    e2e.check(r.returncode == 5, f"the second agent: exit {r.returncode}: {r.stdout}{r.stderr}")
    after = read(log)
    e2e.check(after.startswith(before), "the second agent truncated or rewrote the running agent's log")
    e2e.check("QsSnmpInit - Started" not in after[len(before):],
              "the second agent wrote its start into the running agent's log")
    w.stop(first)

    # QSCONFIG that leads out of etc/: refused at start, with its name.
    w.run_checked([w.tool("qsreg"), "add", CLIENT_KEY, "/v", "QSCONFIG", "/d", "../../../../etc/passwd", "/f"])
    r = subprocess.run([host, "--listen", f"udp:127.0.0.1:{e2e.free_port()}"], capture_output=True, text=True,
                       env=w.env, timeout=30)
    out = r.stdout + r.stderr
    e2e.check(r.returncode == 4, f"QSCONFIG with '..': exit {r.returncode}: {out}")
    e2e.check("the value QSCONFIG under " + CLIENT_KEY + " is '../../../../etc/passwd'" in out,
              "QSCONFIG with '..': no line naming it: " + out)
    e2e.check(after == read(log), "a refused start touched the log")
    w.run_checked([w.tool("qsreg"), "add", CLIENT_KEY, "/v", "QSCONFIG", "/d", "qsconfig.qestra1", "/f"])

    # LOGDIR of the wrong type: the log in C:\TMP, saying why.
    drive = os.path.join(w.tmp, "drive")
    os.makedirs(os.path.join(drive, "TMP"))
    w.run_checked([w.tool("qsreg"), "add", e2e.AGENT_KEY, "/v", "LOGDIR", "/t", "REG_DWORD", "/d", "5", "/f"])
    port = e2e.free_port()
    third = w.start([host, "--listen", f"udp:127.0.0.1:{port}"], "third.log", env=dict(w.env, QS_DRIVE_C=drive))
    e2e.check(w.wait_log(third, "serving 3 view(s)", 20), "the agent did not start: " + w.log(third))
    moved = os.path.join(drive, "TMP", "qssnmp.qestra1.log")
    e2e.check(e2e.wait_for(lambda: os.path.exists(moved) and "LOGDIR" in read(moved), 10),
              "no log in C:\\TMP saying why: " + w.log(third))
    line = [x for x in read(moved).splitlines() if "LOGDIR" in x][0]
    e2e.check("is not text (registry type 4); the log goes to C:\\TMP (" + os.path.join(drive, "TMP") + ")" in line,
              "the LOGDIR line: " + line)
    w.stop(third)


if __name__ == "__main__":
    sys.exit(e2e.run("logplace", body))
