#!/usr/bin/env python3
"""The standalone host under load, with hand-built requests: an answer too
large for a datagram is answered tooBig with one log line; GETs keep being
answered (within 2 s) while the library refreshes a SQL hosts table of 3,000 entries
(when the server comes back after a stop); a
request the library holds is answered genErr after --answer-timeout; while
the library holds, a flood of large requests leaves the host's memory
bounded (requests beyond the queue's bound are dropped and counted in the
log), and the host answers again once the library lets go; a request that
waited for the library (delegated, completed in the agent loop) is answered
as one answered at once, GETBULK included; a flood of malformed packets
writes a bounded number of log lines."""
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reliability"))
import e2e_common as e2e  # noqa: E402
import snmp_wire as wire  # noqa: E402

SQL_HOSTS = 3000
QS_SNMP_ENTRY = [1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 14, 1]  # columns: 2 name, 7 refreshes


def import_sql_hosts(w, count):
    path = os.path.join(w.tmp, "sqlhosts.reg")
    with open(path, "w") as f:
        f.write("# qsreg export 1\n")
        for i in range(count):
            f.write(f"\n[HKEY_LOCAL_MACHINE\\Software\\Veltrano\\SQLHOSTS\\qsload{i:05d}]\n"
                    f"\"HOST\"=REG_SZ:\"host{i:05d}\"\n\"SERVICE\"=REG_SZ:\"svc{i:05d}\"\n"
                    "\"PROTOCOL\"=REG_SZ:\"qssoctcp\"\n")
    w.run_checked([w.tool("qsreg"), "import", path], timeout=120)


def sql_host_snmp_row(client):
    """The qsSnmpTable row of qsSqlHostTable: its index suffix."""
    for name, _, value in client.walk(QS_SNMP_ENTRY + [2]):
        if value in (b"qsSqlHostTable", "qsSqlHostTable"):
            return name[len(QS_SNMP_ENTRY) + 1:]
    raise e2e.Fail("no qsSnmpTable row for qsSqlHostTable")


def column(client, col, row):
    r = client.ask(wire.GET, [QS_SNMP_ENTRY + [col] + row], retries=3)
    e2e.check(r is not None and r["error_status"] == 0, f"GET of qsSnmpTable column {col}: {r}")
    return r["varbinds"][0][2]


