#!/usr/bin/env bash
# Every C++ file of the tree is formatted by the repository's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp' | xargs -0 -r clang-format --dry-run -Werror
