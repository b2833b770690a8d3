#!/usr/bin/env bash
# Fetches Debian's sqlite3 source package and makes the SQLite amalgamation
# (sqlite3.c, sqlite3.h) in DIR, for the Windows build to compile with MinGW.
# apt runs with a source list and state of its own under DIR: the machine's
# apt configuration is neither read for sources nor changed.
#   scripts/fetch-sqlite-source.sh DIR
set -euo pipefail
dir=$(realpath -m "$1")
[ -f "$dir/sqlite3.c" ] && [ -f "$dir/sqlite3.h" ] && exit 0
apt_dir="$dir/apt"
mkdir -p "$apt_dir/etc/preferences.d" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$dir/src"
# The suite the machine runs, so the source matches its own sqlite3.
. /etc/os-release
suite=${VERSION_CODENAME:-bookworm}
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main" \
  > "$apt_dir/etc/sources.list"
opts=(-o "Dir::Etc::SourceList=$apt_dir/etc/sources.list" -o Dir::Etc::SourceParts=/dev/null
      -o Dir::Etc::Preferences=/dev/null -o "Dir::Etc::PreferencesParts=$apt_dir/etc/preferences.d"
      -o "Dir::State=$apt_dir/state" -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root)
apt-get "${opts[@]}" -qq update
cd "$dir/src"
apt-get "${opts[@]}" -qq source --download-only sqlite3 >/dev/null
dsc=$(ls sqlite3_*.dsc | head -n 1)
rm -rf tree
dpkg-source --no-check -x "$dsc" tree >/dev/null
mkdir -p tree/bld
cd tree/bld
../configure --disable-tcl >/dev/null
make -j"$(nproc)" sqlite3.c >/dev/null
cp sqlite3.c sqlite3.h "$dir/"
