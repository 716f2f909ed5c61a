#!/usr/bin/env bash
# Builds the project (as scripts/build.sh does) and runs the benchmarks, each printing its
# figures beside a baseline from the same run. Without arguments every benchmark runs; with
# names (console, terminal_panes, bench_sync_fleet...) only those. The benchmarks that need a
# display or the stand-in run on a virtual X server with a session bus.
#   bash scripts/bench.sh                # all
#   bash scripts/bench.sh console        # bench_console only
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
# The test command's build leaves the benchmarks out; they are switched back on here.
if [ -f "$BUILD_DIR/build.ninja" ]; then
  cmake -B "$BUILD_DIR" -DQUENMAR_BUILD_BENCHMARKS=ON >/dev/null
fi
bash scripts/build.sh
mapfile -t all < <(find "$BUILD_DIR/benchmarks" -type f -executable -name 'bench_*' ! -name '*_bare' -printf '%f\n' | sort)
if [ "$#" -gt 0 ]; then
  wanted=()
  for name in "$@"; do
    wanted+=("bench_${name#bench_}")
  done
else
  wanted=("${all[@]}")
fi
failed=0
for bench in "${wanted[@]}"; do
  path=$(find "$BUILD_DIR/benchmarks" -type f -executable -name "$bench" | head -1)
  if [ -z "$path" ]; then
    echo "no benchmark $bench in $BUILD_DIR (built: ${all[*]})" >&2
    failed=1
    continue
  fi
  echo "== $bench"
  if ! bash scripts/with-session.sh --xvfb "$path"; then
    echo "$bench failed" >&2
    failed=1
  fi
done
exit "$failed"
