#!/usr/bin/env bash
# Makes COUNT files in DIR (emptied first) that belong to another account
# (nobody, 65534), for the tests of the checks that refuse such a file: wine
# shows their owner as the anonymous logon, and a Windows program cannot
# make one itself. Needs root; without it DIR stays empty and those tests
# skip.
#   tests/windows/foreign_files.sh DIR COUNT
set -euo pipefail
dir=$1 count=$2
rm -rf "$dir"
mkdir -p "$dir"
[ "$(id -u)" = 0 ] || { echo "not root: no file of another account made"; exit 0; }
for i in $(seq 1 "$count"); do
  : > "$dir/foreign$i"
  chmod 0666 "$dir/foreign$i"
  chown 65534:65534 "$dir/foreign$i"
done
echo "$count files of uid 65534 in $dir"
