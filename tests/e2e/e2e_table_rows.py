#!/usr/bin/env python3
"""The table, active-table, fragment and backup-history tables through
qssnmpd and net-snmp's tools against the tables scenario: every column of
every row as the scenario (and the catalog it lays out) says, the edges of
the walks, the dbspaces' and databases' last backups taken from the
history, and catalog and memory changes made by `qssim ctl` seen after the
next refresh: a database opened exclusively hides its tables until it is
released, tables added and dropped, a backup recorded."""
import datetime
import json
import os
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402

SALES, HR, ARCHIVE = 2560001, 2560002, 2560003
TABLE_COLUMNS = ["qsTableName", "qsTableOwner", "qsTableType", "qsTableLockLevel", "qsTableCreated",
                 "qsTableFirstDbspace", "qsTableRowSize", "qsTableRows", "qsTableColumns", "qsTableIndices",
                 "qsTableExtents", "qsTablePagesAllocated", "qsTablePagesUsed", "qsTableFragments",
                 "qsTableFragmentStrategy", "qsTableActiveFragments"]
ACTIVE_COLUMNS = ["qsActiveTableStatus", "qsActiveTableIsBeingAltered", "qsActiveTableUsers",
                  "qsActiveTableLockRequests", "qsActiveTableLockWaits", "qsActiveTableLockTimeouts",
                  "qsActiveTableIsamReads", "qsActiveTableIsamWrites", "qsActiveTableBufferReads",
                  "qsActiveTableBufferWrites"]
FRAGMENT_COLUMNS = ["qsFragmentType", "qsFragmentDbspace", "qsFragmentExpression", "qsFragmentIndexName",
                    "qsFragmentExtents", "qsFragmentPagesAllocated", "qsFragmentPagesUsed", "qsFragmentIsamReads",
                    "qsFragmentIsamWrites"]
BAR_COLUMNS = ["qsBarObjectName", "qsBarObjectType", "qsBarBackupLevel", "qsBarActionStatus", "qsBarTimeStamp"]
OPTIONS = ("-Oe", "-OQ", "-Os")  # numeric enumerations, bare values, names without their module


def day_text(day):
    """A systables day number (day 1 is 1900-01-01) in the client's default
    date format."""
    return (datetime.date(1899, 12, 31) + datetime.timedelta(days=day)).strftime("%m/%d/%Y")


