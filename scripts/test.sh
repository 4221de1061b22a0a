#!/usr/bin/env bash
# Installs what the tree needs, checks formatting and layers, then builds every test and runs it:
# once under AddressSanitizer and UndefinedBehaviorSanitizer (in place of a plain build, to keep
# CI within its budget), each binary once more whole and shuffled, the threaded binaries under
# ThreadSanitizer, and every fuzz target for a while from its committed corpus.
# Its build folders are its own (build-test, build-tsan, build-fuzz), so it runs every test
# whatever scripts/run-client.sh configured before.
# KVX_SKIP_TSAN=1 and KVX_SKIP_FUZZ=1 leave those steps out; KVX_JOBS sets the parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=${KVX_JOBS:-$(nproc)}
step() { printf '\n== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }
# Sanitizer builds at -O1 with line tables only: what their reports need, at a fraction of the
# compile time of full debug information.
ci_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

step "format and layers"
bash scripts/check-format.sh
bash scripts/check-layers.sh

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"

step "build under ASan+UBSan"
cmake -S . -B build-test -G Ninja "${ci_flags[@]}" -DKVX_SANITIZE=address \
  -DKVX_WERROR=ON -DKVX_BUILD_TESTS=ON -DKVX_BUILD_BENCH=ON -DKVX_FUZZ=OFF >/dev/null
cmake --build build-test -j "$jobs"

step "every test, then every binary shuffled"
ctest --test-dir build-test --output-on-failure --no-tests=error -j "$jobs" --timeout 900
sh tests/ui/screenshot.sh build-test build-test/Testing/Temporary/main-window.png ||
  echo "no main-window picture" >&2

if [ "${KVX_SKIP_TSAN:-0}" != "1" ]; then
  step "ThreadSanitizer over the threaded binaries"
  cmake -S . -B build-tsan -G Ninja "${ci_flags[@]}" -DKVX_SANITIZE=thread \
    -DKVX_WERROR=ON -DKVX_BUILD_TESTS=ON -DKVX_BUILD_BENCH=OFF -DKVX_FUZZ=OFF >/dev/null
  cmake --build build-tsan -j "$jobs" --target kvx_tsan_tests
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure --no-tests=error -j "$jobs" -L tsan \
    --timeout 900
fi

if [ "${KVX_SKIP_FUZZ:-0}" != "1" ]; then
  step "fuzz targets from their corpora"
  bash scripts/run-fuzzers.sh
fi

step "done"
