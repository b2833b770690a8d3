#!/bin/sh
# Makes snmp.yml (the modules qestra and qestra_detail) from generator.yml
# with Debian's prometheus-snmp-generator (package prometheus-snmp-exporter).
#
# In the source tree: reads the standard MIB modules of tests/data/mibs and
# the private module built into BUILD_DIR/mibs (default build), and
# rewrites packaging/prometheus/snmp.yml.
#   packaging/prometheus/generate.sh [BUILD_DIR]
# Installed (/usr/share/qssnmp/prometheus/generate.sh): works in DIR
# (default the current directory), starting from the shipped generator.yml
# unless DIR has one of its own to trim or extend; the MIB modules are the
# package's, on net-snmp's default path.
#   generate.sh [DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
command -v prometheus-snmp-generator >/dev/null 2>&1 ||
  { echo "prometheus-snmp-generator not found: apt-get install prometheus-snmp-exporter" >&2; exit 1; }
if [ -f "$root/tests/data/mibs/RDBMS-MIB.txt" ] && [ -f "$here/generator.yml" ] && [ -w "$here" ]; then
  # Resolved before changing directory, so a relative BUILD_DIR works.
  build=$(cd "${1:-$root/build}" 2>/dev/null && pwd) || { echo "no build directory ${1:-$root/build}" >&2; exit 1; }
  [ -f "$build/mibs/QESTRA-MIB.txt" ] || { echo "no $build/mibs/QESTRA-MIB.txt: build first" >&2; exit 1; }
  cd "$here"
  MIBDIRS="$root/tests/data/mibs:$build/mibs" exec prometheus-snmp-generator generate
fi
dir=${1:-.}
[ -d "$dir" ] || { echo "no directory $dir" >&2; exit 1; }
[ -f "$dir/generator.yml" ] || cp "$here/generator.yml" "$dir/generator.yml"
cd "$dir"
unset MIBDIRS
exec prometheus-snmp-generator generate
