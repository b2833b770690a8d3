#!/usr/bin/env python3
"""The Debian package made by scripts/build-package.sh: every file a
deployment needs, the control data (dependencies, conffiles, maintainer
scripts: the account made, the unit stopped on remove), a unit whose
programs, library, helper and settings are the package's own and the
README's, the snmpd snippet's AgentX socket the unit's, and the log
directory helper's effect on a registry store, and its failure when it
cannot write one.
argv: PACKAGE_DIR SOURCE_DIR. Exit 77 when dpkg-deb is missing."""
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from package_checks import check, failures, report, run  # noqa: E402

WANT = [
    "./usr/bin/qssnmpd", "./usr/bin/qsreg", "./usr/bin/qssim", "./usr/lib/qssnmp/libqssnmp.so",
    "./lib/systemd/system/qssnmpd.service", "./usr/lib/sysusers.d/qssnmp.conf", "./usr/lib/tmpfiles.d/qssnmp.conf",
    "./usr/lib/qssnmp/qssnmpd-logdir", "./usr/share/snmp/mibs/QESTRA-MIB.txt",
    "./usr/share/snmp/mibs/SNMPv2-SMI.txt", "./usr/share/snmp/mibs/RDBMS-MIB.txt",
    "./usr/share/man/man8/qssnmpd.8.gz", "./usr/share/man/man1/qsreg.1.gz", "./usr/share/man/man1/qssim.1.gz",
    "./usr/share/doc/qssnmp/copyright", "./usr/share/qssnmp/scenarios/demo.json",
    "./usr/share/qssnmp/prometheus/generator.yml", "./usr/share/qssnmp/prometheus/snmp.yml",
    "./usr/share/qssnmp/prometheus/qestra-alerts.yml", "./usr/share/qssnmp/prometheus/generate.sh",
    "./usr/share/doc/qssnmp/README.md", "./etc/snmp/snmpd.conf.d/qssnmpd.conf", "./etc/default/qssnmpd",
]
AGENT_KEY = r"HKLM\SOFTWARE\Veltrano\QsSnmpSubagent\CurrentVersion\Environment"



def main():
    pkgdir, source = sys.argv[1:3]
    if shutil.which("dpkg-deb") is None:
        print("skipped: missing dpkg-deb")
        return 77
    debs = [f for f in os.listdir(pkgdir) if re.match(r"qssnmp_.*\.deb$", f)]
    if len(debs) != 1:
        print(f"FAILED: no single qssnmp_*.deb in {pkgdir}: {os.listdir(pkgdir)}")
        return 1
    deb = os.path.join(pkgdir, debs[0])
    tmp = tempfile.mkdtemp(prefix="qs-package-")
    try:
        root = os.path.join(tmp, "root")
        run(["dpkg-deb", "-x", deb, root])
        control = os.path.join(tmp, "control")
        run(["dpkg-deb", "-e", deb, control])

        listing = run(["dpkg-deb", "-c", deb]).stdout.split("\n")
        files = {line.split()[-1]: line.split()[0] for line in listing if line.strip()}
        for path in WANT:
            check(path in files, f"{path} is not in the package")
        for path in ("./usr/bin/qssnmpd", "./usr/bin/qsreg", "./usr/bin/qssim", "./usr/lib/qssnmp/qssnmpd-logdir"):
            check(files.get(path, "").startswith("-rwxr-xr-x"), f"{path} is not 0755: {files.get(path)}")

        info = run(["dpkg-deb", "-f", deb, "Package", "Depends"]).stdout
        check("Package: qssnmp" in info and re.search(r"Depends:.*\bsnmpd\b", info) and "libsnmp" in info,
              "control fields: " + info)
        with open(os.path.join(control, "conffiles")) as f:
            conffiles = f.read().split()
        check(sorted(conffiles) == ["/etc/default/qssnmpd", "/etc/snmp/snmpd.conf.d/qssnmpd.conf"],
              f"conffiles: {conffiles}")
        for script in ("postinst", "prerm", "postrm"):
            path = os.path.join(control, script)
            check(os.path.exists(path) and os.access(path, os.X_OK), f"{script} missing or not executable")
        with open(os.path.join(control, "postinst")) as f:
            postinst = f.read()
        check("systemd-sysusers" in postinst and "qssnmp.conf" in postinst
              and postinst.index("systemd-sysusers") < postinst.index("systemd-tmpfiles"),
              "postinst does not make the account before its state directory")
        with open(os.path.join(control, "prerm")) as f:
            check("stop qssnmpd.service" in f.read(), "prerm does not stop the unit")
        with open(os.path.join(root, "lib/systemd/system/qssnmpd.service")) as f:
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
        # Without "-": the helper's failure stops the start, visibly.
        pre = re.search(r"^ExecStartPre=(\S+)$", unit, re.M)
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
        stop = re.search(r"^RestartPreventExitStatus=(.*)$", unit, re.M)
        check(stop is not None and set(stop.group(1).split()) == {"1", "2", "3", "4", "8"},
              "RestartPreventExitStatus is not the configuration exit codes 1 2 3 4 8")
        for path in ("/etc/default/qssnmpd", "/etc/snmp/snmpd.conf.d/qssnmpd.conf",
                     "/lib/systemd/system/qssnmpd.service", "/usr/lib/sysusers.d/qssnmp.conf",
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
        # A store it cannot write: the helper fails and says what to do.
        with open(os.path.join(tmp, "a-file"), "w"):
            pass
        bad = dict(env, QS_REGISTRY=os.path.join(tmp, "a-file", "machine.db"))
        r = run([helper], env=bad)
        check(r.returncode != 0 and "cannot set REFRESH_TIME" in r.stderr and bad["QS_REGISTRY"] in r.stderr
              and "runuser -u" in r.stderr, f"helper on a store it cannot write: {r.returncode} {r.stderr}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return report()


if __name__ == "__main__":
    sys.exit(main())
