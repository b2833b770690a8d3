#!/usr/bin/env bash
# The reliability campaign's long form (the CTest tests reliability_* run
# the short one): hostile SNMP on the wire, the request oracle (random and
# edge GET and GET-NEXT, alone and in lists, judged against a reference walk
# on five scenarios, in the library and with GETBULK through qssnmpd), then
# the fault campaign against qssim with 8 walkers, abandoned mutexes, agent
# SIGKILLs and registry writer SIGKILLs, then the local attacks: named
# objects squatted by another account and a holder of the request mutexes
# that never lets go (as root), and a fake AgentX master that floods, stops
# reading and drops the session while requests are held, and a FIFO
# swapped in and out at sysmaster's name while the databases are refreshed.
#
#   scripts/campaign.sh [--build DIR] [--short] [--packets N] [--oracle N] [--bulk N] [--cycles N] [--kills N] [--attacks N]
#
# --build DIR   a built build directory (default build/)
# --short       the CI counts (5,000 packets, 2,000 oracle names, 1,500 requests on the wire, 12 cycles, 10/5/10 kills)
# --packets N   hostile packets (default 150000)
# --oracle N    random names judged per oracle scenario, each by a GET and a
#               GET-NEXT (default 100000: about 10^6 requests in all)
# --bulk N      GET, GET-NEXT and GETBULK requests through qssnmpd per
#               scenario (default 20000)
# --cycles N    fault cycles (default 1000)
# --kills N     mutex-holder, agent and registry-writer kills each (default 100)
# --attacks N   squatted starts and held episodes (each N), AgentX hold
#               cycles (N), flooding GETs (N x 10,000), stall seconds (N),
#               catalog FIFO swap seconds (N x 3) (default 20)
# Exit code 0 when every part passed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
packets=150000
oracle=100000
bulk=20000
cycles=1000
kills=100
attacks=20
agent_kills=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --short) packets=5000; oracle=2000; bulk=1500; cycles=12; kills=10; agent_kills=5; attacks=1; shift ;;
    --packets) packets="$2"; shift 2 ;;
    --oracle) oracle="$2"; shift 2 ;;
    --bulk) bulk="$2"; shift 2 ;;
    --cycles) cycles="$2"; shift 2 ;;
    --kills) kills="$2"; shift 2 ;;
    --attacks) attacks="$2"; shift 2 ;;
    -h|--help) sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "campaign.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
bin="$build/bin"
for t in qssim qssnmpd campaign_helper qsreg test_integration; do
  [ -x "$bin/$t" ] || { echo "campaign.sh: $bin/$t missing: build first (cmake --build $build)" >&2; exit 2; }
done
mibs="$build/mibs"
scenario=tools/qssim/scenarios/demo.json
start=$(date +%s)
rc=0
echo "== hostile SNMP: $packets packets"
python3 tests/reliability/wire_hostile.py "$bin" tests/data/mibs "$mibs" "$scenario" --packets "$packets" || rc=1
echo "== request oracle: $oracle random names per scenario"
for s in demo storage sessions tables generated; do
  # One process per scenario: the library's state lives for the process.
  QS_ORACLE_REQUESTS="$oracle" "$bin/test_integration" --gtest_brief=1 \
      --gtest_filter="Scenarios/OracleTest.EveryAnswerIsTheReferenceWalks/$s" | grep -E 'names walked|Failure|FAILED' || rc=1
done
echo "== request oracle through qssnmpd: $bulk requests per scenario"
for s in demo storage sessions tables; do
  python3 tests/reliability/bulk_oracle.py "$bin" tests/data/mibs "$mibs" "tools/qssim/scenarios/$s.json" \
      --requests "$bulk" | grep -E 'bulk oracle|wrong|FAILED' || rc=1
done
echo "== fault campaign: $cycles cycles, $kills kills each"
python3 tests/reliability/campaign.py "$bin" "$scenario" --cycles "$cycles" --mutex-kills "$kills" \
    --agent-kills "${agent_kills:-$kills}" --writer-kills "$kills" || rc=1
echo "== local attacks: $attacks squatted starts of each object, $attacks held episodes"
python3 tests/e2e/e2e_named_objects.py "$bin" tests/data/mibs "$mibs" "$scenario" none \
    --squat-rounds "$attacks" --hold-rounds "$attacks" | grep -vE '^squatted [A-Z]' || rc=1
echo "== AgentX master: $(( attacks * 10000 )) flooding GETs, $attacks s stalled, $attacks hold cycles"
python3 tests/e2e/e2e_agentx_master.py "$bin" tests/data/mibs "$mibs" "$scenario" none \
    --gets $(( attacks * 10000 )) --stall-seconds "$attacks" --hold-cycles "$attacks" || rc=1
echo "== catalog FIFO swap: $(( attacks * 3 )) s"
python3 tests/reliability/catalog_fifo.py "$bin" tests/data/mibs "$mibs" "$scenario" --seconds $(( attacks * 3 )) || rc=1
echo "== $(( $(date +%s) - start )) s, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, exit $rc"
exit $rc
