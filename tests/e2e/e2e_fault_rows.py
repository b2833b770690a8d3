#!/usr/bin/env python3
"""Faults in the server's memory through qssnmpd, one getter family at a
time, on a server whose rows differ from each other in their columns: a
walk (GET-NEXT) and a bulk walk (GETBULK) of each table under the fault
answer every row that can be read, each cell as the walk without the fault
showed it (so no column shows another row's value), and pass over only the
rows that cannot be read; qsSnmpTable counts the retries and failures of
the walk by the guard's rule, three attempts per getter call."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SESSIONS = os.path.join(HERE, "..", "..", "tools", "qssim", "scenarios", "sessions.json")

# Columns whose values move by themselves (times since something).
MOVING = ("qsSessionUserTime", "qsLockGrantTime")


def scenario():
    """The sessions scenario with storage whose rows differ in every column
    that can: chunk 3's mirror lies between two other mirrored chunks, chunk
    5 is the first chunk of a dbspace and holds logs 2 and 4."""
    s = json.load(open(SESSIONS))
    s["dbspaces"] = [
        {"number": 1, "name": "rootspace", "owner": "own1", "created": 1700000001},
        {"number": 2, "name": "dataspace", "owner": "own2", "flags": "0x0002", "created": 1700000002},
        {"number": 3, "name": "moreone", "owner": "own3", "flags": "0x0010", "created": 1700000003},
        {"number": 4, "name": "moretwo", "owner": "own4", "flags": "0x1000", "created": 1700000004},
    ]
    chunks = []
    for n, dbspace in ((1, "rootspace"), (2, "dataspace"), (3, "dataspace"), (4, "dataspace"), (5, "moreone"),
                       (6, "moretwo")):
        c = {"number": n, "dbspace": dbspace, "path": f"/qs/chunk{n}", "offset": 10 * n, "size": 1000 + n,
             "free": 100 + n, "reads": 110 + n, "writes": 120 + n, "bytesRead": 2048 * (130 + n),
             "bytesWritten": 2048 * (140 + n)}
        if n in (2, 3, 4):
            c["mirror"] = {"path": f"/qs/mirror{n}", "offset": 20 * n, "flags": "0x0050"}
        chunks.append(c)
    s["chunks"] = chunks
    s["logs"] = [{"id": 40 + n, "flags": 1 + 2 * (n % 2), "fillTime": 1700400000 + n, "chunk": chunk,
                  "pages": 500 + n, "pagesUsed": 50 + n}
                 for n, chunk in ((1, 1), (2, 5), (3, 6), (4, 5))]
    s["physicalLog"] = {"chunk": 6, "pages": 1000, "pagesUsed": 120, "bufferSize": 32, "bufferUsed": 4}
    return s


def walk(w, port, table, tool):
    """{column.instance: value} of a table, indexes as numbers."""
    return e2e.cells(w, port, table, tool, options=("-OQeb",))


def counts(w, port, index, tables):
    """(retries, failures) summed over the table types."""
    names = [f"qsSnmp{what}.{index}.{t}" for t in tables for what in ("Retries", "Failures")]
    rc, out, err = w.snmp("snmpget", port, *names, options=("-OQev",))
    e2e.check(rc == 0, f"qsSnmpTable: {err}")
    v = [int(x) for x in out.split()]
    return sum(v[0::2]), sum(v[1::2])


def body(w):
    path = os.path.join(w.tmp, "faults.json")
    with open(path, "w") as f:
        json.dump(scenario(), f)
    w.scenario = path
    _, port = w.start_standalone()
    a = w.wait_appl_index(port)

    # (faults, table, table types counted, instances that cannot be read,
    #  cells that change, faults met per column by a walk beyond one in each
    #  of the mirror columns, or None where the count is not fixed)
    cases = [
        # The head chunks of dbspaces 2, 3 and 4: each column's step after
        # chunk 1 meets three faulting chains in one call and gives up there
        # (14 columns: 42 retries and 14 failures; counted per region entry
        # it was 42 and 0).
        ("chunk:2 chunk:5 chunk:6", "qsChunkTable", [15], [f"{a}.{d}.{c}" for d, c in ((2, 2), (2, 3), (2, 4),
                                                                                       (3, 5), (4, 6))], {}, "give-up"),
        # Chunk 3's mirror record: the chunk row is passed over in every
        # column; each column's step over it is one call with one fault.
        ("mirror:3", "qsChunkTable", [15], [f"{a}.2.3"], {}, 0),
        # Chunk 5 heads dbspace 3's chain: the dbspace's page sums and its
        # chunks cannot be read...
        ("chunk:5", "qsDbspaceTable", [14], [f"{a}.3"], {}, 0),
        # (in each mirror column the chunk getter and the mirror getter of
        # one step both meet dbspace 3's chain: two faults, one call)
        ("chunk:5", "qsChunkTable", [15], [f"{a}.3.5"], {}, 1),
        # ... logs 2 and 4 lie in chunk 5: their rows are answered, their
        # dbspace empty; two lookups fault in each of the 9 columns' walks.
        ("chunk:5", "qsLogicalLogTable", [16], [],
         {f"qsLogicalLogDbspace.{a}.2": "", f"qsLogicalLogDbspace.{a}.4": ""}, None),
        # ... and the chunks in use cannot be counted: only CHUNKS is passed over.
        ("chunk:5", "rdbmsSrvLimitedResourceTable", [7], [f"{a}.6.67.72.85.78.75.83"], {}, None),
        # Session 5's second thread: its row is passed over, the others stay theirs.
        ("thread:5", "qsSessionTable", [18], [f"{a}.5"], {}, None),
        # The open-partition buckets: lock rows keep their own columns, the
        # names they look up there are empty.
        ("partitionBuckets", "qsLockTable", [19], [], "names", None),
    ]
    for fault, table, types, lost, changed, mirror_extra in cases:
        faults = fault.split()
        reference = walk(w, port, table, "snmpwalk")
        e2e.check(reference, f"{table} is empty")
        if changed == "names":
            changed = {k: "" for k in reference
                       if (k.startswith("qsLockDatabaseName.") or k.startswith("qsLockTableName."))
                       and reference[k] not in ("sysmaster", "sysdatabases")}
        columns = {k.split(".", 1)[0] for k in reference}
        for f in faults:
            w.ctl("fault", f, "on")
        got, spent = {}, {}
        for tool in ("snmpwalk", "snmpbulkwalk"):
            before = counts(w, port, a, types)
            got[tool] = walk(w, port, table, tool)
            after = counts(w, port, a, types)
            spent[tool] = (after[0] - before[0], after[1] - before[1])
        for f in faults:
            w.ctl("fault", f, "off")
        for tool, cells in got.items():
            what = f"{fault}, {tool} of {table}"
            want = {k: changed.get(k, v) for k, v in reference.items()
                    if not any(k.endswith("." + inst) for inst in lost)}
            missing = sorted(set(want) - set(cells))
            extra = sorted(set(cells) - set(want))
            wrong = sorted((k, want[k], cells[k]) for k in want.keys() & cells.keys()
                           if cells[k] != want[k] and not k.startswith(MOVING))
            e2e.check(not missing and not extra and not wrong,
                      f"{what}: missing {missing[:8]}, extra {extra[:8]}, wrong {wrong[:8]}")
            retries, failures = spent[tool]
            if mirror_extra == "give-up":
                want = (3 * len(columns), len(columns))
                e2e.check((retries, failures) == want, f"{what}: retries and failures {retries}, {failures}, want {want}")
            elif mirror_extra is not None:
                # One getter call per step, at most two faults in it: no give-up.
                want = len(columns) + 3 * mirror_extra
                e2e.check((retries, failures) == (want, 0),
                          f"{what}: retries and failures {retries}, {failures}, want {want}, 0")
            else:
                e2e.check(retries > 0 and failures * 3 <= retries, f"{what}: {retries}, {failures}")
        print(f"{fault:17} {table:30} rows passed over {len(lost)}, retries and failures {spent}")
    # Every table whole again.
    e2e.check(walk(w, port, "qsChunkTable", "snmpwalk"), "qsChunkTable after the faults")


if __name__ == "__main__":
    sys.exit(e2e.run("fault_rows", body))
