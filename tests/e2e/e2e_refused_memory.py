#!/usr/bin/env python3
"""The agent's account outside the server's group: the server's memory
cannot be opened, applOperStatus answers down(2) as it must, and the log
says why at once and once only, naming the object, the access refused and
the group to join. Runs the agent as uid 65534 (nobody, no groups) against
a server run by root."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402

NOBODY = 65534


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def body(w):
    if os.geteuid() != 0:
        print("skipped: needs root to run the agent as another account")
        return e2e.SKIP
    w.start_server()
    w.write_agent_key(refresh="1")
    # The agent's account may read the registry and write its log; only the
    # server's memory (0660, root's group) stays closed to it.
    for root, dirs, files in os.walk(w.tmp):
        for d in dirs:
            os.chmod(os.path.join(root, d), 0o777)
        for f in files:
            os.chmod(os.path.join(root, f), 0o666)
    os.chmod(w.tmp, 0o777)
    port = e2e.free_port()
    out = open(os.path.join(w.tmp, "nobody.log"), "w")
    p = subprocess.Popen([w.tool("qssnmpd"), "--listen", f"udp:127.0.0.1:{port}"], stdout=out,
                         stderr=subprocess.STDOUT, env=w.env, preexec_fn=as_nobody, start_new_session=True)
    p.log_path, p.log_file = out.name, out
    w.procs.append(p)
    e2e.check(w.wait_log(p, "serving 3 view(s)", 20), "the agent did not start: " + w.log(p))
    index = w.wait_appl_index(port)
    rc, status, err = w.snmp("snmpget", port, f"NETWORK-SERVICES-MIB::applOperStatus.{index}")
    e2e.check(rc == 0 and "down(2)" in status, f"applOperStatus: {status}{err}")
    # Several refresh ticks of retried attaches: still one line.
    time.sleep(3.5)
    log = os.path.join(w.logdir, "qssnmp.qestra1.log")
    with open(log, errors="replace") as f:
        text = f.read()
    lines = [line for line in text.splitlines() if "The server's shared memory" in line]
    e2e.check(len(lines) == 1, f"want one line saying why, got {len(lines)}:\n" + "\n".join(lines[:5]))
    piece = f"/{w.prefix}.T1381386241"
    for want in (piece, "cannot be opened for reading by the account nobody", "Permission denied",
                 "applOperStatus shows down(2)", "add nobody to the group root"):
        e2e.check(want in lines[0], f"the line lacks '{want}': {lines[0]}")
    print(lines[0])
    w.stop(p)


if __name__ == "__main__":
    sys.exit(e2e.run("refusedmem", body))
