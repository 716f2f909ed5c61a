#!/usr/bin/env bash
# Starts the stand-in service with its demo account and a fleet of machine daemons paired to it,
# for trying the application locally. Ctrl-C stops everything.
#
#   standin/run-fleet.sh [--machines N] [--data DIR] [--listen HOST:PORT] [--device KEY]... [-- daemon options]
#
# --device enrols a device's signing key (base64) on every machine; daemon options after "--"
# go to every "quenmar-standin-daemon run" (for example --agent-as claude).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${QUENMAR_BIN:-$root/build/bin}
machines=2
data=${TMPDIR:-/tmp}/quenmar-fleet
listen=127.0.0.1:0
password=quenmar-demo-1
devices=()
daemon_opts=()
while [ $# -gt 0 ]; do
  case "$1" in
    --machines) machines=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --listen) listen=$2; shift 2 ;;
    --device) devices+=("$2"); shift 2 ;;
    --) shift; daemon_opts=("$@"); break ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
for p in quenmar-standin quenmar-standin-daemon; do
  [ -x "$bin/$p" ] || { echo "missing $bin/$p: build first (bash scripts/build.sh)" >&2; exit 1; }
done
mkdir -p "$data"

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

for i in $(seq "$machines"); do
  dir=$data/machine-$i
  if [ ! -f "$dir/machine.json" ]; then
    code=$(post /api/pair "{\"label\":\"machine $i\"}" "$token" | field code)
    "$bin/quenmar-standin-daemon" pair --server "$url" --code "$code" --data "$dir" --label "machine $i" >/dev/null
  fi
  for key in "${devices[@]}"; do
    "$bin/quenmar-standin-daemon" enrol --data "$dir" --device "$key" >/dev/null
  done
  "$bin/quenmar-standin-daemon" run --server "$url" --data "$dir" "${daemon_opts[@]}" >"$dir.log" 2>&1 &
  pids+=($!)
done

echo "service:  $url  (demo@quenmar.test / $password)"
echo "machines: $machines, data and logs in $data"
echo "enrol a device later with: $bin/quenmar-standin-daemon enrol --data $data/machine-N --device <key>"
wait
