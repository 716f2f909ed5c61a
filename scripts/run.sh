#!/usr/bin/env bash
# Installs what is missing, builds, starts the stand-in peer (service, relay and a fleet of two
# machine daemons on loopback) and runs the application against it. Everything the stand-in
# keeps lives in build/run-data; remove that folder to start over.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"
BIN="$PWD/$BUILD_DIR/bin"
DATA="$PWD/$BUILD_DIR/run-data"
mkdir -p "$DATA"
chmod 700 "$DATA"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# The service and its relay on a free loopback port.
rm -f "$DATA/pair-code" "$DATA/service.log"
"$BIN/quenmar-standin" --listen 127.0.0.1:0 --data "$DATA/service" --demo \
  --demo-pair-code-file "$DATA/pair-code" >"$DATA/service.log" 2>&1 &
pids+=($!)
url=""
for _ in $(seq 1 100); do
  url=$(sed -n 's/^quenmar-standin listening on \(http[^ ]*\)$/\1/p' "$DATA/service.log" | head -n 1)
  [ -n "$url" ] && break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "run: the stand-in service did not start:" >&2
  cat "$DATA/service.log" >&2
  exit 1
fi
# The demo account's password is printed once, when the account is created.
demo_line=$(grep -h 'demo account' "$DATA/service.log" 2>/dev/null || true)
[ -n "$demo_line" ] && echo "$demo_line" >"$DATA/demo-account.txt"

# Two machines, each paired once with a fresh code of the demo account.
for m in machine-1 machine-2; do
  if [ ! -f "$DATA/$m/machine.json" ]; then
    for _ in $(seq 1 50); do [ -s "$DATA/pair-code" ] && break; sleep 0.1; done
    code=$(head -n 1 "$DATA/pair-code")
    "$BIN/quenmar-standin-daemon" pair --server "$url" --code "$code" --data "$DATA/$m" --label "$m" >/dev/null
    # A code is used once: ask the service for the next one.
    rm -f "$DATA/pair-code"
    kill "${pids[0]}" 2>/dev/null || true
    wait "${pids[0]}" 2>/dev/null || true
    port=${url##*:}
    "$BIN/quenmar-standin" --listen "127.0.0.1:$port" --data "$DATA/service" --demo \
      --demo-pair-code-file "$DATA/pair-code" >"$DATA/service.log" 2>&1 &
    pids[0]=$!
    for _ in $(seq 1 100); do grep -q '^quenmar-standin listening on' "$DATA/service.log" && break; sleep 0.1; done
  fi
done
for m in machine-1 machine-2; do
  "$BIN/quenmar-standin-daemon" run --server "$url" --data "$DATA/$m" --agent-as claude --agent-as codex \
    >"$DATA/$m.log" 2>&1 &
  pids+=($!)
done

echo "run: stand-in service at $url"
[ -s "$DATA/demo-account.txt" ] && cat "$DATA/demo-account.txt"
echo "run: enrol this device on a machine with: $BIN/quenmar-standin-daemon enrol --data $DATA/machine-1 --device <key>"

app=("$BIN/quenmar" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting the application on a virtual X server" >&2
  app=(xvfb-run -a -s "-screen 0 1920x1080x24" "${app[@]}")
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  app=(dbus-run-session -- "${app[@]}")
fi
QUENMAR_API_BASE="$url" "${app[@]}"
