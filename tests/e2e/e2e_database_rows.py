#!/usr/bin/env python3
"""The database tables through qssnmpd and net-snmp's tools against the
scenario of their edge cases (tools/qssim/scenarios/databases.json, server 0):
every column of rdbmsDbTable, rdbmsDbInfoTable, rdbmsRelTable and
qsDatabaseTable, indexes from 2,560,001, GET-NEXT from 0, 1 and past the last
database, a database opened by two sessions and one opened exclusively, one
on a dbspace with an offline chunk, a backup of dbs10 only (not credited to
dbs1), 3,000 pages of 2,048 bytes (units 3, used 5) and databases whose
tables are not read (sizes 0, units 1)."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402

ARC = 32473
APPL = ARC * 10000
BASE = 2560000
DB = ".1.3.6.1.2.1.39.1.1.1"
INFO = ".1.3.6.1.2.1.39.1.2.1"
REL = ".1.3.6.1.2.1.39.1.9.1"
QSDB = f".1.3.6.1.4.1.{ARC}.1.1.1.2.1"


def dandt(seconds, long_form):
    """The agent's DateAndTime text as net-snmp shows it: local time, and
    for the long form the zone's standard offset."""
    t = time.localtime(seconds)
    text = f"{t.tm_year}-{t.tm_mon}-{t.tm_mday},{t.tm_hour}:{t.tm_min}:{t.tm_sec}.0"
    if long_form:
        east = -time.timezone
        sign = "+" if east >= 0 else "-"
        text += f",{sign}{abs(east) // 3600}:{abs(east) % 3600 // 60}"
    return text


def walk(w, port, oid):
    _, out, err = w.snmp("snmpwalk", port, oid, options=["-On", "-Oe"])
    rows = {}
    for line in out.splitlines():
        if " = " in line and line.startswith(oid + "."):
            name, value = line.split(" = ", 1)
            rows[name[len(oid) + 1:]] = value
    return rows


def body(w):
    w.start_server()
    w.write_agent_key(refresh="1")
    port = e2e.free_port()
    host = w.start_host(["--listen", f"udp:127.0.0.1:{port}"])
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not start")
    e2e.check(e2e.wait_for(lambda: len(walk(w, port, DB)) == 16, 30, 0.5),
              f"rdbmsDbTable: {walk(w, port, DB)}")

    dbs = [  # name, owner, dbspace, created, logging, openStatus, users, state, active, backup, units, alloc, used
        ("sales", "ann", "dbs1", 874991674, 3, 2, 2, 2, 900000100, None, 3, 7, 5),
        ("ledger", "bob", "dbs10", 874991675, 4, 3, 1, 4, 900000300, "1997-9-23,5:14:34.0", 1, 0, 0),
        ("archive", "gil", "offspace", 874991676, 2, 1, 0, 1, None, None, 1, 0, 0),
        # No table of its own: only the catalog's systables partition, 8 pages
        # allocated and 4 used of 2,048 bytes.
        ("scratch", "dee", "rootspace", 874991677, 1, 1, 0, 3, None, None, 2, 16, 8),
    ]
    want_db, want_info, want_rel, want_qs = {}, {}, {}, {}
    for n, (name, owner, dbspace, created, logging, open_status, users, state, active, backup, units, alloc,
            used) in enumerate(dbs, 1):
        i = BASE + n
        want_db.update({f"2.{i}": f"OID: .1.3.6.1.4.1.{ARC}",
                        f"3.{i}": 'STRING: Veltrano Software, Inc.', f"4.{i}": f"STRING: {name}",
                        f"5.{i}": f"STRING: {owner}"})
        want_info.update({f"1.{i}": 'STRING: VELTRANO-Qestra', f"3.{i}": f"INTEGER: {units}",
                          f"4.{i}": f"INTEGER: {alloc}", f"5.{i}": f"INTEGER: {used}"})
        # Without a backup the date is all zero.
        want_info[f"6.{i}"] = f"STRING: {backup or '0-0-0,0:0:0.0'}"
        want_rel[f"1.{i}.{APPL}"] = f"INTEGER: {state}"
        # Not active: the time is all zero.
        want_rel[f"2.{i}.{APPL}"] = f"STRING: {dandt(active, True) if active else '0-0-0,0:0:0.0,.0:0'}"
        want_qs.update({f"1.{APPL}.{i}": f"STRING: {dbspace}", f"2.{APPL}.{i}": f"STRING: {dandt(created, False)}",
                        f"3.{APPL}.{i}": f"INTEGER: {logging}", f"4.{APPL}.{i}": f"INTEGER: {open_status}",
                        f"5.{APPL}.{i}": f"INTEGER: {users}"})

    got_db = walk(w, port, DB)
    e2e.check(got_db == want_db, f"rdbmsDbTable\n got {got_db}\nwant {want_db}")
    got_info = walk(w, port, INFO)
    versions = {k: v for k, v in got_info.items() if k.startswith("2.")}
    e2e.check(len(versions) == 4 and len(set(versions.values())) == 1, f"rdbmsDbInfoVersion {versions}")
    got_info = {k: v for k, v in got_info.items() if not k.startswith("2.")}
    e2e.check(got_info == want_info, f"rdbmsDbInfoTable\n got {got_info}\nwant {want_info}")
    got_rel = walk(w, port, REL)
    e2e.check(got_rel == want_rel, f"rdbmsRelTable\n got {got_rel}\nwant {want_rel}")
    got_qs = walk(w, port, QSDB)
    e2e.check(got_qs == want_qs, f"qsDatabaseTable\n got {got_qs}\nwant {want_qs}")

    # GET-NEXT from 0, 1 and the last database (-Ir: the client lets index 0
    # through, below the range the MIB gives it).
    for after, want in ((f"{DB}.4.0", f"{DB}.4.{BASE + 1}"), (f"{DB}.4.1", f"{DB}.4.{BASE + 1}"),
                        (f"{DB}.4.{BASE + 4}", f"{DB}.5.{BASE + 1}")):
        _, out, err = w.snmp("snmpgetnext", port, after, options=["-On", "-Ir"])
        e2e.check(out.startswith(want + " = "), f"GET-NEXT after {after}: {out}{err}, want {want}")
    _, out, _ = w.snmp("snmpget", port, f"{DB}.4.{BASE + 5}", options=["-On"])
    e2e.check("No Such Instance" in out, f"GET past the last database: {out}")


if __name__ == "__main__":
    sys.exit(e2e.run("dbrows", body))
