#!/usr/bin/env python3
"""The built package on a clean Debian root, used as an operator would.

A root made by mmdebstrap from Debian's packages (bookworm: apt, systemd,
snmp, monitoring-plugins-standard, prometheus-snmp-exporter, curl; kept as
a tarball in QS_TEST_CACHE, default /var/cache/qssnmp-tests, for a week and
unpacked afresh each run) gets `apt-get install ./qssnmp_*.deb`, which
brings snmpd. In a mount and pid namespace of its own the test then
starts snmpd as its unit does with the package's snippet (plus one line
granting the snippet's view qssnmp to a community, as its comment shows),
the simulated server qssim as the agent's group, and qssnmpd as
qssnmpd.service does (account, groups, environment, pre-start helper,
command line, all read from the installed unit), and checks, with MIBDIRS
unset and no -M:
- `snmpwalk -m ALL` of applTable names every object and complains of no
  module; `snmptranslate` places qsSnmpFailures; `snmptable` of
  qsChunkTable shows enumeration names; community public (Debian's
  systemonly view) sees none of our subtrees; snmpd says nothing of an
  unidentified user;
- `check_snmp` with a named object;
- the pre-start helper fails on a store written by root, naming the fix,
  and passes once the store is the account's;
- the installed generate.sh regenerates the modules from a copy of
  generator.yml with the package's files alone; a scrape of each module
  through prometheus-snmp-exporter has its metrics, counts and types;
- the installed alert rules pass `promtool test rules` (promtool of the
  host: the rules are data);
- `apt-get remove` asks to stop the unit (Debian's policy hook, which keeps
  services of a chroot from running, records it) and removes the programs.
argv: PACKAGE_DIR SOURCE_DIR. Exit 77 without root or mmdebstrap."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from package_checks import check, failures, report, run  # noqa: E402
import time

INCLUDE = "snmp,monitoring-plugins-standard,prometheus-snmp-exporter,curl,systemd"
SUITE = "bookworm"
APPL = "324730000"


def free_port(kind):
    import socket
    s = socket.socket(socket.AF_INET, kind)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def base_tarball():
    """A tarball of a clean root, made with mmdebstrap unless a fresh one is
    cached."""
    cache = os.environ.get("QS_TEST_CACHE", "/var/cache/qssnmp-tests")
    os.makedirs(cache, exist_ok=True)
    tar = os.path.join(cache, f"{SUITE}-{INCLUDE.replace(',', '_')}.tar")
    if os.path.exists(tar) and time.time() - os.path.getmtime(tar) < 7 * 86400:
        return tar, 0.0
    sources = "/etc/apt/sources.list.d/debian.sources"
    mirror = [sources] if os.path.exists(sources) else []
    t0 = time.monotonic()
    r = run(["mmdebstrap", "--variant=apt", f"--include={INCLUDE}", "--components=main", SUITE,
             tar + ".new"] + mirror, timeout=900)
    if r.returncode != 0:
        raise RuntimeError("mmdebstrap failed: " + r.stderr[-3000:])
    os.replace(tar + ".new", tar)
    return tar, time.monotonic() - t0


def unit_settings(unit_text):
    """The service settings of a unit file: {key: [values]}."""
    settings = {}
    for line in unit_text.splitlines():
        m = re.match(r"^(\w+)=(.*)$", line)
        if m:
            settings.setdefault(m.group(1), []).append(m.group(2))
    return settings


def inside_script(unit, defaults, snmpd_exec, port, web):
    """The shell script run in the root: everything as root, the agent as
    its unit says (its Environment, then its EnvironmentFile)."""
    env = " ".join(f"'{e}'" for e in unit["Environment"] + defaults)
    user, group = unit["User"][0], unit["Group"][0]
    groups = unit["SupplementaryGroups"][0].split()
    pre = unit["ExecStartPre"][0]
    start = unit["ExecStart"][0]
    check(not pre.startswith("-"), "the unit ignores its pre-start helper's failure")
    as_agent = (f"env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin {env} LOGS_DIRECTORY=/var/log/qssnmp "
                f"setpriv --reuid={user} --regid={group} --groups={','.join(groups + [group])} --")
    return f"""#!/bin/sh
