#!/usr/bin/env python3
"""The standalone role against the demo server, seen through net-snmp's
own tools: GET of the server's application row, walks and bulk walks of
every view agreeing binding for binding with names from our MIBs and no
"Wrong Type", unserved names, a refused SET, a whole-MIB walk that ends
after the last private column, and a clean stop on SIGTERM."""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402


def body(w):
    w.start_server()
    w.write_agent_key()
    port = e2e.free_port()
    host = w.start_host(["--listen", f"udp:127.0.0.1:{port}"])
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not start")
    # The SMUX port belongs to the system's snmpd; the host opens no TCP port.
    listening = e2e.tcp_listening_ports(host.pid)
    e2e.check(not listening, f"qssnmpd listens on TCP port(s) {sorted(listening)}")

    # The library answers once its watcher has attached to the server.
    index = w.wait_appl_index(port)
    rc, out, err = w.snmp("snmpget", port, f"applName.{index}", f"applOperStatus.{index}")
    e2e.check(rc == 0 and f"applName.{index} = STRING: qestra1" in out
              and f"applOperStatus.{index} = INTEGER: up(1)" in out, f"snmpget of the application row: {out}{err}")
    for version in ("1", "2c"):
        rc, out, err = w.snmp("snmpget", port, f"applName.{index}", version=version)
        e2e.check(rc == 0 and "STRING: qestra1" in out, f"SNMPv{version} GET: {out}{err}")

    e2e.check_views(w, port)
    e2e.check_refusals(w, port, index)
    # A group we never serve, next to an instance we do.
    rc, out, err = w.snmp("snmpget", port, ".1.3.6.1.2.1.1.1.0", f"applName.{index}")
    lines = out.splitlines()
    e2e.check(len(lines) == 2 and "No Such Object" in lines[0] and "qestra1" in lines[1],
              f"unserved group: {out}{err}")

    # The whole MIB: every binding ours, the last the last private column.
    rc, out, err = w.snmp("snmpwalk", port, ".1.3.6.1")
    names = [n for n, _ in e2e.bindings(out)]
    e2e.check(rc == 0 and names and all(n.startswith(tuple(e2e.VIEWS.values())) for n in names),
              f"whole walk has foreign or unresolved names: {out[-600:]}{err}")
    e2e.check(names[-1].startswith("QESTRA-MIB::qsSnmpFailures."),
              f"whole walk does not end after qsSnmpFailures: {out[-600:]}{err}")
    rc, out, err = w.snmp("snmpwalk", port, ".1", version="1")
    e2e.check(rc == 0 and "End of MIB" in out + err, f"SNMPv1 whole walk: {out[-300:]}{err}")

    log = w.log(host)
    e2e.check("smux" not in log.lower(), "net-snmp's SMUX module ran:\n" + log)
    code = w.stop(host, signal.SIGTERM)
    e2e.check(code == 0, f"qssnmpd exit code {code} on SIGTERM")
    e2e.check(" request(s) to the views: " in w.log(host), "no count of the answered requests at stop")


if __name__ == "__main__":
    sys.exit(e2e.run("standalone", body))
