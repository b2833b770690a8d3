#!/usr/bin/env python3
"""Tables and PNG plots of the end-to-end comparison and of the step costs.

  bench/plot_e2e.py --out DIR [--e2e RUN.json ...] [--steps BENCH.json ...]

--e2e    files written by bench/e2e_compare.py --json (one per scenario)
--steps  Google Benchmark JSON (--benchmark_out=F --benchmark_out_format=json)
         of the row benchmarks: the rows are the counter "rows/walk" where a
         benchmark reports it (table_walk_bench, labelled with the table),
         else its first numeric argument (storage_walk_bench,
         session_walk_bench)

Writes into DIR step_cost.png (nanoseconds per GET-NEXT step against rows,
one line per benchmark) and tables.md: a table per comparison run (every
operation and path, qssnmpd beside the plain net-snmp handler and the bare
responder) and the step costs. Plots are drawn with gnuplot (Debian:
gnuplot-nox).
Exit codes: 0 done, 2 bad usage, 77 gnuplot missing (needed for --steps only).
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


def cell(c):
    """median [min-max] of one target."""
    if c is None:
        return ""
    if c["unit"] in ("us/b", "n/b"):
        return f"{c['median']:.2f} [{c['min']:.2f}-{c['max']:.2f}]"
    text = f"{c['median']:,.0f} [{c['min']:,.0f}-{c['max']:,.0f}]"
    if "p99" in c:
        text += f", p99 {c['p99']:,.0f}"
    return text


def e2e_tables(run):
    """Markdown: a row per operation and path, qssnmpd beside the plain
    handler and the floor."""
    out = [f"### {run['scenario']}: {run['bindings']:,} bindings, {run['rounds']} rounds, {run['date']}, "
           f"load {run['load'][0]:.0f}", "",
           "| op | path | unit | qssnmpd | plain handler | ratio | floor |", "|---|---|---|---:|---:|---:|---:|"]
    for r in run["summary"]:
        ratio = f"{r['ratio']:.2f}" + (f" (p99 {r['ratio_p99']:.2f})" if "ratio_p99" in r else "")
        out.append(f"| {r['op']} | {PATH_LABELS.get(r['path'], r['path'])} | {r['qssnmpd']['unit']} | "
                   f"{cell(r['qssnmpd'])} | {cell(r['replay'])} | {ratio} | {cell(r.get('floor'))} |")
    return out + [""]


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
    if a.steps and shutil.which("gnuplot") is None:
        print("plot_e2e.py: gnuplot is needed for the step plot (apt-get install gnuplot-nox)", file=sys.stderr)
        return 77
    os.makedirs(a.out, exist_ok=True)
    md, made = [], []
    for path in a.e2e:
        with open(path) as f:
            run = json.load(f)
        md += e2e_tables(run)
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
