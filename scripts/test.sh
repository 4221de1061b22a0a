#!/usr/bin/env bash
# Installs what the tree needs, checks formatting and layers, then builds every test and runs it.
# One clang build (build-test) serves the tests, the benchmarks (built, not run) and the fuzz
# targets: AddressSanitizer and UndefinedBehaviorSanitizer everywhere (in place of a plain build,
# to keep CI within its budget), the fuzzers' coverage on the libraries, warnings as errors.
# CTest runs each test binary whole twice, in file order and shuffled, and the peer, process and
# sound cases one process each. gcc, also with warnings as errors, builds the threaded binaries
# and the client under ThreadSanitizer (build-tsan), where the threaded binaries run again. Every
# fuzz target replays its committed corpus and fuzzes on for its share of a fixed budget
# (scripts/run-fuzzers.sh). Both builds compile in batches (unity builds), the test-only code at
# -O0, and link with lld.
# The last lines are a table of the stages with their wall and CPU seconds (CPU: user and system
# time of everything the stage ran).
# Its build folders are its own, so it runs every test whatever scripts/run-client.sh configured.
# KVX_SKIP_TSAN=1 and KVX_SKIP_FUZZ=1 leave those steps out; KVX_JOBS sets the parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${KVX_JOBS:-$(nproc)}
# Sanitizer builds at -O1 with line tables only: what their reports need, at a fraction of the
# compile time of full debug information.
ci_flags=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  -DKVX_WERROR=ON -DKVX_UNITY=ON -DKVX_LLD=ON -DKVX_TESTS_O0=ON -DKVX_BUILD_TESTS=ON)

# child_cpu sets cpu to the seconds of user and system time of the finished children of this
# shell. `times` runs in this shell (a command substitution would count a subshell's children).
cpu_file=$(mktemp)
child_cpu() {
  times >"$cpu_file"
  cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/);
    printf "%.1f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$cpu_file")
}
stage_rows=()
stage_name=""
start_wall=$(date +%s.%N)
child_cpu
start_cpu=$cpu
begin() {
  stage_name=$1
  stage_wall=$(date +%s.%N)
  child_cpu
  stage_cpu=$cpu
  printf '\n== %s (%s)\n' "$stage_name" "$(date -u +%H:%M:%S)"
}
end() {
  child_cpu
  stage_rows+=("$(awk -v n="$stage_name" -v w0="$stage_wall" -v w1="$(date +%s.%N)" \
    -v c0="$stage_cpu" -v c1="$cpu" 'BEGIN { printf "%-42s %8.0f %8.0f", n, w1 - w0, c1 - c0 }')")
  stage_name=""
}
print_table() {
  local rc=$?
  [ -n "$stage_name" ] && end && stage_rows[-1]+="  (failed)"
  child_cpu
  rm -f "$cpu_file"
  printf '\n%-42s %8s %8s\n' "stage" "wall s" "CPU s"
  printf '%s\n' "${stage_rows[@]}"
  awk -v w0="$start_wall" -v w1="$(date +%s.%N)" -v c0="$start_cpu" -v c1="$cpu" \
    -v j="$jobs" 'BEGIN { printf "%-42s %8.0f %8.0f\n", "total (" j " jobs)", w1 - w0, c1 - c0 }'
  exit $rc
}
trap print_table EXIT

begin "install"
bash scripts/install-deps.sh
end

begin "format and layers"
bash scripts/check-format.sh
bash scripts/check-layers.sh
end

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"

begin "clang build: ASan+UBSan, fuzzers"
CC=clang CXX=clang++ cmake -S . -B build-test "${ci_flags[@]}" -DKVX_SANITIZE=address \
  -DKVX_FUZZ=ON -DKVX_BUILD_BENCH=ON >/dev/null
cmake --build build-test -j "$jobs"
end

begin "every test, then every binary shuffled"
ctest --test-dir build-test --output-on-failure --no-tests=error -j "$jobs" --timeout 900
sh tests/ui/screenshot.sh build-test build-test/Testing/Temporary/main-window.png ||
  echo "no main-window picture" >&2
end

if [ "${KVX_SKIP_FUZZ:-0}" != "1" ]; then
  begin "fuzz targets from their corpora"
  KVX_FUZZ_BUILD=build-test KVX_JOBS=$jobs bash scripts/run-fuzzers.sh
  end
fi

if [ "${KVX_SKIP_TSAN:-0}" != "1" ]; then
  begin "gcc build: TSan, the client"
  CC=gcc CXX=g++ cmake -S . -B build-tsan "${ci_flags[@]}" -DKVX_SANITIZE=thread \
    -DKVX_BUILD_BENCH=OFF -DKVX_FUZZ=OFF >/dev/null
  cmake --build build-tsan -j "$jobs" --target kvx_tsan_tests KVXClient
  end

  begin "ThreadSanitizer over the threaded binaries"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure --no-tests=error -j "$jobs" -L tsan \
    --timeout 900
  end
fi
