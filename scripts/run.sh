#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"
app=("$BUILD_DIR/bin/quenmar" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting the application on a virtual X server" >&2
  app=(xvfb-run -a -s "-screen 0 1920x1080x24" "${app[@]}")
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  app=(dbus-run-session -- "${app[@]}")
fi
exec "${app[@]}"
