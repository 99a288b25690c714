#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test: the plain build, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzzer for a
# bounded time. Ends with one line: "N passed, N failed".
#
# Two builds: the plain one (gcc, with the benchmarks), and one with clang that is both the
# sanitizer build of the tests and the fuzzers' build, so nothing is compiled a third time.
# The fuzzers run side by side, as many at once as there are cores, each for
# KX_FUZZ_SECONDS (60). Each phase says how long it took.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
fuzz_seconds=${KX_FUZZ_SECONDS:-60}
passed=0
failed=0

"$root/scripts/install-deps.sh" || { echo "0 passed, 1 failed"; exit 1; }

# took <what> <start>: how long a phase took since its start (seconds of $SECONDS).
took() {
  echo "-- $1 took $(($SECONDS - $2)) s"
}

# run_ctest <build dir>: adds the directory's test results to the totals.
run_ctest() {
  local log="$1/ctest.log" start=$SECONDS
  ( cd "$1" && ctest --output-on-failure -j "$jobs" --timeout 600 ) 2>&1 | tee "$log" | tail -n 30
  took "tests in $1" "$start"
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
  local dir="$1" start=$SECONDS; shift
  if cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs"; then
    took "build of $dir" "$start"
    return 0
  fi
  echo "BUILD FAILED: $dir"
  failed=$((failed + 1))
  return 1
}

# fuzz <fuzzer>: runs one fuzzer for its time; its outcome goes to <fuzzer>.result.
fuzz() {
  local fuzzer="$1" name dir corpus seeds
  name=$(basename "$fuzzer")
  dir=$(dirname "$fuzzer")
  corpus="$dir/corpus/$name"
  seeds="fuzz/seeds/${name#kx_fuzz_}"
  mkdir -p "$corpus"
  # libFuzzer bounds the fuzzing and each input; the outer limit also bounds what lies
  # outside them (loading a grown corpus, a hang before the first input).
  if timeout --foreground --kill-after=30 $((fuzz_seconds + 300)) \
       "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       -artifact_prefix="$fuzzer-" \
       "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) > "$fuzzer.log" 2>&1; then
    echo "ok ($(grep -Eo 'Done [0-9]+ runs' "$fuzzer.log" | tail -n 1))" > "$fuzzer.result"
  else
    echo "FAILED" > "$fuzzer.result"
  fi
}

# run_fuzzers <build dir>: every fuzzer of the build, $jobs at a time.
run_fuzzers() {
  local start=$SECONDS fuzzers=() fuzzer outcome
  for fuzzer in "$1"/fuzz/kx_fuzz_*; do
    [ -x "$fuzzer" ] && [ -f "$fuzzer" ] && fuzzers+=("$fuzzer")
  done
  if [ ${#fuzzers[@]} -eq 0 ]; then
    echo "NO FUZZERS BUILT"
    failed=$((failed + 1))
    return
  fi
  echo "${#fuzzers[@]} fuzzers, $jobs at a time"
  for fuzzer in "${fuzzers[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
      wait -n
    done
    rm -f "$fuzzer.result"
    fuzz "$fuzzer" &
  done
  wait
  for fuzzer in "${fuzzers[@]}"; do
    outcome=$(cat "$fuzzer.result" 2>/dev/null || echo FAILED)
    echo "fuzz $(basename "$fuzzer"): $outcome"
    if [ "$outcome" = FAILED ]; then
      tail -n 40 "$fuzzer.log"
      failed=$((failed + 1))
    else
      passed=$((passed + 1))
    fi
  done
  took "fuzzing" "$start"
}

echo "== Build and tests"
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo && run_ctest build

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzzers' build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# -O1: the sanitizers' checks stay whole and the fuzzers run at a useful speed.
if build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
     "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
     -DKX_SANITIZE=ON -DKX_FUZZ=ON -DKX_BENCH=OFF; then
  run_ctest build-sanitize
  echo "== Fuzzers, ${fuzz_seconds}s each"
  run_fuzzers build-sanitize
fi

echo "-- all took $SECONDS s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
