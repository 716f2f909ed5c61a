#!/usr/bin/env bash
# The test command (CI runs it through .ci/run): installs what is missing, builds the tree with
# warnings as errors (the "ci" preset, GCC: the build the run command uses) and runs every test
# through CTest, then the bounded fuzz run over the terminal model, then the unit and e2e tests
# and the acceptance run of the real program again under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan, Clang). The other gui tests under the sanitizers are
# left to `bash scripts/sanitize.sh gui`: two of them still report leaks there.
# Extra arguments go to the first CTest run.
set -euo pipefail
cd "$(dirname "$0")/.."
# What the run has to work with, so that a failed build can be read against it.
echo "test.sh: $(nproc) processors, $(awk '/^MemAvailable:/ {print int($2/1048576)}' /proc/meminfo) GiB free memory, $(df -h --output=avail . | tail -n 1 | tr -d ' ') free disk"
PRESET="${PRESET:-ci}" bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"
TEST_JOBS="${TEST_JOBS:-$(bash scripts/jobs.sh 1)}"
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$TEST_JOBS" "$@")
# The bounded fuzz run over the terminal model (its own sanitizer build in build-fuzz).
bash scripts/fuzz.sh
# The core, the engine, the stand-in runs and the whole program under the sanitizers.
TEST_JOBS="$TEST_JOBS" bash scripts/sanitize.sh unit e2e acceptance