set -u
out=/tmp/out
mkdir -p $out
cd /tmp
# mib TAG NAME COMMAND...: its output, errors and exit code as TAG.NAME.*
# (every client is bounded in time, so a silent agent costs a minute, not the test)
mib() {{ t=$1.$2; shift 2; timeout 60 "$@" >$out/$t.out 2>$out/$t.err; echo $? >$out/$t.rc; }}
# As the unit's directives make them.
install -d -o {user} -g {group} /var/log/qssnmp /var/lib/qssnmp
# The simulated server, as the agent's group, at the unit's VELTRANODIR.
install -d -o {user} -g {group} /opt/veltrano

# A store written by root: the helper must fail and say what to do.
QS_REGISTRY=/var/lib/qssnmp/machine.db qsreg add 'HKLM\\SOFTWARE\\Veltrano\\Qestra\\CurrentVersion\\Setup' /v Version /d 1
chmod 0644 /var/lib/qssnmp/machine.db
{as_agent} {pre} >$out/helper-root-store.out 2>&1; echo $? >$out/helper-root-store.rc
# The README's remedy.
chown {user}: /var/lib/qssnmp/machine.db*

env {env} setpriv --reuid={user} --regid={group} --init-groups -- \\
    qssim run --scenario /usr/share/qssnmp/scenarios/demo.json --install-dir /opt/veltrano --register \\
    >$out/qssim.log 2>&1 &
server=$!
for i in $(seq 100); do grep -q ' up at ' $out/qssim.log && break; kill -0 $server || break; sleep 0.1; done

# snmpd as its unit runs it, on a port of the test's own, logging to a file.
cat >/etc/snmp/snmpd.conf.d/zz-qstest.conf <<'EOF'
rocommunity qstest 127.0.0.1 -V qssnmp
EOF
{snmpd_exec} -Lf /tmp/out/snmpd.log udp:127.0.0.1:{port} &
for i in $(seq 100); do [ -S /var/agentx/master ] && break; sleep 0.1; done
ls -l /var/agentx/master >$out/socket.ls 2>&1
# The unit as systemd reads it (the root has no man-db to look its page up).
systemd-analyze verify --man=no /lib/systemd/system/qssnmpd.service >$out/verify.out 2>&1; echo $? >$out/verify.rc

# The agent as its unit runs it.
{as_agent} {pre} >$out/helper.out 2>&1; echo $? >$out/helper.rc
{as_agent} {start} >$out/qssnmpd.log 2>&1 &
agent=$!
# Until the agent serves the catalog tables (they come with its first
# refresh), at most 60 s, or until it stops.
end=$(($(date +%s) + 60))
while [ $(date +%s) -lt $end ] && kill -0 $agent 2>/dev/null; do
  snmpgetnext -v2c -c qstest -t 1 -r 0 -m ALL udp:127.0.0.1:{port} qsTableRows 2>/dev/null | grep -q 'qsTableRows\\.' && break
  sleep 0.2
done

mib walk applTable snmpwalk -v2c -c qstest -m ALL udp:127.0.0.1:{port} applTable
mib public applTable snmpwalk -v2c -c public -m ALL udp:127.0.0.1:{port} applTable
mib publicqs qsServerTable snmpwalk -v2c -c public -m ALL udp:127.0.0.1:{port} qsServerTable
mib translate qsSnmpFailures snmptranslate -m ALL -IR -On qsSnmpFailures
mib table qsChunkTable snmptable -v2c -c qstest -m ALL -Cf '|' udp:127.0.0.1:{port} QESTRA-MIB::qsChunkTable
timeout 60 /usr/lib/nagios/plugins/check_snmp -H 127.0.0.1 -p {port} -P 2c -C qstest \\
    -o NETWORK-SERVICES-MIB::applOperStatus.{APPL} -r 'up' >$out/check_snmp.out 2>&1; echo $? >$out/check_snmp.rc
