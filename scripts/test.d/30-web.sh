# Sourced by scripts/test: oskendel_web beside the local backend, for the tests that open the
# public pages in a browser; its address in BALTRUNE_WEB_ORIGIN. Skipped when the program is not
# built (a run of some targets only).
baltrune_web_bin=${BALTRUNE_WEB_BIN:-build/dev/web/oskendel_web}
if [ -x "$baltrune_web_bin" ] && [ -n "${BALTRUNE_BACKEND_URL:-}" ]; then
  baltrune_web_log=$(mktemp "${TMPDIR:-/tmp}/baltrune-web.XXXXXX")
  # Sanitizer reports at exit are of no test's concern; the log keeps them for a look.
  ASAN_OPTIONS=detect_leaks=0 "$baltrune_web_bin" --max-sessions 2000 >"$baltrune_web_log" 2>&1 &
  baltrune_web_pid=$!
  on_exit "kill $baltrune_web_pid 2>/dev/null; wait $baltrune_web_pid 2>/dev/null; rm -f '$baltrune_web_log'"
  for _ in $(seq 1 200); do
    grep -q '^WEB_ORIGIN=' "$baltrune_web_log" && break
    kill -0 "$baltrune_web_pid" 2>/dev/null || break
    sleep 0.1
  done
  BALTRUNE_WEB_ORIGIN=$(sed -n 's/^WEB_ORIGIN=//p' "$baltrune_web_log" | head -n 1)
  if [ -z "$BALTRUNE_WEB_ORIGIN" ]; then
    echo "scripts/test: oskendel_web did not start:" >&2
    cat "$baltrune_web_log" >&2
  else
    export BALTRUNE_WEB_ORIGIN
  fi
fi
unset baltrune_web_bin
