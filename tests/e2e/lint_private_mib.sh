#!/bin/sh
# The private MIB module passes smilint at level 3 without errors and loads
# in snmptranslate together with the standard modules.
#   lint_private_mib.sh PRIVATE_MIB_FILE STANDARD_MIB_DIR   (SMIPATH set by the caller)
mib=$1
std=$2
for t in smilint snmptranslate; do
  command -v $t >/dev/null 2>&1 || { echo "skipped: missing $t"; exit 77; }
done
out=$(smilint -l 3 "$mib" 2>&1)
if [ -n "$out" ]; then
  echo "smilint -l 3 reports:"; echo "$out"; exit 1
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dir=$(dirname "$mib")
name=$(SNMP_PERSISTENT_DIR=$tmp SNMPCONFPATH=$tmp MIBS= snmptranslate -M "$std:$dir" -m ALL -On -IR qsSnmpFailures 2>"$tmp/err")
case "$name" in
  .1.3.6.1.4.1.*.1.1.1.14.1.12) ;;
  *) echo "snmptranslate does not place qsSnmpFailures: $name"; cat "$tmp/err"; exit 1 ;;
esac
back=$(SNMP_PERSISTENT_DIR=$tmp SNMPCONFPATH=$tmp MIBS= snmptranslate -M "$std:$dir" -m ALL "$name" 2>>"$tmp/err")
[ "$back" = "QESTRA-MIB::qsSnmpFailures" ] || { echo "snmptranslate names $name as: $back"; exit 1; }
echo "passed"
