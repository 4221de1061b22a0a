#!/usr/bin/env bash
# Builds every fuzz target with clang and runs each for KVX_FUZZ_SECONDS (default 30) from its
# committed corpus fuzz/corpus/<target>/, two at a time. New inputs go to a scratch copy, so the
# tree is never changed; a crash fails the run and leaves its input in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${KVX_FUZZ_SECONDS:-30}
jobs=${KVX_JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
  -DKVX_FUZZ=ON -DKVX_BUILD_TESTS=OFF -DKVX_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target kvx_fuzz_targets

mkdir -p build-fuzz/crashes build-fuzz/scratch
run_one() {
  local target=$1 seconds=$2
  local corpus=fuzz/corpus/$target scratch=build-fuzz/scratch/$target
  rm -rf "$scratch" && mkdir -p "$scratch"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$scratch"/
  if ! "build-fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="build-fuzz/crashes/$target-" "$scratch" >"build-fuzz/$target.log" 2>&1; then
    echo "FUZZ FAILURE: $target"; tail -n 40 "build-fuzz/$target.log"; return 1
  fi
  echo "$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/$target.log" |
    grep -o '[0-9]*$') executions in ${seconds} s"
}
export -f run_one
targets=$(find fuzz -maxdepth 1 -name 'fuzz_*.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
[ -n "$targets" ] || exit 0
printf '%s\n' $targets | xargs -P 2 -I{} bash -c 'run_one "$@"' _ {} "$seconds"
