#!/usr/bin/env python3
"""Requests that meet a rebuild of the server's memory answer one memory.

qssim rebuilds its memory again and again, each time with a new value in
every counter behind the server-information row (rdbmsSrvInfoTable columns
3 to 10), so the old memory holds one value and the new memory another.
Meanwhile several clients ask for those columns of the row, each column
more than once, in one GET, standalone and through an AgentX master. The
agent re-attaches to each new memory while requests are on their way; every
answer must show one value in all its bindings: the old memory's or the new
one's, never both."""
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "reliability"))
import e2e_common as e2e  # noqa: E402
import snmp_wire as wire  # noqa: E402

APPL_INDEX = 32473 * 10000
REPEATS = 4  # each column this many times in one request: a longer request
REBUILDS = 40
CLIENTS = 4


def rebuild(w, value):
    w.ctl("rebuild", *[f"{c}={value}" for c in e2e.SRV_INFO_COUNTERS.values()])


class Askers:
    """Clients asking for the row's columns in one GET, over and over."""

    def __init__(self, port):
        self.port = port
        self.names = [e2e.SRV_INFO_ENTRY + [col, APPL_INDEX] for col in e2e.SRV_INFO_COUNTERS for _ in range(REPEATS)]
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.answers = 0
        self.values = set()
        self.mixed = []
        self.errors = []
        self.threads = [threading.Thread(target=self.run, daemon=True) for _ in range(CLIENTS)]
        for t in self.threads:
            t.start()

    def run(self):
        c = wire.Client(self.port, timeout=2)
        while not self.stop.is_set():
            r = c.ask(wire.GET, self.names, retries=1)
            if r is None:
                continue  # a time-out is the campaign's concern; here only answers count
            with self.lock:
                if r.get("malformed") or r["error_status"] != 0:
                    self.errors.append(r.get("error_status", "malformed"))
                    continue
                values = {v for _, _, v in r["varbinds"]}
                self.answers += 1
                if len(values) == 1:
                    self.values |= values
                else:
                    self.mixed.append(sorted(values))
        c.close()

    def seen(self, value):
        with self.lock:
            return value in self.values

    def finish(self):
        self.stop.set()
        for t in self.threads:
            t.join(10)


def campaign(w, port, path):
    # From here on both memories agree within themselves; only a request that
    # straddles a re-attachment could answer with two values.
    rebuild(w, 1)
    askers = Askers(port)
    try:
        e2e.check(e2e.wait_for(lambda: askers.seen(1), 30), f"{path}: the first rebuild was never served")
        for value in range(2, REBUILDS + 2):
            rebuild(w, value)
            # The next rebuild once the agent serves this memory, so that every
            # rebuild meets requests in flight.
            e2e.check(e2e.wait_for(lambda: askers.seen(value), 30, 0.02), f"{path}: rebuild {value} was never served")
    finally:
        askers.finish()
    e2e.check(not askers.errors, f"{path}: error answers {askers.errors[:10]}")
    e2e.check(not askers.mixed, f"{path}: {len(askers.mixed)} of {askers.answers} answers mix two memories, "
              f"e.g. {askers.mixed[:5]}")
    print(f"{path}: {askers.answers} answers over {REBUILDS} rebuilds, none mixed")


def body(w):
    # Short watcher ticks: a re-attachment holds requests for one refresh
    # period's worth of ticks while the new memory settles.
    env = {"QS_WATCHER_TICK_US": "500"}
    host, port = w.start_standalone(env)
    campaign(w, port, "standalone")
    w.stop(host)

    master_port = e2e.free_port()
    sock = os.path.join(w.tmp, "agentx.sock")
    w.start_master(master_port, sock)
    sub = w.start_host(["--agentx", sock], env, log_name="qssnmpd-agentx.log")
    e2e.check(w.wait_log(sub, "serving"), "qssnmpd did not start as subagent")
    w.wait_appl_index(master_port)
    campaign(w, master_port, "agentx")


if __name__ == "__main__":
    sys.exit(e2e.run("rebuild_rows", body))
