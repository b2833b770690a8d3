#!/usr/bin/env python3
"""The AgentX role under a private snmpd started here (own configuration,
loopback port, AgentX socket in the test's directory): the same answers
through the master, a bulk walk of mib-2 that holds our rows and those of
the subtrees after ours, reconnection after the master restarts, and a
library that holds requests for 15 s without the master dropping us."""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402


def body(w):
    e2e.require_tools("snmpd")
    w.start_server()
    w.write_agent_key()
    port = e2e.free_port()
    sock = os.path.join(w.tmp, "agentx")
    master = w.start_master(port, sock)
    hold = os.path.join(w.tmp, "hold")
    host = w.start_host(["--agentx", "unix:" + sock, "--ping-interval", "1"], {"QSSNMPD_HOLD_FILE": hold})
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not connect")

    def appl_name():
        rc, out, _ = w.snmp("snmpwalk", port, "applName")
        return [l for l in out.splitlines() if "applName." in l]
    index = w.wait_appl_index(port)

    rc, out, err = w.snmp("snmpget", port, f"applName.{index}", f"applOperStatus.{index}", ".1.3.6.1.2.1.1.1.0")
    e2e.check(rc == 0 and f"applName.{index} = STRING: qestra1" in out and "INTEGER: up(1)" in out
              and "sysDescr.0" in out, f"GET through the master: {out}{err}")
    e2e.check_views(w, port)
    e2e.check_refusals(w, port, index)

    rc, bulk, err = w.snmp("snmpbulkwalk", port, ".1.3.6.1.2.1", options=["-Cr20"], timeout=10)
    names = [l.split(" = ")[0] for l in bulk.splitlines() if " = " in l]
    ours = [i for i, n in enumerate(names) if n.startswith(("NETWORK-SERVICES-MIB::appl", "RDBMS-MIB::rdbms"))]
    e2e.check(rc == 0 and ours, f"bulk walk of mib-2 has none of our rows: {err}")
    e2e.check(ours[-1] < len(names) - 1, "bulk walk of mib-2 lost the subtrees after ours")
    e2e.check("Wrong Type" not in bulk, "Wrong Type in the bulk walk")

    # The master restarts; the subagent comes back on its own.
    w.stop(master)
    master = w.start_master(port, sock)
    e2e.check(e2e.wait_for(lambda: len(appl_name()) > 0, 20, 0.5), "no reconnection after the master restarted")

    # The library holds every request for 15 s.
    log_before = w.log(host)
    open(hold, "w").close()
    started = time.monotonic()
    rc, out, err = w.snmp("snmpget", port, f"applName.{index}", timeout=2, retries=0)
    while time.monotonic() - started < 15:
        rc, out, err = w.snmp("snmpget", port, ".1.3.6.1.2.1.1.1.0", timeout=2, retries=0)
        e2e.check(rc == 0, f"the master stopped answering while the library held: {out}{err}")
        time.sleep(1)
    os.unlink(hold)
    e2e.check(e2e.wait_for(lambda: len(appl_name()) > 0, 10, 0.5), "no answer after the library let go")
    later = w.log(host)[len(log_before):]
    e2e.check("lost the AgentX master" not in later, "the master dropped the subagent while the library held:\n" + later)


if __name__ == "__main__":
    if shutil.which("snmpd") is None:
        print("skipped: missing snmpd")
        sys.exit(e2e.SKIP)
    sys.exit(e2e.run("agentx", body))
