#!/usr/bin/env python3
"""Tables and PNG plots of the end-to-end comparison and of the step costs.

  bench/plot_e2e.py --out DIR [--e2e RUN.json ...] [--steps BENCH.json ...]

--e2e    files written by bench/e2e_compare.py --json (one per scenario)
--steps  Google Benchmark JSON (--benchmark_out=F --benchmark_out_format=json)
         of the row benchmarks: the rows are the counter "rows/walk" where a
         benchmark reports it (table_walk_bench, labelled with the table),
         else its first numeric argument (storage_walk_bench,
         session_walk_bench)

Writes into DIR, for each comparison run and walk kind (bulkwalk, walk),
e2e_<run file name>_<op>.png (bindings per second by table and path, qssnmpd
beside the net-snmp anchor), step_cost.png (nanoseconds per GET-NEXT step
against rows, one line per benchmark), and tables.md with the same numbers
as Markdown tables. Plots are drawn with gnuplot (Debian: gnuplot-nox).
Exit codes: 0 done, 2 bad usage, 77 gnuplot missing.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
from collections import OrderedDict

PATH_LABELS = {"standalone": "standalone", "agentx": "AgentX"}


def gnuplot(script, out_dir):
    r = subprocess.run(["gnuplot"], input=script, text=True, capture_output=True, cwd=out_dir)
    if r.returncode != 0:
        raise RuntimeError("gnuplot: " + r.stderr)


def e2e_tables(run):
    """Markdown: one table per operation, a row per scope and path."""
    rows = run["summary"]
    paths = ", ".join(PATH_LABELS.get(p, p) for p in OrderedDict.fromkeys(r["path"] for r in rows))
    out = [f"### {run['scenario']}, {paths} ({run['date']}, {run['machine']}, {run['cpus']} CPUs, "
           f"{run['rounds']} rounds)", ""]
    if run.get("peak_rss_kb"):
        out += ["Peak RSS: " + ", ".join(f"{k} {v / 1024:.1f} MiB" for k, v in run["peak_rss_kb"].items()), ""]
    for op in OrderedDict.fromkeys(r["op"] for r in rows):
        unit = "µs per request" if op.startswith("get") else "ms per walk"
        scale = 1e6 if op.startswith("get") else 1e3
        out += [f"`{op}` ({unit}, median; bindings/s from the median)", "",
                "| scope | path | bindings | qssnmpd | anchor | qssnmpd b/s | anchor b/s | ratio |",
                "|---|---|---:|---:|---:|---:|---:|---:|"]
        for r in rows:
            if r["op"] != op:
                continue
            q, n = r["qssnmpd"], r["anchor"]
            out.append(f"| {r['scope']} | {PATH_LABELS.get(r['path'], r['path'])} | {q['bindings']} | "
                       f"{q['median'] * scale:.2f} | {n['median'] * scale:.2f} | {q['bps']:,.0f} | {n['bps']:,.0f} | "
                       f"{r['ratio']:.2f} |")
        out.append("")
    return out


def plot_e2e(run, out_dir, tag):
    made = []
    rows = run["summary"]
    paths = list(OrderedDict.fromkeys(r["path"] for r in rows))
    for op in ("bulkwalk", "walk"):
        sel = [r for r in rows if r["op"] == op]
        if not sel:
            continue
        scopes = list(OrderedDict.fromkeys(r["scope"] for r in sel))
        data = os.path.join(out_dir, f"e2e_{tag}_{op}.dat")
        cols = []
        with open(data, "w") as f:
            for s in scopes:
                line = [s]
                for p in paths:
                    r = next((x for x in sel if x["scope"] == s and x["path"] == p), None)
                    line += [f"{r['qssnmpd']['bps']:.0f}", f"{r['anchor']['bps']:.0f}"] if r else ["0", "0"]
                f.write(" ".join(line) + "\n")
        for i, p in enumerate(paths):
            cols.append((2 + 2 * i, f"qssnmpd {PATH_LABELS.get(p, p)}"))
            cols.append((3 + 2 * i, f"net-snmp anchor {PATH_LABELS.get(p, p)}"))
        png = f"e2e_{tag}_{op}.png"
        plots = ", ".join(f"'{os.path.basename(data)}' using {c}:xtic(1) title '{t}'" for c, t in cols)
        gnuplot(f"""set terminal pngcairo size 1200,{300 + 22 * len(scopes)} font ',10'
