#!/usr/bin/env bash
# Builds pedido when needed and starts it in the current directory. Where that
# directory has no ITENS.dbf, the shipped empty table is copied there first.
#
# The build is a release build of the program alone, in build-run/ (./test.sh
# has build/). Its output goes to build-run/setup.log and shows only when it fails.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# Started with an empty environment (env -i, cron), bash looks commands up in a
# default PATH of its own but passes none on, and cmake needs one to find its files.
export PATH
build="$here/build-run"
log="$build/setup.log"

if [ ! -x "$build/pedido" ]; then
  echo "pedido: installing what the build needs and building it; this happens once ..." >&2
fi
mkdir -p "$build"
if ! {
  "$here/tools/install-deps.sh" build &&
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DPEDIDO_WERROR=OFF -DPEDIDO_SANITIZE=OFF -DPEDIDO_TESTS=OFF -DPEDIDO_BENCH=OFF &&
    cmake --build "$build" --target pedido -j"$(nproc 2>/dev/null || echo 2)"
} >"$log" 2>&1; then
  cat "$log" >&2
  echo "pedido: the set-up failed; the lines above say why (kept in $log)" >&2
  exit 1
fi

if [ ! -e ITENS.dbf ]; then
  cp "$here/data/ITENS.dbf" ITENS.dbf
  echo "No ITENS.dbf here: copied the empty table from $here/data." >&2
  sleep 1
fi
exec "$build/pedido"
