#!/usr/bin/env bash
# The sync soak against a release backend, as scripts/bench starts it: runs seeds first..first+runs-1
# split over workers processes, each printing its progress to build/release/sync_soak.<n>.log.
#   bench/sync/soak.sh [runs=10000] [workers=2] [first=1]
# Build first: cmake --preset release && cmake --build --preset release --target sync_soak
#   sync_soak_device oskendel_backend
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
runs=${1:-10000}
workers=${2:-2}
first=${3:-1}

stop_hooks=()
on_exit() { stop_hooks+=("$1"); }
cleanup() {
  local i
  for ((i = ${#stop_hooks[@]} - 1; i >= 0; i--)); do eval "${stop_hooks[$i]}" || true; done
}
trap cleanup EXIT
export BALTRUNE_BACKEND_BIN=build/release/backend/server/oskendel_backend
# shellcheck source=/dev/null
source scripts/test.d/20-backend.sh

per=$(((runs + workers - 1) / workers))
pids=()
for ((w = 0; w < workers; w++)); do
  start=$((first + w * per))
  count=$((runs - w * per < per ? runs - w * per : per))
  [ "$count" -gt 0 ] || break
  build/release/bench/sync/sync_soak "$count" "$start" >"build/release/sync_soak.$w.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
tail -n 1 build/release/sync_soak.*.log
exit $status
