#!/bin/sh
# qssnmp.dll's export table lists every name the Linux library exports: the
# global names of the version script, and, when a Linux build's libqssnmp.so
# is given, every name it exports (less the ELF version nodes).
#   check_dll_exports.sh OBJDUMP DLL MAPFILE [LIBQSSNMP.SO]
set -u
objdump="$1" dll="$2" map="$3" so="${4:-}"
[ -f "$dll" ] || { echo "no DLL at $dll" >&2; exit 1; }
table=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && NF == 0 { on = 0 }
                                    on { print $NF }' | sort -u)
[ -n "$table" ] || { echo "no export table in $dll" >&2; exit 1; }
wanted=$(awk '/global:/ { on = 1; next } /local:/ { on = 0 } on { gsub(/[ \t;]/, ""); if ($0 != "") print }' "$map")
if [ -n "$so" ]; then
  [ -f "$so" ] || { echo "no Linux library at $so" >&2; exit 1; }
  wanted="$wanted
$(nm -D --defined-only "$so" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }')"
fi
status=0
for s in $(echo "$wanted" | sort -u); do
  echo "$table" | grep -qx "$s" || { echo "missing from $dll: $s" >&2; status=1; }
done
[ $status -eq 0 ] && echo "$(echo "$table" | wc -l) exports, every Linux export among them"
exit $status
