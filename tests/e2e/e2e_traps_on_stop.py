#!/usr/bin/env python3
"""Stopping the demo server (qssim ctl stop) makes snmptrapd, started here
and logging to a file, receive one rdbmsStateChange per database the agent
listed, each with rdbmsRelState.<database>.<application> = unavailable(5).
Skipped while the agent lists no database (the database list comes from the
server's catalog)."""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402

STATE_CHANGE = ".1.3.6.1.2.1.39.2.1"
REL_STATE = ".1.3.6.1.2.1.39.1.9.1.1"
DB_NAME = ".1.3.6.1.2.1.39.1.1.1.4"


def body(w):
    w.start_server()
    w.write_agent_key(refresh="1")
    trap_port, trap_log = w.start_trap_receiver()
    port = e2e.free_port()
    host = w.start_host(["--listen", f"udp:127.0.0.1:{port}", "--trap-sink", f"127.0.0.1:{trap_port}"])
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not start")

    def instances():
        _, out, _ = w.snmp("snmpwalk", port, DB_NAME, options=["-On"])
        return [line.split(" = ")[0][len(DB_NAME) + 1:] for line in out.splitlines()
                if line.startswith(DB_NAME + ".")]
    if not e2e.wait_for(lambda: len(instances()) > 0, 10, 0.5):
        print("skipped: the agent lists no database yet (rdbmsDbTable is empty), so there is no trap per database")
        return e2e.SKIP
    # rdbmsDbTable is indexed by the database alone; the trap's instance adds the application.
    _, out, _ = w.snmp("snmpwalk", port, "applName", options=["-On"])
    appl = [line for line in out.splitlines() if line.startswith(".1.3.6.1.2.1.27.1.1.2.")][0] \
        .split(" = ")[0].split(".")[-1]
    want = sorted(f"{REL_STATE}.{db}.{appl} = INTEGER: unavailable(5)" for db in instances())

    w.stop_server()

    def traps():
        if not os.path.exists(trap_log):
            return []
        with open(trap_log) as f:
            return [line for line in f.read().splitlines()
                    if line.startswith("V2 ") and f"= OID: {STATE_CHANGE}" in line]
    e2e.wait_for(lambda: len(traps()) >= len(want), 30, 0.5)
    got = sorted(line.split("\t")[-1] for line in traps())
    e2e.check(got == want, f"rdbmsStateChange bindings {got}, want one per database {want}")


if __name__ == "__main__":
    if shutil.which("snmptrapd") is None:
        print("skipped: missing snmptrapd")
        sys.exit(e2e.SKIP)
    sys.exit(e2e.run("trapstop", body))
