#!/usr/bin/env bash
# Builds the Debian packages (qssnmp and qssnmp-dbgsym) with debhelper from
# a copy of this source tree, so the tree itself stays clean.
#   scripts/build-package.sh [OUT_DIR]     default: build/package
# Needs the build dependencies of debian/control (scripts/install-deps.sh
# installs them).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$src/build/package}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qssnmp-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/qssnmp"
# The tracked files and the new ones not ignored: what a commit would hold.
(cd "$src" && git ls-files -z -co --exclude-standard) |
  (cd "$src" && xargs -0 cp --parents -t "$work/qssnmp" 2>/dev/null || true)
[ -f "$work/qssnmp/debian/control" ] || { echo "build-package.sh: no debian/ in $src" >&2; exit 1; }
jobs=${QS_PACKAGE_JOBS:-$(nproc)}
(cd "$work/qssnmp" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
   dpkg-buildpackage -b -us -uc --no-sign >"$work/build.log" 2>&1) ||
  { tail -60 "$work/build.log" >&2; echo "build-package.sh: dpkg-buildpackage failed" >&2; exit 1; }
rm -f "$out"/qssnmp*_*.deb "$out"/qssnmp*_*.changes "$out"/qssnmp*_*.buildinfo
mv "$work"/qssnmp*_*.deb "$work"/qssnmp_*.changes "$work"/qssnmp_*.buildinfo "$out"/
ls "$out"/*.deb
