#!/usr/bin/env python3
"""Agent time of whole snmpbulkwalks of qsSessionTable and qsLockTable
through qssnmpd (standalone) against a generated qssim server, by default
2,000 sessions of 5 locks (10,000 locks). Prints, per table, the bindings,
the wall time of the walk and the CPU time qssnmpd spent on it (user +
system, from /proc), the best of a few runs. On demand only, not a test:

    python3 bench/session_bulkwalk.py BUILD/bin tests/data/mibs BUILD/mibs [SESSIONS LOCKS RUNS]
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import e2e_common as e2e  # noqa: E402


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    bin_dir, std_mibs, private_mibs = sys.argv[1:4]
    sessions = int(sys.argv[4]) if len(sys.argv) > 4 else 2000
    locks = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    runs = int(sys.argv[6]) if len(sys.argv) > 6 else 3
    e2e.require_tools("snmpbulkwalk", os.path.join(bin_dir, "qssnmpd"), os.path.join(bin_dir, "qssim"))
    w = e2e.World("bulkwalk", bin_dir, std_mibs, private_mibs, "")
    try:
        w.scenario = os.path.join(w.tmp, "generated.json")
        w.run_checked([w.tool("qssim"), "generate", "--out", w.scenario, "--sessions", str(sessions),
                       "--locks", str(locks), "--name", "qestra1"])
        w.start_server()
        w.write_agent_key(level="WARN")
        port = e2e.free_port()
        host = w.start_host(["--listen", f"udp:127.0.0.1:{port}"])
        e2e.check(w.wait_log(host, "serving"), "qssnmpd did not start")
        w.wait_appl_index(port)
        for table in ("qsSessionTable", "qsLockTable"):
            best = None
            for _ in range(runs):
                before, start = cpu_seconds(host.pid), time.monotonic()
                rc, out, err = w.snmp("snmpbulkwalk", port, table, options=("-Cr50", "-On"), timeout=10)
                wall, cpu = time.monotonic() - start, cpu_seconds(host.pid) - before
                e2e.check(rc == 0, f"snmpbulkwalk {table}: {err}")
                bindings = sum(1 for line in out.splitlines() if " = " in line)
                if best is None or cpu < best[2]:
                    best = (bindings, wall, cpu)
            print(f"{table}: {best[0]} bindings, walk {best[1]:.2f} s, qssnmpd CPU {best[2]:.2f} s")
    except e2e.Fail as e:
        print("FAILED: " + str(e))
        return 1
    finally:
        w.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