timeout 60 /usr/lib/nagios/plugins/check_snmp -H 127.0.0.1 -p {port} -P 2c -C qstest \\
    -o QESTRA-MIB::qsServerPageSize.{APPL} -w 1:4096 -c 1:65536 >$out/check_snmp_range.out 2>&1
echo $? >$out/check_snmp_range.rc

# The Prometheus modules regenerated from the package's files alone, with
# the community of the view, then a scrape of each.
mkdir -p /tmp/gen
sed 's/^  \\(qestra[a-z_]*\\):$/  \\1:\\n    auth:\\n      community: qstest/' /usr/share/qssnmp/prometheus/generator.yml >/tmp/gen/generator.yml
timeout 120 env -u MIBDIRS /usr/share/qssnmp/prometheus/generate.sh /tmp/gen >$out/generate.log 2>&1; echo $? >$out/generate.rc
prometheus-snmp-exporter --config.file=/tmp/gen/snmp.yml --web.listen-address=127.0.0.1:{web} >$out/exporter.log 2>&1 &
for i in $(seq 100); do curl -s -o /dev/null http://127.0.0.1:{web}/ && break; sleep 0.1; done
for m in qestra qestra_detail; do
  curl -s -m 120 -o $out/scrape.$m.txt -w '%{{http_code}} %{{time_total}}' \\
      "http://127.0.0.1:{web}/snmp?module=$m&target=127.0.0.1:{port}" >$out/scrape.$m.status
