#!/usr/bin/env python3
"""The agent's named objects against other local accounts and holders.

A request mutex or the shared-memory event made first by another account
(uid 65534, no groups) under the agent's prefix is refused: the agent stops
at start with exit code 4 and a line naming the object and its owner,
instead of waiting on it for ever without a word; once the squatter has gone
the agent serves. A holder of COMMON_MUTEX that never lets go (an account
the agent trusts) costs each request genErr within the answer timeout, with
one log line for the whole episode and one when the agent answers again.
Needs root (to play the other account); skipped otherwise. Long form
(scripts/campaign.sh): --squat-rounds N, --hold-rounds N."""
import glob
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reliability"))
import e2e_common as e2e  # noqa: E402
import snmp_wire as wire  # noqa: E402

ANSWER_TIMEOUT = 2


def everything_logged(w, host):
    """The host's output and the library's log files."""
    text = w.log(host)
    for path in glob.glob(os.path.join(w.logdir, "*")):
        with open(path, errors="replace") as f:
            text += f.read()
    return text


def start_helper(w, *args):
    p = w.start([w.tool("campaign_helper")] + list(args), f"helper-{args[0]}-{args[1]}.log")
    e2e.check(e2e.wait_for(lambda: p.poll() is not None or "squatting" in w.log(p) or "held" in w.log(p), 10),
              f"the helper did not start: {w.log(p)}")
    e2e.check(p.poll() is None, f"the helper ended: {w.log(p)}")
    return p


AGENT_OBJECTS = ("COMMON_MUTEX", "QSSNMP_Mutex", "QSSNMP_EVENT1")


def squatted_start(w, kind, name):
    # A squatter has to be first: the objects an earlier agent left (they
    # stay after it stops, and another account cannot replace them) go.
    for leftover in AGENT_OBJECTS:
        try:
            os.unlink(f"/dev/shm/{w.prefix}.{leftover}")
        except FileNotFoundError:
            pass
    squatter = start_helper(w, f"squat-{kind}", name, "600000")
    port = e2e.free_port()
    started = time.monotonic()
    host = w.start_host(["--listen", f"udp:127.0.0.1:{port}", "--answer-timeout", str(ANSWER_TIMEOUT)],
                        log_name=f"qssnmpd-{name}.log")
    # Today's refusal comes within the kernel-object layer's wait for a
    # creator's publication (2 s) at most; 15 s leave room for a loaded
    # machine, and a host that waits on the object never ends by itself.
    ended = e2e.wait_for(lambda: host.poll() is not None, 15)
    took = time.monotonic() - started
    text = everything_logged(w, host)
    code = w.stop(host)
    e2e.check(ended and code == 4, f"squatted {name}: the host did not stop with exit code 4 "
                                   f"(code {code} after {took:.1f} s):\n{text[-3000:]}")
    obj = f"/{w.prefix}.{name}"
    refusals = [line for line in text.splitlines() if obj in line and "uid 65534" in line]
    e2e.check(len(refusals) == 1, f"squatted {name}: want one line naming {obj} and uid 65534:\n{text[-3000:]}")
    print(f"squatted {name}: exit 4 after {took:.1f} s: {refusals[0].strip()}")
    w.stop(squatter)
    e2e.check(not os.path.exists("/dev/shm" + obj), f"the squatter left {obj}")
    return took


def held_mutex(w, port, host, index):
    client = wire.Client(port, timeout=ANSWER_TIMEOUT + 4)
    appl_name = [1, 3, 6, 1, 2, 1, 27, 1, 1, 2, int(index)]
    lines_before = len(w.log(host).splitlines())
    holder = start_helper(w, "hold-mutex", "COMMON_MUTEX", "600000")
    for i in range(4):
        started = time.monotonic()
        r = client.ask(wire.GET, [appl_name])
        waited = time.monotonic() - started
        e2e.check(r is not None and r["error_status"] == 5 and waited <= ANSWER_TIMEOUT + 1.5,
                  f"GET {i} while COMMON_MUTEX is held: {r and r['error_status']} after {waited:.1f} s")
    # Killed while it holds it, the holder leaves the mutex abandoned: the
    # next waiter owns it and the agent answers again.
    holder.send_signal(signal.SIGKILL)
    holder.wait()
    e2e.check(e2e.wait_for(lambda: (client.ask(wire.GET, [appl_name]) or {}).get("error_status") == 0, 20, 0.2),
              "no answer after the holder died")
    new_lines = w.log(host).splitlines()[lines_before:]
    held = [line for line in new_lines if "held a request" in line]
    again = [line for line in new_lines if "answers again after" in line]
    e2e.check(len(held) == 1 and "request mutexes" in held[0],
              "want one line for the held episode, naming the request mutexes:\n" + "\n".join(new_lines))
    e2e.check(len(again) == 1 and "4 request(s)" in again[0],
              "want one line when the agent answers again, counting 4 requests:\n" + "\n".join(new_lines))
    print(held[0].strip())
    print(again[0].strip())


def body(w):
    if os.geteuid() != 0:
        print("skipped: needs root to make objects as another account")
        return e2e.SKIP
    e2e.require_tools(w.tool("campaign_helper"))
    w.start_server()
    w.write_agent_key()
    rounds = e2e.option("squat-rounds", 1)
    took = []
    for _ in range(rounds):
        for kind, name in (("mutex", "COMMON_MUTEX"), ("mutex", "QSSNMP_Mutex"), ("event", "QSSNMP_EVENT1")):
            took.append(squatted_start(w, kind, name))
    took.sort()
    if took:
        print(f"squatted starts: {len(took)}, all refused with exit 4 and their line, "
              f"median {took[len(took) // 2]:.2f} s, at most {took[-1]:.2f} s")

    # The squatters gone, the agent starts and serves.
    port = e2e.free_port()
    host = w.start_host(["--listen", f"udp:127.0.0.1:{port}", "--answer-timeout", str(ANSWER_TIMEOUT)])
    e2e.check(w.wait_log(host, "serving"), "qssnmpd did not start after the squatters left")
    index = w.wait_appl_index(port)
    for _ in range(e2e.option("hold-rounds", 1)):
        held_mutex(w, port, host, index)


if __name__ == "__main__":
    sys.exit(e2e.run("named_objects", body))
