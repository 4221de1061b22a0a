#!/usr/bin/env bash
# Installs what the tree needs, builds the client and runs it with the given parameters.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVX_BUILD_TESTS=OFF \
  -DKVX_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target KVXClient
exec build/src/client/KVXClient "$@"
