#!/usr/bin/env bash
# Installs what the tree needs, builds everything and runs every test.
# Then builds the foundation tests with ThreadSanitizer and runs the suites named "...Tsan".
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

if [ "${KVX_SKIP_TSAN:-0}" != "1" ]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVX_SANITIZE=thread \
    -DKVX_BUILD_BENCH=OFF >/dev/null
  cmake --build build-tsan -j "$jobs" --target kvx_foundation_tests
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R "Tsan\." --no-tests=ignore
fi
