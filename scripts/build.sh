#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything into ./build (or $BUILD_DIR),
# with the configure preset $PRESET when it is set.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/quenmar-ccache}"
BUILD_DIR="${BUILD_DIR:-build}"
if [ -n "${PRESET:-}" ]; then
  # A configure preset of CMakePresets.json, applied on every build so that its settings hold.
  cmake --preset "$PRESET" -B "$BUILD_DIR" >/dev/null
elif [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$BUILD_DIR" -j "${JOBS:-$(bash scripts/jobs.sh 2)}"
