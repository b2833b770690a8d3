#!/usr/bin/env python3
"""Hostile SNMP to qssnmpd on loopback, bounded.

Starts qssim on the demo scenario and qssnmpd standalone, walks the whole
MIB once, then sends --packets messages built by hand: truncated BER,
lengths past the packet (up to 2^32 - 1), indefinite and oversized length
forms, names of 128 and more sub-identifiers, sub-identifiers of 4294967295
and past 32 bits, GETBULK with huge or negative repetitions, SET, wrong
communities, SNMPv3 without users, unknown versions and PDU types, random
bytes and bit flips of valid requests, and near-64 KiB requests.

One message in ten is a well-formed request with extreme but legal values
whose answer is checked: it must come, be well formed, and a GET-NEXT or
GETBULK answer must lie after its request, in order. Every --check-every
messages a GET of the server's applName must answer correctly. At the end
qssnmpd must still run, walk the whole MIB with the same names and types
as at the start, its log must not have grown by more than --log-budget
bytes plus 8 KiB a minute (no flood), and no log may hold a sanitizer report. The library's
own log (WARN lines for malformed instances) is bounded by its rotation.

Exit codes: 0 passed, 1 failed, 77 a tool is missing.
  wire_hostile.py BIN_DIR STD_MIBS PRIVATE_MIBS SCENARIO [--packets N] [--seed S]
"""
import os
import random
import socket
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import e2e_common as e2e  # noqa: E402
import snmp_wire as wire  # noqa: E402

ARC = 32473


def served_names(arc):
    appl = [1, 3, 6, 1, 2, 1, 27, 1, 1]
    return [appl + [2], appl + [6], [1, 3, 6, 1, 2, 1, 39, 1, 1, 1, 2], [1, 3, 6, 1, 4, 1, arc, 1, 1, 1, 1, 1, 4],
            [1, 3, 6, 1, 4, 1, arc, 1, 1, 1, 10, 1, 2], [1, 3, 6, 1, 4, 1, arc, 1, 1, 1, 14, 1, 3]]


