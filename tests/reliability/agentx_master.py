"""A small AgentX master of our own over a unix socket, for attacks that
snmpd does not make: a master that floods a subagent with requests without
waiting for answers, and one that stops reading the answers.

It accepts one subagent, answers its Open, Register and Ping PDUs, and
sends Get, GetNext and GetBulk PDUs on demand; responses are read on a
thread of their own (which can be paused) and counted by packet id.
"""
import os
import socket
import struct
import threading
import time

OPEN, CLOSE, REGISTER, UNREGISTER, GET, GETNEXT, GETBULK = 1, 2, 3, 4, 5, 6, 7
PING, INDEX_ALLOCATE, INDEX_DEALLOCATE, ADD_CAPS, REMOVE_CAPS, RESPONSE = 13, 14, 15, 16, 17, 18
NETWORK_BYTE_ORDER = 0x10
HEADER = struct.Struct("!BBBBIIII")


def encode_oid(ids, include=0):
    ids = list(ids)
    prefix = 0
    if len(ids) >= 5 and ids[:4] == [1, 3, 6, 1] and 0 < ids[4] < 256:
        prefix, ids = ids[4], ids[5:]
    return struct.pack("!BBBB", len(ids), prefix, include, 0) + b"".join(struct.pack("!I", i) for i in ids)


def decode_oid(data, at, order="!"):
    n, prefix, include, _ = struct.unpack_from("!BBBB", data, at)
    at += 4
    ids = list(struct.unpack_from(f"{order}{n}I", data, at))
    at += 4 * n
    if prefix:
        ids = [1, 3, 6, 1, prefix] + ids
    return ids, include, at


def search_range(start, end=()):
    return encode_oid(start) + encode_oid(end)


class Master:
    def __init__(self, path):
        self.path = path
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(path)
        os.chmod(path, 0o666)
        self.server.listen(1)
        self.conn = None
        self.session = 0
        self.packet = 1000
        self.registered = 0
        self.answers = {}          # packet id -> (error, varbind count)
        self.answer_times = []     # monotonic time of each answer
        self.reading = threading.Event()
        self.reading.set()
        self.lock = threading.Lock()
        self.send_lock = threading.Lock()  # requests and responses share the stream
        self.closed = False
        self.buffer = b""
        self.reader = None

    # The subagent's side of the handshake ---------------------------------
    def accept(self, timeout=20):
        """Waits for the subagent (again after drop())."""
        self.server.settimeout(timeout)
        self.conn, _ = self.server.accept()
        self.closed = False
        self.buffer = b""
        self.registered = 0
        self.conn.settimeout(None)
        self.reader = threading.Thread(target=self._read_loop, daemon=True)
        self.reader.start()

    def _send(self, kind, payload, transaction=0, packet=None, session=None, flags=NETWORK_BYTE_ORDER):
        packet = packet if packet is not None else self._next_packet()
        header = HEADER.pack(1, kind, flags, 0, self.session if session is None else session, transaction,
                             packet, len(payload))
        with self.send_lock:
            self.conn.sendall(header + payload)
        return packet

    def _next_packet(self):
        with self.lock:
            self.packet += 1
            return self.packet

    def _respond(self, session, transaction, packet, error=0, index=0):
        payload = struct.pack("!IHH", 0, error, index)
        self._send(RESPONSE, payload, transaction, packet, session)

    def _read_loop(self):
        while not self.closed:
            self.reading.wait()
            try:
                chunk = self.conn.recv(65536)
            except OSError:
                break
            if not chunk:
                break
            self.buffer += chunk
            while len(self.buffer) >= HEADER.size:
                # Each PDU says its byte order (net-snmp sends its host's).
                order = "!" if self.buffer[2] & NETWORK_BYTE_ORDER else "<"
                version, kind, flags, _, session, transaction, packet, length = struct.unpack_from(
                    order + "BBBBIIII", self.buffer)
                if len(self.buffer) < HEADER.size + length:
                    break
                body = self.buffer[HEADER.size:HEADER.size + length]
                self.buffer = self.buffer[HEADER.size + length:]
                self._handle(kind, order, session, transaction, packet, body)
        self.closed = True

    def _handle(self, kind, order, session, transaction, packet, body):
        if kind == OPEN:
            self.session = 7
            self._respond(self.session, transaction, packet)
        elif kind in (REGISTER, PING, INDEX_ALLOCATE, INDEX_DEALLOCATE, ADD_CAPS, REMOVE_CAPS, UNREGISTER):
            if kind == REGISTER:
                self.registered += 1
            self._respond(session, transaction, packet)
        elif kind == CLOSE:
            self._respond(session, transaction, packet)
            self.closed = True
        elif kind == RESPONSE:
            _, error, _ = struct.unpack_from(order + "IHH", body, 0)
            count, at = 0, 8
            while at < len(body):
                vtype, _ = struct.unpack_from(order + "HH", body, at)
                _, _, at = decode_oid(body, at + 4, order)
                if vtype in (2, 65, 66, 67):       # Integer, Counter32, Gauge32, TimeTicks
                    at += 4
                elif vtype in (4, 64, 68):         # OCTET STRING, IpAddress, Opaque
                    (n,) = struct.unpack_from(order + "I", body, at)
                    at += 4 + ((n + 3) // 4) * 4
                elif vtype == 6:
                    _, _, at = decode_oid(body, at, order)
                elif vtype == 70:                  # Counter64
                    at += 8
                count += 1
            with self.lock:
                self.answers[packet] = (error, count)
                self.answer_times.append(time.monotonic())

    def wait_registered(self, views=3, timeout=20):
        end = time.monotonic() + timeout
        while self.registered < views and time.monotonic() < end and not self.closed:
            time.sleep(0.05)
        return self.registered >= views

    # Requests --------------------------------------------------------------
    def request(self, kind, names, repetitions=0):
        payload = b""
        if kind == GETBULK:
            payload += struct.pack("!HH", 0, repetitions)
        for name in names:
            payload += search_range(name)
        packet = self._next_packet()
        self._send(kind, payload, transaction=packet, packet=packet)
        return packet

    def answered(self):
        with self.lock:
            return len(self.answers)

    def pause_reading(self):
        self.reading.clear()

    def resume_reading(self):
        self.reading.set()

    def drop(self):
        """Closes the subagent's connection, as a master that restarts."""
        self.closed = True
        self.reading.set()
        try:
            self.conn.shutdown(socket.SHUT_RDWR)
            self.conn.close()
        except OSError:
            pass
        self.reader.join(5)

    def close(self):
        self.closed = True
        self.reading.set()
        for s in (self.conn, self.server):
            try:
                if s is not None:
                    s.close()
            except OSError:
                pass
        try:
            os.unlink(self.path)
        except OSError:
            pass
