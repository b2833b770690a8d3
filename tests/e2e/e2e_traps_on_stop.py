#!/usr/bin/env python3
"""Stopping a server of four databases (qssim ctl stop) makes snmptrapd,
started here and logging to a file, receive one rdbmsStateChange per
database the agent listed, each with
rdbmsRelState.<database>.<application> = unavailable(5): first from the
standalone host, then, with the server started again, through a private
snmpd as AgentX master. The databases are those of scenarios/databases.json
(one opened twice, one exclusively, one on an offline chunk), not the demo's
two."""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402

STATE_CHANGE = ".1.3.6.1.2.1.39.2.1"
REL_STATE = ".1.3.6.1.2.1.39.1.9.1.1"
DB_NAME = ".1.3.6.1.2.1.39.1.1.1.4"
DATABASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "qssim", "scenarios",
                         "databases.json")


def traps(trap_log):
    if not os.path.exists(trap_log):
        return []
    with open(trap_log) as f:
        return [line.split("\t")[-1] for line in f.read().splitlines()
                if line.startswith("V2 ") and f"= OID: {STATE_CHANGE}" in line]


def stop_and_count(w, port, trap_log, role):
    """Stops the server once the agent on port lists its databases; checks
    that one trap per database arrived since the traps seen before."""
    def instances():
        _, out, _ = w.snmp("snmpwalk", port, DB_NAME, options=["-On"])
        return [line.split(" = ")[0][len(DB_NAME) + 1:] for line in out.splitlines()
                if line.startswith(DB_NAME + ".")]
    e2e.check(e2e.wait_for(lambda: len(instances()) == 4, 30, 0.5), f"{role}: the agent lists {instances()}")
    # rdbmsDbTable is indexed by the database alone; the trap's instance adds the application.
    _, out, _ = w.snmp("snmpwalk", port, "applName", options=["-On"])
    appl = [line for line in out.splitlines() if line.startswith(".1.3.6.1.2.1.27.1.1.2.")][0] \
        .split(" = ")[0].split(".")[-1]
    want = sorted(f"{REL_STATE}.{db}.{appl} = INTEGER: unavailable(5)" for db in instances())
    seen = len(traps(trap_log))
    w.stop_server()
    e2e.wait_for(lambda: len(traps(trap_log)) - seen >= len(want), 30, 0.5)
    got = sorted(traps(trap_log)[seen:])
    e2e.check(got == want, f"{role}: rdbmsStateChange bindings {got}, want one per database {want}")
    # While the server is down the relation rows stay, every one unavailable.
    _, out, _ = w.snmp("snmpwalk", port, REL_STATE, options=["-On"])
    states = sorted(line for line in out.splitlines() if line.startswith(REL_STATE + "."))
    e2e.check(states == want, f"{role}: rdbmsRelState after the stop {states}, want {want}")


def body(w):
    w.scenario = DATABASES
    w.start_server()
    w.write_agent_key(refresh="1")
    trap_port, trap_log = w.start_trap_receiver()

    port = e2e.free_port()
    host = w.start_host(["--listen", f"udp:127.0.0.1:{port}", "--trap-sink", f"127.0.0.1:{trap_port}"])
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not start")
    stop_and_count(w, port, trap_log, "standalone")
    w.stop(host)

    w.ctl("start")
    port = e2e.free_port()
    sock = os.path.join(w.tmp, "agentx")
    w.start_master(port, sock, f"trap2sink 127.0.0.1:{trap_port} public\n")
    sub = w.start_host(["--agentx", "unix:" + sock, "--ping-interval", "1"], log_name="qssnmpd-agentx.log")
    e2e.check(w.wait_log(sub, "serving"), "the AgentX subagent did not start")
    stop_and_count(w, port, trap_log, "through the AgentX master")


if __name__ == "__main__":
    for tool in ("snmptrapd", "snmpd"):
        if shutil.which(tool) is None:
            print("skipped: missing " + tool)
            sys.exit(e2e.SKIP)
    sys.exit(e2e.run("trapstop", body))
