#!/usr/bin/env bash
# Builds the libFuzzer target over the terminal model (model sources and libvterm only, with
# AddressSanitizer and UndefinedBehaviorSanitizer) into its own folder and runs it for a
# bounded time, then replays the corpus under valgrind. Exits non-zero when either finds a
# crash, a hang, a leak, undefined behaviour or a bad memory access.
#   FUZZ_SECONDS (default 60), FUZZ_BUILD_DIR (default build-fuzz),
#   FUZZ_SEED (default 1) and FUZZ_RUNS (default 20000): the test command's run is repeatable;
#   set FUZZ_RUNS=-1 and another seed for open-ended fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz}"
SECONDS_TO_RUN="${FUZZ_SECONDS:-60}"
mkdir -p "$BUILD_DIR/moc" "$BUILD_DIR/corpus"

MOC=/usr/lib/qt6/libexec/moc
for header in terminal_model terminal_controller; do
  src="src/core/terminal/$header.h"
  out="$BUILD_DIR/moc/moc_$header.cpp"
  if [ ! -f "$out" ] || [ "$src" -nt "$out" ]; then
    "$MOC" -I src/core "$src" -o "$out"
  fi
done

FLAGS=(-std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I src/core $(pkg-config --cflags Qt6Core vterm))
SOURCES=(fuzz/terminal/fuzz_terminal_model.cpp src/core/terminal/sequence_guard.cpp
         src/core/terminal/term_search.cpp src/core/terminal/terminal_types.cpp
         src/core/terminal/scrollback.cpp src/core/terminal/terminal_model.cpp
         src/core/terminal/terminal_controller.cpp
         "$BUILD_DIR/moc/moc_terminal_model.cpp" "$BUILD_DIR/moc/moc_terminal_controller.cpp")
BIN="$BUILD_DIR/fuzz_terminal_model"
newest=$(ls -t "${SOURCES[@]}" src/core/terminal/*.h | head -1)
if [ ! -x "$BIN" ] || [ "$newest" -nt "$BIN" ]; then
  echo "fuzz: building $BIN"
  clang++ "${FLAGS[@]}" "${SOURCES[@]}" $(pkg-config --libs Qt6Core vterm) -o "$BIN"
fi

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
REPLAY="$BUILD_DIR/replay_terminal_model"
if [ ! -x "$REPLAY" ] || [ "$newest" -nt "$REPLAY" ] || [ fuzz/terminal/replay_main.cpp -nt "$REPLAY" ]; then
  echo "fuzz: building $REPLAY"
  clang++ -std=c++20 -gdwarf-4 -O1 -fPIC -I src/core $(pkg-config --cflags Qt6Core vterm) \
    fuzz/terminal/replay_main.cpp "${SOURCES[@]}" $(pkg-config --libs Qt6Core vterm) -o "$REPLAY"
fi
echo "fuzz: replaying the corpus under valgrind"
find "$BUILD_DIR/corpus" fuzz/terminal/regressions -type f -print0 \
  | xargs -0 valgrind -q --error-exitcode=9 "$REPLAY" >"$BUILD_DIR/replay.log" 2>&1 \
  && status=0 || status=$?
tail -n 40 "$BUILD_DIR/replay.log"
if [ "$status" -ne 0 ]; then
  echo "fuzz: valgrind found a problem replaying the corpus (exit $status); see $BUILD_DIR/replay.log" >&2
fi
exit "$status"
