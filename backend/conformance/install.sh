#!/usr/bin/env bash
# Installs the JavaScript client into node_modules beside this file. Quick when it is there already.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
stamp=node_modules/.baltrune-installed
if [ -f "$stamp" ] && [ "$stamp" -nt package.json ] && [ -d node_modules/@supabase/supabase-js ]; then
  exit 0
fi
if [ -f package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
else
  npm install --no-audit --no-fund --loglevel=error
fi
touch "$stamp"
