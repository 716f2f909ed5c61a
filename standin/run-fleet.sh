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

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT INT TERM

"$bin/quenmar-standin" --listen "$listen" --data "$data/service" --demo --demo-password "$password" \
  >"$data/service.log" 2>&1 &
pids+=($!)
url=
for _ in $(seq 100); do
  url=$(sed -n 's/^quenmar-standin listening on \(http:\/\/[^ ]*\)$/\1/p' "$data/service.log" | head -1)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "the service did not start; see $data/service.log" >&2; exit 1; }

field() { sed -n "s/.*\"$1\":\"\([^\"]*\)\".*/\1/p"; }
post() { curl -fsS -X POST -H 'Content-Type: application/json' ${3:+-H "Authorization: Bearer $3"} -d "$2" "$url$1"; }
token=$(post /api/login "{\"email\":\"demo@quenmar.test\",\"password\":\"$password\"}" | field token)
[ -n "$token" ] || { echo "cannot sign in to the demo account" >&2; exit 1; }

session_opts=()
for i in $(seq "$sessions"); do
  if [ "$i" -le "$waiting" ]; then
    session_opts+=(--session "claude --prompt 'task $i' --step-ms 0")
  else
    session_opts+=(--session "")
  fi
done
[ "$waiting" -gt 0 ] && session_opts+=(--agent-as claude)

for i in $(seq "$machines"); do
  dir=$data/machine-$i
  if [ ! -f "$dir/machine.json" ]; then
    code=$(post /api/pair "{\"label\":\"machine $i\"}" "$token" | field code)
    "$bin/quenmar-standin-daemon" pair --server "$url" --code "$code" --data "$dir" --label "machine $i" >/dev/null
  fi
done
count=0
for dir in "$data"/machine-*; do
  [ -f "$dir/machine.json" ] || continue
  for key in "${devices[@]}"; do
    "$bin/quenmar-standin-daemon" enrol "$key" --data "$dir" >/dev/null
  done
  # The service may have moved to another port since the machine was paired.
  "$bin/quenmar-standin-daemon" run --server "$url" --data "$dir" "${session_opts[@]}" "${daemon_opts[@]}" \
    >"$dir.log" 2>&1 &
  pids+=($!)
  count=$((count + 1))
done

echo "service:  $url  (demo@quenmar.test / $password)"
echo "machines: $count, data and logs in $data"
if [ -x "$bin/riduvazo" ]; then
  echo "the commands the application shows (riduvazo pair/enroll/status) run with: $bin/riduvazo"
  echo "  (export QUENMAR_FLEET=$data so they act on this fleet; in the machines' sessions they already do)"
fi
wait
