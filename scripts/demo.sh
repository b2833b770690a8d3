#!/usr/bin/env bash
# The demo: installs what is needed, builds, starts the simulated server with
# the bundled demo scenario and the agent on udp:127.0.0.1:1161, prints a
# named walk of a few tables, and runs until Ctrl-C. Everything it makes
# lives in one temporary directory that is removed on exit.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target qssnmp qssnmpd qssim qsreg
[ -f build/mibs/QESTRA-MIB.txt ] || cmake --build build

work=$(mktemp -d /tmp/qssnmp-demo.XXXXXX)
export QS_IPC_PREFIX="demo$$"
export QS_REGISTRY="$work/registry.db"
export QS_USER_REGISTRY="$work/user-registry.db"
export VELTRANODIR="$work/install"
export SNMP_PERSISTENT_DIR="$work/snmp" SNMPCONFPATH="$work/snmp" MIBS=""
mkdir -p "$work/log" "$work/snmp"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -f /dev/shm/"$QS_IPC_PREFIX".*
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

build/bin/qssim run --scenario tools/qssim/scenarios/demo.json --install-dir "$VELTRANODIR" --register \
  >"$work/qssim.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q " up at " "$work/qssim.log" 2>/dev/null && break; sleep 0.1; done
grep -q " up at " "$work/qssim.log" || { cat "$work/qssim.log"; exit 1; }

key='HKEY_LOCAL_MACHINE\SOFTWARE\Veltrano\QsSnmpSubagent\CurrentVersion\Environment'
build/bin/qsreg add "$key" /v LOGDIR /d "$work/log" >/dev/null
build/bin/qsreg add "$key" /v DEBUG_LEVEL /d INFORM >/dev/null
build/bin/qsreg add "$key" /v REFRESH_TIME /d 5 >/dev/null

build/bin/qssnmpd --listen udp:127.0.0.1:1161 >"$work/qssnmpd.log" 2>&1 &
agent=$!
pids+=("$agent")
mibs="-M $root/tests/data/mibs:$root/build/mibs -m ALL"
snmp="-v2c -c public $mibs 127.0.0.1:1161"
echo "Waiting for the agent to attach to the server..."
index=""
for _ in $(seq 60); do
  if ! kill -0 "$agent" 2>/dev/null; then
    echo "qssnmpd stopped:" >&2
    cat "$work/qssnmpd.log" >&2
    exit 1
  fi
  index=$(snmpwalk $snmp applName 2>/dev/null | sed -n 's/^NETWORK-SERVICES-MIB::applName\.\([0-9]*\) .*/\1/p' | head -1)
  [ -n "$index" ] && break
  sleep 0.5
done
if [ -z "$index" ]; then
  echo "the agent did not serve the server's row within 30 s; its log:" >&2
  cat "$work/qssnmpd.log" >&2
  exit 1
fi
for t in applTable rdbmsSrvTable rdbmsSrvInfoTable qsServerTable qsSqlHostTable; do
  echo "== $t"
  snmpwalk $snmp "$t" || true
done
cat <<TXT

The agent serves udp:127.0.0.1:1161 (community "public"). Try:
  snmpget $snmp applName.$index applOperStatus.$index
  snmpbulkwalk $snmp rdbmsSrvInfoTable
  snmptable $snmp qsSnmpTable
  snmpwalk -v1 -c public $mibs 127.0.0.1:1161 qsServerTable
Logs: $work/qssnmpd.log, $work/qssim.log, $work/log
Press Ctrl-C to stop.
TXT
wait "$agent"
