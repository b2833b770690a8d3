#!/usr/bin/env python3
"""Session and lock rows through qssnmpd, standalone, seen with net-snmp's
own tools against the sessions scenario: every column of every session and
lock row as the scenario has it (host and terminal in the user name, the
300-character statement cut, a session without SQL state, two held locks
and an awaited one, the sysmaster:sysdatabases shortcut, the four
granularities), sessions added and dropped between two walks, and walks
that run while sessions come and go."""
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402

# Columns in MIB order; None marks a time, checked as a range of hundredths.
SESSION_COLUMNS = [
    "qsSessionUserName", "qsSessionUserProgramVersion", "qsSessionUserProcessId", "qsSessionUserTime",
    "qsSessionState", "qsSessionDatabase", "qsSessionCurrentMemory", "qsSessionThreads",
    "qsSessionLockRequests", "qsSessionLocksHeld", "qsSessionLockWaits", "qsSessionLockTimeouts",
    "qsSessionLogRecords", "qsSessionIsamReads", "qsSessionIsamWrites", "qsSessionPageReads",
    "qsSessionPageWrites", "qsSessionLongTxs", "qsSessionLogSpace", "qsSessionHighwaterLogSpace",
    "qsSessionSqlStatement", "qsSessionSqlIsolation", "qsSessionSqlLockWaitMode", "qsSessionSqlEstimatedCost",
    "qsSessionSqlEstimatedRows", "qsSessionSqlError", "qsSessionSqlIsamError", "qsSessionTransactionStatus",
    "qsSessionTransactionBeginLog", "qsSessionTransactionLastLog",
]
LOCK_COLUMNS = ["qsLockDatabaseName", "qsLockTableName", "qsLockType", "qsLockGranularity", "qsLockRowId",
                "qsLockWaiters", "qsLockGrantTime"]


def statement_of(scenario):
    import json
    with open(scenario) as f:
        doc = json.load(f)
    return next(s["sql"]["statement"] for s in doc["sessions"] if s["id"] == 5)


def expected_sessions(statement):
    cut = statement[:252] + "..."
    return {
        5: ["alice@ws7(pts/3)", "QS-ESQL 7.23.UC1 for the pa", 4321, (3600, None), 7, "stores", 28672, 3,
            53, 6, 9, 6, 46, 1407, 38, 171, 9, 10, 1010, 5000, cut, 3, -1, 12, -3, -243, -107, 2, 12, 14],
        9: ["bob@ws9", "", 5555, (120, None), 1, "", 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "-", 0, 0, 0, 0,
            0, 0, 4, 0, 0],
        12: ["carol(tty1)", "", 777, (0, None), 1, "payroll", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
             "update employee set salary = salary * 1.1", 5, 0, 0, 0, 0, 0, 1, 0, 0],
        14: ["dave", "", 778, (600, None), 3, "", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "-", 0, 0, 0, 0,
             0, 0, 1, 0, 0],
    }


EXPECTED_LOCKS = {
    (5, 1): ["stores", "customer", 9, 2, 300, 0, (120, None)],
    (5, 2): ["stores", "orders", 2, 1, 0, 0, (60, None)],
    (5, 3): ["stores", "items", 10, 3, 301, 1, (30, None)],
    (9, 1): ["stores", "items", 4, 3, 301, 1, (30, None)],
    (9, 2): ["sysmaster", "sysdatabases", 2, 4, 1000000, 0, (10, None)],
}


def table(w, port, name, tool="snmpbulkwalk"):
    """{(column, index tuple): value} of a walk of one table, values as text
    (strings unquoted) or integers."""
    rc, out, err = w.snmp(tool, port, name, options=("-OQet",))
    e2e.check(rc == 0, f"{tool} of {name}: {err}")
    rows = {}
    for line in out.splitlines():
        if " = " not in line:
            continue
        oid, value = line.split(" = ", 1)
        column, index = oid.split("::", 1)[1].split(".", 1)
        parts = tuple(int(p) for p in index.split("."))
        value = value.strip()
        if value.startswith('"') and value.endswith('"'):
            value = value[1:-1]
        else:
            try:
                value = int(value)
            except ValueError:
                pass
        rows[(column, parts[1:])] = value
    return rows


