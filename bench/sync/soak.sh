#!/usr/bin/env bash
# The sync soak against release backends started as scripts/bench starts them: seeds
# first..first+runs-1 split over workers, each worker with a backend of its own (the sign-in rate
# limits are per backend), printing its progress to build/release/sync_soak.<n>.log.
#   bench/sync/soak.sh [runs=10000] [workers=2] [first=1]
# Build first: cmake --preset release && cmake --build --preset release --target sync_soak
#   sync_soak_device oskendel_backend
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
runs=${1:-10000}
workers=${2:-2}
first=${3:-1}
export BALTRUNE_BACKEND_BIN=build/release/backend/server/oskendel_backend

worker() {
  local start=$1 count=$2 log=$3
  stop_hooks=()
  on_exit() { stop_hooks+=("$1"); }
  cleanup() {
    local i
    for ((i = ${#stop_hooks[@]} - 1; i >= 0; i--)); do eval "${stop_hooks[$i]}" || true; done
  }
  trap cleanup EXIT
  # shellcheck source=/dev/null
  source scripts/test.d/20-backend.sh
  build/release/bench/sync/sync_soak "$count" "$start" >"$log" 2>&1
}

per=$(((runs + workers - 1) / workers))
pids=()
for ((w = 0; w < workers; w++)); do
  start=$((first + w * per))
  count=$((runs - w * per < per ? runs - w * per : per))
  [ "$count" -gt 0 ] || break
  (worker "$start" "$count" "build/release/sync_soak.$w.log") 2>/dev/null &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
tail -n 1 build/release/sync_soak.*.log
exit $status
