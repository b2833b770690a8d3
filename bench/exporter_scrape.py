#!/usr/bin/env python3
"""One scrape of each Prometheus module of packaging/prometheus through
Debian's prometheus-snmp-exporter, against qssnmpd serving a simulated
server: samples, bytes and seconds per module, and the exporter's peak
resident memory.

  bench/exporter_scrape.py --build build [--scenario big|demo|FILE]
      [--config snmp.yml] [--modules qestra,qestra_detail] [--rounds N]
      [--path standalone|agentx]
      [--json OUT] [--dump DIR]

The big server is `qssim generate --databases 20 --tables 1000 --sessions
1000 --chunks 500` (default locks and backups). The agent is standalone on
loopback or an AgentX subagent of a private snmpd, its key's REFRESH_TIME
10; scraping starts once the catalog tables are served."""
import argparse
import json
import os
import re
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import e2e_common as e2e  # noqa: E402

BIG = ["--databases", "20", "--tables", "1000", "--sessions", "1000", "--chunks", "500"]


def sample_lines(text):
    return [line for line in text.splitlines() if line and not line.startswith("#")]


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            m = re.search(r"^VmHWM:\s+(\d+)", f.read(), re.M)
            return int(m.group(1)) if m else 0
    except OSError:
        return 0


def scrape(url, timeout):
    t0 = time.monotonic()
    with urllib.request.urlopen(url, timeout=timeout) as resp:
        body = resp.read()
    return body.decode(), time.monotonic() - t0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--scenario", default="big")
    ap.add_argument("--config", default=os.path.join(ROOT, "packaging", "prometheus", "snmp.yml"))
    ap.add_argument("--modules", default="qestra,qestra_detail")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=300)
    ap.add_argument("--path", choices=("standalone", "agentx"), default="standalone",
                    help="the agent on its own UDP port, or as AgentX subagent of a private snmpd")
    ap.add_argument("--json")
    ap.add_argument("--dump", help="directory to write each scrape's text into")
    a = ap.parse_args()
    bin_dir = os.path.abspath(os.path.join(a.build, "bin"))
    scenario = a.scenario
    w = e2e.World("scrape", bin_dir, os.path.join(ROOT, "tests", "data", "mibs"),
                  os.path.join(os.path.abspath(a.build), "mibs"), None)
    results = []
    try:
        if scenario == "big":
            scenario = os.path.join(w.tmp, "big.json")
            w.run_checked([w.tool("qssim"), "generate", "--out", scenario] + BIG, timeout=300)
        elif scenario == "demo":
            scenario = os.path.join(ROOT, "tools", "qssim", "scenarios", "demo.json")
        w.scenario = os.path.abspath(scenario)
        w.start_server()
        w.write_agent_key(refresh="10")
        port = e2e.free_port()
        if a.path == "agentx":
            sock = os.path.join(w.tmp, "agentx.sock")
            w.start_master(port, sock)
            host = w.start_host(["--agentx", f"unix:{sock}"])
        else:
            host = w.start_host(["--listen", f"udp:127.0.0.1:{port}"])
        e2e.check(w.wait_log(host, "serving", 120), "qssnmpd did not start")
        w.wait_appl_index(port, 120)
        web = e2e.free_port(kind=e2e.socket.SOCK_STREAM)
        exporter = w.start(["prometheus-snmp-exporter", f"--config.file={os.path.abspath(a.config)}",
                            f"--web.listen-address=127.0.0.1:{web}", "--log.level=debug"], "exporter.log")
        e2e.check(e2e.wait_for(lambda: "Listening on" in w.log(exporter) or exporter.poll() is not None, 20),
                  "exporter did not start: " + w.log(exporter))
        base = f"http://127.0.0.1:{web}/snmp?target=127.0.0.1:{port}&module="
        # The catalog's tables come with the agent's first refresh.
        e2e.check(e2e.wait_for(lambda: w.snmp("snmpgetnext", port, "qsTableRows")[1].find("qsTableRows.") >= 0,
                               300, 1), "the agent serves no qsTableTable")
        for module in a.modules.split(","):
            for r in range(a.rounds):
                text, seconds = scrape(base + module, a.timeout)
                samples = sample_lines(text)
                results.append({"path": a.path, "module": module, "round": r + 1, "seconds": round(seconds, 3),
                                "bytes": len(text.encode()), "samples": len(samples),
                                "exporter_peak_rss_kib": rss_kib(exporter.pid)})
                print(json.dumps(results[-1]), flush=True)
                if a.dump:
                    with open(os.path.join(a.dump, f"{module}.{r + 1}.txt"), "w") as f:
                        f.write(text)
    finally:
        if a.dump and os.path.exists(os.path.join(w.tmp, "exporter.log")):
            with open(os.path.join(w.tmp, "exporter.log")) as src, open(os.path.join(a.dump, "exporter.log"), "w") as dst:
                dst.write(src.read())
        for p in list(w.procs):
            w.stop(p, timeout=10)
        w.cleanup()
    if a.json:
        with open(a.json, "w") as f:
            json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
