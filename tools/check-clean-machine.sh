#!/usr/bin/env bash
# Proves the README's two commands on a brand-new Debian 12 machine: a minbase
# root made by debootstrap, into which a clean clone of this checkout's HEAD is
# copied, used as root with a bare environment (env -i, no LANG) and no standard
# input. ./test.sh must pass there; then, in a second fresh root, ./run.sh in an
# 80x25 pseudo-terminal must show the entry form and end with 0 on Esc, Esc, and
# a second ./run.sh must say nothing before its screen.
#
#   tools/check-clean-machine.sh        (as root; .ci/run runs it after the tests)
#
# The bare root is made once and kept as a tarball in $cache; every run unpacks
# a fresh copy of it, and nothing is ever written back, so the tarball holds only
# what debootstrap put there. Each run also asks debootstrap which packages a
# minbase root holds today; a tarball holding any other set, or older than 30
# days, is made again. The .deb
# files apt downloads are kept in $cache/archives and put into each fresh root's
# apt cache: only the downloads are saved, every package is still installed
# afresh by the project's own scripts, and apt checks each cached file against
# the mirror's index before using it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
suite=bookworm
cache=/var/cache/pedido-clean-machine
runs=/var/tmp/pedido-clean-machine

[ "$(id -u)" -eq 0 ] || { echo "check-clean-machine: run as root (debootstrap, chroot and mount need it)" >&2; exit 1; }

# This script runs twice, nested. Outside, it owns the run's folder and nothing
# else. Inside, it is the first process of a PID and mount namespace of its own:
# whichever way the inside ends, the kernel ends every process left in the roots
# and their mounts go with the namespace. It is made to end with the outside
# (the outside's signal, or the death of the outside or of unshare, which the
# pdeathsig and --kill-child pass on), so nothing is left but the folder, which
# the outside removes, or the next run when the outside was killed outright.
if [ "${1:-}" != --inside ]; then
  "$here/install-deps.sh" clean-machine
  mkdir -p "$runs"
  for old in "$runs"/run.*; do
    if [ -d "$old" ] && ! kill -0 "${old##*.}" 2>/dev/null; then rm -rf --one-file-system "$old"; fi
  done
  work="$runs/run.$$"
  mkdir "$work"
  unshared=""
  finish() {
    if [ -n "$unshared" ] && kill -0 "$unshared" 2>/dev/null; then
      # The inside, killed, ends its namespace; unshare returns only when the
      # last process in it has gone.
      inside="$(cat "/proc/$unshared/task/$unshared/children" 2>/dev/null || true)"
      kill -KILL ${inside:-$unshared} 2>/dev/null || true
      wait "$unshared" 2>/dev/null || true
      echo "check-clean-machine: stopped; the roots and their mounts are gone" >&2
    fi
    local start=$SECONDS
    rm -rf --one-file-system "$work"
    echo "check-clean-machine: roots removed: $((SECONDS - start)) s" >&2
  }
  trap finish EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # Started in the background so that a signal is handled at once, and with
  # the default signal handling, which bash takes away from a background job
  # and the tests' own signals need.
  env --default-signal setpriv --pdeathsig KILL \
    unshare --mount --pid --fork --kill-child --mount-proc --propagation private "$0" --inside "$work" </dev/null &
  unshared=$!
  status=0
  wait "$unshared" || status=$?
  unshared=""
  exit "$status"
fi
work=$2

commit="$(git -C "$repo" rev-parse HEAD)"
# The mirror the machine's apt already uses for the suite (from sources.list or
# deb822 .sources files alike).
mirror="$(apt-get indextargets --format '$(REPO_URI)' "Codename: $suite" 'Identifier: Packages' 'Component: main' | head -1)"
[ -n "$mirror" ] || { echo "check-clean-machine: no apt source names $suite main" >&2; exit 1; }
arch="$(dpkg --print-architecture)"
tarball="$cache/$suite-minbase-$arch.tar"
mkdir -p "$cache/archives"
# As the first process of its PID namespace this shell would ignore INT and
# TERM without a handler; the outside ends it with KILL, these are for a kill
# from within.
trap 'exit 130' INT
trap 'exit 143' TERM