def expected_tables(scenario, install):
    """(rdbmsDbIndex, tabid) -> the row's column values, from the scenario;
    the catalog's own systables row from the catalog files."""
    ts = {100: day_text(45123), 110: day_text(45200)}
    rows = {
        # tabid: name, owner, type, lock level, first dbspace, row size, rows, columns, indices,
        #        extents, pages allocated, pages used, fragments, strategy, active fragments
        (SALES, 100): ["customer", "dave", 1, 2, "dbs1", 220, 1200, 9, 2, 4, 96, 80, 0, 0, 0],
        (SALES, 105): ["idle", "carol", 1, 1, "dbs2", 100, 5, 4, 1, 1, 8, 2, 0, 0, 0],
        # Summed over its four fragments; the first in fragment order (the
        # index fragment) names the dbspace.
        (SALES, 110): ["orders", "carol", 1, 1, "dbs1", 80, 4000, 5, 1, 7, 108, 77, 4, 2, 2],
        (SALES, 120): ["custview", "carol", 2, 1, "none", 60, 0, 3, 1, 0, 0, 0, 0, 0, 0],
        (SALES, 130): ["rrtab", "carol", 1, 1, "dbs2", 100, 77, 4, 1, 2, 16, 7, 2, 1, 0],
        (SALES, 150): ["privsyn", "carol", 3, 1, "none", 100, 0, 4, 1, 0, 0, 0, 0, 0, 0],
        (HR, 100): ["staff", "erin", 1, 1, "dbs1", 100, 40, 4, 1, 1, 16, 8, 0, 0, 0],
        (HR, 101): ["hrfrag", "erin", 1, 1, "dbs1", 100, 0, 4, 1, 2, 32, 16, 2, 3, 0],
        (ARCHIVE, 100): ["old_orders", "frank", 1, 1, "dbs2", 100, 99999, 4, 1, 1, 16, 8, 0, 0, 0],
    }
    out = {}
    for key, v in rows.items():
        created = ts.get(key[1], day_text(45000)) if key[0] == SALES else day_text(45000)
        out[key] = [str(x) for x in v[:4]] + [created] + [str(x) for x in v[4:]]
    with open(scenario) as f:
        doc = json.load(f)
    spaces = {d["number"]: d["name"] for d in doc["dbspaces"]}
    for n, db in enumerate(doc["databases"], 1):
        cat = sqlite3.connect(os.path.join(install, "data", db["name"] + ".db"))
        name, owner, partnum, rowsize, ncols, nindexes, nrows, created = cat.execute(
            "select tabname, owner, partnum, rowsize, ncols, nindexes, nrows, created from systables"
            " where tabid = 1").fetchone()
        cat.close()
        master = sqlite3.connect(os.path.join(install, "data", "sysmaster.db"))
        ext, alloc, used = master.execute("select nextns, nptotal, npused from sysptnhdr where partnum = ?",
                                          (partnum,)).fetchone()
        master.close()
        out[(2560000 + n, 1)] = [str(x) for x in (name, owner, 1, 2, day_text(created), spaces[partnum >> 20],
                                                  rowsize, nrows, ncols, nindexes, ext, alloc, used, 0, 0, 0)]
    return out


def expected_active():
    return {
        (SALES, 100): [2, 1, 3, 101, 7, 2, 5001, 301, 9001, 801],
        # Open by nobody, but in the partition array.
        (SALES, 105): [1, 2, 0, 0, 0, 0, 11, 0, 0, 0],
        # Two of its fragments are open; one is being altered.
        (SALES, 110): [2, 1, 1, 15, 1, 1, 75, 8, 750, 75],
        (HR, 100): [2, 2, 1, 0, 0, 0, 3, 0, 0, 0],
    }


def expected_fragments(scenario):
    with open(scenario) as f:
        doc = json.load(f)
    long_expression = doc["databases"][0]["tables"][2]["fragments"][3]["expression"]
    return {
        # Index fragments come first.
        (SALES, 110, 1): [1, "dbs1", "", "ix_orders", 1, 12, 6, 0, 0],
        (SALES, 110, 2): [2, "dbs1", "order_num < 1000", "", 2, 32, 30, 70, 7],
        (SALES, 110, 3): [2, "dbs2", "order_num >= 1000 and order_num < 5000", "", 3, 48, 40, 0, 0],
        (SALES, 110, 4): [2, "dbs3", long_expression[:255], "", 1, 16, 1, 5, 1],
        (SALES, 130, 1): [2, "dbs2", "", "", 1, 8, 3, 0, 0],
        (SALES, 130, 2): [2, "dbs3", "", "", 1, 8, 4, 0, 0],
        (HR, 101, 1): [2, "dbs1", "", "", 1, 16, 8, 0, 0],
        (HR, 101, 2): [2, "dbs2", "", "", 1, 16, 8, 0, 0],
    }


def expected_backups():
    return {
        (1, 1): ["rootspace", 2, 1, 0, "2024-1-10,2:0:0.0"],
        # Two objects under one action.
        (2, 2): ["dbs1", 2, 2, 0, "2024-2-1,3:0:0.0"],
        (2, 3): ["dbs2", 3, 1, 0, "2024-2-1,3:30:0.0"],
        # A failed action: level 0.
        (3, 2): ["dbs1", 2, 0, 131, "2024-3-1,4:0:0.0"],
        (5, 1): ["rootspace", 2, 3, 0, "2024-4-1,6:0:0.0"],
        (6, 5): ["dbs3", 1, 1, 0, "2024-5-1,7:0:0.0"],
        # A logical-log backup.
        (7, 6): ["dbs2", 5, 1, 0, "2024-6-1,8:0:0.0"],
    }


