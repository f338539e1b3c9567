#!/usr/bin/env bash
# Makes the README's pictures from a real run: builds the program and the pty
# driver, runs a short order through them and renders the three screens (the
# grid, the entry form, the removal box, and with a catalogue the entry form
# and the F2 list) into doc/images/, then exports that
# order as a PDF order sheet and renders its first page beside them.
#
#   tools/screenshot.sh [BUILD_DIR]     # default: build-screenshot
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build-screenshot}"

"$here/install-deps.sh" docs
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEDIDO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target pedido screenshot_capture >/dev/null

cells="$(mktemp -d)"
trap 'rm -rf "$cells"' EXIT
"$build/tools/screenshot_capture" "$build/pedido" "$root/data/ITENS.dbf" "$cells"
mkdir -p "$root/doc/images"
for screen in grid entry confirm catalog-entry catalog-list; do
  /usr/bin/python3 "$here/render_screen.py" "$cells/$screen.cells" "$root/doc/images/$screen.png"
  echo "doc/images/$screen.png"
done

# The first page of the same order's sheet, from a real export.
"$build/pedido" --export=pdf --title="Pedido 42 – Padaria Pão Quente" --output="$cells/order.pdf" "$cells"
pdftoppm -png -r 64 -f 1 -l 1 -singlefile "$cells/order.pdf" "$root/doc/images/order-sheet"
echo "doc/images/order-sheet.png"
