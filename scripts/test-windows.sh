#!/usr/bin/env bash
# Builds the Windows targets (qssnmp.dll and the Windows tests) with MinGW-w64
# in build-win/ and runs the tests labelled windows under wine, in a wine
# prefix of the build's own (build-win/wineprefix).
#   scripts/test-windows.sh            installs what is needed first
#   scripts/test-windows.sh --no-deps  when scripts/install-deps.sh ran already
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${1:-}" = "--no-deps" ] || bash scripts/install-deps.sh
dir=build-win
jobs=$(nproc)
start=$(date +%s)
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQS_BUILD_BENCH=OFF
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" -L windows --output-on-failure -j "$jobs" --timeout 300
echo "Windows build and tests: $(( $(date +%s) - start )) s"
