#!/usr/bin/env python3
"""Debian's prometheus-snmp-exporter scrapes qssnmpd with the modules of
packaging/prometheus: the modules regenerated from generator.yml and our
MIB files equal the committed snmp.yml; a scrape of the demo server with
the everyday module qestra has the server's applOperStatus with its
applIndex and applName labels, the storage tables with their index labels
and names, cumulative columns typed counter, TimeTicks in seconds (equal to
the agent's hundredths), dates as epoch seconds with an absent one left
out, and nothing of the per-table, per-session or per-lock tables; the
detail module qestra_detail has those, with levels typed gauge, the session
user's name as a label and no SQL text anywhere."""
import filecmp
import os
import re
import shutil
import subprocess
import sys
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402

MODULE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "prometheus")


def metrics(text, name):
    """{labels dict, value} of every sample of metric name."""
    out = []
    for line in text.splitlines():
        m = re.match(r"^" + re.escape(name) + r"\{([^}]*)\} (\S+)$", line)
        if m:
            labels = dict(re.findall(r'(\w+)="((?:[^"\\]|\\.)*)"', m.group(1)))
            out.append((labels, m.group(2)))
    return out


def body(w):
    e2e.require_tools("prometheus-snmp-exporter", "prometheus-snmp-generator")
    # The committed module, made again from generator.yml and this build's MIBs.
    gen_dir = os.path.join(w.tmp, "generator")
    os.makedirs(gen_dir)
    shutil.copy(os.path.join(MODULE_DIR, "generator.yml"), gen_dir)
    env = dict(w.env, MIBDIRS=w.std_mibs + ":" + w.private_mibs)
    r = subprocess.run(["prometheus-snmp-generator", "generate"], cwd=gen_dir, env=env, capture_output=True,
                       text=True, timeout=60)
    e2e.check(r.returncode == 0, "the generator failed: " + r.stdout + r.stderr)
    generated = os.path.join(gen_dir, "snmp.yml")
    with open(generated) as f:
        default_arc = ".1.3.6.1.4.1.32473." in f.read().replace("oid: 1.3", "oid: .1.3")
    if default_arc:  # the committed module is made for the default enterprise number
        e2e.check(filecmp.cmp(generated, os.path.join(MODULE_DIR, "snmp.yml"), shallow=False),
                  "packaging/prometheus/snmp.yml is not what generator.yml gives: run packaging/prometheus/generate.sh")

    w.start_server()
    w.write_agent_key()
    port = e2e.free_port()
    w.start_host(["--listen", f"udp:127.0.0.1:{port}"])
    index = w.wait_appl_index(port)

    web = e2e.free_port(kind=e2e.socket.SOCK_STREAM)
    exporter = w.start(["prometheus-snmp-exporter", f"--config.file={generated}",
                        f"--web.listen-address=127.0.0.1:{web}"], "exporter.log")
    texts = {}

    def scraped(module, needed):
        def done():
            if exporter.poll() is not None:
                return True
            try:
                url = f"http://127.0.0.1:{web}/snmp?module={module}&target=127.0.0.1:{port}"
                with urllib.request.urlopen(url, timeout=20) as resp:
                    texts[module] = resp.read().decode()
                return all(n + "{" in texts[module] for n in needed)
            except OSError:
                return False
        # The catalog tables come with the agent's first refresh.
        e2e.check(e2e.wait_for(done, 30, 0.5) and exporter.poll() is None,
                  f"no scrape of {module} with {needed}: " + w.log(exporter) + texts.get(module, "")[-2000:])
        return texts[module]

    daily = scraped("qestra", ["applOperStatus", "qsDatabaseUsers"])
    detail = scraped("qestra_detail", ["qsTableRows", "qsSessionState"])

    status = metrics(daily, "applOperStatus")
    e2e.check(any(lab.get("applIndex") == index and lab.get("applName") == "qestra1" and value == "1"
                  for lab, value in status),
              f"applOperStatus of application {index} (qestra1, up): {status}")
    e2e.check(re.search(r"^snmp_scrape_pdus_returned \d+", daily, re.M) is not None, "no scrape statistics")

    # Rows of tables indexed below the server carry every index label and the
    # name looked up for it.
    for text, column, labels, named in (
            (daily, "qsDbspacePagesAllocated", ("applIndex", "applName", "qsDbspaceNumber", "qsDbspaceName"),
             ("qsDbspaceName", "rootspace")),
            (daily, "qsChunkPagesAllocated", ("applIndex", "qsDbspaceNumber", "qsChunkNumber", "qsDbspaceName"), None),
            (daily, "qsDatabaseUsers", ("applIndex", "rdbmsDbIndex", "rdbmsDbName"), ("rdbmsDbName", "stores")),
            (detail, "qsSessionUserProcessId", ("applIndex", "applName", "qsSessionId", "qsSessionUserName"),
             ("qsSessionUserName", "alice@ws7(pts/3)")),
            (detail, "qsTableRows", ("applIndex", "rdbmsDbIndex", "qsTableId", "qsTableName", "rdbmsDbName"),
             ("qsTableName", "customer")),
            (detail, "qsLockGrantTimeSeconds", ("applIndex", "qsSessionId", "qsLockNumber", "qsLockTableName"),
             ("qsLockTableName", "customer"))):
        rows = metrics(text, column)
        e2e.check(rows, f"no {column} metric")
        for lab, _ in rows:
            e2e.check(all(lab.get(x) for x in labels) and lab["applIndex"] == index,
                      f"{column} lacks one of {labels}: {lab}")
        if named:
            e2e.check(any(lab.get(named[0]) == named[1] for lab, _ in rows), f"{column}: no {named}: {rows}")

    def types(text):
        return dict(re.findall(r"^# TYPE (\S+) (\S+)$", text, re.M))
    daily_types, detail_types = types(daily), types(detail)
    for table, name, want in (
            (daily_types, "qsChunkReads", "counter"), (daily_types, "qsPhysicalLogWrites", "counter"),
            (daily_types, "rdbmsSrvInfoFinishedTransactions", "counter"),
            (daily_types, "qsServerLockRequests", "counter"), (daily_types, "qsDbspacePagesUsed", "gauge"),
            (daily_types, "qsLogicalLogFillTime", "gauge"), (daily_types, "applUptimeSeconds", "gauge"),
            (detail_types, "qsActiveTableIsamReads", "counter"), (detail_types, "qsFragmentIsamReads", "counter"),
            (detail_types, "qsSessionLocksHeld", "gauge"), (detail_types, "qsSessionLogSpace", "gauge"),
            (detail_types, "qsSessionIsamReads", "counter")):
        e2e.check(table.get(name) == want, f"{name} is typed {table.get(name)}, not {want}")
    # Free text and per-table/session/lock series stay out of the everyday
    # module; text stays out of both as values and as labels.
    for name in daily_types:
        e2e.check(not re.match(r"qs(Table|ActiveTable|Fragment|Session|Lock)[A-Z]", name),
                  f"{name} in the everyday module")
    for name in ("applVersion", "qsChunkFileName", "qsDbspaceOwner", "qsSessionSqlStatement",
                 "qsSessionDatabase", "qsFragmentExpression", "qsTableOwner"):
        e2e.check(name not in daily_types and name not in detail_types, f"{name} is exported")
    e2e.check(not re.search(r'="[^"]*\b(select|update|insert|delete)\b', detail, re.I),
              "SQL text in a label: " + str(re.findall(r'.*\b(?:select|update)\b.*', detail, re.I)[:2]))

    # TimeTicks as seconds: the agent's hundredths divided by 100.
    rc, out, err = w.snmp("snmpwalk", port, "qsSnmpRefreshInterval", options=("-Oqn", "-Ot"))
    e2e.check(rc == 0 and out, "walk of qsSnmpRefreshInterval: " + err)
    ticks = {line.split()[0].rsplit(".", 1)[1]: int(line.split()[1]) for line in out.splitlines()}
    seconds = {lab["qsSnmpTableType"]: float(v) for lab, v in metrics(daily, "qsSnmpRefreshIntervalSeconds")}
    e2e.check(ticks and {k: v / 100 for k, v in ticks.items()} == seconds,
              f"qsSnmpRefreshIntervalSeconds {seconds} is not qsSnmpRefreshInterval / 100 {ticks}")
    # Dates as seconds since the epoch; the log without a fill time has none.
    fill = {lab["qsLogicalLogNumber"]: float(v) for lab, v in metrics(daily, "qsLogicalLogFillTime")}
    logs = {lab["qsLogicalLogNumber"] for lab, _ in metrics(daily, "qsLogicalLogStatus")}
    e2e.check(fill and all(v > 1e9 for v in fill.values()) and len(fill) < len(logs),
              f"qsLogicalLogFillTime {fill} of logs {logs}")

if __name__ == "__main__":
    sys.exit(e2e.run("prometheus", body))
