#!/usr/bin/env bash
# Installs what the build and the tests need (only what is missing), builds with
# warnings as errors and the address/undefined sanitizers, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
# Started with an empty environment (env -i, cron), bash looks commands up in a
# default PATH of its own but passes none on, and cmake needs one to find its files.
export PATH
# The checks below compare English messages: the C locale and no LANGUAGE,
# whatever the caller reads. The checks in Portuguese set their own locale.
export LC_ALL=C
unset LANGUAGE

# One line as each phase starts, so that a slow machine can be told from a hung one.
phase() { echo "test.sh: $* ($(date +%T))" >&2; }

phase "packages: installing what the build and the tests need (only what is missing)"
./tools/install-deps.sh test
phase "source check: clang-format and the layers"
# The source as .clang-format wants it, and no include against the layers.
./tools/check_source.sh

# build/ is this script's alone (./run.sh builds in build-run/), and every option
# is set each time, so a cache left by another configuration cannot switch the
# tests off or the sanitizers on elsewhere.
jobs=$(nproc 2>/dev/null || echo 2)
phase "build: build/, with the sanitizers, $jobs jobs"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPEDIDO_WERROR=ON -DPEDIDO_SANITIZE=ON -DPEDIDO_TESTS=ON -DPEDIDO_BENCH=OFF >/dev/null
cmake --build build -j"$jobs"
cd build
phase "tests: every tier"
# A run that finds no test is a failure, not a pass.
ctest --output-on-failure --no-tests=error -j"$jobs" "$@"

# The installed layout and the Debian package: the program, the shipped empty
# table, the manual page naming the table where this prefix puts it, and the
# copyright and changelog land in place, and the program runs.
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }
installed=(bin/pedido lib/pedido/pedido-export-pdf.so lib/pedido/pedido-export-xlsx.so share/pedido/ITENS.dbf share/man/man1/pedido.1.gz share/man/pt_BR/man1/pedido.1.gz
  share/locale/pt_BR/LC_MESSAGES/pedido.mo
  share/doc/pedido/copyright share/doc/pedido/changelog.gz share/bash-completion/completions/pedido)
