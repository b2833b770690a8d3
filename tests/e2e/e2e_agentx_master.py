#!/usr/bin/env python3
"""qssnmpd under a misbehaving AgentX master of our own (tests/reliability/
agentx_master.py) over a unix socket.

A master that floods: 32,000 GETs sent without waiting are all answered,
the last quarter about as fast as the first (the cost of a PDU does not
grow with the backlog) and the host's memory stays flat. A master that
stops reading its answers while it keeps sending GETBULKs: the host's
memory stays bounded (it stops reading the master, whose socket then
pushes back), it answers again once the master reads, and SIGTERM stops it
within 2 s whatever the master does. Hold cycles: requests the library
holds are answered genErr after the answer timeout, the master drops the
session while requests are held and the host comes back; under
LeakSanitizer nothing leaks. Long form (scripts/campaign.sh): --gets N,
--stall-seconds N, --hold-cycles N."""
import os
import signal
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reliability"))
import agentx_master as ax  # noqa: E402
import e2e_common as e2e  # noqa: E402

APPL_NAME = [1, 3, 6, 1, 2, 1, 27, 1, 1, 2]


def start(w, name, ping, extra_env=None):
    sock = os.path.join(w.tmp, f"master-{name}")
    master = ax.Master(sock)
    env = {"ASAN_OPTIONS": w.env["ASAN_OPTIONS"].replace("detect_leaks=0", "detect_leaks=1") +
           ":quarantine_size_mb=0"}
    env.update(extra_env or {})
    host = w.start_host(["--agentx", "unix:" + sock, "--ping-interval", str(ping), "--answer-timeout", "2"], env,
                        log_name=f"qssnmpd-{name}.log")
    master.accept()
    e2e.check(master.wait_registered(), f"{name}: the host did not register its views: {w.log(host)}")
    # The library serves once it has started: a GET-NEXT answered with a value.
    e2e.check(e2e.wait_for(lambda: answer_of(master, master.request(ax.GETNEXT, [APPL_NAME])) == 0, 30, 0.2),
              f"{name}: no answer from the library")
    return master, host


def answer_of(master, packet, timeout=2):
    e2e.wait_for(lambda: packet in master.answers, timeout, 0.01)
    return master.answers.get(packet, (None,))[0]


