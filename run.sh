#!/usr/bin/env bash
# Builds pedido when needed and runs it with this script's arguments:
#   ./run.sh [OPTION]... [DIRECTORY]
# (./run.sh --help, ./run.sh --export=pdf --output=o.pdf). When the arguments
# start the editor and its directory (default: the current one) has no
# ITENS.dbf, the shipped empty table is copied there first; the other commands
# get the directory as it is.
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

# Whether the arguments start the editor, read as the program reads them: with
# no option but --codepage (a long option may be cut to a prefix of its own)
# and at most one DIRECTORY. Anything else is a command or a usage error.
editor=1
operands=()
takes_value=0
options_end=0
for arg in "$@"; do
  if [ "$takes_value" -eq 1 ]; then
    takes_value=0
  elif [ "$options_end" -eq 1 ] || [ "$arg" = - ] || [ "${arg#-}" = "$arg" ]; then
    operands+=("$arg")
  elif [ "$arg" = -- ]; then
    options_end=1
  else
    name="${arg#--}"
    name="${name%%=*}"
    if [ "${arg#--}" != "$arg" ] && [ ${#name} -ge 2 ] && [ "${name}" = "$(printf '%s' codepage | cut -c1-${#name})" ]; then
      [ "${arg#*=}" != "$arg" ] || takes_value=1
    else
      editor=0
    fi
  fi
done
[ ${#operands[@]} -le 1 ] || editor=0
directory="${operands[0]:-.}"

if [ "$editor" -eq 1 ] && [ -d "$directory" ] && [ ! -e "$directory/ITENS.dbf" ]; then
  cp "$here/data/ITENS.dbf" "$directory/ITENS.dbf"
  if [ "$directory" = . ]; then
    echo "No ITENS.dbf here: copied the empty table from $here/data." >&2
  else
    echo "No ITENS.dbf in $directory: copied the empty table from $here/data." >&2
  fi
  sleep 1
fi
exec "$build/pedido" "$@"
