#!/usr/bin/env bash
# The whole benchmark in one command: installs what is missing, builds the
# release build, makes (or reuses) the tables, then runs the floor, the peers
# and the program side by side on the same files (with all cores, and pinned
# to one and to two cores) and prints medians and ratios; the key and handler
# figures again with a catalogue of 9,999 products loaded, and the catalogue's
# own costs (loading, lookup, the F2 list's narrowing).
#
#   bench/run.sh                       # 10 k, 100 k, 1 M and 10 M records
#   BENCH_MAX=1000000 bench/run.sh     # a quick run without 10 M
#   BENCH_MAX=100000000 bench/run.sh   # with 100 M too (4.5 GB; no peers at that size)
#
# Tables are cached in bench/out/<N>/ITENS.dbf (5 % marked, start value 1) with
# their exact total in total.txt; the last report is kept in bench/out/last-run.txt.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="$root/build-bench"
out="$here/out"
max=${BENCH_MAX:-10000000}
fraction=0.05
start_value=1

"$root/tools/install-deps.sh" bench

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPEDIDO_BENCH=ON -DPEDIDO_TESTS=OFF >/dev/null
if ! cmake --build "$build" -j"$jobs" --target pedido make_table floor shp_sum handler_bench pty_bench sync_bench \
    catalog_bench >"$build/bench-build.log" 2>&1; then
  tail -40 "$build/bench-build.log" >&2
  exit 1
fi

sizes=()
for n in 10000 100000 1000000 10000000 100000000; do
  [ "$n" -le "$max" ] && sizes+=("$n")
done

mkdir -p "$out"
for n in "${sizes[@]}"; do
  dir="$out/$n"
  params="$n $fraction $start_value"
  # Made again when missing, made with other parameters, or changed since.
  if [ ! -f "$dir/ITENS.dbf" ] || [ ! -f "$dir/total.txt" ] || [ "$(cat "$dir/params" 2>/dev/null)" != "$params" ] ||
     [ "$dir/ITENS.dbf" -nt "$dir/total.txt" ]; then
    mkdir -p "$dir"
    echo "making $n records..." >&2
    "$build/bench/make_table" "$n" "$fraction" "$start_value" "$dir/ITENS.dbf" >"$dir/total.txt.new"
    mv "$dir/total.txt.new" "$dir/total.txt"
    echo "$params" >"$dir/params"
  fi
  cat "$dir/ITENS.dbf" >/dev/null  # warm page cache
done

# A catalogue of 9,999 products (the most codes there are) for the key and
# handler figures with one loaded, beside those without.
mkdir -p "$out/catalog"
"$build/bench/catalog_bench" --csv "$out/catalog/produtos.csv" >"$out/catalog/sizes.txt"
products=$(awk '$1 == "products" {print $2}' "$out/catalog/sizes.txt")
text_bytes=$(awk '$1 == "text_bytes" {print $2}' "$out/catalog/sizes.txt")

/usr/bin/python3 "$here/compare.py" --build "$build" --out "$out" --catalog "$out/catalog/produtos.csv" \
  --catalog-products "$products" --catalog-text-bytes "$text_bytes" "${sizes[@]}" | tee "$out/last-run.txt"
# The catalogue's own costs: loading 9,999 products against a plain read of
# the same file, a lookup and each narrowing of the F2 list against a frame.
{
  echo
  echo "The catalogue, 9,999 products (medians in microseconds; ratios against the baseline of the same run)"
  "$build/bench/catalog_bench" 101 | sed 's/^/  /'
} | tee -a "$out/last-run.txt"
# What the sync before a screen answer costs each stored item, on the disk of
# bench/out (where the program's tables would live), against the same items
# stored without it, the two alternating in one run.
mkdir -p "$out/sync"
"$build/bench/sync_bench" "$root/data/ITENS.dbf" "$out/sync" 200 11 | tee -a "$out/last-run.txt"
