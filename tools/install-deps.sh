#!/usr/bin/env bash
# Installs the Debian packages a purpose needs, skipping those already present.
#   build: compiler, CMake, ncursesw, cairo and libxlsxwriter for the PDF and xlsx exports,
#          the DejaVu fonts the PDF embeds, and gettext, which compiles the message catalogs
#   test:  build + GoogleTest, clang-format for the source check, the third-party DBF
#          readers (dbfread, python3-dbf and GDAL, which take the record count from the
#          header), libvterm for screen tests,
#          groff-base and man-db for the manual pages' check, strace for the kill tests,
#          package (the install and package check builds the .deb) and lintian to judge it,
#          jq to read the JSON export, bash-completion to run the completion as bash loads it
#          ncurses-term, foot-terminfo and kitty-terminfo for the terminal types of the key matrix
#          the readers of the PDF and xlsx exports: poppler-utils (pdftotext, pdfinfo, pdffonts),
#          python3-openpyxl, LibreOffice's Calc, and locales to build the Brazilian locale
#          (decimal comma, the Portuguese messages) the tests run under
#   bench: build + Google Benchmark, the peer DBF tools and libvterm for the pty driver
#   docs:  build + libvterm and Pillow for the README's screenshots (drawn in the DejaVu fonts),
#          poppler-utils (pdftoppm) for the picture of the order sheet
#   package: build + dpkg-dev, whose dpkg-shlibdeps gives the .deb its dependencies,
#          and file, which CPack runs on every packaged file before dpkg-shlibdeps
#   fuzz:  build + clang 16 and its runtime libraries (libFuzzer, sanitizers) for fuzz/run.sh;
#          clang 14 cannot compile the standard library's <source_location>
#   clean-machine: debootstrap, which makes the fresh Debian root, and python3, which
#          drives ./run.sh in a pseudo-terminal from outside it (tools/check-clean-machine.sh)
#
# As root it installs; as another user through sudo; without either it names the
# missing packages and the command to run as root, and fails.
set -euo pipefail
purpose=${1:-build}

package=(dpkg-dev file)
packages=(g++ cmake make pkg-config libncurses-dev libcairo2-dev libxlsxwriter-dev fonts-dejavu-core gettext)
case "$purpose" in
  build) ;;
  test) packages+=(libgtest-dev clang-format python3 python3-dbfread python3-dbf gdal-bin libvterm-dev groff-base man-db strace lintian jq bash-completion "${package[@]}"
    ncurses-term foot-terminfo kitty-terminfo
    poppler-utils python3-openpyxl libreoffice-calc-nogui locales) ;;
  bench) packages+=(libbenchmark-dev python3 python3-dbfread gdal-bin libshp-dev libvterm-dev) ;;
  docs) packages+=(libvterm-dev python3 python3-pil poppler-utils) ;;
  package) packages+=("${package[@]}") ;;
  fuzz) packages+=(clang-16 libclang-rt-16-dev) ;;
  clean-machine) packages=(debootstrap python3) ;;
  *) echo "usage: $0 [build|test|bench|docs|package|fuzz|clean-machine]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Other apt runs on the same machine hold the dpkg lock for minutes at a time.
apt_get=(apt-get -o DPkg::Lock::Timeout=600)
if [ "$(id -u)" -eq 0 ]; then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null; then
  as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
else
  echo "pedido ($purpose) needs Debian packages that are not installed: ${missing[*]}" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  apt-get install -y ${missing[*]}" >&2
  exit 1
fi

# What is installed and apt's own progress (each download, unpack and set-up on
# a line), on standard error, so that a long install is seen to move.
echo "install-deps ($purpose): installing ${#missing[@]} Debian packages: ${missing[*]}" >&2
echo "install-deps: apt-get update" >&2
"${as_root[@]}" "${apt_get[@]}" update -q >&2 || true
echo "install-deps: apt-get install" >&2
"${as_root[@]}" "${apt_get[@]}" install -y -q "${missing[@]}" >&2
echo "install-deps ($purpose): done" >&2
