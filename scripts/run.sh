#!/usr/bin/env bash
# Installs what is missing, builds, starts the stand-in peer (service, relay and a fleet of two
# machine daemons on loopback, standin/run-fleet.sh) and runs the application against it. The
# stand-in keeps its data in build/run-data; remove that folder to start over.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"
BIN="$PWD/$BUILD_DIR/bin"
DATA="$PWD/$BUILD_DIR/run-data"
mkdir -p "$DATA"

# The sheets of the application show the machines' daemon command, riduvazo: it is on the PATH
# of everything started here (the application and the machines' sessions) and acts on this fleet.
export PATH="$BIN:$PATH" QUENMAR_FLEET="$DATA"

fleet_log="$DATA/fleet.log"
QUENMAR_BIN="$BIN" bash standin/run-fleet.sh --data "$DATA" -- --agent-as claude --agent-as codex >"$fleet_log" 2>&1 &
fleet=$!
trap 'kill "$fleet" 2>/dev/null || true; wait "$fleet" 2>/dev/null || true' EXIT INT TERM

url=""
for _ in $(seq 1 300); do
  url=$(sed -n 's/^service: *\(http[^ ]*\).*/\1/p' "$fleet_log" | head -n 1)
  [ -n "$url" ] && break
  kill -0 "$fleet" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "run: the stand-in peer did not start:" >&2
  cat "$fleet_log" >&2
  exit 1
fi
cat "$fleet_log"

app=("$BIN/quenmar" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting the application on a virtual X server" >&2
  app=(xvfb-run -a -s "-screen 0 1920x1080x24" "${app[@]}")
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  app=(dbus-run-session -- "${app[@]}")
fi
QUENMAR_API_BASE="$url" "${app[@]}"
