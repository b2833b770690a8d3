#!/usr/bin/env bash
# The demo: installs what is needed, builds, starts the simulated server with
# the bundled demo scenario and the agent on a loopback UDP port, prints a
# walk of every table that has rows, and runs until Ctrl-C. Everything it makes
# lives in one temporary directory, removed on a clean exit and kept (with
# its logs) when something fails.
#
#   scripts/demo.sh [--port N] [--build-dir DIR] [--no-build] [--once]
#     --port N         the agent's UDP port (default 1161, or a free one when
#                      1161 is taken)
#     --build-dir DIR  where to build (default build/)
#     --no-build       use what DIR already holds: no packages, no build
#     --once           print the walks and stop instead of running until Ctrl-C
# Exit codes: 0 done, 1 the server or the agent did not start (logs kept),
# 2 bad command line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
port="" build="$root/build" do_build=1 once=0
usage() { sed -n '8,15p' "$0" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
  case "$1" in
    --port) [ $# -ge 2 ] || { usage >&2; exit 2; }; port=$2; shift 2 ;;
    --build-dir) [ $# -ge 2 ] || { usage >&2; exit 2; }; build=$(realpath -m "$2"); shift 2 ;;
    --no-build) do_build=0; shift ;;
    --once) once=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "demo.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
done
if [ -n "$port" ] && ! [[ "$port" =~ ^[0-9]+$ && "$port" -ge 1 && "$port" -le 65535 ]]; then
  echo "demo.sh: --port needs a number from 1 to 65535, not $port" >&2
  exit 2
fi
if [ "$do_build" = 1 ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j "$(nproc)" --target qssnmp qssnmpd qssim qsreg
  [ -f "$build/mibs/QESTRA-MIB.txt" ] || cmake --build "$build"
fi
bin="$build/bin"
for t in qssim qssnmpd qsreg; do
  [ -x "$bin/$t" ] || { echo "demo.sh: no $bin/$t (build first, or drop --no-build)" >&2; exit 1; }
done

# A UDP port nobody holds: 1161 when it is free.
udp_free() { python3 -c 'import socket,sys; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); s.bind(("127.0.0.1",int(sys.argv[1])))' "$1" 2>/dev/null; }
if [ -z "$port" ]; then
  if udp_free 1161; then
    port=1161
  else
    port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    echo "UDP port 1161 is taken; the agent uses $port."
  fi
fi

work=$(mktemp -d /tmp/qssnmp-demo.XXXXXX)
export QS_IPC_PREFIX="demo$$"
export QS_REGISTRY="$work/registry.db"
export QS_USER_REGISTRY="$work/user-registry.db"
export VELTRANODIR="$work/install"
export SNMP_PERSISTENT_DIR="$work/snmp" SNMPCONFPATH="$work/snmp" MIBS=""
mkdir -p "$work/log" "$work/snmp"
pids=()
keep=0
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -f /dev/shm/"$QS_IPC_PREFIX".*
  if [ "$keep" = 1 ]; then
    echo "Logs kept in $work (qssim.log, qssnmpd.log, log/)." >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 0' INT TERM
# fail MESSAGE LOG: says why the demo stops, shows the log, keeps the files.
fail() {
  keep=1
  echo "demo.sh: $1" >&2
  if [ -n "${2:-}" ] && [ -f "$2" ]; then
    echo "--- $2" >&2
    tail -n 40 "$2" >&2
  fi
  exit 1
}

"$bin/qssim" run --scenario tools/qssim/scenarios/demo.json --install-dir "$VELTRANODIR" --register \
  >"$work/qssim.log" 2>&1 &
sim=$!
pids+=("$sim")
for _ in $(seq 100); do
  grep -q " up at " "$work/qssim.log" 2>/dev/null && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
grep -q " up at " "$work/qssim.log" || fail "the simulated server did not start" "$work/qssim.log"

key='HKEY_LOCAL_MACHINE\SOFTWARE\Veltrano\QsSnmpSubagent\CurrentVersion\Environment'
"$bin/qsreg" add "$key" /v LOGDIR /d "$work/log" >/dev/null
"$bin/qsreg" add "$key" /v DEBUG_LEVEL /d INFORM >/dev/null
"$bin/qsreg" add "$key" /v REFRESH_TIME /d 5 >/dev/null

"$bin/qssnmpd" --listen "udp:127.0.0.1:$port" >"$work/qssnmpd.log" 2>&1 &
agent=$!
pids+=("$agent")
mibs="-M $root/tests/data/mibs:$build/mibs -m ALL"
snmp="-v2c -c public $mibs 127.0.0.1:$port"
echo "Waiting for the agent to attach to the server..."
index=""
for _ in $(seq 60); do
  if ! kill -0 "$agent" 2>/dev/null; then
    rc=0
    wait "$agent" || rc=$?
    pids=("$sim")
    if [ "$rc" = 5 ]; then
      fail "UDP port $port is in use: choose another with --port N (or leave --port out)" "$work/qssnmpd.log"
    fi
    fail "qssnmpd exited with code $rc (qssnmpd --help lists the codes)" "$work/qssnmpd.log"
  fi
  # A walk fails while the agent is not up yet; that is no reason to stop.
  index=$(snmpwalk -t 1 -r 0 $snmp applName 2>/dev/null | sed -n 's/^NETWORK-SERVICES-MIB::applName\.\([0-9]*\) .*/\1/p' | head -1 || true)
  [ -n "$index" ] && break
  sleep 0.5
done
[ -n "$index" ] || fail "the agent did not serve the server's row within 30 s" "$work/qssnmpd.log"
# The one-row server tables read best as a walk, the others as tables.
for t in applTable rdbmsSrvTable rdbmsSrvInfoTable qsServerTable; do
  echo "== $t"
  snmpwalk $snmp "$t" || true
done
for t in rdbmsDbTable rdbmsDbInfoTable rdbmsRelTable rdbmsSrvLimitedResourceTable \
         qsDatabaseTable qsTableTable qsActiveTableTable qsFragmentTable qsDbspaceTable qsChunkTable \
         qsLogicalLogTable qsPhysicalLogTable qsSessionTable qsLockTable qsBarTable qsSqlHostTable qsSnmpTable; do
  echo "== $t"
  snmptable $snmp -Cb -Ci "$t" | tail -n +3 || true
done
echo "== rdbmsSrvParamTable (first rows of $(snmpwalk $snmp rdbmsSrvParamCurrValue 2>/dev/null | wc -l))"
snmptable $snmp -Cb -Ci rdbmsSrvParamTable | tail -n +3 | head -8 || true
[ "$once" = 1 ] && exit 0
cat <<TXT

The agent serves udp:127.0.0.1:$port (community "public"). Try:
  snmpget $snmp applName.$index applOperStatus.$index
  snmpbulkwalk $snmp rdbmsSrvInfoTable
  snmptable $snmp qsSnmpTable
  snmpwalk -v1 -c public $mibs 127.0.0.1:$port qsServerTable
Logs: $work/qssnmpd.log, $work/qssim.log, $work/log
Press Ctrl-C to stop.
TXT
rc=0
wait "$agent" || rc=$?
pids=("$sim")
fail "qssnmpd exited with code $rc" "$work/qssnmpd.log"
