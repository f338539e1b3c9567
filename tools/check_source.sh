#!/usr/bin/env bash
# The checks on the source itself that the build cannot make: every C and C++
# file as .clang-format wants it, and no include against the layers of the
# runtime (core <- text <- table, console <- widgets <- process <- app), with
# curses in the one terminal driver. Fails with what is wrong.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
# The tracked files in a checkout; elsewhere (a copied tree) every one outside
# the build folders.
if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files -- '*.cpp' '*.h' '*.c')
else
  mapfile -t sources < <(find . \( -name '.git' -o -name 'build*' \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print | sed 's|^\./||' | sort)
fi

format_log="$(mktemp)"
trap 'rm -f "$format_log"' EXIT
if ! clang-format --dry-run --Werror "${sources[@]}" 2>"$format_log"; then
  sed -n '1,40p' "$format_log" >&2
  echo "check_source: files differ from .clang-format (clang-format -i FILE)" >&2
  status=1
fi

# What each folder may include from the project, besides itself.
declare -A may_include=(
  [runtime/core]=""
  [runtime/text]="runtime/core"
  [runtime/table]="runtime/core runtime/text"
  [runtime/console]="runtime/core runtime/text"
  [runtime/widgets]="runtime/core runtime/text runtime/table runtime/console"
  [runtime/process]="runtime/core runtime/text runtime/table runtime/console runtime/widgets"
  [app]="runtime app"
)
for file in "${sources[@]}"; do
  case "$file" in
    runtime/*) layer="$(cut -d/ -f1-2 <<<"$file")" ;;
    app/*) layer=app ;;
    *) continue ;;
  esac
  allowed="$layer ${may_include[$layer]-}"
  while IFS= read -r included; do
    ok=0
    for a in $allowed; do
      [[ "$included" == "$a"/* ]] && ok=1
    done
    if [ "$ok" -eq 0 ]; then
      echo "check_source: $file includes $included, against the layers" >&2
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  if [ "$file" != runtime/console/ncurses_terminal.cpp ] && grep -Eq '^#include <(n?curses(w)?|term)\.h>' "$file"; then
    echo "check_source: $file includes curses, which only runtime/console/ncurses_terminal.cpp may" >&2
    status=1
  fi
done
exit "$status"
