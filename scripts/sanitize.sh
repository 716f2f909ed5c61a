#!/usr/bin/env bash
# Builds the tree under AddressSanitizer and UndefinedBehaviorSanitizer (the "asan-ubsan" preset,
# in build-asan) and runs its tests through CTest: without labels, the whole tree and every test
# of every label (the test command's build and test run); with labels (unit, e2e, gui), only the
# targets those tests need and those tests, and with "acceptance" the acceptance run of the
# sanitizer build of the program, e.g. `bash scripts/sanitize.sh unit e2e acceptance`.
# LeakSanitizer reads scripts/lsan.supp, which covers Qt's and QML's own allocations only.
# Extra CTest arguments follow "--".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/quenmar-ccache}"
# The build uses precompiled headers (QUENMAR_PCH): ccache caches their users only when told to
# leave the precompiled header's own time stamps and definitions out of its checks.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
JOBS="${JOBS:-$(bash scripts/jobs.sh 3)}"

labels=()
with_acceptance=0
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  case "$1" in
    unit|e2e|gui) labels+=("$1") ;;
    acceptance) with_acceptance=1 ;;
    *) echo "sanitize: unknown label '$1' (unit, e2e, gui or acceptance)" >&2; exit 2 ;;
  esac
  shift
done
[ "${1:-}" = "--" ] && shift

cmake --preset asan-ubsan >/dev/null
# "acceptance": the acceptance run, which drives the sanitizer build of the program itself.
run_acceptance() {
  cmake --build --preset asan-ubsan -j "$JOBS" --target tst_acceptance
  ctest --preset asan-ubsan -R '^acceptance$' "$@"
}
if [ ${#labels[@]} -eq 0 ] && [ "$with_acceptance" -eq 1 ]; then
  run_acceptance "$@"
  exit 0
fi
if [ ${#labels[@]} -eq 0 ]; then
  cmake --build --preset asan-ubsan -j "$JOBS"
  ctest --preset asan-ubsan -j "${TEST_JOBS:-$JOBS}" "$@"
  exit 0
fi

# The tests of those labels that the extra CTest arguments select (-R, -E and the like), and what
# they need built: tst_<name> builds the test's area executable and the programs it starts; a
# test without such a target (a check run by CMake) needs nothing built. qmllint runs Qt's own
# tool over the QML sources, with nothing of ours to instrument: it stays in the plain run.
regex="^($(IFS='|'; echo "${labels[*]}"))\$"
mapfile -t tests < <(ctest --test-dir build-asan -N -L "$regex" -LE qmllint "$@" \
  | sed -n 's/^ *Test *#[0-9]*: \(.*\)$/\1/p')
if [ ${#tests[@]} -eq 0 ]; then
  echo "sanitize: no tests labelled ${labels[*]}${*:+ selected by $*}" >&2
  exit 1
fi
declare -A known=()
while read -r target; do known[$target]=1; done \
  < <(ninja -C build-asan -t targets all | sed -n 's/^\(tst_[^:]*\): phony$/\1/p')
targets=()
for t in "${tests[@]}"; do
  if [ -n "${known[tst_$t]:-}" ]; then targets+=("tst_$t"); fi
done
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build --preset asan-ubsan -j "$JOBS" --target "${targets[@]}"
fi
ctest --preset asan-ubsan -j "${TEST_JOBS:-$JOBS}" -L "$regex" -LE qmllint "$@"
if [ "$with_acceptance" -eq 1 ]; then
  run_acceptance "$@"
fi
