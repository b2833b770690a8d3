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

VIEWS = {".1.3.6.1.2.1.27": "NETWORK-SERVICES-MIB::", ".1.3.6.1.2.1.39": "RDBMS-MIB::",
         ".1.3.6.1.4.1": "QESTRA-MIB::"}


def bindings(out):
    """(name, type) of each line of a walk; the values may move between walks."""
    result = []
    for line in out.splitlines():
        if " = " not in line:
            continue
        name, value = line.split(" = ", 1)
        result.append((name, value.split(":", 1)[0]))
    return result


def body(w):
    w.start_server()
    w.write_agent_key()
    port = e2e.free_port()
    host = w.start_host(["--listen", f"udp:127.0.0.1:{port}"])
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not start")

    # The library answers once its watcher has attached to the server.
    def appl_rows():
        rc, out, _ = w.snmp("snmpwalk", port, "applName")
        return [l for l in out.splitlines() if "applName." in l]
    e2e.check(e2e.wait_for(lambda: len(appl_rows()) > 0, 30, 0.5), "no applName row appeared")
    index = appl_rows()[0].split(" = ")[0].split(".")[-1]

    rc, out, err = w.snmp("snmpget", port, f"applName.{index}", f"applOperStatus.{index}")
    e2e.check(rc == 0 and "applName." in out and "applOperStatus." in out and "No Such" not in out,
              f"snmpget of the application row: {out}{err}")
    for version in ("1", "2c"):
        rc, out, err = w.snmp("snmpget", port, f"applName.{index}", version=version)
        e2e.check(rc == 0 and "STRING:" in out, f"SNMPv{version} GET: {out}{err}")

    for view, module in VIEWS.items():
        rc1, walk, err1 = w.snmp("snmpwalk", port, view)
        rc2, bulk, err2 = w.snmp("snmpbulkwalk", port, view)
        e2e.check(rc1 == 0 and rc2 == 0, f"walks of {view}: {err1}{err2}")
        a, b = bindings(walk), bindings(bulk)
        e2e.check(len(a) > 0, f"walk of {view} is empty")
        e2e.check(a == b, f"walk and bulk walk of {view} differ:\n{walk}\n---\n{bulk}")
        for name, _ in a:
            e2e.check(name.startswith(module), f"{view}: unresolved or foreign name {name}")
        e2e.check("Wrong Type" not in walk + bulk, f"{view}: Wrong Type in\n{walk}")

    # Unserved names: the index column of applTable, and a group we never serve.
    rc, out, err = w.snmp("snmpget", port, f".1.3.6.1.2.1.27.1.1.1.{index}", ".1.3.6.1.2.1.1.1.0")
    lines = out.splitlines()
    e2e.check(len(lines) == 2 and "No Such Instance" in lines[0] and "No Such Object" in lines[1],
              f"unserved names: {out}{err}")
    rc, out, err = w.snmp("snmpget", port, f".1.3.6.1.2.1.27.1.1.1.{index}", version="1")
    e2e.check("noSuchName" in out + err, f"SNMPv1 unserved name: {out}{err}")

    # SET is refused and changes nothing.
    _, before, _ = w.snmp("snmpget", port, f"applName.{index}")
    rc, out, err = w.snmp("snmpset", port, f"applName.{index}", "s", "changed")
    e2e.check(rc != 0 and "changed" not in out, f"SET was not refused: {out}{err}")
    _, after, _ = w.snmp("snmpget", port, f"applName.{index}")
    e2e.check(before == after, f"SET changed the value: {before} -> {after}")

    # The whole MIB: every binding ours, the last the last private column.
    rc, out, err = w.snmp("snmpwalk", port, ".1.3.6.1")
    names = [n for n, _ in bindings(out) if not n.startswith(".")]
    e2e.check(rc == 0 and names and names[-1].startswith("QESTRA-MIB::qsSnmpFailures."),
              f"whole walk does not end after qsSnmpFailures: {out[-600:]}{err}")
    rc, out, err = w.snmp("snmpwalk", port, ".1", version="1")
    e2e.check(rc == 0 and "End of MIB" in out + err, f"SNMPv1 whole walk: {out[-300:]}{err}")

    code = w.stop(host, signal.SIGTERM)
    e2e.check(code == 0, f"qssnmpd exit code {code} on SIGTERM")


if __name__ == "__main__":
    sys.exit(e2e.run("standalone", body))
