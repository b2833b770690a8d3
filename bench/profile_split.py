#!/usr/bin/env python3
"""Where an agent's CPU goes, split by part: a perf profile read back.

  bench/profile_split.py PERF.DATA [PERF.DATA ...]

PERF.DATA is a profile with call graphs of one agent process, for example
(with the agents started by bench/e2e_compare.py --serve, and a client
walking it meanwhile):

  perf record --call-graph dwarf,16384 -F 4000 -p PID -o walk.data -- sleep 3

Each sample counts for one part: the kernel, the library (libqssnmp.so),
the host (the qssnmpd or qsreplay program itself), net-snmp (its libraries
and libwrap), or other. A sample in libc, libstdc++ or the dynamic loader
counts for the part that called it (the first frame outside them), so that
malloc called by the library is the library's. Prints the shares per file.
Exit codes: 0 done, 2 bad usage, 77 perf missing.
"""
import collections
import shutil
import subprocess
import sys

RUNTIME = ("libc.so", "libstdc++", "libgcc_s", "ld-linux", "libm.so", "[vdso]", "inlined", "[unknown]")


def part(dso):
    if dso.startswith("[kernel"):
        return "kernel"
    if "libqssnmp" in dso:
        return "library"
    if "libnetsnmp" in dso or "libwrap" in dso:
        return "net-snmp"
    if dso.endswith("/qssnmpd") or dso.endswith("/qsreplay"):
        return "host"
    return None


def samples(path):
    """The DSO of each frame of each sample, leaf first."""
    out = subprocess.run(["perf", "script", "-i", path, "-F", "ip,dso"], capture_output=True, text=True)
    stack = []
    for line in out.stdout.splitlines():
        line = line.strip()
        if not line:
            if stack:
                yield stack
            stack = []
            continue
        if "(" in line and line.endswith(")"):
            stack.append(line[line.rindex("(") + 1:-1])
    if stack:
        yield stack


def split(path):
    counts = collections.Counter()
    n = 0
    for stack in samples(path):
        n += 1
        leaf = stack[0]
        if leaf.startswith("[kernel"):
            counts["kernel"] += 1
            continue
        owner = None
        for dso in stack:
            if any(r in dso for r in RUNTIME):
                continue
            owner = part(dso)
            break
        counts[owner or "other"] += 1
    return n, counts


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__, file=sys.stderr)
        return 2
    if shutil.which("perf") is None:
        print("profile_split.py: perf is needed (apt-get install linux-perf)", file=sys.stderr)
        return 77
    for path in argv:
        n, counts = split(path)
        shares = ", ".join(f"{k} {100.0 * counts[k] / max(n, 1):.1f} %"
                           for k in ("library", "host", "net-snmp", "kernel", "other") if counts[k])
        print(f"{path}: {n} samples: {shares}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
