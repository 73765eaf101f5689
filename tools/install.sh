#!/usr/bin/env bash
# make install: installs BUILD's Linux host, its man page, the manual and the sample
# configuration under DESTDIR and PREFIX, and beside them a list of what it wrote, which
# make uninstall with the same DESTDIR and PREFIX reads: the files, and the folders it made
# (those it found already there are left to their owners).
#   install.sh BUILD PREFIX   (DESTDIR from the environment, empty by default)
set -euo pipefail
build=$1
prefix=$2
destdir=${DESTDIR:-}
case $prefix in /*) ;; *) echo "make install: PREFIX must be an absolute path, not $prefix" >&2; exit 1 ;; esac
manifest=$prefix/share/doc/parlotex/installed-files

# What the install will write, learnt from an install into a scratch folder first.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR=$scratch cmake --install "$build" --prefix "$prefix" --strip >/dev/null
mapfile -t files < <(cd "$scratch" && find . \( -type f -o -type l \) | sed 's|^\.||' | sort)
files+=("$manifest")
made=()
for file in "${files[@]}"; do
  folder=$(dirname "$file")
  while [ "$folder" != / ] && [ ! -d "$destdir$folder" ]; do
    made+=("$folder")
    folder=$(dirname "$folder")
  done
done

DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" --strip
{
  echo "# make install of parlotex: the files it wrote (f) and the folders it made (d)"
  printf 'f %s\n' "${files[@]}"
  [ ${#made[@]} -eq 0 ] || printf 'd %s\n' "${made[@]}" | sort -u -r
} >"$destdir$manifest"
echo "-- Installing: $destdir$manifest"
