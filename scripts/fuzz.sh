#!/usr/bin/env bash
# Builds the libFuzzer target over the terminal model (the terminal model library, which links
# only Qt Core and libvterm, with AddressSanitizer and UndefinedBehaviorSanitizer) through CMake
# in its own folder and runs it for a bounded time, then replays the corpus under valgrind.
# Exits non-zero when either finds a crash, a hang, a leak, undefined behaviour or a bad memory
# access.
#   FUZZ_SECONDS (default 60), FUZZ_BUILD_DIR (default build-fuzz),
#   FUZZ_SEED (default 1) and FUZZ_RUNS (default 20000): the test command's run is repeatable;
#   set FUZZ_RUNS=-1 and another seed for open-ended fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz}"
SECONDS_TO_RUN="${FUZZ_SECONDS:-60}"
mkdir -p "$BUILD_DIR/corpus"

# build_target <folder> <target> <compile flags> <link flags>: configures the project with clang
# in that folder and builds the one target. The Debug configuration keeps Q_ASSERT on; its own
# flags are replaced by the ones given.
build_target() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS_DEBUG="$3" -DCMAKE_CXX_FLAGS_DEBUG="$3" -DCMAKE_EXE_LINKER_FLAGS_DEBUG="$4" \
    -DQUENMAR_BUILD_FUZZ=ON -DQUENMAR_BUILD_TESTS=OFF -DQUENMAR_BUILD_BENCHMARKS=OFF \
    -DQUENMAR_BUILD_STANDIN=OFF >"$1.configure.log" 2>&1 \
    || { cat "$1.configure.log" >&2; exit 1; }
  cmake --build "$1" --target "$2" >"$1.build.log" 2>&1 || { tail -n 60 "$1.build.log" >&2; exit 1; }
}

SANITIZERS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
echo "fuzz: building the fuzz target"
build_target "$BUILD_DIR/cmake-fuzz" fuzz_terminal_model \
  "-g -O1 -fno-omit-frame-pointer $SANITIZERS" "-fsanitize=address,undefined"
BIN="$BUILD_DIR/cmake-fuzz/fuzz/fuzz_terminal_model"

# Seeds: typical output and escape sequences, so the run starts from something meaningful.
# fuzz/terminal/regressions keeps inputs that once found a fault; they run first, every time.
printf '\x30\x10\x05\x00\x40hello\r\nworld\x1b[31mred\x1b[0m\x1b[?1049h\x1b[2J' > "$BUILD_DIR/corpus/seed-text"
printf '\x50\x08\x10\x00\x30\x1b[?1000h\x1b[?1006h\x1b[?2004h\xe6\xbc\xa2e\xcc\x81\xff\x09\x05\x01\x02\x03\x04\x05' > "$BUILD_DIR/corpus/seed-modes"

echo "fuzz: running for ${SECONDS_TO_RUN}s"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
ASAN_OPTIONS=detect_leaks=1 \
"$BIN" -max_total_time="$SECONDS_TO_RUN" -seed="${FUZZ_SEED:-1}" -runs="${FUZZ_RUNS:-20000}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$BUILD_DIR/" "$BUILD_DIR/corpus" fuzz/terminal/regressions >"$BUILD_DIR/fuzz.log" 2>&1 \
  && status=0 || status=$?
tail -n 25 "$BUILD_DIR/fuzz.log"
if [ "$status" -ne 0 ]; then
  echo "fuzz: the fuzzer found a problem (exit $status); see $BUILD_DIR/crash-* or leak-*" >&2
  exit "$status"
fi

# The sanitizers see our code and the C library's calls, not the inside of the system's
# libvterm: replay the corpus the run left, without sanitizers, under valgrind, which does.
echo "fuzz: building the replay program"
build_target "$BUILD_DIR/cmake-replay" replay_terminal_model "-gdwarf-4 -O1" ""
REPLAY="$BUILD_DIR/cmake-replay/fuzz/replay_terminal_model"
echo "fuzz: replaying the corpus under valgrind"
find "$BUILD_DIR/corpus" fuzz/terminal/regressions -type f -print0 \
  | xargs -0 valgrind -q --error-exitcode=9 "$REPLAY" >"$BUILD_DIR/replay.log" 2>&1 \
  && status=0 || status=$?
tail -n 40 "$BUILD_DIR/replay.log"
if [ "$status" -ne 0 ]; then
  echo "fuzz: valgrind found a problem replaying the corpus (exit $status); see $BUILD_DIR/replay.log" >&2
fi
exit "$status"
