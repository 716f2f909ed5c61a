#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything into ./build (or $BUILD_DIR),
# with the configure preset $PRESET when it is set.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/quenmar-ccache}"
# Builds with precompiled headers (QUENMAR_PCH, the ci preset): ccache caches their users only
# when told to disregard the precompiled header's own macros and time stamps.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
BUILD_DIR="${BUILD_DIR:-build}"
if [ -n "${PRESET:-}" ]; then
  # A configure preset of CMakePresets.json, applied on every build so that its settings hold.
  cmake --preset "$PRESET" -B "$BUILD_DIR" >/dev/null
elif [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$BUILD_DIR" -j "${JOBS:-$(bash scripts/jobs.sh 2)}"
