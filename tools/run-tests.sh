#!/usr/bin/env bash
# make test: builds and tests each build type in a folder of its own, one line each.
#   Debug             BUILD            every test, the DOSBox suites included
#   Release           BUILD-release    the hosted tests (the DOSBox suites run the same .COM)
#   sanitizers        BUILD-sanitize   the hosted tests under ASan and UBSan
#   fuzz              BUILD-fuzz       each fuzz target for PARLOTEX_FUZZ_SECONDS (default 5;
#                                      clang, libFuzzer)
#   package           BUILD-dist       make dist, and its Debian package checked (lintian)
# A build's or a test's full output stays in its folder (build.log, test.log); a failure
# prints it. Usage: run-tests.sh BUILD JOBS [STAGE...] (every stage when none is named;
# make check names Debug alone)
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1
jobs=$2
shift 2
stages=("$@")
passed=0
failed=0
hostedOnly='^(dos|freestanding|layers)\.'

# stage NAME FOLDER CTEST-EXCLUDE CMAKE-ARGUMENTS...
stage() {
  local name=$1 folder=$2 exclude=$3
  shift 3
  if [ ${#stages[@]} -gt 0 ] && [[ ! " ${stages[*]} " == *" $name "* ]]; then
    return
  fi
  local start=$SECONDS
  printf '%-11s' "$name"
  mkdir -p "$folder"
  if ! { cmake -S . -B "$folder" "$@" && cmake --build "$folder" -j "$jobs"; } >"$folder/build.log" 2>&1; then
    echo "build failed:"
    grep -E -A8 'error|Error' "$folder/build.log" | head -n 80
    failed=$((failed + 1))
    return
  fi
  local exclusion=()
  [ -n "$exclude" ] && exclusion=(-E "$exclude")
  (cd "$folder" && ctest --output-on-failure -j "$jobs" "${exclusion[@]}") >"$folder/test.log" 2>&1
  local status=$?
  local summary
  summary=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$folder/test.log" || echo "no test summary")
  local total failures
  total=$(sed -nE 's/.* out of ([0-9]+).*/\1/p' <<<"$summary")
  failures=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed.*/\1/p' <<<"$summary")
  passed=$((passed + ${total:-0} - ${failures:-0}))
  failed=$((failed + ${failures:-0}))
  echo "$summary ($((SECONDS - start)) s)"
  if [ $status -ne 0 ]; then
    [ -z "$failures" ] && failed=$((failed + 1))  # ctest itself failed
    grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$folder/test.log" | tail -n 200
  fi
}

stage Debug "$build" "" -DCMAKE_BUILD_TYPE=Debug
stage Release "$build-release" "$hostedOnly" -DCMAKE_BUILD_TYPE=Release
stage sanitizers "$build-sanitize" "$hostedOnly" -DCMAKE_BUILD_TYPE=Debug -DPARLOTEX_SANITIZE=ON
stage fuzz "$build-fuzz" "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARLOTEX_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DPARLOTEX_FUZZ_SECONDS="${PARLOTEX_FUZZ_SECONDS:-5}"
# The package that make dist makes, checked as Debian would take it.
package() {
  if [ ${#stages[@]} -gt 0 ] && [[ ! " ${stages[*]} " == *" package "* ]]; then
    return
  fi
  local start=$SECONDS folder=$build-dist
  printf '%-11s' package
  mkdir -p "$folder"
  if ! make --no-print-directory dist BUILD="$build" JOBS="$jobs" >"$folder/dist.log" 2>&1; then
    echo "make dist failed:"
    tail -n 40 "$folder/dist.log"
    failed=$((failed + 1))
    return
  fi
  if (cd tests/docs && PARLOTEX_DIST_DEB="$PWD/../../dist/parlotex_1.0_amd64.deb" python3 test_package.py -v) \
      >"$folder/test.log" 2>&1; then
    passed=$((passed + 1))
    echo "lintian clean, $(stat -c %s dist/parlotex_1.0_amd64.deb) bytes ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    echo "failed:"
    tail -n 60 "$folder/test.log"
  fi
}
package
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
