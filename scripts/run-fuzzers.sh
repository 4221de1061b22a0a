#!/usr/bin/env bash
# Runs every fuzz target from its committed corpus fuzz/corpus/<target>/ on a fixed total budget:
# KVX_FUZZ_BUDGET seconds of wall time (default 240) shared out over KVX_JOBS cores (default all),
# so that the run takes about the budget however many targets there are; each target first
# replays its whole corpus. New inputs go to a scratch copy, so the tree is never changed; a crash
# fails the run and leaves its input in <build>/crashes/.
# KVX_FUZZ_BUILD names a build folder whose fuzz targets are built already (the test command's
# build-test); without it the targets are built in build-fuzz with clang.
# KVX_FUZZ_SECONDS, when set, gives each target that many seconds instead. KVX_FUZZ_MERGE=1 then
# adds the inputs that reached new code to the committed corpora (to be committed by hand).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KVX_JOBS:-$(nproc)}
budget=${KVX_FUZZ_BUDGET:-240}

build=${KVX_FUZZ_BUILD:-}
if [ -z "$build" ]; then
  build=build-fuzz
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    -DKVX_FUZZ=ON -DKVX_BUILD_TESTS=OFF -DKVX_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target kvx_fuzz_targets
fi

targets=$(find fuzz -maxdepth 1 -name 'fuzz_*.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
[ -n "$targets" ] || exit 0
count=$(printf '%s\n' $targets | wc -l)
seconds=${KVX_FUZZ_SECONDS:-$(((budget * jobs + count - 1) / count))}
echo "$count fuzz targets, $seconds s each, $jobs at a time"

mkdir -p "$build/crashes" "$build/scratch"
run_one() {
  local target=$1 seconds=$2 build=$3
  local corpus=fuzz/corpus/$target scratch=$build/scratch/$target
  local seeds=0
  rm -rf "$scratch" && mkdir -p "$scratch"
  if [ -d "$corpus" ]; then
    cp -r "$corpus"/. "$scratch"/
    seeds=$(find "$corpus" -type f | wc -l)
  fi
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$target-" "$scratch" >"$build/$target.log" 2>&1; then
    echo "FUZZ FAILURE: $target"; tail -n 40 "$build/$target.log"; return 1
  fi
  if [ "${KVX_FUZZ_MERGE:-0}" = "1" ]; then
    mkdir -p "$corpus"
    "$build/fuzz/$target" -merge=1 "$corpus" "$scratch" >"$build/$target.merge.log" 2>&1 ||
      { echo "FUZZ MERGE FAILURE: $target"; tail -n 20 "$build/$target.merge.log"; return 1; }
  fi
  local replayed executions
  replayed=$(grep -m1 -o 'INITED.*corp: [0-9]*' "$build/$target.log" | grep -o '[0-9]*$' || true)
  executions=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/$target.log" |
    grep -o '[0-9]*$')
  echo "$target: corpus of $seeds replayed clean," \
    "$executions executions in $seconds s (${replayed:-?} inputs kept after replay)"
}
export -f run_one
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build"
