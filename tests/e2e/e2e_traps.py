#!/usr/bin/env python3
"""Traps: stopping the demo server makes snmptrapd (started here, logging
to a file) receive rdbmsStateChange with rdbmsRelState = unavailable(5),
one per database the agent knew."""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402


def body(w):
    w.start_server()
    w.write_agent_key(refresh="1")
    trap_port = e2e.free_port()
    conf = os.path.join(w.tmp, "snmptrapd.conf")
    with open(conf, "w") as f:
        f.write("disableAuthorization yes\n")
    trap_log = os.path.join(w.tmp, "traps.log")
    w.start(["snmptrapd", "-f", "-C", "-c", conf, "-Lf", trap_log] + w.mib_args() + [f"udp:127.0.0.1:{trap_port}"],
            "snmptrapd.out")
    port = e2e.free_port()
    host = w.start_host(["--listen", f"udp:127.0.0.1:{port}", "--trap-sink", f"127.0.0.1:{trap_port}"])
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not start")

    def databases():
        rc, out, _ = w.snmp("snmpwalk", port, "rdbmsDbName")
        return [l for l in out.splitlines() if "rdbmsDbName." in l]
    e2e.check(e2e.wait_for(lambda: len(databases()) > 0, 40, 0.5), "the agent never listed a database")
    known = len(databases())

    w.stop_server()

    def traps():
        if not os.path.exists(trap_log):
            return []
        with open(trap_log) as f:
            return [l for l in f.read().split("\n") if "rdbmsStateChange" in l]
    e2e.check(e2e.wait_for(lambda: len(traps()) >= known, 40, 0.5),
              f"{len(traps())} rdbmsStateChange trap(s) for {known} database(s)")
    for t in traps():
        e2e.check("rdbmsRelState" in t and "unavailable(5)" in t, "trap without rdbmsRelState unavailable(5): " + t)


if __name__ == "__main__":
    if shutil.which("snmptrapd") is None:
        print("skipped: missing snmptrapd")
        sys.exit(e2e.SKIP)
    sys.exit(e2e.run("traps", body))
