#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test: the plain build, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzzer for a
# bounded time. Ends with one line: "N passed, N failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
fuzz_seconds=${KX_FUZZ_SECONDS:-60}
passed=0
failed=0

"$root/scripts/install-deps.sh" || { echo "0 passed, 1 failed"; exit 1; }

# run_ctest <build dir>: adds the directory's test results to the totals.
run_ctest() {
  local log="$1/ctest.log"
  ( cd "$1" && ctest --output-on-failure -j "$jobs" --timeout 600 ) 2>&1 | tee "$log" | tail -n 30
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    return
  fi
  bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  total=$(echo "$line" | sed -E 's/.* out of ([0-9]+).*/\1/')
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

# build <dir> <cmake args...>: configures and builds, counting a failed build as a failure.
build() {
  local dir="$1"; shift
  if cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs"; then
    return 0
  fi
  echo "BUILD FAILED: $dir"
  failed=$((failed + 1))
  return 1
}

echo "== Build and tests"
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo && run_ctest build

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build build-asan -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BENCH=OFF && run_ctest build-asan

echo "== Fuzzers, ${fuzz_seconds}s each"
if CC=clang CXX=clang++ build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_FUZZ=ON -DKX_BENCH=OFF; then
  fuzzers=0
  for fuzzer in build-fuzz/fuzz/kx_fuzz_*; do
    [ -x "$fuzzer" ] || continue
    fuzzers=$((fuzzers + 1))
    name=$(basename "$fuzzer")
    corpus="build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds="fuzz/seeds/${name#kx_fuzz_}"
    # libFuzzer bounds the fuzzing and each input; the outer limit also bounds what lies
    # outside them (loading a grown corpus, a hang before the first input).
    if timeout --kill-after=30 $((fuzz_seconds + 300)) \
         "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
         -artifact_prefix="build-fuzz/$name-" \
         "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) > "build-fuzz/$name.log" 2>&1; then
      echo "fuzz $name: ok ($(grep -Eo 'Done [0-9]+ runs' "build-fuzz/$name.log" | tail -n 1))"
      passed=$((passed + 1))
    else
      echo "fuzz $name: FAILED"; tail -n 40 "build-fuzz/$name.log"
      failed=$((failed + 1))
    fi
  done
  if [ "$fuzzers" -eq 0 ]; then
    echo "NO FUZZERS BUILT"
    failed=$((failed + 1))
  fi
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