class Hostile:
    """Message makers; each returns (bytes, check) where check is None or
    (kind, request names, repetitions) for an answer to verify."""

    def __init__(self, rng, arc, index):
        self.r = rng
        self.arc = arc
        self.index = index
        self.columns = served_names(arc)

    def name(self):
        r = self.r
        base = list(r.choice(self.columns + [[1, 3, 6, 1], [1, 3, 6, 1, 4, 1, self.arc, 1, 2], [0, 0]]))
        for _ in range(r.choice([0, 1, 1, 2, 3, 5])):
            base.append(r.choice([0, 1, self.index, self.index + 1, 4294967295, 2147483647, 2147483648,
                                  r.randrange(1 << 32)]))
        return base

    def valid(self, kind=None):
        r = self.r
        kind = kind or r.choice([wire.GET, wire.GETNEXT, wire.GETNEXT, wire.GETBULK])
        names = [self.name() for _ in range(r.choice([1, 1, 2, 5, 20]))]
        reps = r.choice([1, 10, 50]) if kind == wire.GETBULK else 0
        data = wire.request(kind, names, r.randrange(1, 1 << 31), version=wire.V2C, max_repetitions=reps)
        return data, (kind, names, reps)

    def truncated(self):
        data, _ = self.valid()
        return data[:self.r.randrange(0, len(data))], None

    def huge_length(self):
        """A length field somewhere in a valid message says up to 2^32 - 1."""
        data = bytearray(self.valid()[0])
        at = self.r.choice([i for i in range(len(data) - 1) if data[i] in (0x30, 0x04, 0x06, 0xA0, 0xA1, 0xA5, 0x02)])
        form = self.r.choice([b"\x84\xff\xff\xff\xff", b"\x84\x7f\xff\xff\xff", b"\x88" + b"\xff" * 8, b"\x80",
                              b"\x81\xff", b"\x82\xff\xff", b"\xff"])
        n = data[at + 1]
        skip = 1 + (n & 0x7F) if n & 0x80 else 1
        return bytes(data[:at + 1]) + form + bytes(data[at + 1 + skip:]), None

    def long_oid(self):
        n = self.r.choice([128, 129, 130, 200, 1000])
        base = list(self.r.choice(self.columns))
        name = base + [self.r.choice([1, self.index, 4294967295]) for _ in range(n - len(base))]
        kind = self.r.choice([wire.GET, wire.GETNEXT, wire.GETBULK])
        data = wire.request(kind, [name], self.r.randrange(1, 1 << 31), max_repetitions=5)
        # net-snmp refuses names over 128 sub-identifiers; 128 is legal.
        return data, ((kind, [name], 5 if kind == wire.GETBULK else 0) if n <= 128 else None)

    def big_subid(self):
        """Sub-identifiers of 2^32 - 1 (legal) and past 32 bits (not)."""
        name = list(self.r.choice(self.columns)) + [4294967295] * self.r.choice([1, 2, 3])
        if self.r.random() < 0.3:
            body = wire.oid_body(name) + wire.subid((1 << 40) + 5)
            data = wire.message(wire.pdu(wire.GETNEXT, 7, [wire.tlv(0x30, wire.tlv(0x06, body) + b"\x05\x00")]))
            return data, None
        kind = self.r.choice([wire.GET, wire.GETNEXT, wire.GETBULK])
        return wire.request(kind, [name], self.r.randrange(1, 1 << 31), max_repetitions=3), \
            (kind, [name], 3 if kind == wire.GETBULK else 0)

    def bulk_extreme(self):
        non_rep = self.r.choice([0, 1, -1, 2147483647, -2147483648, 5])
        reps = self.r.choice([2147483647, 100000, 65535, -1, 0, -2147483648])
        names = [self.name() for _ in range(self.r.choice([1, 3, 10]))]
        data = wire.message(wire.pdu(wire.GETBULK, self.r.randrange(1, 1 << 31), [wire.varbind(n) for n in names],
                                     non_rep, reps))
        checked = 0 <= non_rep <= len(names) and reps > 0
        return data, ((wire.GETBULK, names, reps, non_rep) if checked else None)

    def set_request(self):
        name = list(self.columns[0]) + [self.index]
        value = self.r.choice([wire.octets("changed"), wire.integer(5), wire.tlv(0x40, b"\x01\x02\x03\x04"),
                               wire.tlv(0x05, b"")])
        return wire.message(wire.pdu(wire.SET, self.r.randrange(1, 1 << 31), [wire.varbind(name, value)])), \
            ("SET", [name], 0)

    def wrong_community(self):
        data, _ = self.valid()
        community = self.r.choice(["", "private", "publi", "public\x00", "x" * 300, "\xff\xfe"])
        data = wire.request(wire.GET, [self.columns[0] + [self.index]], 3, community)
        # Most go unwatched: checking for silence costs a wait.
        return data, (("SILENT", [], 0) if self.r.random() < 0.1 else None)

    def v3(self):
        """SNMPv3 with USM and no known user: a discovery request and a
        request for an unknown user, well formed and not."""
        usm = wire.tlv(0x30, wire.octets(self.r.choice([b"", b"\x80\x00\x1f\x88\x80" + b"\x01" * 8])) +
                       wire.integer(0) + wire.integer(0) + wire.octets(self.r.choice([b"", b"nobody", b"x" * 40])) +
                       wire.octets(b"") + wire.octets(b""))
        header = wire.tlv(0x30, wire.integer(self.r.randrange(1, 1 << 31)) + wire.integer(65507) +
                          wire.octets(self.r.choice([b"\x04", b"\x07", b"\x00", b"\xff"])) + wire.integer(3))
        scoped = wire.tlv(0x30, wire.octets(b"") + wire.octets(b"") +
                          wire.pdu(wire.GET, 1, [wire.varbind(self.columns[0] + [self.index])]))
        data = wire.tlv(0x30, wire.integer(3) + header + wire.octets(usm) + scoped)
        if self.r.random() < 0.3:
            data = data[:self.r.randrange(len(data))]
        return data, None

    def odd_version_or_pdu(self):
        version = self.r.choice([2, 4, -1, 255, 2147483647, 1 << 40])
        tag = self.r.choice([wire.RESPONSE, wire.TRAP_V1, wire.TRAP_V2, wire.INFORM, wire.REPORT, 0xA9, 0xBF, 0x30,
                             wire.GET])
        pdu = wire.pdu(tag, 5, [wire.varbind(self.columns[1] + [self.index])])
        if tag == wire.GET:
            return wire.tlv(0x30, wire.integer(version) + wire.octets("public") + pdu), None
        return wire.message(pdu, version=self.r.choice([0, 1])), None

    def odd_integers(self):
        """Request ids and error fields of 0 or 20 octets, negative ids."""
        def raw_int(n):
            return wire.tlv(0x02, bytes(self.r.randrange(256) for _ in range(n)))
        body = self.r.choice([raw_int(0), raw_int(20), wire.integer(-5)]) + wire.integer(0) + wire.integer(0) + \
            wire.tlv(0x30, wire.varbind(self.columns[0] + [self.index]))
        return wire.message(wire.tlv(self.r.choice([wire.GET, wire.GETNEXT]), body)), None

    def random_bytes(self):
        return bytes(self.r.randrange(256) for _ in range(self.r.choice([0, 1, 2, 10, 100, 1400]))), None

    def bit_flips(self):
        data = bytearray(self.valid()[0])
        for _ in range(self.r.choice([1, 2, 5])):
            data[self.r.randrange(len(data))] ^= 1 << self.r.randrange(8)
        return bytes(data), None

    def oversized(self):
        names = [list(self.columns[0]) + [self.index]] * self.r.choice([500, 2000, 3500])
        data = wire.request(self.r.choice([wire.GET, wire.GETNEXT]), names, 9)
        return data[:65507], None

    def make(self):
        makers = [self.truncated, self.huge_length, self.long_oid, self.big_subid, self.bulk_extreme,
                  self.set_request, self.wrong_community, self.v3, self.odd_version_or_pdu, self.odd_integers,
                  self.random_bytes, self.bit_flips]
        if self.r.random() < 0.1:
            return self.valid()
        if self.r.random() < 0.002:
            return self.oversized()
        return self.r.choice(makers)()


