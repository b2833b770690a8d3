#!/usr/bin/env python3
"""qssnmpd's start-up as an operator meets it outside the tests' settings:
with MIBS unset its log holds only its own and the library's lines (net-snmp
loads no MIB modules unless --load-mibs asks for them), and a VELTRANODIR
that is not a readable directory stops it at once with exit code 2 and one
line that names the directory."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402


def body(w):
    host = w.tool("qssnmpd")
    a_file = os.path.join(w.tmp, "a-file")
    open(a_file, "w").close()
    for value, text in ((os.path.join(w.tmp, "nonexistent", "dir"), "No such file or directory"),
                        (a_file, "not a directory")):
        env = dict(w.env, VELTRANODIR=value)
        r = subprocess.run([host, "--listen", str(e2e.free_port())], capture_output=True, text=True, env=env,
                           timeout=20)
        out = (r.stdout + r.stderr).strip()
        e2e.check(r.returncode == 2, f"VELTRANODIR={value}: exit {r.returncode}: {out}")
        e2e.check(len(out.splitlines()) == 1 and value in out and text in out,
                  f"VELTRANODIR={value}: want one line naming it ({text}): {out}")

    w.start_server()
    w.write_agent_key()
    env = dict(w.env)
    env.pop("MIBS", None)
    env.pop("MIBDIRS", None)
    port = e2e.free_port()
    p = w.start([host, "--listen", f"udp:127.0.0.1:{port}"], "qssnmpd.log", env=env)
    e2e.check(w.wait_log(p, "serving 3 view(s)", 20), "the agent did not start: " + w.log(p))
    w.wait_appl_index(port)
    w.stop(p)
    log = w.log(p)
    lines = log.splitlines()
    noise = [line for line in lines if "Cannot find module" in line or "Cannot adopt OID" in line]
    e2e.check(not noise, f"{len(noise)} MIB loading lines in the log, e.g. {noise[:3]}")
    # The host's own start and stop lines, the library's start-up lines and
    # its blank separators: a few dozen at most, not hundreds.
    e2e.check(len(lines) <= 40, f"{len(lines)} lines in the log of one start and stop:\n{log}")
    e2e.check("stopped" in lines[-1], "the log does not end with the clean stop:\n" + log)


if __name__ == "__main__":
    sys.exit(e2e.run("startup", body))