def check_rows(rows, columns, expected, what):
    for key, values in expected.items():
        for column, want in zip(columns, values):
            got = rows.get((column, key if isinstance(key, tuple) else (key,)))
            if isinstance(want, tuple):
                low = want[0] * 100
                e2e.check(isinstance(got, int) and low <= got <= low + 6000,
                          f"{what} {key} {column}: {got}, expected about {low}")
            else:
                e2e.check(got == want, f"{what} {key} {column}: {got!r}, expected {want!r}")
    served = {k for (_, k) in rows}
    wanted = {k if isinstance(k, tuple) else (k,) for k in expected}
    e2e.check(served == wanted, f"{what} rows {sorted(served)}, expected {sorted(wanted)}")


def session_ids(w, port, tool="snmpbulkwalk"):
    rows = table(w, port, "qsSessionUserName", tool)
    return [k[0] for (_, k) in sorted(rows, key=lambda r: r[1])]


def body(w):
    w.start_server()
    w.write_agent_key()
    port = e2e.free_port()
    host = w.start_host(["--listen", f"udp:127.0.0.1:{port}"])
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not start")
    index = w.wait_appl_index(port)

    sessions = expected_sessions(statement_of(w.scenario))
    for tool in ("snmpwalk", "snmpbulkwalk"):
        check_rows(table(w, port, "qsSessionTable", tool), SESSION_COLUMNS, sessions, f"{tool} session")
        check_rows(table(w, port, "qsLockTable", tool), LOCK_COLUMNS, EXPECTED_LOCKS, f"{tool} lock")

    # Faults: session 5's thread chain cannot be read, so its row is not
    # answered (a half-read row would show another session's values) and a
    # walk passes over it; in the partition buckets the lock names stay
    # empty; qsSnmpTable counts one retry of each table per request.
    def get(*names):
        rc, out, err = w.snmp("snmpget", port, *names, options=("-OQevt",))
        e2e.check(rc == 0, f"snmpget {names}: {err}")
        return [v.strip().strip('"') for v in out.splitlines()]

    def retries():
        return [int(v) for v in get(f"qsSnmpRetries.{index}.18", f"qsSnmpRetries.{index}.19")]
    before = retries()
    w.ctl("fault", "thread:5", "on")
    w.ctl("fault", "partitionBuckets", "on")
    threads, isam = get(f"qsSessionThreads.{index}.5", f"qsSessionIsamReads.{index}.5")
    e2e.check("No Such Instance" in threads and "No Such Instance" in isam,
              f"session 5 with a faulting thread chain: {threads} {isam}")
    rc, out, err = w.snmp("snmpgetnext", port, f"qsSessionThreads.{index}.1")
    e2e.check(rc == 0 and f"qsSessionThreads.{index}.9 =" in out, f"a walk passes over session 5: {out}{err}")
    lock_db, lock_table, granularity = get(f"qsLockDatabaseName.{index}.5.1", f"qsLockTableName.{index}.5.1",
                                       f"qsLockGranularity.{index}.5.1")
    e2e.check((lock_db, lock_table, granularity) == ("", "", "2"),
              f"lock 5.1 with faulting buckets: {lock_db!r} {lock_table!r} {granularity}")
    after = retries()
    e2e.check(after[0] >= before[0] + 2 and after[1] >= before[1] + 3, f"retries {before} -> {after}")
    w.ctl("fault", "thread:5", "off")
    w.ctl("fault", "partitionBuckets", "off")
    e2e.check(get(f"qsSessionThreads.{index}.5", f"qsLockTableName.{index}.5.1") == ["3", "customer"],
              "the faults did not end")

    # Added and dropped between two walks.
    added = w.ctl("session", "add", "erin").split()[1]
    w.ctl("session", "drop", "12")
    w.ctl("lock", "add", added, "payroll", "employee", "700")
    ids = session_ids(w, port)
    e2e.check(ids == [5, 9, 14, int(added)], f"sessions after add and drop: {ids}")
    locks = table(w, port, "qsLockTable")
    e2e.check(locks.get(("qsLockTableName", (int(added), 1))) == "employee"
              and locks.get(("qsLockGranularity", (int(added), 1))) == 2, f"the added lock: {locks}")

    # Walks while sessions come and go: 5, 9 and 14 last through all of them.
    stop = threading.Event()

    def churn():
        while not stop.is_set():
            out = w.ctl("session", "add")
            w.ctl("session", "drop", out.split()[1])
    t = threading.Thread(target=churn)
    t.start()
    try:
        for _ in range(8):
            ids = session_ids(w, port)
            e2e.check(ids == sorted(set(ids)), f"a session answered twice or out of order: {ids}")
            for lasting in (5, 9, 14):
                e2e.check(ids.count(lasting) == 1, f"session {lasting} skipped: {ids}")
    finally:
        stop.set()
        t.join()


if __name__ == "__main__":
    sys.exit(e2e.run("session_rows", body))
