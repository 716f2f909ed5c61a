#!/usr/bin/env bash
# The test command (CI runs it through .ci/run): installs what is missing, builds the tree once,
# under AddressSanitizer and UndefinedBehaviorSanitizer with warnings as errors (the "asan-ubsan"
# preset, Clang, build-asan: every program, test and layer check), runs every CTest test of every
# label there once, leak checks included (scripts/sanitize.sh), then the bounded fuzz run over
# the terminal model with the valgrind replay of its corpus. The optimised build (build/, the
# "dev" and "ci" presets) is the run command's and the benchmarks'; this command does not build it.
# Extra arguments go to the CTest run.
set -euo pipefail
cd "$(dirname "$0")/.."
# What the run has to work with, so that a failed build can be read against it.
echo "test.sh: $(nproc) processors, $(awk '/^MemAvailable:/ {print int($2/1048576)}' /proc/meminfo) GiB free memory, $(df -h --output=avail . | tail -n 1 | tr -d ' ') free disk"
# Every test, the acceptance run of the sanitizer build of the program included.
TEST_JOBS="${TEST_JOBS:-$(bash scripts/jobs.sh 1)}" bash scripts/sanitize.sh -- "$@"
# The bounded fuzz run over the terminal model (its own sanitizer build in build-fuzz).
bash scripts/fuzz.sh
