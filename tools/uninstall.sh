#!/usr/bin/env bash
# make uninstall: removes what make install wrote under DESTDIR and PREFIX, as its list
# there says (tools/install.sh), and the folders it made once they are empty; nothing
# else, not even a file of the same name that a package installed.
#   uninstall.sh PREFIX   (DESTDIR from the environment, empty by default)
set -euo pipefail
prefix=$1
destdir=${DESTDIR:-}
manifest=$destdir$prefix/share/doc/parlotex/installed-files
if [ ! -f "$manifest" ]; then
  echo "make uninstall: no make install into ${destdir}${prefix} to undo ($manifest is missing)" >&2
  exit 1
fi
files=()
folders=()
while read -r kind path; do
  case $kind in '#'*) continue ;; esac
  case $path in
    /*/../* | /../* | */.. | "" | [!/]*) echo "make uninstall: $manifest: refusing $path" >&2; exit 1 ;;
  esac
  case $kind in
    f) files+=("$path") ;;
    d) folders+=("$path") ;;
    *) echo "make uninstall: $manifest: a line of kind $kind" >&2; exit 1 ;;
  esac
done <"$manifest"
for file in "${files[@]}"; do
  rm -fv "$destdir$file"
done
for folder in "${folders[@]}"; do
  [ -d "$destdir$folder" ] && rmdir -v --ignore-fail-on-non-empty "$destdir$folder"
done
exit 0
