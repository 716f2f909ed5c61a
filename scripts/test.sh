#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
# The "ci" preset: the development build with warnings as errors.
PRESET="${PRESET:-ci}" bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"
cd "$BUILD_DIR"
ctest --output-on-failure -j "${TEST_JOBS:-$(nproc)}" "$@"
# The bounded fuzz run over the terminal model (its own sanitizer build in build-fuzz).
(cd - >/dev/null && bash scripts/fuzz.sh)
