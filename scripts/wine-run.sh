#!/usr/bin/env bash
# Runs a Windows program under wine in the prefix WINEPREFIX names (made by
# scripts/wine-prefix.sh), quietly, and exits with the program's code.
#   WINEPREFIX=DIR scripts/wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
exec "${QS_WINE:-/usr/lib/wine/wine64}" "$@"
