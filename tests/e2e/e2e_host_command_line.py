#!/usr/bin/env python3
"""qssnmpd's command line and start-up errors: --help, bad options, no
VELTRANODIR, a library that cannot be loaded, a library that refuses to
start, a port in use and an unreachable AgentX master, each with its own
exit code and a message that says what is wrong."""
import os
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402


def body(w):
    host = w.tool("qssnmpd")
    # The host checks VELTRANODIR before anything else it reads.
    os.makedirs(w.install, exist_ok=True)

    def run(args, env=None, timeout=20):
        import subprocess
        r = subprocess.run([host] + args, capture_output=True, text=True, env=env or w.env, timeout=timeout)
        return r.returncode, r.stdout + r.stderr

    rc, out = run(["--help"])
    e2e.check(rc == 0 and "--agentx" in out and "--listen" in out and "--library" in out
              and "--trap-sink" in out and "--trap-sink-v1" in out and "--community" in out, "--help: " + out)

    cases = [
        (["--bogus"], 1, "unknown argument"),
        ([], 1, "a role is needed"),
        (["--agentx", "--listen", "1161"], 1, "not both"),
        (["--listen", "udp:"], 1, "--listen"),
        (["--listen", "1161", "--trap-sink", "nohost"], 1, "--trap-sink"),
        (["--listen", "1161", "--trap-sink-v1", "host:0"], 1, "--trap-sink-v1"),
        (["--agentx", "--trap-sink-v1", "127.0.0.1:162"], 1, "the AgentX master sends the traps"),
        (["--listen", "1161", "--community", "two words"], 1, "--community"),
        (["--listen", "1161", "--library", os.path.join(w.tmp, "missing.so")], 3, "cannot load"),
    ]
    for args, want, text in cases:
        rc, out = run(args)
        e2e.check(rc == want and text in out, f"{args}: exit {rc}, want {want} with '{text}': {out}")

    env = dict(w.env)
    del env["VELTRANODIR"]
    rc, out = run(["--listen", "1161"], env=env)
    e2e.check(rc == 2 and "VELTRANODIR" in out, f"without VELTRANODIR: exit {rc}: {out}")

    # An empty registry store lacks the client environment: the library refuses.
    rc, out = run(["--listen", str(e2e.free_port())])
    e2e.check(rc == 4 and "SnmpExtensionInit" in out, f"refused start: exit {rc}: {out}")

    # With a registered server the library starts; the network side fails.
    w.start_server()
    w.write_agent_key()
    busy = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    busy.bind(("127.0.0.1", 0))
    try:
        rc, out = run(["--listen", f"udp:127.0.0.1:{busy.getsockname()[1]}"])
    finally:
        busy.close()
    e2e.check(rc == 5 and "cannot listen" in out, f"port in use: exit {rc}: {out}")

    rc, out = run(["--agentx", "unix:" + os.path.join(w.tmp, "no-master"), "--ping-interval", "1"])
    e2e.check(rc == 6 and "AgentX master" in out, f"unreachable master: exit {rc}: {out}")


if __name__ == "__main__":
    sys.exit(e2e.run("cli", body))
