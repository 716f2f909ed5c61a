#!/usr/bin/env bash
# Starts the stand-in service with its demo account and a fleet of machine daemons paired to it,
# for trying the application locally. Ctrl-C stops everything.
#
#   standin/run-fleet.sh [--machines N] [--data DIR] [--listen HOST:PORT] [--device KEY]...
#                        [--sessions N] [--waiting K] [-- daemon options]
#
# The first N machines (default 2) are paired when missing; every machine folder in DIR runs,
# those paired later with `riduvazo pair` too. --device enrols a device's signing key (base64) on
# every machine. --sessions starts N sessions on each machine, the first K of them agents waiting
# for permission (the agent simulator as "claude"). Daemon options after "--" go to every
# "quenmar-standin-daemon run" (for example --agent-as claude).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${QUENMAR_BIN:-$root/build/bin}
machines=2
data=${TMPDIR:-/tmp}/quenmar-fleet
listen=127.0.0.1:0
password=quenmar-demo-1
sessions=0
waiting=0
devices=()
daemon_opts=()
while [ $# -gt 0 ]; do
  case "$1" in
    --machines) machines=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --listen) listen=$2; shift 2 ;;
    --device) devices+=("$2"); shift 2 ;;
    --sessions) sessions=$2; shift 2 ;;
    --waiting) waiting=$2; shift 2 ;;
    --) shift; daemon_opts=("$@"); break ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
for p in quenmar-standin quenmar-standin-daemon; do
  [ -x "$bin/$p" ] || { echo "missing $bin/$p: build first (bash scripts/build.sh)" >&2; exit 1; }
done
[ "$waiting" -le "$sessions" ] || { echo "--waiting cannot exceed --sessions" >&2; exit 2; }
mkdir -p "$data"
data=$(cd "$data" && pwd)
# The sessions' riduvazo (and one run from another terminal with this exported) acts on this fleet.
export QUENMAR_FLEET="$data"

# Processes of an earlier start over this folder that outlived it (say, the terminal closed under
# it) are stopped first, so that one service and one daemon per machine use the folder.
pid_file="$data/fleet.pids"
if [ -f "$pid_file" ]; then
  left=()
  while read -r pid; do
    if [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "$data"; then
      kill "$pid" 2>/dev/null && left+=("$pid")
    fi
  done <"$pid_file"
  for pid in "${left[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
fi
: >"$pid_file"

pids=()
started() { pids+=("$1"); echo "$1" >>"$pid_file"; }
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -f "$pid_file"; }
trap cleanup EXIT INT TERM HUP

# The machines to pair: those of the first N whose folder holds no pairing yet. The service
# writes a fresh pairing code of the demo account for each into a file only this user can read,
# so pairing needs no sign-in: it works whatever the account's password, passkeys or sessions
# became in an earlier run.
to_pair=()
for i in $(seq "$machines"); do
  [ -f "$data/machine-$i/machine.json" ] || to_pair+=("$i")
done
codes_file="$data/pair-codes"
rm -f "$codes_file"
code_opts=()
if [ ${#to_pair[@]} -gt 0 ]; then
  code_opts=(--demo-pair-code-file "$codes_file" --demo-pair-count "${#to_pair[@]}")
fi

"$bin/quenmar-standin" --listen "$listen" --data "$data/service" --demo --demo-password "$password" "${code_opts[@]}" \
  >"$data/service.log" 2>&1 &
started $!
url=
for _ in $(seq 100); do
  url=$(sed -n 's/^quenmar-standin listening on \(http:\/\/[^ ]*\)$/\1/p' "$data/service.log" | head -1)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "the service did not start; see $data/service.log" >&2; exit 1; }

codes=()
if [ ${#to_pair[@]} -gt 0 ]; then
  mapfile -t codes <"$codes_file"
  rm -f "$codes_file"
fi
[ ${#codes[@]} -ge ${#to_pair[@]} ] || { echo "the service gave no pairing codes; see $data/service.log" >&2; exit 1; }
for n in "${!to_pair[@]}"; do
  i=${to_pair[$n]}
  "$bin/quenmar-standin-daemon" pair --server "$url" --code "${codes[$n]}" --data "$data/machine-$i" --label "machine $i" >/dev/null
done

session_opts=()
for i in $(seq "$sessions"); do
  if [ "$i" -le "$waiting" ]; then
    session_opts+=(--session "claude --prompt 'task $i' --step-ms 0")
  else
    session_opts+=(--session "")
  fi
done
[ "$waiting" -gt 0 ] && session_opts+=(--agent-as claude)

count=0
for dir in "$data"/machine-*; do
  [ -f "$dir/machine.json" ] || continue
  for key in "${devices[@]}"; do
    "$bin/quenmar-standin-daemon" enrol "$key" --data "$dir" >/dev/null
  done
  # The service may have moved to another port since the machine was paired.
  "$bin/quenmar-standin-daemon" run --server "$url" --data "$dir" "${session_opts[@]}" "${daemon_opts[@]}" \
    >"$dir.log" 2>&1 &
  started $!
  count=$((count + 1))
done

if grep -q '^quenmar-standin demo account .* (already present)$' "$data/service.log"; then
  # Made in an earlier run: its password is this one unless it was changed since.
  echo "service:  $url  (demo@quenmar.test / $password, unless changed since)"
else
  echo "service:  $url  (demo@quenmar.test / $password)"
fi
echo "machines: $count, data and logs in $data"
if [ -x "$bin/riduvazo" ]; then
  echo "the commands the application shows (riduvazo pair/enroll/status) run with: $bin/riduvazo"
  echo "  (export QUENMAR_FLEET=$data so they act on this fleet; in the machines' sessions they already do)"
fi
wait
