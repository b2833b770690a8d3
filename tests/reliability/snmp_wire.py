"""SNMP messages built and read by hand (BER), over plain UDP sockets.

The hostile-packet test needs messages that no SNMP library would send
(truncated encodings, lengths past the packet, sub-identifiers past 32 bits),
and the benchmarks need a client whose own cost is small and the same for
every agent they compare. Both use these few functions: encoders that take
the raw pieces, and a tolerant decoder that returns None for anything that
is not a well-formed SNMPv1/v2c message.
"""
import socket
import time

INTEGER, OCTET_STRING, NULL, OBJECT_ID, SEQUENCE = 0x02, 0x04, 0x05, 0x06, 0x30
IPADDRESS, COUNTER32, GAUGE32, TIMETICKS, OPAQUE, COUNTER64 = 0x40, 0x41, 0x42, 0x43, 0x44, 0x46
NO_SUCH_OBJECT, NO_SUCH_INSTANCE, END_OF_MIB_VIEW = 0x80, 0x81, 0x82
GET, GETNEXT, RESPONSE, SET, TRAP_V1, GETBULK, INFORM, TRAP_V2, REPORT = (
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8)
V1, V2C, V3 = 0, 1, 3


# encoding ------------------------------------------------------------------
def length(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def tlv(tag, body):
    return bytes([tag]) + length(len(body)) + body


def integer(v, tag=INTEGER):
    n = 1
    while True:
        try:
            return tlv(tag, v.to_bytes(n, "big", signed=(tag == INTEGER)))
        except OverflowError:
            n += 1


def unsigned(v, tag):
    """Counter, Gauge, TimeTicks: unsigned, with a leading zero octet where
    the top bit is set."""
    body = v.to_bytes(max(1, (v.bit_length() + 7) // 8), "big")
    if body[0] & 0x80:
        body = b"\x00" + body
    return tlv(tag, body)


def octets(b, tag=OCTET_STRING):
    return tlv(tag, b if isinstance(b, bytes) else b.encode())


def subid(v):
    """One sub-identifier in base 128; any size, so also past 32 bits."""
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def oid_body(ids):
    ids = list(ids)
    if len(ids) < 2:
        ids = ids + [0] * (2 - len(ids))
    return subid(ids[0] * 40 + ids[1]) + b"".join(subid(i) for i in ids[2:])


def oid(ids):
    return tlv(OBJECT_ID, oid_body(ids))


def parse_oid_text(text):
    return [int(x) for x in text.strip(".").split(".") if x != ""]


def varbind(name, value=None):
    return tlv(SEQUENCE, oid(name) + (value if value is not None else tlv(NULL, b"")))


def pdu(kind, request_id, varbinds, error_status=0, error_index=0):
    """GET, GETNEXT, SET and the rest; for GETBULK the two middle fields are
    non-repeaters and max-repetitions."""
    return tlv(kind, integer(request_id) + integer(error_status) + integer(error_index) +
               tlv(SEQUENCE, b"".join(varbinds)))


def message(pdu_bytes, community="public", version=V2C):
    return tlv(SEQUENCE, integer(version) + octets(community) + pdu_bytes)


def request(kind, names, request_id=1, community="public", version=V2C, non_repeaters=0, max_repetitions=0):
    fields = (non_repeaters, max_repetitions) if kind == GETBULK else (0, 0)
    return message(pdu(kind, request_id, [varbind(n) for n in names], *fields), community, version)


# decoding ------------------------------------------------------------------
def read_tlv(data, at):
    """(tag, body start, body end) of the TLV at position at, or None."""
    if at + 2 > len(data):
        return None
    tag = data[at]
    first = data[at + 1]
    at += 2
    if first < 0x80:
        n = first
    else:
        k = first & 0x7F
        if k == 0 or k > 4 or at + k > len(data):
            return None
        n = int.from_bytes(data[at:at + k], "big")
        at += k
    if at + n > len(data):
        return None
    return tag, at, at + n


def decode_oid(body):
    ids, v = [], 0
    for b in body:
        v = (v << 7) | (b & 0x7F)
        if not b & 0x80:
            ids.append(v)
            v = 0
    if not ids:
        return []
    first = ids[0]
    head = [min(first // 40, 2), first - 40 * min(first // 40, 2)]
    return head + ids[1:]


def decode_value(tag, body):
    if tag == INTEGER:
        return int.from_bytes(body, "big", signed=True)
    if tag in (COUNTER32, GAUGE32, TIMETICKS, COUNTER64):
        return int.from_bytes(body, "big")
    if tag == OBJECT_ID:
        return decode_oid(body)
    return bytes(body)


def decode_response(data):
    """A dict with version, community, pdu (tag), request_id, error_status,
    error_index and varbinds [(oid list, tag, value)], or None when data is
    not one well-formed SNMPv1/v2c message."""
    top = read_tlv(data, 0)
    if top is None or top[0] != SEQUENCE or top[2] != len(data):
        return None
    _, at, end = top
    fields = []
    for _ in range(2):
        t = read_tlv(data, at)
        if t is None:
            return None
        fields.append(t)
        at = t[2]
    if fields[0][0] != INTEGER or fields[1][0] != OCTET_STRING:
        return None
    p = read_tlv(data, at)
    if p is None or p[2] != end:
        return None
    kind, at, pend = p
    ints = []
    for _ in range(3):
        t = read_tlv(data, at)
        if t is None or t[0] != INTEGER:
            return None
        ints.append(int.from_bytes(data[t[1]:t[2]], "big", signed=True))
        at = t[2]
    vbl = read_tlv(data, at)
    if vbl is None or vbl[0] != SEQUENCE or vbl[2] != pend:
        return None
    varbinds = []
    at = vbl[1]
    while at < vbl[2]:
        vb = read_tlv(data, at)
        if vb is None or vb[0] != SEQUENCE:
            return None
        n = read_tlv(data, vb[1])
        if n is None or n[0] != OBJECT_ID:
            return None
        v = read_tlv(data, n[2])
        if v is None or v[2] != vb[2]:
            return None
        varbinds.append((decode_oid(data[n[1]:n[2]]), v[0], decode_value(v[0], data[v[1]:v[2]])))
        at = vb[2]
    return {"version": int.from_bytes(data[fields[0][1]:fields[0][2]], "big"),
            "community": bytes(data[fields[1][1]:fields[1][2]]), "pdu": kind, "request_id": ints[0],
            "error_status": ints[1], "error_index": ints[2], "varbinds": varbinds}


# a client --------------------------------------------------------------------
class Client:
    """One UDP socket to one agent; answers are matched by request id."""

    def __init__(self, port, host="127.0.0.1", timeout=2.0):
        self.addr = (host, port)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.settimeout(timeout)
        self.next_id = 1000

    def close(self):
        self.sock.close()

    def send_raw(self, data):
        self.sock.sendto(data, self.addr)

    def receive(self, request_id=None, timeout=None):
        """The next answer (decoded, with "raw"), or None on a time-out. Answers
        to other request ids are dropped."""
        end = time.monotonic() + (timeout if timeout is not None else self.sock.gettimeout())
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                data, _ = self.sock.recvfrom(65535)
            except socket.timeout:
                return None
            r = decode_response(data)
            if r is None:
                return {"malformed": True, "raw": data}
            r["raw"] = data
            if request_id is None or r["request_id"] == request_id:
                return r

    def ask(self, kind, names, community="public", version=V2C, non_repeaters=0, max_repetitions=0,
            timeout=None, retries=0):
        """Sends one request and returns its answer, or None when none came."""
        for _ in range(retries + 1):
            self.next_id = (self.next_id + 1) & 0x7FFFFFFF
            self.send_raw(request(kind, names, self.next_id, community, version, non_repeaters,
                                  max_repetitions))
            r = self.receive(self.next_id, timeout)
            if r is not None:
                return r
        return None

    def walk(self, root, bulk=0, community="public", version=V2C, limit=10_000_000):
        """A walk of the subtree root with GET-NEXT (bulk=0) or GETBULK of
        bulk repetitions: the list of (oid, tag, value); raises RuntimeError
        on a time-out, an error answer or an answer out of order."""
        root = list(root)
        last, out = root, []
        while len(out) < limit:
            r = (self.ask(GETBULK, [last], community, version, 0, bulk, retries=2) if bulk
                 else self.ask(GETNEXT, [last], community, version, retries=2))
            if r is None:
                raise RuntimeError(f"no answer after {last}")
            if r.get("malformed"):
                raise RuntimeError(f"malformed answer after {last}")
            if r["error_status"] != 0:
                if r["error_status"] == 2 and version == V1:
                    return out
                raise RuntimeError(f"error status {r['error_status']} after {last}")
            for name, tag, value in r["varbinds"]:
                if tag == END_OF_MIB_VIEW or name[:len(root)] != root:
                    return out
                if name <= last:
                    raise RuntimeError(f"answer out of order: {name} after {last}")
                out.append((name, tag, value))
                last = name
        return out
