#!/usr/bin/env bash
# Installs what the build and the tests need (only what is missing), builds with
# warnings as errors and the address/undefined sanitizers, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh test

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DPEDIDO_WERROR=ON -DPEDIDO_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
cd build
ctest --output-on-failure -j"$jobs" "$@"