set output '{png}'
set title '{op} ({'snmpbulkwalk -Cr50' if op == 'bulkwalk' else 'snmpwalk'}), scenario {run['scenario']}: bindings per second'
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set xtics rotate by -45 scale 0
set grid ytics
set ylabel 'bindings/s (log scale)'
set logscale y
set key top right
set yrange [10:*]
plot {plots}
""", out_dir)
        os.remove(data)
        made.append(png)
    return made


def step_series(files):
    """{series: [(rows, ns)]} from Google Benchmark JSON files."""
    series = OrderedDict()
    for path in files:
        with open(path) as f:
            doc = json.load(f)
        for b in doc.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            parts = b["run_name" if "run_name" in b else "name"].split("/")
            nums = [i for i, p in enumerate(parts) if re.fullmatch(r"\d+", p)]
            if "rows/walk" in b:
                # The benchmark says how many rows its walk had; its label
                # names the table.
                rows = int(round(b["rows/walk"]))
                label = (parts[0] + " " + b.get("label", "")).strip().replace("BM_", "")
            elif nums:
                rows = int(parts[nums[0]])
                label = "/".join(p for i, p in enumerate(parts) if i != nums[0]).replace("BM_", "")
            else:
                continue
            ns = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
            series.setdefault(label, {})[rows] = ns
    return OrderedDict((k, sorted(v.items())) for k, v in series.items())


def plot_steps(series, out_dir):
    data = os.path.join(out_dir, "step_cost.dat")
    with open(data, "w") as f:
        for label, points in series.items():
            f.write(f"# {label}\n")
            for rows, ns in points:
                f.write(f"{rows} {ns:.1f}\n")
            f.write("\n\n")
    plots = ", ".join(f"'step_cost.dat' index {i} with linespoints title '{label.replace('_', ' ')}'"
                      for i, label in enumerate(series))
    gnuplot(f"""set terminal pngcairo size 1000,600 font ',10'
set output 'step_cost.png'
set title 'Agent-side cost of one GET-NEXT step against the rows of the table'
set logscale x
set xlabel 'rows'
set ylabel 'ns per step'
set grid
set key outside right
set yrange [0:*]
plot {plots}
""", out_dir)
    os.remove(data)
    lines = ["| benchmark | rows: ns per step | largest vs smallest |", "|---|---|---:|"]
    for label, points in series.items():
        steps = ", ".join(f"{r:,}: {ns:,.0f}" for r, ns in points)
        change = (points[-1][1] / points[0][1] - 1) * 100 if len(points) > 1 and points[0][1] > 0 else 0.0
        lines.append(f"| {label} | {steps} | {change:+.0f} % |")
    return ["step_cost.png"], lines + [""]


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--out", required=True)
    p.add_argument("--e2e", nargs="*", default=[])
    p.add_argument("--steps", nargs="*", default=[])
    a = p.parse_args(argv)
    if not a.e2e and not a.steps:
        p.error("nothing to plot: give --e2e and/or --steps files")
    if shutil.which("gnuplot") is None:
        print("plot_e2e.py: gnuplot is needed for the plots (apt-get install gnuplot-nox)", file=sys.stderr)
        return 77
    os.makedirs(a.out, exist_ok=True)
    md, made = [], []
    for path in a.e2e:
        with open(path) as f:
            run = json.load(f)
        md += e2e_tables(run)
        made += plot_e2e(run, a.out, os.path.splitext(os.path.basename(path))[0])
    if a.steps:
        pngs, lines = plot_steps(step_series(a.steps), a.out)
        made += pngs
        md += ["### Cost per GET-NEXT step (ns, median)", ""] + lines
    with open(os.path.join(a.out, "tables.md"), "w") as f:
        f.write("\n".join(md) + "\n")
    print("\n".join(md))
    print("wrote " + ", ".join(os.path.join(a.out, m) for m in made + ["tables.md"]), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
