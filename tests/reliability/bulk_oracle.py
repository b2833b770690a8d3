#!/usr/bin/env python3
"""The request oracle on the wire: qssnmpd standalone on a scenario, a
reference walk by GET-NEXT of everything it serves, then --requests random
GET, GET-NEXT and GETBULK requests (names near and between the walked ones,
edge values in the index positions, lists of up to eight names, GETBULK with
non-repeaters 0 to 2 and max-repetitions 1 to 12), each judged against the
walk alone: a GET answers a walked name with its value and any other with
noSuchObject or noSuchInstance, a GET-NEXT answers the next walked name (or
endOfMibView), a GETBULK the non-repeaters' next names, then for each
repetition the next walked name after the previous answer of its column.

Exit codes: 0 passed, 1 failed, 77 a tool is missing.
  bulk_oracle.py BIN_DIR STD_MIBS PRIVATE_MIBS SCENARIO [--requests N] [--seed S]
"""
import bisect
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import e2e_common as e2e  # noqa: E402
import snmp_wire as wire  # noqa: E402

EDGES = [0, 1, 2147483646, 2147483647, 2147483648, 4294967295]
ROOT = [1, 3, 6, 1, 2, 1, 27]


def column_length(name):
    """Arcs of the column OID of a served name (its instance follows)."""
    if name[:7] == [1, 3, 6, 1, 2, 1, 27]:
        return 10
    if name[:7] == [1, 3, 6, 1, 2, 1, 39]:
        return 11
    return 13


def reference_walk(client):
    names, at = [], ROOT
    while True:
        r = client.ask(wire.GETNEXT, [at], timeout=5, retries=2)
        e2e.check(r is not None and r["error_status"] == 0, f"walk stopped at {at}")
        name, tag, _ = r["varbinds"][0]
        if tag == wire.END_OF_MIB_VIEW:
            return names
        e2e.check(name > at, f"walk went back at {at}: {name}")
        names.append(name)
        at = name


def body(w, args):
    _, port = w.start_standalone()
    client = wire.Client(port, timeout=5)
    served = reference_walk(client)
    e2e.check(len(served) > 50, f"only {len(served)} names served")
    rng = random.Random(args.seed)

    def after(name):
        i = bisect.bisect_right(served, name)
        return served[i] if i < len(served) else None

    def random_name():
        i = rng.randrange(len(served))
        n = list(served[i])
        column = column_length(n)
        k = rng.randrange(8)
        if k == 1:
            n = n[:rng.randrange(column, len(n))]
        elif k == 2:
            n += [rng.choice([0, 1, 2, 4294967295]) for _ in range(rng.randint(1, 3))]
        elif k == 3:
            p = rng.randrange(column, len(n))
            n[p] = (n[p] + rng.choice([1, -1])) % 4294967296
        elif k == 4:
            p = rng.randrange(column, len(n))
            n[p] = rng.choice(EDGES)
            if rng.random() < 0.5:
                n = n[:p + 1]
        elif k == 5 and i + 1 < len(served):
            m = served[i + 1]
            p = next((j for j in range(min(len(n), len(m))) if n[j] != m[j]), min(len(n), len(m)) - 1)
            n = m[:p + 1] + [4294967295]
            if n[p] > 0:
                n[p] -= 1
        return n

    wrong, asked = 0, 0

    def wrong_answer(what):
        nonlocal wrong
        wrong += 1
        print("wrong: " + what)
        e2e.check(wrong <= 20, "more than 20 wrong answers")

    for _ in range(args.requests):
        kind = rng.choice([wire.GET, wire.GETNEXT, wire.GETBULK, wire.GETBULK])
        names = [random_name() for _ in range(rng.choice([1, 1, 1, 2, 3, 8]))]
        non_rep = rng.randint(0, min(2, len(names))) if kind == wire.GETBULK else 0
        reps = rng.randint(1, 12) if kind == wire.GETBULK else 0
        r = client.ask(kind, names, non_repeaters=non_rep, max_repetitions=reps, timeout=5, retries=2)
        asked += 1
        if r is None or r["error_status"] != 0:
            wrong_answer(f"{kind} {names[0]}...: {r and (r['error_status'], r['error_index'])}")
            continue
        got = [(n, t) for n, t, _ in r["varbinds"]]
        if kind == wire.GET:
            want = [(n, None if n in served else "none") for n in names]
            ok = len(got) == len(want) and all(
                g[0] == n and ((g[1] in (wire.NO_SUCH_OBJECT, wire.NO_SUCH_INSTANCE)) == (x == "none"))
                for g, (n, x) in zip(got, want))
        else:
            expect = []
            for n in names[:non_rep] if kind == wire.GETBULK else names:
                expect.append(after(n))
            if kind == wire.GETBULK:
                cursors = list(names[non_rep:])
                for _ in range(reps):
                    for j, c in enumerate(cursors):
                        nxt = after(c) if c is not None else None
                        expect.append(nxt)
                        cursors[j] = nxt
            # An agent may stop a bulk answer early (all columns at the end),
            # never answer other names.
            ok = len(got) <= len(expect) and (kind != wire.GETNEXT or len(got) == len(expect))
            for g, e in zip(got, expect):
                if e is None:
                    ok = ok and g[1] == wire.END_OF_MIB_VIEW
                else:
                    ok = ok and g[0] == e and g[1] != wire.END_OF_MIB_VIEW
        if not ok:
            wrong_answer(f"{kind} non-repeaters {non_rep} repetitions {reps} of {names}: {got[:6]}")
    e2e.check(reference_walk(client) == served, "the walk changed")
    print(f"bulk oracle: {len(served)} names walked, {asked} requests, {wrong} wrong")
    e2e.check(wrong == 0, f"{wrong} wrong answers")


def options(p):
    p.add_argument("--requests", type=int, default=2000)
    p.add_argument("--seed", type=int, default=21)


def main():
    return e2e.run_with_options("bulk_oracle", body, options)


if __name__ == "__main__":
    sys.exit(main())
