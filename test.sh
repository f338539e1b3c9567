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

# The installed layout and the Debian package: the program, the shipped empty
# table and the manual page land where the manual page says, and the program runs.
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }
cmake --install . --prefix "$stage/usr" >/dev/null
for f in bin/pedido share/pedido/ITENS.dbf share/man/man1/pedido.1.gz; do
  [ -f "$stage/usr/$f" ] || fail "$f is not installed"
done
cmp -s "$stage/usr/share/pedido/ITENS.dbf" ../data/ITENS.dbf || fail "the installed table is not data/ITENS.dbf"
man_warnings="$(zcat "$stage/usr/share/man/man1/pedido.1.gz" | groff -man -t -ww -z -Tutf8 2>&1)"
[ -z "$man_warnings" ] || fail "pedido(1): $man_warnings"
status=0
"$stage/usr/bin/pedido" </dev/null >/dev/null 2>"$stage/stderr" || status=$?
[ "$status" -eq 2 ] && grep -qx 'pedido: standard input is not a terminal' "$stage/stderr" ||
  fail "bin/pedido without a terminal: exit $status, $(cat "$stage/stderr")"
cpack -G DEB -B "$stage/deb" >"$stage/cpack.log" 2>&1 || { cat "$stage/cpack.log" >&2; fail "cpack failed"; }
deb="$(ls "$stage"/deb/pedido_*.deb)"
contents="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/pedido ./usr/share/pedido/ITENS.dbf ./usr/share/man/man1/pedido.1.gz; do
  grep -q " $f\$" <<<"$contents" || fail "$f is not in $(basename "$deb")"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for p in libc6 libncursesw6 libtinfo6 libstdc++6; do
  tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$p" || fail "the package does not depend on $p: $depends"
done