class Agent:
    def __init__(self, w, port, appl):
        self.w, self.port, self.appl = w, port, appl

    def walk(self, table, by_application=True):
        """{(column, index tuple): value} of a walk; the index without the
        application index of tables indexed by it."""
        rc, out, err = self.w.snmp("snmpwalk", self.port, table, options=OPTIONS)
        e2e.check(rc == 0 and "Wrong Type" not in out, f"walk of {table}: {out}{err}")
        rows = {}
        for line in out.splitlines():
            if " = " not in line:
                continue
            name, value = line.split(" = ", 1)
            column, *index = name.split(".")
            if by_application:
                e2e.check(int(index[0]) == self.appl, f"{table}: row of another application: {line}")
                index = index[1:]
            rows[(column, tuple(int(i) for i in index))] = value
        return rows

    def get(self, oid, next_=False):
        rc, out, err = self.w.snmp("snmpgetnext" if next_ else "snmpget", self.port, oid, options=OPTIONS)
        e2e.check(rc == 0, f"{oid}: {out}{err}")
        return out.strip()


def check_table(rows, columns, expected, what):
    """Every row of expected with every column, and no other row."""
    keys = sorted({k for (_, k) in rows})
    e2e.check(keys == sorted(expected), f"{what}: rows {keys}, expected {sorted(expected)}")
    for key, values in expected.items():
        for column, want in zip(columns, values):
            got = rows.get((column, key))
            e2e.check(got == str(want), f"{what} {column}.{key}: {got!r}, expected {str(want)!r}")


