#!/usr/bin/env python3
"""What one memory rebuild of the server costs a poller, with the agent's
default watcher tick: after `qssim ctl rebuild`, a GET is sent at once and
timed (the agent holds requests for its pause after re-attaching), then the
first GET that answers normally. Standalone and through a private snmpd as
AgentX master (where the host answers genErr after its 4 s answer timeout).

    rebuild_pause.py BIN_DIR STD_MIBS PRIVATE_MIBS SCENARIO [--rounds N]

Prints one line per role: the first GET's median and longest wait and how
it was answered, and the median and longest time until a normal answer."""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e_common as e2e  # noqa: E402


def timed_get(w, port, oid, timeout):
    started = time.monotonic()
    rc, out, err = w.snmp("snmpget", port, oid, timeout=timeout, retries=0)
    took = time.monotonic() - started
    if rc == 0 and "qestra1" in out:
        return took, "answered"
    text = out + err
    return took, "genErr" if "genErr" in text or "General" in text else "timeout" if "Timeout" in text else "error"


def measure(w, port, index, rounds):
    first, normal, kinds = [], [], {}
    for _ in range(rounds):
        w.ctl("rebuild")
        started = time.monotonic()
        took, kind = timed_get(w, port, f"applName.{index}", 15)
        first.append(took)
        kinds[kind] = kinds.get(kind, 0) + 1
        while kind != "answered" and time.monotonic() - started < 60:
            _, kind = timed_get(w, port, f"applName.{index}", 15)
        normal.append(time.monotonic() - started)
        time.sleep(2)
    return first, normal, kinds


def report(role, first, normal, kinds):
    print(f"{role}: first GET after a rebuild waited median {statistics.median(first):.2f} s, "
          f"at most {max(first):.2f} s ({', '.join(f'{k} {v}' for k, v in sorted(kinds.items()))}); "
          f"normal answer after median {statistics.median(normal):.2f} s, at most {max(normal):.2f} s "
          f"({len(first)} rebuilds)")


def body(w, rounds):
    w.env.pop("QS_WATCHER_TICK_US", None)
    host, port = w.start_standalone()
    index = w.wait_appl_index(port)
    report("standalone", *measure(w, port, index, rounds))
    w.stop(host)
    e2e.require_tools("snmpd")
    port = e2e.free_port()
    sock = os.path.join(w.tmp, "agentx")
    w.start_master(port, sock)
    host = w.start_host(["--agentx", "unix:" + sock])
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not connect")
    index = w.wait_appl_index(port)
    report("AgentX", *measure(w, port, index, rounds))


if __name__ == "__main__":
    sys.exit(e2e.run_with_options("rebuildpause", lambda w, a: body(w, a.rounds),
                                  lambda p: p.add_argument("--rounds", type=int, default=10)))
