#!/usr/bin/env python3
"""scripts/demo.sh on this build (--no-build): on a busy UDP port it stops
within seconds, says that the port is in use and keeps its logs; on a free
port it walks the demo server's tables and leaves nothing behind."""
import os
import re
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402

DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "demo.sh")


def body(w):
    e2e.require_tools("bash", "python3")
    build = os.path.dirname(os.path.abspath(w.bin))

    def demo(*args, timeout=90):
        start = time.monotonic()
        r = subprocess.run(["bash", DEMO, "--no-build", "--build-dir", build] + list(args), capture_output=True,
                           text=True, env=w.env, timeout=timeout, stdin=subprocess.DEVNULL)
        return r.returncode, r.stdout + r.stderr, time.monotonic() - start

    busy = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    busy.bind(("127.0.0.1", 0))
    port = busy.getsockname()[1]
    try:
        rc, out, took = demo("--port", str(port))
    finally:
        busy.close()
    kept = re.search(r"Logs kept in (\S+) ", out)
    try:
        e2e.check(rc == 1 and f"UDP port {port} is in use" in out, f"busy port: exit {rc}: {out}")
        e2e.check(took < 20, f"the demo took {took:.1f} s to give up on a busy port")
        e2e.check(kept is not None and os.path.exists(os.path.join(kept.group(1), "qssnmpd.log")),
                  "the logs were not kept: " + out)
    finally:
        if kept:
            shutil.rmtree(kept.group(1), ignore_errors=True)

    rc, out, _ = demo("--once", "--port", str(e2e.free_port()))
    e2e.check(rc == 0 and "NETWORK-SERVICES-MIB::applName." in out and "QESTRA-MIB::qsServerMode." in out,
              f"demo --once: exit {rc}: {out[-3000:]}")
    # Every table with rows is shown: a row of the sessions, the dbspaces and the tables of the demo.
    for text in ("alice@ws7(pts/3)", "tempspace", "customer"):
        e2e.check(text in out, f"demo --once shows no {text!r}: {out[-3000:]}")
    left = re.findall(r"/tmp/qssnmp-demo\.\w+", out)
    e2e.check(not any(os.path.exists(d) for d in left), f"the demo left {left}")


if __name__ == "__main__":
    sys.exit(e2e.run("demo", body))