def body(w):
    w.start_server()
    w.write_agent_key(refresh="1")
    port = e2e.free_port()
    # Watcher ticks of 0.2 ms: the refresh tick (500 of them) takes 0.1 s,
    # so the tables are read again every 2.4 s and the backups every 3.6 s.
    host = w.start_host(["--listen", f"udp:127.0.0.1:{port}"], extra_env={"QS_WATCHER_TICK_US": "200"})
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not start")
    appl = int(w.wait_appl_index(port))
    a = Agent(w, port, appl)
    e2e.check(e2e.wait_for(lambda: any(c == "qsTableName" for c, _ in a.walk("qsTableTable")), 30, 0.5),
              "no table rows appeared")

    check_table(a.walk("qsTableTable"), TABLE_COLUMNS, expected_tables(w.scenario, w.install), "qsTableTable")
    check_table(a.walk("qsActiveTableTable"), ACTIVE_COLUMNS, expected_active(), "qsActiveTableTable")
    check_table(a.walk("qsFragmentTable"), FRAGMENT_COLUMNS, expected_fragments(w.scenario), "qsFragmentTable")
    check_table(a.walk("qsBarTable"), BAR_COLUMNS, expected_backups(), "qsBarTable")

    # The edges of the walks and exact reads.
    edges = [
        (f"qsTableName.{appl}.{SALES}.101", False, "No Such Instance"),  # a larger tabid exists
        (f"qsTableName.{appl}.{SALES}.150", True, f"qsTableName.{appl}.{HR}.1 = systables"),
        (f"qsActiveTableUsers.{appl}.{SALES}.101", True, f"qsActiveTableUsers.{appl}.{SALES}.105 = 0"),
        (f"qsActiveTableUsers.{appl}.{SALES}.110", True, f"qsActiveTableUsers.{appl}.{HR}.100 = 1"),
        (f"qsActiveTableUsers.{appl}.{SALES}.120", False, "No Such Instance"),  # never active: a view
        (f"qsFragmentDbspace.{appl}.{SALES}.110.4", True, f"qsFragmentDbspace.{appl}.{SALES}.130.1 = dbs2"),
        (f"qsFragmentDbspace.{appl}.{SALES}.130.2", True, f"qsFragmentDbspace.{appl}.{HR}.101.1 = dbs1"),
        (f"qsFragmentDbspace.{appl}.{SALES}.100.1", False, "No Such Instance"),  # not fragmented
        (f"qsBarObjectName.{appl}.2.4", False, "No Such Instance"),
        (f"qsBarObjectName.{appl}.2.3", True, f"qsBarObjectName.{appl}.3.2 = dbs1"),
    ]
    for oid, next_, want in edges:
        got = a.get(oid, next_)
        e2e.check(want in got, f"{'GET-NEXT' if next_ else 'GET'} {oid}: {got!r}, expected {want!r}")

    # Last backups: a dbspace takes its latest successful backup; one older
    # than the dbspace is none. A database takes the latest of any of its
    # dbspaces', failed or not, but never a logical log's.
    spaces = a.walk("qsDbspaceTable")
    for number, status, date in ((1, 1, "2024-4-1,6:0:0.0"), (2, 1, "2024-2-1,3:0:0.0"),
                                 (3, 1, "2024-2-1,3:30:0.0"), (4, 2, "0-0-0,0:0:0.0")):
        got = (spaces.get(("qsDbspaceBackupStatus", (number,))), spaces.get(("qsDbspaceBackupDate", (number,))))
        e2e.check(got == (str(status), date), f"dbspace {number} backup: {got}, expected {(status, date)}")
    infos = a.walk("rdbmsDbInfoTable", False)
    for db, date in ((SALES, "2024-5-1,7:0:0.0"), (HR, "2024-3-1,4:0:0.0"), (ARCHIVE, "2024-2-1,3:30:0.0")):
        got = infos.get(("rdbmsDbInfoLastBackup", (db,)))
        e2e.check(got == date, f"database {db} last backup: {got}, expected {date}")

    # Changes made by the server show after the next refresh.
    def ctl(*words):
        return w.ctl(*words).split()

    def names():
        return {k: v for (c, k), v in a.walk("qsTableTable").items() if c == "qsTableName"}

    session = ctl("open-db", "archive", "--exclusive")[1]
    e2e.check(e2e.wait_for(lambda: not any(k[0] == ARCHIVE for k in names()), 30, 0.5),
              "the tables of a database opened exclusively are still served")
    e2e.check(any(k[0] == SALES for k in names()), "the other databases' tables went away too")
    ctl("session", "drop", session)
    e2e.check(e2e.wait_for(lambda: (ARCHIVE, 100) in names(), 30, 0.5),
              "the tables of a released database did not come back")

    tabid = int(ctl("table", "add", "sales", "newtab", "T", "dbs3")[1])
    ctl("table", "drop", "hr", "staff")
    e2e.check(e2e.wait_for(lambda: names().get((SALES, tabid)) == "newtab" and (HR, 100) not in names(), 30, 0.5),
              f"added and dropped tables not seen: {names()}")
    e2e.check((HR, 100) not in {k for (c, k) in a.walk("qsActiveTableTable")}, "a dropped table is still active")

    action = ctl("backup", "add", "dbs3", "R", "0", "0", "2024-08-01 00:00:00")[1]

    def recorded():
        bar = a.walk("qsBarTable")
        spaces = a.walk("qsDbspaceTable")
        return (bar.get(("qsBarObjectName", (int(action), 5))) == "dbs3"
                and spaces.get(("qsDbspaceBackupDate", (4,))) == "2024-8-1,0:0:0.0"
                and a.walk("rdbmsDbInfoTable", False).get(("rdbmsDbInfoLastBackup", (SALES,))) == "2024-8-1,0:0:0.0")
    e2e.check(e2e.wait_for(recorded, 30, 0.5), "a recorded backup was not seen")

    # A partition header that cannot be read: for a table it stops the
    # sizing of the rest of its database, for a fragment it skips only that
    # fragment.
    data = os.path.join(w.install, "data")
    customer = sqlite3.connect(os.path.join(data, "sales.db")).execute(
        "select partnum from systables where tabid = 100").fetchone()[0]
    second = sqlite3.connect(os.path.join(data, "hr.db")).execute(
        "select partn from sysfragments where tabid = 101 order by fragtype, indexname, evalpos").fetchall()[1][0]
    master = sqlite3.connect(os.path.join(data, "sysmaster.db"))
    master.execute("delete from sysptnhdr where partnum in (?, ?)", (customer, second))
    master.commit()
    master.close()

    def sizes(rows, prefix, key):
        return tuple(rows.get((prefix + c, key)) for c in ("Extents", "PagesAllocated", "PagesUsed"))

    def unsized():
        t = a.walk("qsTableTable")
        return sizes(t, "qsTable", (SALES, 100)) == ("0", "0", "0") and sizes(t, "qsTable", (HR, 101)) == ("1", "16", "8")
    e2e.check(e2e.wait_for(unsized, 30, 0.5), "a missing partition header did not stop the sizing")
    t, f = a.walk("qsTableTable"), a.walk("qsFragmentTable")
    for tabid in (100, 105, 110, 120, 130, 150):
        e2e.check(sizes(t, "qsTable", (SALES, tabid)) == ("0", "0", "0"), f"sales table {tabid} still sized")
    e2e.check(sizes(t, "qsTable", (SALES, 1)) == ("1", "8", "4"), "the table before the missing header lost its size")
    e2e.check(sizes(f, "qsFragment", (SALES, 110, 2)) == ("0", "0", "0"), "a fragment after the stop was sized")
    e2e.check(sizes(f, "qsFragment", (HR, 101, 1)) == ("1", "16", "8") and
              sizes(f, "qsFragment", (HR, 101, 2)) == ("0", "0", "0"), "the missing fragment header was not skipped")
    infos = a.walk("rdbmsDbInfoTable", False)
    e2e.check(infos.get(("rdbmsDbInfoSizeAllocated", (SALES,))) == "16", "sales' size is not its catalog table's alone")

    # A dbspace record that cannot be read: the refresh logs the fault, keeps
    # serving what it could read (no dbspace name, no activity after the
    # fault) and reads everything again once the record is back.
    ctl("fault", "dbspace:2", "on")
    e2e.check(e2e.wait_for(lambda: a.walk("qsTableTable").get(("qsTableFirstDbspace", (HR, 101))) == "", 30, 0.5),
              "a faulting dbspace record still gave a dbspace name")
    e2e.check(a.walk("qsTableTable").get(("qsTableFirstDbspace", (SALES, 1))) == "rootspace",
              "the dbspace before the faulting record lost its name")
    ctl("fault", "dbspace:2", "off")
    e2e.check(e2e.wait_for(lambda: a.walk("qsTableTable").get(("qsTableFirstDbspace", (HR, 101))) == "dbs1"
                           and (SALES, 100) in {k for (c, k) in a.walk("qsActiveTableTable")}, 30, 0.5),
              "the tables did not come back after the fault")

    # A database on a dbspace with an offline chunk is not read; one that
    # only has tables there still is (it is marked once its tables are known).
    ctl("chunk", "offline", "2")
    e2e.check(e2e.wait_for(lambda: not any(k[0] == HR for k in names()), 30, 0.5),
              "the tables of a database with an offline chunk are still served")
    e2e.check((SALES, 100) in names(), "a database with only tables on the offline chunk lost its tables")

    # The "later than its backup" note is written once for the process.
    log = "".join(open(os.path.join(w.logdir, f)).read() for f in os.listdir(w.logdir))
    e2e.check(log.count("Dbspace creation date is later than its backup date for dbs3.") == 1,
              "the dbspace creation note is not written exactly once")
    e2e.check("Exception Caught in 11. Retrying." in log, "the fault in the dbspace name lookup was not logged")


if __name__ == "__main__":
    sys.exit(e2e.run("table_rows", body))
