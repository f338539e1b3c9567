#!/usr/bin/env bash
# Builds pedido when needed and starts it in the current directory. Where that
# directory has no ITENS.dbf, the shipped empty table is copied there first.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

"$here/tools/install-deps.sh" build
if [ ! -f "$here/build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEDIDO_TESTS=OFF >/dev/null
fi
cmake --build "$here/build" --target pedido -j"$(nproc 2>/dev/null || echo 2)" >/dev/null

if [ ! -e ITENS.dbf ]; then
  cp "$here/data/ITENS.dbf" ITENS.dbf
  echo "No ITENS.dbf here: copied the empty table from $here/data." >&2
  sleep 1
fi
exec "$here/build/pedido"
