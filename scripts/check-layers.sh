#!/usr/bin/env bash
# Holds each library to the include prefixes it may use and to the CMake links it declares.
set -euo pipefail
exec python3 "$(dirname "$0")/check_layers.py" "$@"
