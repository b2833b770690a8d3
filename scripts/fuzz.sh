#!/usr/bin/env bash
# The long bounded fuzz run: every libFuzzer target (the configuration
# reader, SnmpExtensionQuery against a qssim server, the registry record
# functions) for a fixed number of executions each, side by side, built with
# clang, AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   scripts/fuzz.sh [--build DIR] [--runs N] [--only NAME]
#
# --build DIR  a configured build directory (default build/; configured and
#              built here when it does not exist yet)
# --runs N     executions per target (default 1000000)
# --only NAME  one target: config_fuzzer, query_fuzzer or registry_fuzzer
#
# The CTest fuzz tests (ctest -L fuzz) build the targets and give each a
# short run first; the long runs then start from the corpus in the source
# tree, write new inputs to a scratch directory and crash inputs to
# DIR/tests/fuzz/crash-*. Prints executions, rate and time per target; exit
# 0 when every target finished without a finding, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=build
runs=1000000
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "fuzz.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$runs" in ''|*[!0-9]*) echo "fuzz.sh: --runs needs a number" >&2; exit 2 ;; esac
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed (apt-get install clang)" >&2; exit 2; }
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" -L fuzz --output-on-failure

declare -A corpus=([config_fuzzer]=config_corpus [query_fuzzer]=query_corpus [registry_fuzzer]=registry_corpus)
targets=(config_fuzzer query_fuzzer registry_fuzzer)
[ -n "$only" ] && targets=("$only")
out="$build/tests/fuzz"
pids=()
for t in "${targets[@]}"; do
  [ -n "${corpus[$t]:-}" ] || { echo "fuzz.sh: no target $t" >&2; exit 2; }
  [ -x "$out/$t" ] || { echo "fuzz.sh: $out/$t was not built (clang missing?)" >&2; exit 1; }
  scratch="$out/${t}_long_inputs"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  (cd "$out" && exec ./"$t" -runs="$runs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      "$scratch" "$repo/tests/fuzz/${corpus[$t]}" > "${t}_long.log" 2>&1) &
  pids+=($!)
done
# Ctrl-C stops the runs started here.
trap 'kill "${pids[@]}" 2>/dev/null || true' INT TERM
start=$(date +%s)
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if ! wait "${pids[$i]}"; then failed=1; fi
  rm -rf "$out/${t}_long_inputs"
done
printf '%-16s %12s %10s %10s %s\n' target executions exec/s seconds result
for t in "${targets[@]}"; do
  log="$out/${t}_long.log"
  n=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  rate=$(grep -o 'stat::average_exec_per_sec: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  if grep -q 'DONE' "$log" && ! grep -qE 'ERROR: (AddressSanitizer|libFuzzer)|runtime error:' "$log"; then
    result="no finding"
  else
    result="FINDING: see $log"
    failed=1
  fi
  secs=$(( ${n:-0} / (${rate:-1} > 0 ? ${rate:-1} : 1) ))
  printf '%-16s %12s %10s %10s %s\n' "$t" "${n:-?}" "${rate:-?}" "$secs" "$result"
done
echo "wall time $(( $(date +%s) - start )) s, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs"
exit $failed
