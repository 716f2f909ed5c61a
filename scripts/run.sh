#!/usr/bin/env bash
# Installs what is missing, builds, starts the stand-in peer (service, relay and a fleet of two
# machine daemons on loopback) and runs the application against it (scripts/start.sh, which
# says more). The stand-in keeps its data in build/run-data; remove that folder to start over.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec bash scripts/start.sh "$@"
