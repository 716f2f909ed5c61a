#!/usr/bin/env bash
# Prints how many jobs to run at once: the processors this process may use, capped so that each
# job has at least the given memory (GiB, default 2: a compiler or linker on this tree with debug
# information). A container can report more processors than the memory it has can feed.
#   bash scripts/jobs.sh [GiB per job]
set -euo pipefail
per_job_gib="${1:-2}"
cpus="$(nproc)"
avail_kib="$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || true)"
if [ -n "$avail_kib" ]; then
  by_memory=$(( avail_kib / (per_job_gib * 1024 * 1024) ))
  [ "$by_memory" -lt 1 ] && by_memory=1
  [ "$by_memory" -lt "$cpus" ] && cpus="$by_memory"
fi
echo "$cpus"