timings=()
# noted LABEL START: notes how long the step begun at START (in $SECONDS) took.
# Steps are plain commands, not arguments of a wrapper: a function called as
# the left side of || runs with set -e off, and a failed tar or mount in it
# would go unnoticed.
noted() {
  timings+=("$(printf '%-48s %5d s' "$1" $((SECONDS - $2)))")
  echo "check-clean-machine: $1: $((SECONDS - $2)) s" >&2
}

make_bare_root() {
  local fresh="$work/bootstrap"
  debootstrap --variant=minbase "$suite" "$fresh" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -30 "$work/debootstrap.log" >&2; echo "check-clean-machine: debootstrap failed" >&2; return 1; }
  # The .debs debootstrap downloaded are installed already; only their files go.
  rm -f "$fresh"/var/cache/apt/archives/*.deb
  tar -C "$fresh" -cf "$tarball.new" .
  mv "$tarball.new" "$tarball"
  rm -rf --one-file-system "$fresh"
}

# The packages a minbase root made from the mirror today holds, and those the
# cached root holds, one name a line.
minbase_packages() {
  debootstrap --print-debs --variant=minbase "$suite" "$work/print-debs" "$mirror" 2>"$work/print-debs.log" |
    tr ' ' '\n' | sed '/^$/d' | sort
}
cached_packages() {
  tar -xOf "$tarball" ./var/lib/dpkg/status | awk '/^Package:/ { print $2 }' | sort
}
# package_difference: the cached root's packages beyond minbase's and those it
# lacks; nothing when they are the same.
package_difference() {
  local cached beyond lacking
  cached="$(cached_packages)"
  beyond="$(comm -23 <(echo "$cached") <(echo "$minbase") | paste -sd ' ')"
  lacking="$(comm -13 <(echo "$cached") <(echo "$minbase") | paste -sd ' ')"
  echo "${beyond:+beyond minbase: $beyond}${beyond:+${lacking:+; }}${lacking:+lacking: $lacking}"
}

# Held while the tarball is checked and made, so that two runs make it once.
exec 9>"$cache/root.lock"
flock 9
start=$SECONDS
minbase="$(minbase_packages)" ||
  { cat "$work/print-debs.log" >&2; echo "check-clean-machine: debootstrap cannot resolve minbase from $mirror" >&2; exit 1; }
noted "debootstrap --print-debs (what minbase holds)" "$start"
# A cached root that holds one package more (or less) than minbase would be
# a machine that is not brand-new: it is made again, as is one 30 days old.
why=""
if [ -z "$(find "$tarball" -mtime -30 2>/dev/null)" ]; then
  why="none cached, or older than 30 days"
else
  why="$(package_difference)"
fi
if [ -n "$why" ]; then
  echo "check-clean-machine: making the bare $suite root from $mirror ($why; cached in $tarball)" >&2
  start=$SECONDS
  make_bare_root
  noted "debootstrap --variant=minbase, tarball" "$start"
  differ="$(package_difference)"
  [ -z "$differ" ] || { echo "check-clean-machine: debootstrap's root is not what it listed: $differ" >&2; exit 1; }
fi
flock -u 9

# fresh_root NAME: a new copy of the bare root with the kernel file systems a
# shell, apt and a pseudo-terminal need, and the clone of the commit in /root/pedido.
fresh_root() {
  local root="$work/$1"
  mkdir "$root"
  tar -C "$root" -xf "$tarball"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  # The root is thrown away after the run: dpkg need not sync every file it
  # unpacks (minutes for the test tools). What is installed stays the same.
  echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mount -t tmpfs -o mode=755,nosuid dev "$root/dev"
  local node
  for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
    IFS=: read -r name major minor <<<"$node"
    mknod -m 666 "$root/dev/$name" c "$major" "$minor"
  done
  mkdir "$root/dev/pts" "$root/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
  ln -s pts/ptmx "$root/dev/ptmx"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
  ln -s /proc/self/fd "$root/dev/fd"
  ln -s /proc/self/fd/0 "$root/dev/stdin"
  ln -s /proc/self/fd/1 "$root/dev/stdout"
  ln -s /proc/self/fd/2 "$root/dev/stderr"
  git clone -q --no-hardlinks "$repo" "$root/root/pedido"
  git -C "$root/root/pedido" checkout -q --detach "$commit"
  flock "$cache/archives.lock" find "$cache/archives" -maxdepth 1 -name '*.deb' -exec cp -t "$root/var/cache/apt/archives" {} +
}

keep_downloads() {
  flock "$cache/archives.lock" sh -c '
    cp -n "$1"/var/cache/apt/archives/*.deb "$2"/ 2>/dev/null || true
    find "$2" -maxdepth 1 -name "*.deb" -atime +30 -delete' sh "$1" "$cache/archives"
}

# apt_seconds ROOT: the time apt spent installing in ROOT, from its history.
apt_seconds() {
  local total=0 start line
  [ -f "$1/var/log/apt/history.log" ] || { echo 0; return; }
  while read -r line; do
    case "$line" in
      Start-Date:*) start=$(date -d "${line#Start-Date: }" +%s) ;;
      End-Date:*) total=$((total + $(date -d "${line#End-Date: }" +%s) - start)) ;;
    esac
  done <"$1/var/log/apt/history.log"
  echo "$total"
}

echo "check-clean-machine: commit $commit on a fresh $suite minbase root" >&2
start=$SECONDS
fresh_root test
noted "fresh root: unpack, mount, clone" "$start"
start=$SECONDS
status=0
setsid --wait timeout --kill-after=10 40m \
  chroot "$work/test" /bin/sh -c 'cd /root/pedido && exec env -i ./test.sh' </dev/null || status=$?
noted "./test.sh (installs, builds, tests, packages)" "$start"
timings+=("$(printf '%-48s %5d s' "  of which apt-get install" "$(apt_seconds "$work/test")")")
keep_downloads "$work/test"
[ "$status" -eq 0 ] || { echo "check-clean-machine: ./test.sh failed on the clean root (exit $status)" >&2; exit 1; }

start=$SECONDS
fresh_root run
noted "fresh root: unpack, mount, clone" "$start"
said="$work/run-said.txt"
# run_in_pty SECONDS TRANSCRIPT: ./run.sh in the run root's checkout, in an
# 80x25 pseudo-terminal, until the form shows and Esc, Esc ends it.
run_in_pty() {
  python3 "$here/form_and_leave.py" "$1" "$2" \
    chroot "$work/run" /bin/sh -c 'cd /root/pedido && exec env -i TERM=xterm-256color ./run.sh' </dev/null >"$said"
}
start=$SECONDS
status=0
run_in_pty 1800 "$work/run.transcript" || status=$?
noted "./run.sh, first time, until Esc, Esc ends it" "$start"
timings+=("$(printf '%-48s %5d s' "  of which apt-get install" "$(apt_seconds "$work/run")")")
keep_downloads "$work/run"
sed 's/^/  run.sh said: /' "$said" >&2
[ "$status" -eq 0 ] || { echo "check-clean-machine: ./run.sh then Esc, Esc ended with $status, not 0" >&2; exit 1; }
grep -q '^pedido: installing what the build needs' "$said" ||
  { echo "check-clean-machine: the first ./run.sh did not say it was installing and building" >&2; exit 1; }

start=$SECONDS
status=0
run_in_pty 120 "$work/run2.transcript" || status=$?
noted "./run.sh, second time, until Esc, Esc ends it" "$start"
[ "$status" -eq 0 ] || { echo "check-clean-machine: the second ./run.sh then Esc, Esc ended with $status, not 0" >&2; exit 1; }
[ ! -s "$said" ] || { echo "check-clean-machine: the second ./run.sh said: $(cat "$said")" >&2; exit 1; }
untracked="$(git -C "$work/run/root/pedido" status --porcelain)"
[ -z "$untracked" ] || { echo "check-clean-machine: ./run.sh left files git sees: $untracked" >&2; exit 1; }

echo "check-clean-machine: both README commands work on a fresh $suite root ($SECONDS s in all)" >&2
printf '  %s\n' "${timings[@]}" >&2
