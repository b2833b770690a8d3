#!/bin/sh
# The shared object exports the extension-agent entry points and the
# registry library, and nothing else: no platform-layer Windows names, no
# internals. qsTraceHoldOpen is the host's hold on the diagnostic log's open
# during its own start-up; qsStartupCheck gives it the start-up checks one
# by one (--check).
set -u
lib="$1"
[ -f "$lib" ] || { echo "no library at $lib" >&2; exit 1; }
allowed="SnmpExtensionInit SnmpExtensionInitEx SnmpExtensionQuery SnmpExtensionTrap
VltrRegEnv VltrRegGetEnv VltrRegGetEnvEnum VltrRegSetEnv VltrRegSqlHosts VltrRegSqlHostsEx
VltrRegSqlHostsEnum VltrRegNoGroups VltrRegGroupsEnum VltrRegProtocolEnum VltrRegNetrc
VltrRegNetrcEnum EnP nl_langinfo qsTraceHoldOpen qsStartupCheck"
exported=$(nm -D --defined-only "$lib" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort -u)
status=0
for s in SnmpExtensionInit SnmpExtensionInitEx SnmpExtensionQuery SnmpExtensionTrap; do
  echo "$exported" | grep -qx "$s" || { echo "missing export: $s" >&2; status=1; }
done
for s in $exported; do
  case " $(echo $allowed) " in
    *" $s "*) ;;
    *) echo "unexpected export: $s" >&2; status=1 ;;
  esac
done
exit $status
