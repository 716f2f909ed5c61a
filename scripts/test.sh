#!/usr/bin/env bash
# The test command (CI runs it through .ci/run): installs what is missing, builds the tree once,
# under AddressSanitizer and UndefinedBehaviorSanitizer with warnings as errors (the "asan-ubsan"
# preset, in build-asan: every program and test, no benchmarks), runs every CTest test there
# (every label, the acceptance run of the real program included, with leak checks), then the
# bounded fuzz run over the terminal model with its valgrind replay. Extra arguments go to CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
# What the run has to work with, so that a failed build can be read against it.
echo "test.sh: $(nproc) processors, $(awk '/^MemAvailable:/ {print int($2/1048576)}' /proc/meminfo) GiB free memory, $(df -h --output=avail . | tail -n 1 | tr -d ' ') free disk"
# Build and every test under the sanitizers (scripts/sanitize.sh with no label: the whole tree).
TEST_JOBS="${TEST_JOBS:-$(bash scripts/jobs.sh 1)}" bash scripts/sanitize.sh -- "$@"
# The bounded fuzz run over the terminal model (its own sanitizer build in build-fuzz).
bash scripts/fuzz.sh
