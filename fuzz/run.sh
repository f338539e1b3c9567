#!/usr/bin/env bash
# Builds the table fuzzer with clang (libFuzzer, address and undefined-behaviour
# sanitizers) and runs it for SECONDS on JOBS parallel jobs, growing the
# git-ignored work corpus fuzz/work/corpus from the committed one.
#   fuzz/run.sh SECONDS [JOBS]        (JOBS: half the cores by default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:?usage: fuzz/run.sh SECONDS [JOBS]}
jobs=${2:-$(( $(nproc) / 2 ))}
[ "$jobs" -ge 1 ] || jobs=1

./tools/install-deps.sh fuzz
build=$root/build-fuzz-clang
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=None >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

work=$root/fuzz/work
mkdir -p "$work/corpus" "$work/artifacts" "$work/logs"
# Each job writes its log (fuzz-N.log) into the current directory.
cd "$work/logs"
rm -f fuzz-*.log
"$build/table_fuzzer" "$work/corpus" "$root/fuzz/corpus" "$root/fuzz/regressions" \
  -jobs="$jobs" -workers="$jobs" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=4096 -artifact_prefix="$work/artifacts/" -print_final_stats=1 || true

# Keep the work corpus to the inputs that add coverage.
rm -rf "$work/corpus.merged"
mkdir -p "$work/corpus.merged"
"$build/table_fuzzer" -merge=1 "$work/corpus.merged" "$work/corpus" >"$work/logs/merge.log" 2>&1
rm -rf "$work/corpus"
mv "$work/corpus.merged" "$work/corpus"

echo "jobs: $jobs, seconds per job: $seconds"
grep -h "stat::number_of_executed_units" fuzz-*.log | awk '{n += $2} END {print "executions:", n + 0}'
grep -h "^#[0-9].*cov:" fuzz-*.log | tail -1 | sed 's/^/last status: /'
echo "work corpus: $(ls "$work/corpus" | wc -l) inputs"
found=$(ls "$work/artifacts" | wc -l)
echo "findings in $work/artifacts: $found"
[ "$found" -eq 0 ]
