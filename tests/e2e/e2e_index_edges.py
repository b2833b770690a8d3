#!/usr/bin/env python3
"""GET and GET-NEXT at the edges of the index space through qssnmpd
standalone, seen through net-snmp's own tools. What the agent serves comes
from a reference walk of the whole MIB, whatever tables have rows today.
Then, for the first and the last instance of every column, each
sub-identifier of the instance in turn is set to 0, 2^31-1, 2^31 and
2^32-1, the instance kept whole and cut after it: a GET must answer iff the
name was walked, a GET-NEXT the first walked name after the request, and
the end of the MIB view only when no walked name follows."""
import bisect
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402

EDGES = (0, 2**31 - 1, 2**31, 2**32 - 1)
BATCH = 40  # bindings per request


def oid(text):
    return tuple(int(x) for x in text.strip().lstrip(".").split("."))


def dotted(ids):
    return "." + ".".join(str(i) for i in ids)


def column_length(name):
    """Arcs of the column OID: applTable 10, RDBMS-MIB 12, private 13."""
    if name[:7] == (1, 3, 6, 1, 2, 1, 27):
        return 10
    if name[:7] == (1, 3, 6, 1, 2, 1, 39):
        return 12
    return 13


def answers(w, port, tool, names):
    """(name, value) per binding, in order, for names asked in batches."""
    result = []
    for at in range(0, len(names), BATCH):
        chunk = names[at:at + BATCH]
        # Without MIB modules (-m ""): the tool itself must not refuse an index
        # that its modules say cannot exist.
        rc, out, err = w.snmp(tool, port, *[dotted(n) for n in chunk], options=("-On", "-m", ""))
        lines = [line for line in out.splitlines() if " = " in line]
        e2e.check(len(lines) == len(chunk), f"{tool}: {len(chunk)} asked, answered:\n{out}{err}")
        for line in lines:
            name, value = line.split(" = ", 1)
            result.append((oid(name), value))
    return result


def body(w):
    _, port = w.start_standalone()

    rc, out, err = w.snmp("snmpwalk", port, ".1.3.6.1", options=("-On",))
    e2e.check(rc == 0, f"reference walk: {err}")
    served = [oid(line.split(" = ", 1)[0]) for line in out.splitlines() if " = " in line]
    e2e.check(served and served == sorted(served), "reference walk is empty or out of order")

    columns = {}
    for name in served:
        column = name[:column_length(name)]
        first, _ = columns.get(column, (name, name))
        columns[column] = (first, name)
    asks = set()
    for column, rows in columns.items():
        for row in rows:
            for k in range(len(column), len(row)):
                for v in EDGES:
                    whole = row[:k] + (v,) + row[k + 1:]
                    asks.add(whole)
                    asks.add(whole[:k + 1])
    asks = sorted(asks)

    wrong = []
    served_set = set(served)
    for asked, (name, value) in zip(asks, answers(w, port, "snmpget", asks)):
        exists = asked in served_set
        missing = value.startswith("No Such Instance") or value.startswith("No Such Object")
        if name != asked or exists == missing:
            wrong.append(f"GET {dotted(asked)}: {dotted(name)} = {value}")
    for asked, (name, value) in zip(asks, answers(w, port, "snmpgetnext", asks)):
        at = bisect.bisect_right(served, asked)
        if at == len(served):
            if not value.startswith("No more variables left"):
                wrong.append(f"GET-NEXT {dotted(asked)}: {dotted(name)} = {value}, want the end of the MIB")
        elif name != served[at]:
            wrong.append(f"GET-NEXT {dotted(asked)}: {dotted(name)} = {value}, want {dotted(served[at])}")
    e2e.check(not wrong, f"{len(wrong)} of {2 * len(asks)} answers wrong:\n" + "\n".join(wrong[:40]))


if __name__ == "__main__":
    sys.exit(e2e.run("index_edges", body))
