#!/usr/bin/env bash
# The freestanding check must refuse a system source that includes a standard-library
# header, allocates with new, or divides 64-bit numbers (real mode has no helpers for it).
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
check="$root/tests/freestanding/check.sh"

declare -A offenders=(
  [standard_header]='#include <vector>
int size() { return static_cast<int>(std::vector<int>(3).size()); }'
  [c_library_header]='#include <string.h>
unsigned long length(const char* s) { return strlen(s); }'
  [heap]='struct Node { int value; };
Node* make() { return new Node{1}; }'
  [wide_division]='unsigned long long halve(unsigned long long a, unsigned long long b) { return a / b; }'
)

status=0
for name in "${!offenders[@]}"; do
  tree=$(mktemp -d)
  mkdir -p "$tree/platform" "$tree/core"
  cp "$root/platform/services.h" "$tree/platform/"
  printf '%s\n' "${offenders[$name]}" >"$tree/core/offender.cpp"
  if bash "$check" "$tree" core >/dev/null 2>&1; then
    echo "check_catches_hosted_code: the check accepted core/offender.cpp ($name)" >&2
    status=1
  else
    echo "check_catches_hosted_code: refused $name as it should"
  fi
  rm -rf "$tree"
done
exit $status
