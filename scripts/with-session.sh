#!/usr/bin/env bash
# Runs a command inside a private desktop session for tests:
#   --keyring  a private D-Bus session bus with an unlocked gnome-keyring (Secret Service)
#              in a throw-away data folder, so no real keyring is touched;
#   --xvfb     a virtual X server.
set -euo pipefail
keyring=0
xvfb=0
while [ $# -gt 0 ]; do
  case "$1" in
    --keyring) keyring=1; shift ;;
    --xvfb) xvfb=1; shift ;;
    --inner-keyring)
      shift
      export XDG_DATA_HOME XDG_RUNTIME_DIR
      XDG_DATA_HOME=$(mktemp -d)
      XDG_RUNTIME_DIR=$(mktemp -d)
      chmod 700 "$XDG_RUNTIME_DIR"
      eval "$(printf 'quenmar-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
      export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
      # Wait until the Secret Service answers on the bus.
      for _ in $(seq 1 50); do
        if dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
             org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Service string:Collections >/dev/null 2>&1; then
          break
        fi
        sleep 0.1
      done
      rc=0
      "$@" || rc=$?
      rm -rf "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
      exit $rc
      ;;
    *) break ;;
  esac
done

cmd=("$@")
if [ "$keyring" = 1 ]; then
  cmd=(dbus-run-session -- "$0" --inner-keyring "${cmd[@]}")
fi
if [ "$xvfb" = 1 ]; then
  cmd=(xvfb-run -a -s "-screen 0 1920x1080x24" "${cmd[@]}")
fi
exec "${cmd[@]}"
