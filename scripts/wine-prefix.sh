#!/usr/bin/env bash
# Makes (once) or stops the wine prefix the Windows tests run in.
#   scripts/wine-prefix.sh DIR [DLL...] create DIR as a 64-bit prefix unless it is one,
#                                       and put each DLL into its system32 (stand-ins
#                                       for what wine lacks; used with WINEDLLOVERRIDES)
#   scripts/wine-prefix.sh DIR --stop   end the prefix's wineserver and its programs
set -euo pipefail
export WINEPREFIX=$(realpath -m "$1") WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
wine=${QS_WINE:-/usr/lib/wine/wine64}
server=${QS_WINESERVER:-/usr/lib/wine/wineserver64}
if [ "${2:-}" = "--stop" ]; then
  [ -d "$WINEPREFIX" ] && "$server" -k 2>/dev/null || true
  exit 0
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init >"$WINEPREFIX.log" 2>&1
  "$server" -w
fi
[ -f "$WINEPREFIX/system.reg" ] || { echo "wine prefix $WINEPREFIX was not made (see $WINEPREFIX.log)" >&2; exit 1; }
for dll in "${@:2}"; do
  cp "$dll" "$WINEPREFIX/drive_c/windows/system32/"
done
