#!/usr/bin/env python3
"""The trap path from the library to a receiver: a down trap raised inside
the library (through the test-only build of it, whose hook calls
SendQestraDownTrap when a trigger file appears) reaches snmptrapd, started
here and logging to a file, as rdbmsStateChange with rdbmsRelState.d.a =
unavailable(5), both as an SNMPv2c notification and as an SNMPv1 trap
(enterprise rdbmsTraps, generic 6, specific 1); in the AgentX role through
the master, also for a trap raised while the master was away."""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402

RDBMS_TRAPS = ".1.3.6.1.2.1.39.2"
STATE_CHANGE = ".1.3.6.1.2.1.39.2.1"
REL_STATE = ".1.3.6.1.2.1.39.1.9.1.1"
SNMP_TRAP_OID = ".1.3.6.1.6.3.1.1.4.1.0"


def trap_lines(log):
    if not os.path.exists(log):
        return []
    with open(log) as f:
        return [line for line in f.read().splitlines() if line.startswith(("V1 ", "V2 "))]


def raise_trap(trigger, appl, db):
    with open(trigger + ".new", "w") as f:
        f.write(f"{appl} {db}\n")
    os.rename(trigger + ".new", trigger)


def state_changes(log):
    return [t for t in trap_lines(log) if t.startswith("V2 ") and f"{SNMP_TRAP_OID} = OID: {STATE_CHANGE}" in t]


def standalone(w, trap_port, trap_log):
    trigger = os.path.join(w.tmp, "trap-trigger")
    port = e2e.free_port()
    host = w.start_host(["--library", w.traptest_library, "--listen", f"udp:127.0.0.1:{port}",
                         "--trap-sink", f"127.0.0.1:{trap_port}", "--trap-sink-v1", f"127.0.0.1:{trap_port}"],
                        {"QS_TRAPTEST_TRIGGER": trigger})
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not start")
    appl = w.wait_appl_index(port)

    # Two requests, each collected before the next, with their own instances.
    for db in ("2560001", "2560007"):
        before = len(trap_lines(trap_log))
        raise_trap(trigger, appl, db)
        e2e.check(e2e.wait_for(lambda: len(trap_lines(trap_log)) >= before + 2, 15),
                  f"snmptrapd did not receive both forms of the trap for {db}: {trap_lines(trap_log)}")
        got = trap_lines(trap_log)[before:]
        binding = f"{REL_STATE}.{db}.{appl} = INTEGER: unavailable(5)"
        v2 = [t for t in got if t.startswith("V2 ")]
        v1 = [t for t in got if t.startswith("V1 ")]
        e2e.check(len(v2) == 1 and f"{SNMP_TRAP_OID} = OID: {STATE_CHANGE}" in v2[0] and binding in v2[0],
                  f"SNMPv2c notification: {got}")
        fields = v1[0].split() if len(v1) == 1 else []
        # snmptrapd prints the specific number as a sub-identifier under -On.
        e2e.check(fields[1:4] in ([RDBMS_TRAPS, "6", "1"], [RDBMS_TRAPS, "6", ".1"]) and binding in v1[0],
                  f"SNMPv1 trap: {got}")
    e2e.check("trap sent" in w.log(host), "the host did not log the trap")
    w.stop(host)
    return appl


def agentx(w, trap_port, trap_log, appl):
    """Through the AgentX master, and a trap raised while the master is away
    is sent once the subagent is back."""
    port = e2e.free_port()
    sock = os.path.join(w.tmp, "agentx")
    sinks = f"trap2sink 127.0.0.1:{trap_port} public\n"
    master = w.start_master(port, sock, sinks)
    trigger = os.path.join(w.tmp, "trap-trigger-agentx")
    host = w.start_host(["--library", w.traptest_library, "--agentx", "unix:" + sock, "--ping-interval", "1"],
                        {"QS_TRAPTEST_TRIGGER": trigger}, log_name="qssnmpd-agentx.log")
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not connect")

    binding = f"{REL_STATE}.2560002.{appl} = INTEGER: unavailable(5)"
    raise_trap(trigger, appl, "2560002")
    e2e.check(e2e.wait_for(lambda: any(binding in t for t in state_changes(trap_log)), 15),
              f"no rdbmsStateChange through the master: {trap_lines(trap_log)}")

    w.stop(master)
    e2e.check(w.wait_log(host, "lost the AgentX master"), "the subagent did not notice the master leave")
    raise_trap(trigger, appl, "2560003")
    e2e.check(w.wait_log(host, "wait for the AgentX master"), "the trap was not queued while the master was away")
    w.start_master(port, sock, sinks)
    binding = f"{REL_STATE}.2560003.{appl} = INTEGER: unavailable(5)"
    e2e.check(e2e.wait_for(lambda: any(binding in t for t in state_changes(trap_log)), 20),
              f"the queued trap was not sent after reconnection: {trap_lines(trap_log)}")


def body(w):
    if not os.path.exists(w.traptest_library):
        print("skipped: the test build of the library is missing")
        return e2e.SKIP
    w.start_server()
    w.write_agent_key()
    trap_port, trap_log = w.start_trap_receiver()
    appl = standalone(w, trap_port, trap_log)
    if shutil.which("snmpd") is not None:
        agentx(w, trap_port, trap_log, appl)
    else:
        print("AgentX part skipped: missing snmpd")


if __name__ == "__main__":
    if shutil.which("snmptrapd") is None:
        print("skipped: missing snmptrapd")
        sys.exit(e2e.SKIP)
    sys.exit(e2e.run("traps", body))
