#!/usr/bin/env bash
# The test command (CI runs it through .ci/run): installs what is missing, builds the tree with
# warnings as errors (the "ci" preset) and runs every test through CTest; then runs the unit and
# e2e tests again under AddressSanitizer and UndefinedBehaviorSanitizer (scripts/sanitize.sh,
# in build-asan), and last the bounded fuzz run over the terminal model. The gui tests under the
# sanitizers are left to `bash scripts/sanitize.sh` (every label), which keeps this run short.
# Extra arguments go to the first CTest run.
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET="${PRESET:-ci}" bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"
(cd "$BUILD_DIR" && ctest --output-on-failure -j "${TEST_JOBS:-$(nproc)}" "$@")
bash scripts/sanitize.sh unit e2e
# The bounded fuzz run over the terminal model (its own sanitizer build in build-fuzz).
bash scripts/fuzz.sh
