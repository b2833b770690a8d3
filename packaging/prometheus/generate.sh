#!/bin/sh
# Regenerates snmp.yml from generator.yml with Debian's
# prometheus-snmp-generator (package prometheus-snmp-exporter), reading the
# standard MIB modules of tests/data/mibs and the private module generated
# into the build directory (default build/mibs).
#   packaging/prometheus/generate.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
[ -f "$build/mibs/QESTRA-MIB.txt" ] || { echo "no $build/mibs/QESTRA-MIB.txt: build first" >&2; exit 1; }
cd "$here"
MIBDIRS="$root/tests/data/mibs:$build/mibs" prometheus-snmp-generator generate
