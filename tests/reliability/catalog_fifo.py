#!/usr/bin/env python3
"""Someone with write access to the server's data directory swaps a FIFO in
and out at sysmaster's name (rename exchange, as fast as the machine allows)
while the agent refreshes its databases every half second: every GET must be
answered, none held by a refresh waiting on the FIFO. Standalone agent, short
watcher tick.

    catalog_fifo.py BIN_DIR STD_MIBS PRIVATE_MIBS SCENARIO [--seconds N]

Prints the GETs answered of those sent, the longest answer, the database
refreshes that ran and the swaps made."""
import ctypes
import multiprocessing
import os
import stat
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e_common as e2e  # noqa: E402

AT_FDCWD = -100
RENAME_EXCHANGE = 2


def swap(a, b, stop, count):
    libc = ctypes.CDLL(None, use_errno=True)
    ea, eb = a.encode(), b.encode()
    n = 0
    while not stop.is_set():
        for _ in range(1000):
            libc.renameat2(AT_FDCWD, ea, AT_FDCWD, eb, RENAME_EXCHANGE)
        n += 1000
    count.value = n


def refreshes(w, port, index):
    _, out, _ = w.snmp("snmpget", port, f"QESTRA-MIB::qsSnmpRefreshes.{index}.10")
    try:
        return int(out.rsplit(" ", 1)[-1])
    except ValueError:
        return -1


def body(w, seconds):
    # Refresh tick 2 s of 10 ms watcher ticks lasting 100 us: 20 ms, so the
    # database refresh (24 ticks) runs about twice a second.
    w.env["QS_WATCHER_TICK_US"] = "100"
    host, port = w.start_standalone()
    index = w.wait_appl_index(port)
    data = os.path.join(w.install, "data")
    catalog, fifo = os.path.join(data, "sysmaster.db"), os.path.join(data, "swap.fifo")
    os.mkfifo(fifo, 0o600)
    before = refreshes(w, port, index)
    stop, count = multiprocessing.Event(), multiprocessing.Value("q", 0)
    swapper = multiprocessing.Process(target=swap, args=(catalog, fifo, stop, count))
    swapper.start()
    sent = answered = 0
    longest = 0.0
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        started = time.monotonic()
        rc, out, _ = w.snmp("snmpgetnext", port, "RDBMS-MIB::rdbmsDbName", timeout=5, retries=0)
        took = time.monotonic() - started
        sent += 1
        longest = max(longest, took)
        if rc == 0 and "rdbmsDbName." in out:
            answered += 1
    stop.set()
    swapper.join()
    if stat.S_ISFIFO(os.lstat(catalog).st_mode):
        ctypes.CDLL(None).renameat2(AT_FDCWD, catalog.encode(), AT_FDCWD, fifo.encode(), RENAME_EXCHANGE)
    ran = refreshes(w, port, index) - before
    print(f"FIFO swapped over sysmaster {count.value:,} times in {seconds} s: {answered} of {sent} GETs answered, "
          f"longest {longest:.2f} s, {ran} database refreshes")
    e2e.check(answered == sent, f"{sent - answered} GETs not answered")
    e2e.check(ran > 0, "no database refresh ran")
    w.stop(host)


if __name__ == "__main__":
    sys.exit(e2e.run_with_options("catalogfifo", lambda w, a: body(w, a.seconds),
                                  lambda p: p.add_argument("--seconds", type=int, default=60)))
