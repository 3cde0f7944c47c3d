#!/usr/bin/env bash
# Runs the conformance suite against the local backend. Takes BALTRUNE_BACKEND_URL,
# BALTRUNE_ANON_KEY, BALTRUNE_SERVICE_KEY and BALTRUNE_DATABASE_URL from the environment, else
# from `scripts/local-backend start` (which reuses a running backend).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
"$here/install.sh"
if [ -z "${BALTRUNE_BACKEND_URL:-}" ] || [ -z "${BALTRUNE_DATABASE_URL:-}" ]; then
  env_lines=$("$root/scripts/local-backend" start)
  BALTRUNE_BACKEND_URL=$(sed -n 's/^BACKEND_URL=//p' <<<"$env_lines")
  BALTRUNE_ANON_KEY=$(sed -n 's/^ANON_KEY=//p' <<<"$env_lines")
  BALTRUNE_SERVICE_KEY=$(sed -n 's/^SERVICE_KEY=//p' <<<"$env_lines")
  BALTRUNE_DATABASE_URL=$(sed -n 's/^DATABASE_URL=//p' <<<"$env_lines")
  export BALTRUNE_BACKEND_URL BALTRUNE_ANON_KEY BALTRUNE_SERVICE_KEY BALTRUNE_DATABASE_URL
fi
cd "$here"
psql "$BALTRUNE_DATABASE_URL" -X -q -v ON_ERROR_STOP=1 -f fixture.sql >/dev/null
# Node 20 has a WebSocket only behind this flag; the realtime part of the client wants one.
exec node --experimental-websocket --test --test-reporter=spec "$@" tests/
