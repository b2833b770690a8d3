#!/usr/bin/env python3
"""Debian's prometheus-snmp-exporter scrapes qssnmpd with the module of
packaging/prometheus: the module regenerated from generator.yml and our MIB
files equals the committed snmp.yml, and a scrape of the demo server has the
server's applOperStatus with its applIndex and applName labels and the
qs* tables' metrics with their index labels (the demo's dbspaces, chunks,
sessions, databases and tables with the names looked up for them)."""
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
    url = f"http://127.0.0.1:{web}/snmp?module=qestra&target=127.0.0.1:{port}"
    text = ""

    def scraped():
        nonlocal text
        if exporter.poll() is not None:
            return True
        try:
            with urllib.request.urlopen(url, timeout=20) as resp:
                text = resp.read().decode()
            # The catalog tables come with the agent's first refresh.
            return "applOperStatus{" in text and "qsTableRows{" in text
        except OSError:
            return False
    e2e.check(e2e.wait_for(scraped, 30, 0.5) and exporter.poll() is None,
              "no scrape with applOperStatus and qsTableRows: " + w.log(exporter) + text[-2000:])

    status = metrics(text, "applOperStatus")
    e2e.check(any(lab.get("applIndex") == index and lab.get("applName") == "qestra1" and value == "1"
                  for lab, value in status),
              f"applOperStatus of application {index} (qestra1, up): {status}")
    e2e.check(re.search(r"^snmp_scrape_pdus_returned \d+", text, re.M) is not None, "no scrape statistics")

    server = metrics(text, "qsServerPageSize")
    qs = [line for line in text.splitlines() if line.startswith("qs") and f'applIndex="{index}"' in line]
    e2e.check(qs, "no qs* metric with the server's applIndex label")
    if server:
        e2e.check(all(lab.get("applIndex") == index for lab, _ in server), f"qsServerTable labels: {server}")
    # Rows of tables indexed below the server carry every index label and the
    # name looked up for it: the demo's dbspaces, chunks, sessions, databases
    # and tables.
    for column, labels, named in (
            ("qsDbspacePagesAllocated", ("applIndex", "qsDbspaceNumber", "qsDbspaceName"), ("qsDbspaceName", "rootspace")),
            ("qsChunkPagesAllocated", ("applIndex", "qsDbspaceNumber", "qsChunkNumber", "qsDbspaceName"), None),
            ("qsSessionUserProcessId", ("applIndex", "qsSessionId", "qsSessionUserName"), ("qsSessionUserName", "alice@ws7(pts/3)")),
            ("qsDatabaseUsers", ("applIndex", "rdbmsDbIndex", "rdbmsDbName"), ("rdbmsDbName", "stores")),
            ("qsTableRows", ("applIndex", "rdbmsDbIndex", "qsTableId", "qsTableName", "rdbmsDbName"),
             ("qsTableName", "customer"))):
        rows = metrics(text, column)
        e2e.check(rows, f"no {column} metric")
        for lab, _ in rows:
            e2e.check(all(lab.get(x) for x in labels) and lab["applIndex"] == index,
                      f"{column} lacks one of {labels}: {lab}")
        if named:
            e2e.check(any(lab.get(named[0]) == named[1] for lab, _ in rows), f"{column}: no {named}: {rows}")


if __name__ == "__main__":
    sys.exit(e2e.run("prometheus", body))
