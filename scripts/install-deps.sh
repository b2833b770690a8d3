#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing qssnmp need.
set -euo pipefail
pkgs=(cmake g++ clang make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
      libsqlite3-dev sqlite3 nlohmann-json3-dev libcli11-dev
      libsnmp-dev snmp snmpd snmptrapd smitools
      dpkg-dev debhelper lintian mmdebstrap git prometheus-snmp-exporter prometheus
      strace linux-perf
      g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 googletest tcl)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The snmpd package starts a system agent on port 161, and snmptrapd and
# prometheus-snmp-exporter enable their units too; our tests start their own.