def check_answer(check, answer, problems):
    """Whether a checked request's answer is what a manager needs."""
    kind, names, reps = check[0], check[1], check[2]
    if kind == "SILENT":
        if answer is not None:
            problems.append("a request with a wrong community was answered")
        return
    if answer is None:
        problems.append(f"no answer to {kind if isinstance(kind, str) else hex(kind)} of {names[:1]}")
        return
    if answer.get("malformed"):
        problems.append(f"malformed answer: {answer['raw'][:80].hex()}")
        return
    if kind == "SET":
        if answer["error_status"] == 0:
            problems.append("a SET was accepted")
        return
    if answer["error_status"] != 0:
        # tooBig is a legal answer to a large GETBULK; others are not expected.
        if answer["error_status"] != 1:
            problems.append(f"error status {answer['error_status']} for {hex(kind)} of {names[:1]}")
        return
    got = answer["varbinds"]
    if kind == wire.GET:
        if [n for n, _, _ in got] != names:
            problems.append(f"GET answered other names: {names[:2]} -> {[n for n, _, _ in got][:2]}")
        return
    if kind == wire.GETNEXT:
        for asked, (name, tag, _) in zip(names, got):
            if tag != wire.END_OF_MIB_VIEW and name <= asked:
                problems.append(f"GET-NEXT went backwards: {asked} -> {name}")
        return
    non_rep = check[3] if len(check) > 3 else 0
    rest = names[non_rep:]
    for asked, (name, tag, _) in zip(names[:non_rep], got[:non_rep]):
        if tag != wire.END_OF_MIB_VIEW and name <= asked:
            problems.append(f"GETBULK non-repeater went backwards: {asked} -> {name}")
    if not rest:
        return
    last = list(rest)
    for i, (name, tag, _) in enumerate(got[non_rep:]):
        col = i % len(rest)
        if tag != wire.END_OF_MIB_VIEW and name <= last[col]:
            problems.append(f"GETBULK answer out of order: {last[col]} -> {name}")
            return
        last[col] = name