done
kill $(jobs -p) 2>/dev/null
sleep 1
echo done >$out/finished
"""


def main():
    pkgdir, source = sys.argv[1:3]
    if os.geteuid() != 0:
        print("skipped: needs root (chroot, mounts)")
        return 77
    for tool in ("mmdebstrap", "unshare", "promtool"):
        if shutil.which(tool) is None:
            print("skipped: missing " + tool)
            return 77
    debs = sorted(f for f in os.listdir(pkgdir) if re.match(r"qssnmp_.*\.deb$", f))
    if len(debs) != 1:
        print(f"FAILED: no single qssnmp_*.deb in {pkgdir}")
        return 1
    t_start = time.monotonic()
    tar, made = base_tarball()
    tmp = tempfile.mkdtemp(prefix="qs-pkg-root-")
    root = os.path.join(tmp, "root")
    os.makedirs(root)
    figures = {"root_made_s": round(made, 1)}
    try:
        r = run(["tar", "-C", root, "-xf", tar])
        check(r.returncode == 0, "unpacking the root: " + r.stderr)
        shutil.copy(os.path.join(pkgdir, debs[0]), os.path.join(root, "tmp"))
        # No service of a package starts in the root, as in any chroot; the
        # policy hook records what the maintainer scripts ask of it.
        with open(os.path.join(root, "usr/sbin/policy-rc.d"), "w") as f:
            f.write("#!/bin/sh\necho \"$@\" >>/tmp/invoked\nexit 101\n")
        os.chmod(os.path.join(root, "usr/sbin/policy-rc.d"), 0o755)
        for name in ("resolv.conf",):
            shutil.copy(os.path.join("/etc", name), os.path.join(root, "etc", name))
        t0 = time.monotonic()
        r = run(["chroot", root, "sh", "-c", "apt-get update -qq && DEBIAN_FRONTEND=noninteractive "
                 f"apt-get install -y -qq --no-install-recommends ./tmp/{debs[0]}"], timeout=900)
        figures["install_s"] = round(time.monotonic() - t0, 1)
        if not check(r.returncode == 0, "apt-get install ./" + debs[0] + ": " + r.stdout[-2000:] + r.stderr[-2000:]):
            raise RuntimeError("install failed")
        check(run(["chroot", root, "getent", "passwd", "qssnmp"]).returncode == 0, "no account qssnmp")

        with open(os.path.join(root, "lib/systemd/system/qssnmpd.service")) as f:
            unit = unit_settings(f.read())
        # The installation's settings, as an operator writes them: an IPC
        # prefix of the test's own (the server's lock is reachable from the
        # host's network namespace, which the root shares).
        check(unit["EnvironmentFile"] == ["-/etc/default/qssnmpd"], f"EnvironmentFile: {unit['EnvironmentFile']}")
        defaults = [f"QS_IPC_PREFIX=qspkg{os.getpid()}"]
        with open(os.path.join(root, "etc/default/qssnmpd"), "a") as f:
            f.write("\n".join(defaults) + "\n")
        with open(os.path.join(root, "lib/systemd/system/snmpd.service")) as f:
            snmpd_exec = unit_settings(f.read())["ExecStart"][0]
        port = free_port(2)    # SOCK_DGRAM
        web = free_port(1)     # SOCK_STREAM
        with open(os.path.join(root, "tmp/inside.sh"), "w") as f:
            f.write(inside_script(unit, defaults, snmpd_exec, port, web))
        # A mount and pid namespace of its own: every process in it ends with
        # it, and its /dev/shm and /proc are its own.
        wrapper = (f"mount --make-rprivate / && mount --rbind /dev {root}/dev && "
                   f"mount -t tmpfs tmpfs {root}/dev/shm && mount -t proc proc {root}/proc && "
                   f"mount -t tmpfs tmpfs {root}/run && exec chroot {root} /bin/sh /tmp/inside.sh")
        t0 = time.monotonic()
        r = run(["unshare", "--mount", "--pid", "--fork", "sh", "-c", wrapper], timeout=600)
        figures["run_s"] = round(time.monotonic() - t0, 1)
        out = os.path.join(root, "tmp/out")

        def text(name):
            try:
                with open(os.path.join(out, name)) as f:
                    return f.read()
            except OSError:
                return ""

        def rc(name):
            t = text(name + ".rc").strip()
            return int(t) if t else None
        check(text("finished"), "the run in the root did not finish: " + r.stdout[-2000:] + r.stderr[-2000:])
        agent_log = text("qssnmpd.log")
        check("serving" in agent_log, "qssnmpd did not serve: " + agent_log[-2000:] + text("qssim.log")[-1000:])

        # The pre-start helper on a store root wrote, and as it should be.
        helper = text("helper-root-store.out")
        check(rc("helper-root-store") != 0 and "cannot set" in helper and "runuser -u qssnmp" in helper,
              f"helper on a root-written store: rc {rc('helper-root-store')}: {helper}")
        check(rc("helper") == 0, "helper on the account's store: " + text("helper.out"))

        # MIB names with MIBDIRS unset.
        walk = text("walk.applTable.out")
        check(rc("walk.applTable") == 0 and f"NETWORK-SERVICES-MIB::applName.{APPL} = STRING: qestra1" in walk
              and re.search(rf"applOperStatus\.{APPL} = INTEGER: up\(1\)", walk)
              and not text("walk.applTable.err").strip(),
              "snmpwalk -m ALL applTable: " + walk[-1500:] + text("walk.applTable.err")[-1500:])
        check(re.match(r"^\.1\.3\.6\.1\.4\.1\.32473\.1\.1\.1\.14\.1\.12$", text("translate.qsSnmpFailures.out"))
              and not text("translate.qsSnmpFailures.err").strip(),
              "snmptranslate qsSnmpFailures: " + text("translate.qsSnmpFailures.out")
              + text("translate.qsSnmpFailures.err"))
        table = text("table.qsChunkTable.out")
        check(rc("table.qsChunkTable") == 0 and "qsChunkStatus" in table and "|online|" in table
              and not text("table.qsChunkTable.err").strip(),
              "snmptable qsChunkTable: " + table[-1500:] + text("table.qsChunkTable.err"))
        for name in ("public.applTable", "publicqs.qsServerTable"):
            check("qestra1" not in text(name + ".out") and "qsServerPageSize" not in text(name + ".out"),
                  f"community public reads our subtrees: {text(name + '.out')[:500]}")
        check(rc("verify") == 0 and not text("verify.out").strip(), "systemd-analyze verify: " + text("verify.out"))
        snmpd_log = text("snmpd.log")
        check("identify" not in snmpd_log, "snmpd: " + snmpd_log[-1500:])
        check(re.search(r"^srw-rw---- .* Debian-snmp Debian-snmp .*/var/agentx/master", text("socket.ls"), re.M),
              "AgentX socket: " + text("socket.ls"))
        check(rc("check_snmp") == 0 and "SNMP OK" in text("check_snmp.out"),
              f"check_snmp applOperStatus: rc {rc('check_snmp')}: {text('check_snmp.out')}")
        check(rc("check_snmp_range") == 0 and "SNMP OK" in text("check_snmp_range.out"),
              f"check_snmp qsServerPageSize: rc {rc('check_snmp_range')}: {text('check_snmp_range.out')}")

        # The modules, regenerated from the package and scraped.
        check(rc("generate") == 0, "installed generate.sh: " + text("generate.log")[-2000:])
        for module, want in (("qestra", {"applOperStatus": "gauge", "qsDbspacePagesUsed": "gauge",
                                         "qsChunkReads": "counter", "qsLogicalLogFillTime": "gauge",
                                         "applUptimeSeconds": "gauge"}),
                             ("qestra_detail", {"qsTableRows": "gauge", "qsSessionLocksHeld": "gauge",
                                                "qsSessionIsamReads": "counter",
                                                "qsLockGrantTimeSeconds": "gauge"})):
            scrape = text(f"scrape.{module}.txt")
            status = text(f"scrape.{module}.status").split()
            samples = [line for line in scrape.splitlines() if line and not line.startswith("#")]
            types = dict(re.findall(r"^# TYPE (\S+) (\S+)$", scrape, re.M))
            figures[f"{module}_samples"] = len(samples)
            figures[f"{module}_seconds"] = float(status[1]) if len(status) > 1 else None
            check(status[:1] == ["200"] and len(samples) > 50, f"scrape of {module}: {status} {scrape[-800:]}")
            for name, kind in want.items():
                check(types.get(name) == kind, f"{module}: {name} is {types.get(name)}, not {kind}")
            check(f'applName="qestra1"' in scrape, f"{module}: no applName label")

        # The alert rules as installed.
        with open(os.path.join(source, "tests/packaging/qestra-alerts.test.yml")) as f:
            tests = f.read()
        tests = tests.replace("../../packaging/prometheus/qestra-alerts.yml",
                              os.path.join(root, "usr/share/qssnmp/prometheus/qestra-alerts.yml"))
        with open(os.path.join(tmp, "alerts.test.yml"), "w") as f:
            f.write(tests)
        r = run(["promtool", "test", "rules", os.path.join(tmp, "alerts.test.yml")])
        check(r.returncode == 0, "promtool test rules on the installed rules: " + r.stdout + r.stderr)

        # Removal stops the unit: with a service manager present (as far as
        # the maintainer scripts can tell), the stop goes through the policy
        # hook, which records it.
        os.makedirs(os.path.join(root, "run/systemd/system"), exist_ok=True)
        with open(os.path.join(root, "tmp/invoked"), "w"):
            pass
        r = run(["chroot", root, "env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "remove", "-y", "-qq", "qssnmp"])
        invoked = text("../invoked")
        check(r.returncode == 0 and re.search(r"^qssnmpd\.service stop$", invoked, re.M),
              f"apt-get remove: {r.stderr[-1000:]}; the policy hook was asked: {invoked!r}")
        check(not os.path.exists(os.path.join(root, "usr/bin/qssnmpd")), "qssnmpd still there after remove")
        check(os.path.exists(os.path.join(root, "etc/snmp/snmpd.conf.d/qssnmpd.conf")),
              "remove took the snippet (a conffile) away")
    except (RuntimeError, subprocess.TimeoutExpired) as e:
        failures.append(str(e))
    finally:
        figures["total_s"] = round(time.monotonic() - t_start, 1)
        print("figures: " + json.dumps(figures))
        shutil.rmtree(tmp, ignore_errors=True)
    return report()


if __name__ == "__main__":
    sys.exit(main())
