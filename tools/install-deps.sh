#!/usr/bin/env bash
# Installs the Debian packages a purpose needs, skipping those already present.
#   build: compiler, CMake, ncursesw
#   test:  build + GoogleTest, the third-party DBF readers, libvterm for screen tests,
#          dpkg-dev and groff-base for the install and package check, strace for the kill tests
#   bench: build + Google Benchmark, the peer DBF tools and libvterm for the pty driver
#   docs:  build + libvterm, Pillow and the DejaVu fonts for the README's screenshots
#   package: build + dpkg-dev, whose dpkg-shlibdeps gives the .deb its dependencies
#   fuzz:  build + clang 16 and its runtime libraries (libFuzzer, sanitizers) for fuzz/run.sh;
#          clang 14 cannot compile the standard library's <source_location>
set -euo pipefail
purpose=${1:-build}

packages=(g++ cmake make pkg-config libncurses-dev)
case "$purpose" in
  test) packages+=(libgtest-dev python3 python3-dbfread gdal-bin libvterm-dev dpkg-dev groff-base strace) ;;
  bench) packages+=(libbenchmark-dev python3 python3-dbfread gdal-bin libshp-dev libvterm-dev) ;;
  docs) packages+=(libvterm-dev python3 python3-pil fonts-dejavu-core) ;;
  package) packages+=(dpkg-dev) ;;
  fuzz) packages+=(clang-16 libclang-rt-16-dev) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q >/dev/null || true
"${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}" >/dev/null