# groff_warnings DEVICE LOCALE FILE: what groff says rendering the page FILE for
# DEVICE under LOCALE, as man does (-k: the page's UTF-8 through preconv).
groff_warnings() { LC_ALL=$2 groff -k -man -t -ww -z -T"$1" "$3" 2>&1; }
# check_manual_pages MANDIR DATADIR: both pages are clean groff (the English one
# for the ASCII device of the C locale too) and name DATADIR's table.
check_manual_pages() {
  local page text warnings how
  for page in "$1/man1/pedido.1.gz" "$1/pt_BR/man1/pedido.1.gz"; do
    text="$stage/page.1"
    zcat "$page" >"$text"
    how=("utf8 C.UTF-8" "utf8 C")
    [[ "$page" == */pt_BR/* ]] || how+=("ascii C" "ascii C.UTF-8")
    for h in "${how[@]}"; do
      warnings="$(groff_warnings $h "$text")"
      [ -z "$warnings" ] || fail "$page, groff -T$h: $warnings"
    done
    grep -qF "$2/ITENS.dbf" "$text" || fail "$page does not name $2/ITENS.dbf"
    ! grep -q '@[A-Z_]*@' "$text" || fail "$page keeps a placeholder: $(grep -o '@[A-Z_]*@' "$text" | head -1)"
  done
}
# The Portuguese page is the English one translated: the same sections, lists
# and examples in the same order, and the same options, numbers and placeholders.
page_structure() { grep -o '^\.\(SH\|SS\|TP\|PP\|IP\|RS\|RE\|EX\|EE\|TS\|TE\)\b' "$1" | tr '\n' ' '; }
page_tokens() { grep -o '\\-\\-[a-z]*\|DBFNTX/[0-9]*\|\b[0-9]\{2,\}\b\|@[A-Z_]*@' "$1" | grep -vx '\\-\\-name\|\\-\\-nome' | sort -u; }
[ "$(page_structure ../doc/pedido.1)" = "$(page_structure ../doc/pt_BR/pedido.1)" ] ||
  fail "doc/pt_BR/pedido.1 has not the sections and lists of doc/pedido.1: translate what changed"
[ "$(page_tokens ../doc/pedido.1)" = "$(page_tokens ../doc/pt_BR/pedido.1)" ] ||
  fail "doc/pt_BR/pedido.1 and doc/pedido.1 name other options or numbers: $(diff <(page_tokens ../doc/pedido.1) <(page_tokens ../doc/pt_BR/pedido.1) | grep '^[<>]' | tr '\n' ' ')"

# A Brazilian locale of its own (the machine needs none installed), for the
# installed and the packaged program in Portuguese.
# speaks_portuguese PROGRAM: its help and a usage error are in Portuguese under LANG=pt_BR.UTF-8.
speaks_portuguese() {
  local said
  said="$(env -u LC_ALL LSAN_OPTIONS=detect_leaks=0 LOCPATH="$stage/locales" LANG=pt_BR.UTF-8 "$1" --help | head -1 || true)"
  [ "$said" = "Uso: pedido [OPÇÃO]... [DIRETÓRIO]" ] || fail "$1 --help under LANG=pt_BR.UTF-8: $said"
  said="$(env -u LC_ALL LSAN_OPTIONS=detect_leaks=0 LOCPATH="$stage/locales" LANG=pt_BR.UTF-8 "$1" --bogus 2>&1 | head -1 || true)"
  [ "$said" = "pedido: opção não reconhecida '--bogus'" ] || fail "$1 --bogus under LANG=pt_BR.UTF-8: $said"
}
# speaks_portuguese_manual MANDIR: man -L pt_BR finds the Portuguese page there.
speaks_portuguese_manual() {
  local said
  said="$(env -u LC_ALL LANG=C.UTF-8 MANPATH="$1" MANWIDTH=80 man -L pt_BR pedido 2>&1 | grep -m1 -x ' *NOME *' || true)"
  [ -n "$said" ] || fail "man -L pt_BR pedido does not show the Portuguese page from $1"
}

phase "install check: cmake --install into a temporary prefix"
mkdir -p "$stage/locales"
localedef -i pt_BR -f UTF-8 "$stage/locales/pt_BR.UTF-8" 2>/dev/null || [ -d "$stage/locales/pt_BR.UTF-8" ] ||
  fail "localedef cannot build pt_BR.UTF-8 (Debian package locales)"
cmake --install . --prefix "$stage/usr" >/dev/null
for f in "${installed[@]}"; do
  [ -f "$stage/usr/$f" ] || fail "$f is not installed"
done
cmp -s "$stage/usr/share/pedido/ITENS.dbf" ../data/ITENS.dbf || fail "the installed table is not data/ITENS.dbf"
check_manual_pages "$stage/usr/share/man" "$stage/usr/share/pedido"
speaks_portuguese "$stage/usr/bin/pedido"
speaks_portuguese_manual "$stage/usr/share/man"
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

phase "package check: cpack -G DEB, lintian, the packaged program"
cpack -G DEB -B "$stage/deb" >"$stage/cpack.log" 2>&1 || { cat "$stage/cpack.log" >&2; fail "cpack failed"; }
deb="$(ls "$stage"/deb/pedido_*.deb)"
dpkg-deb -x "$deb" "$stage/deb/root"
for f in "${installed[@]}"; do
  [ -f "$stage/deb/root/usr/$f" ] || fail "$f is not in $(basename "$deb")"
done
check_manual_pages "$stage/deb/root/usr/share/man" /usr/share/pedido
speaks_portuguese "$stage/deb/root/usr/bin/pedido"
depends="$(dpkg-deb -f "$deb" Depends)"
for p in libc6 libncursesw6 libtinfo6 libstdc++6 libcairo2 libxlsxwriter4 fonts-dejavu-core; do
  tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$p" || fail "the package does not depend on $p: $depends"
done
# The README lists the package's Depends, those of a release build. This build
# also depends on the sanitizers' libraries, and links cairo's freetype and zlib
# itself where a release build does not: those, and only those, may be more.
readme_depends="$(sed -n '/^Its Depends: /,/^$/p' ../README.md | tr '\n' ' ' | sed 's/^Its Depends: //' |
  tr ',' '\n' | sed 's/^ *//; s/[ .]*$//' | grep . | sort)"
package_depends="$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | sort)"
missing_from_package="$(comm -23 <(echo "$readme_depends") <(echo "$package_depends"))"
missing_from_readme="$(comm -13 <(echo "$readme_depends") <(echo "$package_depends") |
  grep -vx 'libasan[0-9]*\|libubsan[0-9]*\|libfreetype6\|zlib1g' || true)"
[ -z "$missing_from_package$missing_from_readme" ] ||
  fail "README.md's Depends are not the package's: README only: $(echo $missing_from_package); package only: $(echo $missing_from_readme)"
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