def body(w):
    e2e.require_tools(w.tool("qsreg"))
    w.start_server()
    w.write_agent_key()
    import_sql_hosts(w, SQL_HOSTS)
    hold = os.path.join(w.tmp, "hold")
    port = e2e.free_port()
    # Under AddressSanitizer freed memory waits in a quarantine instead of
    # being reused, which would count as growth below.
    host = w.start_host(["--listen", f"udp:127.0.0.1:{port}", "--answer-timeout", "2"],
                        {"QSSNMPD_HOLD_FILE": hold, "ASAN_OPTIONS": w.env["ASAN_OPTIONS"] + ":quarantine_size_mb=0"})
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not start")
    index = int(w.wait_appl_index(port))
    client = wire.Client(port, timeout=3)
    appl_name = [1, 3, 6, 1, 2, 1, 27, 1, 1, 2, index]

    # An answer no datagram carries: tooBig, error index 0, one log line; an
    # empty binding list in SNMPv2c, the request's names in SNMPv1.
    lines_before = len(w.log(host).splitlines())
    r = client.ask(wire.GET, [appl_name] * 3000, timeout=10)
    e2e.check(r is not None and r["error_status"] == 1 and r["error_index"] == 0 and r["varbinds"] == [],
              f"GET of 3,000 bindings: {r and (r['error_status'], r['error_index'], len(r['varbinds']))}")
    r = client.ask(wire.GET, [appl_name] * 3000, version=wire.V1, timeout=10)
    e2e.check(r is not None and r["error_status"] == 1 and len(r["varbinds"]) == 3000,
              f"SNMPv1 GET of 3,000 bindings: {r and (r['error_status'], len(r['varbinds']))}")
    r = client.ask(wire.GET, [appl_name] * 200)
    e2e.check(r is not None and r["error_status"] == 0 and len(r["varbinds"]) == 200,
              "GET of 200 bindings after the tooBig")
    new_lines = w.log(host).splitlines()[lines_before:]
    e2e.check(len([l for l in new_lines if "tooBig" in l]) == 2 and len(new_lines) <= 3,
              "tooBig logged other than once:\n" + "\n".join(new_lines[:20]))
    # Where the line lies: each binding adds the same bytes to the answer, so
    # two answers give the size of any other; the largest that fits one
    # datagram is still answered (the host's reckoning may be a few bytes
    # over, less than one binding), one binding more is tooBig.
    sizes = [len(client.ask(wire.GET, [appl_name] * n)["raw"]) for n in (100, 200)]
    per_binding = (sizes[1] - sizes[0]) // 100
    fits = (65507 - (sizes[0] - 100 * per_binding)) // per_binding
    r = client.ask(wire.GET, [appl_name] * (fits - 1), timeout=10)
    e2e.check(r is not None and r["error_status"] == 0 and len(r["raw"]) <= 65507,
              f"GET of {fits - 1} bindings: {r and (r['error_status'], len(r['raw']))}")
    r = client.ask(wire.GET, [appl_name] * (fits + 1), timeout=10)
    e2e.check(r is not None and r["error_status"] == 1, f"GET of {fits + 1} bindings: {r and r['error_status']}")

    # A request the library holds for a while (so that the host delegates it
    # and completes it in the agent loop) is answered as one it answers at
    # once: GETBULK across a view's end, the end of the MIB and several
    # bindings, GET-NEXT and GET.
    last_appl = [1, 3, 6, 1, 2, 1, 27, 1, 1, 15, index]
    last_private = [1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 14, 1, 12]
    stable = (wire.INTEGER, wire.OCTET_STRING, wire.OBJECT_ID, wire.NULL, wire.NO_SUCH_OBJECT,
              wire.NO_SUCH_INSTANCE, wire.END_OF_MIB_VIEW)

    def answer(r):
        return r and (r["error_status"], r["error_index"],
                      [(tuple(n), t, v if t in stable else None) for n, t, v in r["varbinds"]])
    for kind, names, non_repeaters, repetitions in (
            (wire.GETBULK, [last_appl], 0, 30), (wire.GETBULK, [last_private], 0, 20),
            (wire.GETBULK, [[1, 3, 6, 1, 2, 1, 27], [1, 3, 6, 1, 2, 1, 39, 1, 9], [1, 3, 6, 1]], 1, 25),
            (wire.GETNEXT, [[1, 3, 6, 1, 2, 1, 27, 2]], 0, 0), (wire.GET, [appl_name, appl_name[:-1] + [index + 1]], 0, 0)):
        at_once = client.ask(kind, names, non_repeaters=non_repeaters, max_repetitions=repetitions)
        open(hold, "w").close()
        released = threading.Timer(0.5, os.unlink, [hold])
        released.start()
        held = client.ask(kind, names, non_repeaters=non_repeaters, max_repetitions=repetitions, timeout=5)
        released.join()
        e2e.check(at_once is not None and answer(at_once) == answer(held),
                  f"request {kind:#x} from {names[0]}: held {answer(held)}\nat once {answer(at_once)}")

    # GETs answered while the SQL hosts table of 3,000 entries refreshes: the
    # library reads it again when the server comes back after a stop.
    sql_host_name = [1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 13, 1, 2, index, SQL_HOSTS + 1]
    r = client.ask(wire.GET, [sql_host_name], retries=3)
    e2e.check(r is not None and r["varbinds"][0][1] == wire.OCTET_STRING,
              f"qsSqlHostTable does not hold {SQL_HOSTS + 1} rows: {r and r['varbinds']}")
    row = sql_host_snmp_row(client)
    refreshes = column(client, 7, row)
    w.stop_server()
    w.ctl("start")
    slowest = 0.0
    end = time.monotonic() + 60
    while time.monotonic() < end and column(client, 7, row) <= refreshes:
        started = time.monotonic()
        # Reading 3,000 entries once took some 8 s, all of it under the
        # request mutexes; now it is a fraction of a second, and 2 s leave
        # room for a loaded machine.
        r = client.ask(wire.GET, [appl_name], timeout=2)
        e2e.check(r is not None and r["error_status"] == 0, "a GET was not answered within 2 s around the refresh")
        slowest = max(slowest, time.monotonic() - started)
    e2e.check(column(client, 7, row) > refreshes, "no SQL hosts refresh within 60 s of the server's restart")
    print(f"slowest GET around the SQL hosts refresh: {slowest * 1000:.1f} ms")

    # A held request: genErr after the answer timeout.
    open(hold, "w").close()
    started = time.monotonic()
    r = client.ask(wire.GET, [appl_name], timeout=8)
    waited = time.monotonic() - started
    e2e.check(r is not None and r["error_status"] == 5 and 1.5 <= waited <= 6,
              f"held GET: {r and r['error_status']} after {waited:.1f} s")

    # A flood of large requests while the library holds: memory stays bounded.
    before = e2e.rss_kb(host.pid)
    flood = wire.request(wire.GET, [appl_name] * 100, request_id=7)
    for i in range(4000):
        client.send_raw(flood)
        if i % 20 == 0:
            time.sleep(0.002)
    time.sleep(1.5)
    grown = e2e.rss_kb(host.pid) - before
    e2e.check(grown < 40 * 1024, f"the host grew by {grown} kB under a flood of held requests")
    e2e.check(w.wait_log(host, "dropped", 5), "no count of dropped requests in the log")
    os.unlink(hold)
    fresh = wire.Client(port, timeout=2)
    e2e.check(e2e.wait_for(lambda: (fresh.ask(wire.GET, [appl_name]) or {}).get("error_status") == 0, 30, 0.5),
              "no answer after the library let go")
    # Those that waited are answered (genErr, after the answer timeout, or
    # their values); those turned away never are.
    answered = 0
    while client.receive(7, timeout=1) is not None:
        answered += 1
    e2e.check(0 < answered <= 300, f"{answered} of 4,000 flooding requests answered")
    print(f"growth under the flood: {grown} kB, {answered} of the flood answered")

    # Malformed packets: a bounded number of log lines.
    lines_before = len(w.log(host).splitlines())
    bad_tag = wire.message(wire.tlv(0xAF, wire.integer(1) + wire.integer(0) + wire.integer(0) +
                                    wire.tlv(wire.SEQUENCE, b"")))
    for i in range(1000):
        client.send_raw(bad_tag)
        if i % 50 == 0:
            time.sleep(0.002)
    time.sleep(1)
    e2e.check((fresh.ask(wire.GET, [appl_name]) or {}).get("error_status") == 0, "no answer after the bad packets")
    new_lines = w.log(host).splitlines()[lines_before:]
    e2e.check(len(new_lines) <= 30, f"{len(new_lines)} log lines for 1,000 malformed packets")


if __name__ == "__main__":
    sys.exit(e2e.run("host_load", body))
