#!/usr/bin/env bash
# Runs a command inside a private desktop session for tests:
#   --dbus     a private D-Bus session bus, with nothing on it but what the test puts there;
#   --keyring  a private D-Bus session bus with an unlocked gnome-keyring (Secret Service)
#              in a throw-away data folder, so no real keyring is touched;
#   --xvfb     a virtual X server.
set -euo pipefail
dbus=0
keyring=0
xvfb=0
while [ $# -gt 0 ]; do
  case "$1" in
    --dbus) dbus=1; shift ;;
    --keyring) keyring=1; shift ;;
    --xvfb) xvfb=1; shift ;;
    --inner-keyring)
      # Runs inside dbus-run-session; the throw-away folders were exported before the bus
      # started, so a daemon the bus activates on its own sees them as well.
      shift
      printf '%s' "$QUENMAR_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
      # Wait until the unlocked daemon owns the Secret Service name. NameHasOwner does not
      # activate anything, so no second daemon races the first one for the name.
      owned=0
      for _ in $(seq 1 100); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
             org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
          owned=1
          break
        fi
        sleep 0.1
      done
      if [ "$owned" != 1 ]; then
        echo "with-session.sh: gnome-keyring did not come up on the private bus" >&2
        exit 1
      fi
      exec "$@"
      ;;
    *) break ;;
  esac
done

cmd=("$@")
if [ "$keyring" = 1 ]; then
  session_dir=$(mktemp -d)
  trap 'rm -rf "$session_dir"' EXIT
  export XDG_DATA_HOME="$session_dir/data" XDG_RUNTIME_DIR="$session_dir/run" \
         XDG_CONFIG_HOME="$session_dir/config" XDG_CACHE_HOME="$session_dir/cache"
  mkdir -p -m 700 "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
  # The password of the throw-away login keyring; tests use it to unlock it again.
  export QUENMAR_TEST_KEYRING_PASSWORD=quenmar-test
  # No display: a keyring prompt must fail at once rather than wait for a user.
  unset DISPLAY WAYLAND_DISPLAY
  cmd=(dbus-run-session -- "$0" --inner-keyring "${cmd[@]}")
elif [ "$dbus" = 1 ]; then
  cmd=(dbus-run-session -- "${cmd[@]}")
fi
if [ "$xvfb" = 1 ]; then
  cmd=(xvfb-run -a -s "-screen 0 1920x1080x24" "${cmd[@]}")
fi
if [ "$keyring" = 1 ]; then
  # Not exec: the trap removes the throw-away folders afterwards.
  rc=0
  "${cmd[@]}" || rc=$?
  exit $rc
fi
exec "${cmd[@]}"
