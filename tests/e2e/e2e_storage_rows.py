#!/usr/bin/env python3
"""The storage, parameter and limited-resource tables through qssnmpd and
net-snmp's tools against the storage scenario (tools/qssim/scenarios/
storage.json): every column of every row equal to the scenario's value, the
sparse mirror and fill-time columns, a persistent fault in the logical-log
table counted in qsSnmpTable with no row and the table back once it clears,
and a configuration file changed while the agent runs served after the
parameter table's refresh."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIO = os.path.join(HERE, "..", "..", "tools", "qssim", "scenarios", "storage.json")


def date_and_time(seconds):
    """DateAndTime as net-snmp shows it, in local standard time (no daylight
    saving), as the agent makes it."""
    east = -time.timezone
    t = time.gmtime(seconds + east)
    sign = "+" if east >= 0 else "-"
    return (f"{t.tm_year}-{t.tm_mon}-{t.tm_mday},{t.tm_hour}:{t.tm_min}:{t.tm_sec}.0,"
            f"{sign}{abs(east) // 3600}:{abs(east) % 3600 // 60}")


def walk(w, port, table):
    return e2e.cells(w, port, table)


def expect(rows, want, what):
    """want: column -> {instance: value}; every listed binding and no other."""
    expected = {f"{col}.{inst}": str(v) for col, cells in want.items() for inst, v in cells.items()}
    missing = {k: v for k, v in expected.items() if rows.get(k) != v}
    extra = sorted(set(rows) - set(expected))
    e2e.check(not missing and not extra,
              f"{what}: wrong or missing {[(k, v, rows.get(k)) for k, v in sorted(missing.items())]}, extra {extra}")


def columns(index, names, values):
    """{column: {instance: value}} from rows of values, one row per instance."""
    return {name: {f"{index}.{inst}": row[i] for inst, row in values.items()} for i, name in enumerate(names)}


def body(w):
    w.scenario = SCENARIO
    w.start_server()
    w.write_agent_key()
    port = e2e.free_port()
    # A watcher tick of 100 us: the server's refresh tick of 5 s lasts 50 ms,
    # the parameter table's refresh (every 84 of them) about 4 s.
    host = w.start_host(["--listen", f"udp:127.0.0.1:{port}"], extra_env={"QS_WATCHER_TICK_US": "100"})
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not start")
    a = w.wait_appl_index(port)
    zero8 = "0-0-0,0:0:0.0"

    expect(walk(w, port, "qsDbspaceTable"), columns(a, [
        "qsDbspaceName", "qsDbspaceOwner", "qsDbspaceCreated", "qsDbspaceChunks", "qsDbspaceType",
        "qsDbspaceMirrorStatus", "qsDbspaceRecoveryStatus", "qsDbspaceBackupStatus", "qsDbspaceMiscStatus",
        "qsDbspacePagesAllocated", "qsDbspacePagesUsed", "qsDbspaceBackupDate"], {
        1: ["rootspace", "qestra", date_and_time(1700000000), 1, 1, 1, 1, 2, 1, 50000, 38000, zero8],
        2: ["blobspace", "bob", date_and_time(1700100000), 4, 2, 2, 1, 2, 1, 3310, 809, zero8],
        3: ["tempspace", "qestra", date_and_time(1700200000), 1, 3, 1, 2, 2, 2, 500, 0, zero8],
        5: ["dataspace", "carol", date_and_time(1700300000), 1, 1, 4, 3, 2, 1, 700, 630, zero8],
    }), "qsDbspaceTable")

    chunk_cols = ["qsChunkFileName", "qsChunkFileOffset", "qsChunkPagesAllocated", "qsChunkPagesUsed",
                  "qsChunkType", "qsChunkStatus", "qsChunkMirroring", "qsChunkReads", "qsChunkPageReads",
                  "qsChunkWrites", "qsChunkPageWrites"]
    want = columns(a, chunk_cols, {
        "1.1": ["/qs/root", 4, 50000, 38000, 1, 2, 1, 900, 1000, 300, 300],
        "2.2": ["/qs/blob2", 0, 1000, 600, 2, 2, 2, 0, 0, 0, 0],
        "2.3": ["/qs/blob3", 0, 2000, 0, 1, 3, 1, 0, 0, 0, 0],
        "2.4": ["/qs/blob4", 0, 300, 200, 1, 2, 3, 0, 0, 0, 0],
        "2.8": ["/qs/blob8", 0, 10, 9, 1, 2, 1, 0, 0, 0, 0],
        "3.6": ["/qs/temp6", 0, 500, 0, 3, 4, 1, 0, 0, 0, 0],
        "5.7": ["/qs/data7", 0, 700, 630, 1, 5, 1, 0, 0, 0, 0],
    })
    # Mirror columns only for the two chunks with a present mirror.
    want.update(columns(a, ["qsChunkMirrorFileName", "qsChunkMirrorFileOffset", "qsChunkMirrorStatus"], {
        "2.2": ["/qs/mirror2", 16, 2],
        "2.4": ["/qs/mirror4", 8, 3],
    }))
    expect(walk(w, port, "qsChunkTable"), want, "qsChunkTable")

    log_cols = ["qsLogicalLogID", "qsLogicalLogDbspace", "qsLogicalLogStatus",
                "qsLogicalLogContainsLastCheckpoint", "qsLogicalLogIsTemporary", "qsLogicalLogPagesAllocated",
                "qsLogicalLogPagesUsed"]
    # Slot 4 is free: the walk ends at log 3 although slot 5 is in use, and
    # a GET of log 5 finds nothing either.
    want = columns(a, log_cols, {
        1: [31, "rootspace", 5, 2, 2, 500, 500],
        2: [32, "rootspace", 3, 2, 2, 500, 120],
        3: [33, "tempspace", 1, 1, 1, 400, 7],
    })
    want["qsLogicalLogFillTime"] = {f"{a}.1": date_and_time(1700400000), f"{a}.3": date_and_time(1700500000)}
    expect(walk(w, port, "qsLogicalLogTable"), want, "qsLogicalLogTable")
    rc, out, err = w.snmp("snmpget", port, f"qsLogicalLogID.{a}.5", f"qsLogicalLogFillTime.{a}.2")
    e2e.check(out.count("No Such Instance") == 2, f"log 5 by GET, no fill time of log 2: {out}{err}")

    plog = ["qsPhysicalLogDbspace", "qsPhysicalLogBufferSize", "qsPhysicalLogBufferUsed", "qsPhysicalLogPageWrites",
            "qsPhysicalLogWrites", "qsPhysicalLogPagesAllocated", "qsPhysicalLogPagesUsed"]
    values = ["dataspace", 32, 4, 710, 72, 1000, 120]
    expect(walk(w, port, "qsPhysicalLogTable"), {c: {a: v} for c, v in zip(plog, values)}, "qsPhysicalLogTable")

    params = walk(w, port, "rdbmsSrvParamCurrValue")
    want_params = {
        '"LRUS".1': "4", '"LOCKS".1': "5000", '"NETTYPE".1': "soctcp,2,,NET", '"NETTYPE".2': "ipcshm,,,",
        '"PHYSDBS".1': "rootspace", '"SHMBASE".1': "201326592", '"NUMAIOVPS".1': "", '"RA_PAGES".1': "4",
        '"BUFFERS".1': "1200", '"DBSERVERALIASES".1': "alias_a", '"DBSERVERALIASES".2': "alias_b",
        '"DBSPACETEMP".1': "tempspace", '"DBSPACETEMP".2': "tmp2", '"DBSPACETEMP".3': "tmp3",
    }
    for inst, v in want_params.items():
        got = params.get(f"rdbmsSrvParamCurrValue.{a}.{inst}")
        e2e.check(got == v, f"rdbmsSrvParamCurrValue.{inst}: {got!r}, want {v!r}")
    e2e.check(len(params) == 86, f"{len(params)} parameter rows")
    comments = walk(w, port, "rdbmsSrvParamComment")
    e2e.check(comments.get(f'rdbmsSrvParamComment.{a}."LRUS".1') == "Number of LRU queues", "LRUS comment")

    limits = walk(w, port, "rdbmsSrvLimitedResourceTable")
    want_limits = {"LOCKS": (5000, 40, 90, 6, "Number of locks"), "CHUNKS": (2047, 7, 0, 0, "Disk Space Chunks"),
                   "LTXHWM": (40, 2, 5, 1, None), "BUFFERS": (1200, 800, 950, 11, "Shared Buffers"),
                   "LTXEHWM": (70, 2, 5, 3, None), "DBSPACES": (2047, 4, 0, 0, "Dbspaces"),
                   "DS_MAX_SCANS": (100, 4, 9, 5, "Number of Decision Support Scans")}
    for name, (limit, current, high, failures, description) in want_limits.items():
        inst = f'{a}."{name}"'
        got = tuple(limits.get(f"rdbmsSrvLimitedResource{c}.{inst}") for c in
                    ("Limit", "Current", "Highwater", "Failures"))
        e2e.check(got == (str(limit), str(current), str(high), str(failures)), f"{name}: {got}")
        if description:
            e2e.check(limits.get(f"rdbmsSrvLimitedResourceDescription.{inst}") == description, f"{name} text")
    e2e.check(limits.get(f'rdbmsSrvLimitedResourceCurrent.{a}."DS_TOTAL_MEMORY"') == "5"
              and limits.get(f'rdbmsSrvLimitedResourceHighwater.{a}."DS_TOTAL_MEMORY"') == "-2",
              "DS_TOTAL_MEMORY in Kbytes")
    e2e.check(sum(1 for k in limits if k.startswith("rdbmsSrvLimitedResourceLimit.")) == 10, "ten resources")

    # A persistent fault in the logical-log table: each of the walk's eight
    # column steps tries three times and gives up once; no row, no crash.
    def counters():
        rows = walk(w, port, "qsSnmpTable")
        return (int(rows[f"qsSnmpRetries.{a}.16"]), int(rows[f"qsSnmpFailures.{a}.16"]))
    before = counters()
    w.ctl("fault", "logs", "on")
    rows = walk(w, port, "qsLogicalLogTable")
    e2e.check(rows == {}, f"rows while the log table faults: {rows}")
    after = counters()
    e2e.check(after == (before[0] + 24, before[1] + 8), f"retries and failures {before} -> {after}")
    w.ctl("fault", "logs", "off")
    e2e.check(len(walk(w, port, "qsLogicalLogID")) == 3, "the log table after the fault cleared")

    # The configuration file changed while the agent runs.
    config = os.path.join(w.install, "etc", "qsconfig.qestra1")
    with open(config) as f:
        text = f.read()
    with open(config, "w") as f:
        f.write(text.replace("LOCKS 5000", "LOCKS 6500"))
    later = time.time() + 100
    os.utime(config, (later, later))
    e2e.check(e2e.wait_for(lambda: walk(w, port, "rdbmsSrvParamCurrValue").get(
        f'rdbmsSrvParamCurrValue.{a}."LOCKS".1') == "6500", 30, 0.5), "the changed LOCKS was not served")
    rows = walk(w, port, "rdbmsSrvLimitedResourceLimit")
    e2e.check(rows.get(f'rdbmsSrvLimitedResourceLimit.{a}."LOCKS"') == "6500", "LOCKS limit after the change")


if __name__ == "__main__":
    sys.exit(e2e.run("storage_rows", body))