def flood(w, master, host):
    gets = e2e.option("gets", 32000)
    quarter = gets // 4
    before = e2e.rss_kb(host.pid)
    base = len(master.answer_times)
    started = time.monotonic()
    # Sent as fast as the socket takes them; the host reads them as fast as
    # it answers.
    sender = threading.Thread(target=lambda: [master.request(ax.GET, [APPL_NAME + [1]]) for _ in range(gets)],
                              daemon=True)
    sender.start()
    done = e2e.wait_for(lambda: len(master.answer_times) - base >= gets, 60 * max(1, gets // 32000), 0.05)
    times = master.answer_times[base:]
    marks = [started] + [times[n - 1] for n in (quarter, 2 * quarter, 3 * quarter, 4 * quarter) if len(times) >= n]
    quarters = [b - a for a, b in zip(marks, marks[1:])]
    grown = e2e.rss_kb(host.pid) - before
    errors = sum(1 for e, _ in master.answers.values() if e != 0)
    print(f"flood: {len(times)} of {gets} GETs answered, quarters " + ", ".join(f"{q:.2f} s" for q in quarters) +
          f", {errors} errors, RSS +{grown} kB")
    e2e.check(done, f"flood: {len(times)} of {gets} GETs answered in time")
    e2e.check(errors == 0, f"flood: {errors} GETs answered with an error")
    # Steady: before, each quarter took longer than the one before, as net-
    # snmp's internal queue grew with the backlog.
    e2e.check(quarters[3] <= 3 * quarters[0] + 0.5, f"flood: the last quarter took {quarters[3]:.2f} s, "
                                                    f"the first {quarters[0]:.2f} s")
    e2e.check(grown < 8 * 1024, f"flood: the host grew by {grown} kB")
    sender.join(10)


def stall(w, master, host):
    before = e2e.rss_kb(host.pid)
    master.pause_reading()
    sent = [0]
    stop = threading.Event()

    def send():
        # Blocks once neither side's socket buffer takes more: the master's
        # own back-pressure.
        while not stop.is_set() and not master.closed:
            try:
                master.request(ax.GETBULK, [APPL_NAME], repetitions=50)
            except OSError:
                return
            sent[0] += 1
    sender = threading.Thread(target=send, daemon=True)
    sender.start()
    peak = before
    seconds = e2e.option("stall-seconds", 5)
    for _ in range(10 * seconds):
        time.sleep(0.1)
        peak = max(peak, e2e.rss_kb(host.pid))
    print(f"stall: {sent[0]} GETBULKs sent in {seconds} s while the master did not read, "
          f"RSS {before} -> peak {peak} kB")
    e2e.check(peak - before < 8 * 1024, f"stall: the host grew by {peak - before} kB")
    stop.set()
    master.resume_reading()
    sender.join(20)
    # Answers come again once the master reads.
    packet = master.request(ax.GET, [APPL_NAME + [1]])
    e2e.check(e2e.wait_for(lambda: packet in master.answers, 30, 0.05), "stall: no answer after the master read again")
    # Stopped again, with requests in flight: SIGTERM ends the host within 2 s.
    master.pause_reading()
    for _ in range(300):
        master.request(ax.GETBULK, [APPL_NAME], repetitions=50)
    started = time.monotonic()
    host.send_signal(signal.SIGTERM)
    try:
        host.wait(10)
    except Exception:
        pass
    took = time.monotonic() - started
    print(f"stall: SIGTERM -> exit {host.returncode} after {took:.2f} s")
    e2e.check(host.returncode == 0 and took <= 2.0, f"stall: SIGTERM: exit {host.returncode} after {took:.2f} s")
    master.close()


def hold_cycles(w):
    hold = os.path.join(w.tmp, "hold")
    master, host = start(w, "hold", 1, {"QSSNMPD_HOLD_FILE": hold})
    cycles = e2e.option("hold-cycles", 3)
    for cycle in range(cycles):
        open(hold, "w").close()
        packets = [master.request(ax.GET, [APPL_NAME + [1]]) for _ in range(40)]
        # genErr after the answer timeout (2 s), for every held request.
        e2e.check(e2e.wait_for(lambda: all(p in master.answers for p in packets), 10, 0.05),
                  f"cycle {cycle}: {sum(p in master.answers for p in packets)} of 40 held GETs answered")
        e2e.check(all(master.answers[p][0] == 5 for p in packets), f"cycle {cycle}: held GETs not genErr")
        # The master drops the session while the library still holds
        # requests; the host opens a new one.
        held = [master.request(ax.GET, [APPL_NAME + [1]]) for _ in range(40)]
        time.sleep(0.3)
        master.drop()
        os.unlink(hold)
        master.accept()
        e2e.check(master.wait_registered(), f"cycle {cycle}: the host did not come back: {w.log(host)[-2000:]}")
        e2e.check(e2e.wait_for(lambda: answer_of(master, master.request(ax.GET, [APPL_NAME + [1]])) is not None,
                               20, 0.2), f"cycle {cycle}: no answer after the new session")
        del held
    w.stop(host)
    master.close()
    print(f"hold cycles: {cycles}, each with 40 GETs answered genErr after the answer timeout and 40 more held "
          "while the master dropped the session")


def body(w):
    w.start_server()
    w.write_agent_key()
    master, host = start(w, "flood", 600)
    flood(w, master, host)
    stall(w, master, host)
    hold_cycles(w)
    # run() then looks for LeakSanitizer's report in every log.


if __name__ == "__main__":
    sys.exit(e2e.run("agentx_master", body))
