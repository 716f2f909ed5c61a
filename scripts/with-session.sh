#!/usr/bin/env bash
# Runs a command inside a private desktop session:
#   --home     a throw-away home: HOME and the XDG config, data, cache, state and runtime folders
#              in a temporary folder removed afterwards; no display and no session bus of the
#              caller's (only those the options below bring). Every CTest test runs so, so that
#              nothing is read from the developer's home (shell start-up files, settings, fonts,
#              keyrings) and no test sees what another left behind;
#   --dbus     a private D-Bus session bus, with nothing on it but what the test puts there;
#   --keyring  a private D-Bus session bus with an unlocked gnome-keyring (Secret Service)
#              in a throw-away data folder, so no real keyring is touched;
#   --keyring-in DIR
#              a private D-Bus session bus with gnome-keyring keeping its login keyring in
#              DIR (made on first use under a password kept in DIR/password, and unlocked with
#              it without asking anybody), so that what is stored there lasts to the next run;
#              the command's own folders are left as they are (the run command uses this);
#   --xvfb     a virtual X server of its own (1920x1080).
set -euo pipefail
home=0
dbus=0
keyring=0
keyring_dir=""
xvfb=0

# Starts gnome-keyring-daemon on the session bus in the environment given and waits until it
# owns the Secret Service name. NameHasOwner activates nothing, so no second daemon races the
# first one for the name.
start_keyring() { # <password> [gnome-keyring-daemon options...]
  local password=$1
  shift
  printf '%s' "$password" | gnome-keyring-daemon --unlock --components=secrets "$@" >/dev/null 2>&1
  for _ in $(seq 1 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
      return 0
    fi
    sleep 0.1
  done
  echo "with-session.sh: gnome-keyring did not come up on the private bus" >&2
  return 1
}

while [ $# -gt 0 ]; do
  case "$1" in
    --home) home=1; shift ;;
    --dbus) dbus=1; shift ;;
    --keyring) keyring=1; shift ;;
    --keyring-in) keyring_dir=$2; shift 2 ;;
    --xvfb) xvfb=1; shift ;;
    --inner-keyring)
      # Runs inside dbus-run-session; the throw-away folders were exported before the bus
      # started, so a daemon the bus activates on its own sees them as well.
      shift
      start_keyring "$QUENMAR_TEST_KEYRING_PASSWORD"
      exec "$@"
      ;;
    --inner-keyring-in)
      # Runs inside dbus-run-session: only the keyring daemon keeps its data in the folder.
      dir=$2
      shift 2
      mkdir -p -m 700 "$dir" "$dir/keyrings"
      chmod 700 "$dir"
      if [ ! -s "$dir/password" ]; then
        (umask 077 && head -c 24 /dev/urandom | base64 | tr -d '/+=\n' >"$dir/password")
      fi
      # The daemon's control socket: in the folder where its path is short enough for a socket.
      control="$dir/control"
      if [ ${#control} -gt 90 ]; then
        control=$(mktemp -d "${TMPDIR:-/tmp}/quenmar-keyring.XXXXXX")
      fi
      mkdir -p -m 700 "$control"
      # The login keyring is $XDG_DATA_HOME/keyrings/login.keyring for the daemon alone.
      XDG_DATA_HOME="$dir" start_keyring "$(cat "$dir/password")" --control-directory="$control"
      exec "$@"
      ;;
    *) break ;;
  esac
done

cmd=("$@")
session_dir=""
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [ -n "$session_dir" ]; then
    rm -rf "$session_dir"
  fi
}
trap cleanup EXIT
if [ "$home" = 1 ] || [ "$keyring" = 1 ] || [ "$xvfb" = 1 ]; then
  session_dir=$(mktemp -d "${TMPDIR:-/tmp}/quenmar-session.XXXXXX")
fi

if [ "$home" = 1 ]; then
  export HOME="$session_dir/home" XDG_CONFIG_HOME="$session_dir/config" XDG_DATA_HOME="$session_dir/data" \
         XDG_CACHE_HOME="$session_dir/cache" XDG_STATE_HOME="$session_dir/state" XDG_RUNTIME_DIR="$session_dir/run"
  mkdir -p -m 700 "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
  unset DISPLAY WAYLAND_DISPLAY XAUTHORITY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
  # No session bus but the one asked for: a bus address that leads nowhere, so that nothing
  # reaches (or starts) the caller's.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
fi

if [ "$keyring" = 1 ]; then
  if [ "$home" != 1 ]; then
    export XDG_DATA_HOME="$session_dir/data" XDG_RUNTIME_DIR="$session_dir/run" \
           XDG_CONFIG_HOME="$session_dir/config" XDG_CACHE_HOME="$session_dir/cache"
    mkdir -p -m 700 "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
  fi
  # The password of the throw-away login keyring; tests use it to unlock it again.
  export QUENMAR_TEST_KEYRING_PASSWORD=quenmar-test
  cmd=(dbus-run-session -- "$0" --inner-keyring "${cmd[@]}")
elif [ -n "$keyring_dir" ]; then
  mkdir -p "$keyring_dir"
  keyring_dir=$(cd "$keyring_dir" && pwd)
  cmd=(dbus-run-session -- "$0" --inner-keyring-in "$keyring_dir" "${cmd[@]}")
elif [ "$dbus" = 1 ]; then
  cmd=(dbus-run-session -- "${cmd[@]}")
fi

if [ "$keyring" = 1 ] && [ "$xvfb" != 1 ]; then
  # No display: a keyring prompt must fail at once rather than wait for a user.
  unset DISPLAY WAYLAND_DISPLAY
fi

if [ "$xvfb" = 1 ]; then
  # The server picks a free display itself and names it once it accepts connections
  # (-displayfd), so several sessions can start at once without racing for a number.
  display_file="$session_dir/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >"$session_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  number=""
  for _ in $(seq 1 200); do
    # The number and a line break, once the server is ready.
    if [ "$(wc -l <"$display_file")" -ge 1 ]; then
      number=$(tr -dc '0-9' <"$display_file")
      break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$number" ]; then
    echo "with-session.sh: the virtual X server did not start:" >&2
    cat "$session_dir/xvfb.log" >&2
    exit 1
  fi
  unset WAYLAND_DISPLAY XAUTHORITY
  export DISPLAY=":$number"
fi

if [ -z "$session_dir" ]; then
  exec "${cmd[@]}"
fi
# Not exec: the trap stops the X server and removes the throw-away folders afterwards.
rc=0
"${cmd[@]}" || rc=$?
exit $rc
