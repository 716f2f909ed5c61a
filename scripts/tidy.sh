#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the project's own sources, with the compile commands of
# the build in ./build (or $BUILD_DIR), which must be configured. GCC's -fcoroutines and the
# build's -Werror are left out of the copy clang-tidy reads. Extra arguments go to
# run-clang-tidy, e.g. a file pattern: bash scripts/tidy.sh src/core/relay
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
mkdir -p "$BUILD_DIR/tidy"
sed -e 's/ -fcoroutines / /g' -e 's/ -Werror / /g' "$BUILD_DIR/compile_commands.json" \
  >"$BUILD_DIR/tidy/compile_commands.json"
if [ $# -eq 0 ]; then
  set -- "^$PWD/(src|standin|tests|benchmarks|fuzz)/"
fi
run-clang-tidy -quiet -p "$BUILD_DIR/tidy" -j "${JOBS:-$(nproc)}" "$@"