def log_sizes(w, host):
    """(bytes of qssnmpd's own log, bytes of the library's log files)."""
    library = 0
    for f in os.listdir(w.logdir):
        try:
            library += os.path.getsize(os.path.join(w.logdir, f))
        except OSError:
            pass
    return os.path.getsize(host.log_path), library


def body(w, args):
    arc = ARC
    w.start_server()
    w.write_agent_key(level="WARN")
    port = e2e.free_port()
    host = w.start_host(["--listen", f"udp:127.0.0.1:{port}"])
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not start")
    index = int(w.wait_appl_index(port))
    c = wire.Client(port, timeout=3)
    appl_name = [1, 3, 6, 1, 2, 1, 27, 1, 1, 2, index]

    def healthy():
        r = c.ask(wire.GET, [appl_name], retries=2)
        return r is not None and not r.get("malformed") and r["error_status"] == 0 and r["varbinds"][0][2] == b"qestra1"

    def whole_walk():
        return [(n, t) for n, t, _ in c.walk([1, 3, 6, 1], bulk=20)]

    e2e.check(healthy(), "applName not served before the hostile packets")
    before = whole_walk()
    e2e.check(len(before) > 100, f"the whole walk before has {len(before)} bindings")
    host_start, library_start = log_sizes(w, host)
    rng = random.Random(args.seed)
    maker = Hostile(rng, arc, index)
    raw = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    raw.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)
    problems = []
    sent = checked = 0
    t0 = time.monotonic()
    for i in range(args.packets):
        data, check = maker.make()
        if check is not None:
            checked += 1
            c.send_raw(data)
            rid = None
            parsed = wire.decode_response(data)
            if parsed is not None:
                rid = parsed["request_id"]
            answer = c.receive(rid, timeout=0.1 if check[0] == "SILENT" else 3)
            check_answer(check, answer, problems)
        else:
            try:
                raw.sendto(data, ("127.0.0.1", port))
            except OSError:
                pass  # a datagram over the loopback's limit
        sent += 1
        if (i + 1) % args.check_every == 0:
            e2e.check(host.poll() is None, f"qssnmpd ended after {i + 1} packets:\n{w.log(host)[-3000:]}")
            e2e.check(healthy(), f"applName not answered after {i + 1} packets")
        if len(problems) > 20:
            break
    elapsed = time.monotonic() - t0
    raw.close()
    e2e.check(host.poll() is None, f"qssnmpd ended:\n{w.log(host)[-3000:]}")
    e2e.check(healthy(), "applName not answered after the hostile packets")
    after = whole_walk()
    e2e.check(after == before, f"the whole walk changed: {len(before)} bindings before, {len(after)} after")
    host_end, library_end = log_sizes(w, host)
    grown = host_end - host_start
    e2e.check(not problems, "answers a manager cannot use:\n" + "\n".join(problems[:20]))
    if args.show_log:
        print(w.log(host)[-args.show_log:])
    # What the host's limit on net-snmp's lines lets through: a burst, then
    # a steady trickle (with a count of held-back lines beside each).
    budget = args.log_budget + int(8 * 1024 * elapsed / 60)
    e2e.check(grown <= budget, f"qssnmpd's log grew by {grown} bytes over {sent} packets in {elapsed:.0f} s "
              f"(flood; {budget} allowed):\n"
              f"{w.log(host)[-2000:]}")
    print(f"{sent} hostile packets ({checked} with checked answers) in {elapsed:.1f} s, "
          f"{sent / max(elapsed, 1e-9):.0f}/s; qssnmpd's log grew {grown} bytes, the library's "
          f"{library_end - library_start} (it rotates at its size limit); {len(after)} bindings walked after")
    c.close()


def options(p):
    p.add_argument("--packets", type=int, default=5000)
    p.add_argument("--seed", type=int, default=17)
    p.add_argument("--check-every", type=int, default=500)
    p.add_argument("--log-budget", type=int, default=16 * 1024)
    p.add_argument("--show-log", type=int, default=0, help="print the last N bytes of the host's log")


def main():
    return e2e.run_with_options("wire", body, options)


if __name__ == "__main__":
    sys.exit(main())
