#!/usr/bin/env bash
# Compiles every source of the system's folders as real-mode code would be compiled and
# checks that the objects reference nothing but the platform services, each other and
# the three memory routines the compiler may emit.
# Usage: PARLOTEX_REALMODE_FLAGS=... check.sh SOURCE-ROOT FOLDER... (the system's folders,
# PARLOTEX_SYSTEM_FOLDERS)
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: check.sh SOURCE-ROOT FOLDER..." >&2
  exit 2
fi
root=$1
shift
folders=("$@")

# The real-mode build's own code-generation flags (PARLOTEX_REALMODE_FLAGS, one list in
# the top CMakeLists.txt), as ctest hands them over.
if [ -z "${PARLOTEX_REALMODE_FLAGS:-}" ]; then
  echo "check.sh: PARLOTEX_REALMODE_FLAGS (the real-mode compiler flags) is not set" >&2
  exit 2
fi
read -r -a realmode <<<"$PARLOTEX_REALMODE_FLAGS"
flags=(-std=c++20 "${realmode[@]}" -isystem "$(g++ -print-file-name=include)" -I "$root" -c)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t sources < <(cd "$root" && for f in "${folders[@]}"; do
  [ -d "$f" ] && find "$f" -name '*.cpp'; done | sort)
if [ ${#sources[@]} -eq 0 ]; then
  echo "freestanding: no system sources found under $root" >&2
  exit 1
fi

failed=0
for src in "${sources[@]}"; do
  obj="$work/$(echo "$src" | tr '/' '_').o"
  if ! g++ "${flags[@]}" "$root/$src" -o "$obj" 2>"$obj.log"; then
    echo "freestanding: $src does not compile freestanding:" >&2
    cat "$obj.log" >&2
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 1

# Names the system may call: every function declared in platform/services.h.
allowed=$(grep -oE '\b[A-Za-z_][A-Za-z0-9_]*\s*\(' "$root/platform/services.h" |
          sed -E 's/\s*\($//' | sort -u)
defined=$(nm --defined-only -C "$work"/*.o | awk 'NF>=3 {$1=""; $2=""; sub(/^  /,""); print}' |
          sed -E 's/\(.*$//' | sort -u)

bad=0
for obj in "$work"/*.o; do
  while read -r symbol; do
    [ -n "$symbol" ] || continue
    name=$(echo "$symbol" | sed -E 's/\(.*$//')
    case "$name" in memcpy|memset|memmove) continue ;; esac
    if grep -qxF "$name" <<<"$allowed" || grep -qxF "$name" <<<"$defined"; then
      continue
    fi
    echo "freestanding: $(basename "$obj" .o | tr '_' '/') references $symbol," \
         "which is neither a platform service nor system code" >&2
    bad=1
  done < <(nm -u -C "$obj" | awk '{$1=""; sub(/^ /,""); print}')
done
[ $bad -eq 0 ] || exit 1
echo "freestanding: ${#sources[@]} system sources compile for real mode and use only the platform services"
