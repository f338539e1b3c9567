#!/usr/bin/env bash
# Installs what the build and the tests need (only what is missing), builds with
# warnings as errors and the address/undefined sanitizers, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
# Started with an empty environment (env -i, cron), bash looks commands up in a
# default PATH of its own but passes none on, and cmake needs one to find its files.
export PATH

./tools/install-deps.sh test
# The source as .clang-format wants it, and no include against the layers.
./tools/check_source.sh

# build/ is this script's alone (./run.sh builds in build-run/), and every option
# is set each time, so a cache left by another configuration cannot switch the
# tests off or the sanitizers on elsewhere.
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPEDIDO_WERROR=ON -DPEDIDO_SANITIZE=ON -DPEDIDO_TESTS=ON -DPEDIDO_BENCH=OFF >/dev/null
cmake --build build -j"$jobs"
cd build
# A run that finds no test is a failure, not a pass.
ctest --output-on-failure --no-tests=error -j"$jobs" "$@"

# The installed layout and the Debian package: the program, the shipped empty
# table, the manual page naming the table where this prefix puts it, and the
# copyright and changelog land in place, and the program runs.
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }
installed=(bin/pedido lib/pedido/pedido-export-pdf.so lib/pedido/pedido-export-xlsx.so share/pedido/ITENS.dbf share/man/man1/pedido.1.gz
  share/doc/pedido/copyright share/doc/pedido/changelog.gz share/bash-completion/completions/pedido)
# check_manual_page FILE DATADIR: the page is clean groff and names DATADIR's table.
check_manual_page() {
  local text warnings
  text="$(zcat "$1")"
  warnings="$(groff -man -t -ww -z -Tutf8 <<<"$text" 2>&1)"
  [ -z "$warnings" ] || fail "pedido(1): $warnings"
  grep -qF "$2/ITENS.dbf" <<<"$text" || fail "pedido(1) does not name $2/ITENS.dbf"
  ! grep -q '@[A-Z_]*@' <<<"$text" || fail "pedido(1) keeps a placeholder: $(grep -o '@[A-Z_]*@' <<<"$text" | head -1)"
}

cmake --install . --prefix "$stage/usr" >/dev/null
for f in "${installed[@]}"; do
  [ -f "$stage/usr/$f" ] || fail "$f is not installed"
done
cmp -s "$stage/usr/share/pedido/ITENS.dbf" ../data/ITENS.dbf || fail "the installed table is not data/ITENS.dbf"
check_manual_page "$stage/usr/share/man/man1/pedido.1.gz" "$stage/usr/share/pedido"
status=0
"$stage/usr/bin/pedido" </dev/null >/dev/null 2>"$stage/stderr" || status=$?
[ "$status" -eq 2 ] && grep -qx 'pedido: standard input is not a terminal' "$stage/stderr" ||
  fail "bin/pedido without a terminal: exit $status, $(cat "$stage/stderr")"
[ "$("$stage/usr/bin/pedido" --export=csv "$stage/usr/share/pedido")" = $'COD,DESCRICAO,PRECO,QTD,TOTAL,DATA\r' ] ||
  fail "bin/pedido --export=csv does not export the shipped table"
[ "$("$stage/usr/bin/pedido" --check "$stage/usr/share/pedido")" = "ITENS.dbf: 0 records, 0 live, 0 problems" ] ||
  fail "bin/pedido --check does not find the shipped table sound"
# bash-completion finds the completion where this prefix puts it, as it does on first Tab.
loaded="$(XDG_DATA_DIRS="$stage/usr/share" bash -c \
  'source /usr/share/bash-completion/bash_completion; _completion_loader pedido; complete -p pedido')"
[ "$loaded" = "complete -F _pedido pedido" ] || fail "bash-completion does not load the installed completion: $loaded"

cpack -G DEB -B "$stage/deb" >"$stage/cpack.log" 2>&1 || { cat "$stage/cpack.log" >&2; fail "cpack failed"; }
deb="$(ls "$stage"/deb/pedido_*.deb)"
dpkg-deb -x "$deb" "$stage/deb/root"
for f in "${installed[@]}"; do
  [ -f "$stage/deb/root/usr/$f" ] || fail "$f is not in $(basename "$deb")"
done
check_manual_page "$stage/deb/root/usr/share/man/man1/pedido.1.gz" /usr/share/pedido
depends="$(dpkg-deb -f "$deb" Depends)"
for p in libc6 libncursesw6 libtinfo6 libstdc++6 libcairo2 libxlsxwriter4 fonts-dejavu-core; do
  tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$p" || fail "the package does not depend on $p: $depends"
done
lintian --fail-on error "$deb" >"$stage/lintian.log" 2>&1 ||
  { cat "$stage/lintian.log" >&2; fail "lintian finds errors in $(basename "$deb")"; }

# The order sheet and the workbook, whose writers are modules the program
# finds from its own place, from the packaged program and from the installed
# tree, on the shipped table.
order="$stage/order"
mkdir "$order" && cp ../data/ITENS.dbf "$order/"
for program in "$stage/deb/root/usr/bin/pedido" "$stage/usr/bin/pedido"; do
  for format in pdf xlsx; do
    "$program" --export=$format --output="$order.$format" "$order" 2>"$stage/stderr" ||
      fail "$program cannot export $format: $(cat "$stage/stderr")"
  done
  pdfinfo "$order.pdf" >/dev/null 2>&1 || fail "pdfinfo cannot read the order sheet of $program"
  /usr/bin/python3 -c 'import openpyxl, sys; openpyxl.load_workbook(sys.argv[1])' "$order.xlsx" ||
    fail "openpyxl cannot read the workbook of $program"
done

# The other options of the packaged program, each from its first line of output.
packaged="$stage/deb/root/usr/bin/pedido"
"$packaged" --help | head -1 | grep -qxF 'Usage: pedido [OPTION]... [DIRECTORY]' || fail "the packaged program's --help"
"$packaged" --version | grep -qxE 'pedido [0-9]+\.[0-9]+\.[0-9]+' || fail "the packaged program's --version"
"$packaged" --export=json "$order" | jq -e '.items == [] and .total == 0' >/dev/null ||
  fail "jq does not read an empty order from the packaged program's json"
"$packaged" --export=text "$order" | head -1 | grep -q '^ Codigo   Descricao' || fail "the packaged program's text sheet"
[ "$("$packaged" --repair "$order")" = "ITENS.dbf: 0 records, 0 live, 0 problems" ] && [ ! -e "$order/ITENS.dbf.bak" ] ||
  fail "the packaged program's --repair does not leave the sound shipped table alone"
