#!/usr/bin/env bash
# Starts the stand-in peer (service, relay and a fleet of two machine daemons on loopback,
# standin/run-fleet.sh) and the application against it, from the build in place
# (BUILD_DIR, default build); scripts/run.sh builds first and then runs this. The stand-in keeps
# its data in RUN_DATA (default build/run-data); remove that folder to start over. Arguments go
# to the application.
#
# Without a display or without a session bus the application gets a session of its own: a
# private session bus with a login keyring kept in RUN_DATA/keyring, unlocked without asking
# (and a virtual X server where there is no display), so the passkey and the session token last
# to the next start. On a desktop with its own session the desktop's keyring is used.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$PWD/$BUILD_DIR" ;; esac
BIN="$BUILD_DIR/bin"
DATA="${RUN_DATA:-$BUILD_DIR/run-data}"
mkdir -p "$DATA"
DATA=$(cd "$DATA" && pwd)
[ -x "$BIN/quenmar" ] || { echo "run: $BIN/quenmar is missing: build first (bash scripts/build.sh)" >&2; exit 1; }

# The sheets of the application show the machines' daemon command, riduvazo: it is on the PATH
# of everything started here (the application and the machines' sessions) and acts on this fleet.
export PATH="$BIN:$PATH" QUENMAR_FLEET="$DATA"

fleet_log="$DATA/fleet.log"
QUENMAR_BIN="$BIN" bash standin/run-fleet.sh --data "$DATA" -- --agent-as claude --agent-as codex >"$fleet_log" 2>&1 &
fleet=$!
trap 'kill "$fleet" 2>/dev/null || true; wait "$fleet" 2>/dev/null || true' EXIT INT TERM HUP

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

session=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting the application on a virtual X server" >&2
  session=(--xvfb)
fi
app=("$BIN/quenmar" "$@")
if [ ${#session[@]} -gt 0 ] || [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "run: no desktop session; the application gets its own session bus and a login keyring kept in $DATA/keyring" >&2
  app=(bash scripts/with-session.sh --keyring-in "$DATA/keyring" "${session[@]}" "${app[@]}")
fi
# In a process group of its own, in the background and waited for, so that a stop of this
# command (Ctrl-C, a closed terminal, a kill) ends the application, its session and the fleet
# at once.
QUENMAR_API_BASE="$url" setsid "${app[@]}" &
application=$!
trap 'kill -- -"$application" 2>/dev/null || true; wait "$application" 2>/dev/null || true; kill "$fleet" 2>/dev/null || true; wait "$fleet" 2>/dev/null || true' EXIT INT TERM HUP
rc=0
wait "$application" || rc=$?
exit $rc
