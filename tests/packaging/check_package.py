#!/usr/bin/env python3
"""The Debian package made by `cpack -G DEB`: every file a deployment needs,
the control data (dependencies, conffiles, maintainer scripts), a unit
whose programs, library, helper and settings are the package's own and the
README's, the snmpd snippet's AgentX socket the unit's, and the log
directory helper's effect on a registry store.
argv: BUILD_DIR SOURCE_DIR. Exit 77 when cpack or dpkg-deb is missing."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

WANT = [
    "./usr/bin/qssnmpd", "./usr/bin/qsreg", "./usr/lib/libqssnmp.so",
    "./usr/lib/systemd/system/qssnmpd.service", "./usr/lib/sysusers.d/qssnmp.conf",
    "./usr/lib/qssnmp/qssnmpd-logdir", "./usr/share/snmp/mibs/QESTRA-MIB.txt",
    "./usr/share/qssnmp/prometheus/generator.yml", "./usr/share/qssnmp/prometheus/snmp.yml",
    "./usr/share/qssnmp/prometheus/qestra-alerts.yml", "./usr/share/qssnmp/prometheus/generate.sh",
    "./usr/share/doc/qssnmp/README.md", "./etc/snmp/snmpd.conf.d/qssnmpd.conf", "./etc/default/qssnmpd",
]
AGENT_KEY = r"HKLM\SOFTWARE\Veltrano\QsSnmpSubagent\CurrentVersion\Environment"

failures = []


def check(cond, message):
    if not cond:
        failures.append(message)


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, timeout=300, **kw)


def main():
    build, source = sys.argv[1:3]
    for tool in ("cpack", "dpkg-deb"):
        if shutil.which(tool) is None:
            print("skipped: missing " + tool)
            return 77
    tmp = tempfile.mkdtemp(prefix="qs-package-")
    try:
        r = run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", tmp])
        debs = [f for f in os.listdir(tmp) if f.endswith(".deb")]
        if r.returncode != 0 or len(debs) != 1:
            print("FAILED: cpack: " + r.stdout + r.stderr)
            return 1
        deb = os.path.join(tmp, debs[0])
        root = os.path.join(tmp, "root")
        run(["dpkg-deb", "-x", deb, root])
        control = os.path.join(tmp, "control")
        run(["dpkg-deb", "-e", deb, control])

        listing = run(["dpkg-deb", "-c", deb]).stdout.split("\n")
        files = {line.split()[-1]: line.split()[0] for line in listing if line.strip()}
        for path in WANT:
            check(path in files, f"{path} is not in the package")
        for path in ("./usr/bin/qssnmpd", "./usr/bin/qsreg", "./usr/lib/qssnmp/qssnmpd-logdir"):
            check(files.get(path, "").startswith("-rwxr-xr-x"), f"{path} is not 0755: {files.get(path)}")

        info = run(["dpkg-deb", "-f", deb, "Package", "Depends"]).stdout
        check("Package: qssnmp" in info and re.search(r"Depends:.*\bsnmpd\b", info) and "libsnmp" in info,
              "control fields: " + info)
        with open(os.path.join(control, "conffiles")) as f:
            conffiles = f.read().split()
        check(sorted(conffiles) == ["/etc/default/qssnmpd", "/etc/snmp/snmpd.conf.d/qssnmpd.conf"],
              f"conffiles: {conffiles}")
        for script in ("postinst", "postrm"):
            path = os.path.join(control, script)
            check(os.path.exists(path) and os.access(path, os.X_OK), f"{script} missing or not executable")
        with open(os.path.join(control, "postinst")) as f:
            check("systemd-sysusers /usr/lib/sysusers.d/qssnmp.conf" in f.read(), "postinst makes no account")

        with open(os.path.join(root, "usr/lib/systemd/system/qssnmpd.service")) as f:
            unit = f.read()
        with open(os.path.join(root, "usr/lib/sysusers.d/qssnmp.conf")) as f:
            sysusers = f.read()
        with open(os.path.join(root, "etc/snmp/snmpd.conf.d/qssnmpd.conf")) as f:
            snippet = f.read()
        with open(os.path.join(source, "README.md")) as f:
            readme = f.read()

        exec_start = re.search(r"^ExecStart=(\S+) --agentx (\S+) --library (\S+)$", unit, re.M)
        check(exec_start is not None, "ExecStart is not qssnmpd --agentx SOCKET --library PATH")
        if exec_start:
            program, socket, library = exec_start.groups()
            check("." + program in files and "." + library in files,
                  f"ExecStart names files the package lacks: {program}, {library}")
            check(re.search(r"^agentXSocket " + re.escape(socket) + "$", snippet, re.M) is not None,
                  f"the unit's AgentX socket {socket} is not the snippet's")
        pre = re.search(r"^ExecStartPre=-(\S+)$", unit, re.M)
        check(pre is not None and "." + pre.group(1) in files, "ExecStartPre does not name the package's helper")
        user = re.search(r"^User=(\S+)$", unit, re.M)
        check(user is not None and re.search(r"^u " + user.group(1) + " ", sysusers, re.M) is not None,
              "the unit's User is not the sysusers account")
        for line in ("PrivateTmp=yes", "LogsDirectory=qssnmp", "StateDirectory=qssnmp", "Environment=MIBS=",
                     "EnvironmentFile=-/etc/default/qssnmpd", "NoNewPrivileges=yes"):
            check(re.search("^" + re.escape(line) + "$", unit, re.M) is not None, f"the unit lacks {line}")
        # Every setting the unit gives is the README's default for it.
        for name, value in re.findall(r"^Environment=(QS_\w+)=(\S+)$", unit, re.M):
            row = re.search(r"^\| `" + name + r"` \|.*\| `?([^|`]+?)`? \|$", readme, re.M)
            check(row is not None and row.group(1) == value,
                  f"the unit sets {name}={value}, the README's default is {row.group(1) if row else 'missing'}")
        for path in ("/etc/default/qssnmpd", "/etc/snmp/snmpd.conf.d/qssnmpd.conf",
                     "/usr/lib/systemd/system/qssnmpd.service", "/usr/lib/sysusers.d/qssnmp.conf",
                     "/usr/share/qssnmp/prometheus/snmp.yml", "/var/log/qssnmp", "/var/lib/qssnmp/machine.db"):
            check(path in readme, f"the README does not name {path}")

        # The log directory helper, run as the unit runs it, against a store
        # without the agent key and then one whose key names a log directory.
        helper = os.path.join(root, "usr/lib/qssnmp/qssnmpd-logdir")
        qsreg = os.path.join(root, "usr/bin/qsreg")
        env = dict(os.environ, QS_REGISTRY=os.path.join(tmp, "machine.db"), LOGS_DIRECTORY="/var/log/qssnmp")
        r = run([helper], env=env)
        out = run([qsreg, "query", AGENT_KEY], env=env).stdout
        check(r.returncode == 0 and re.search(r"LOGDIR\s+REG_SZ\s+/var/log/qssnmp$", out, re.M)
              and re.search(r"REFRESH_TIME\s+REG_SZ\s+10$", out, re.M),
              f"helper on an empty store: {r.stderr} {out}")
        run([qsreg, "add", AGENT_KEY, "/v", "LOGDIR", "/d", "/srv/log", "/f"], env=env)
        run([qsreg, "delete", AGENT_KEY, "/v", "REFRESH_TIME", "/f"], env=env)
        run([helper], env=env)
        out = run([qsreg, "query", AGENT_KEY], env=env).stdout
        check("/srv/log" in out and "REFRESH_TIME" not in out, f"helper changed a key that names LOGDIR: {out}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print("FAILED:\n  " + "\n  ".join(failures))
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
