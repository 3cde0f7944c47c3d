# Sourced by scripts/test: a fresh local backend in a temporary folder for the tests labelled
# "backend"; stopped and removed on exit.
baltrune_backend_dir=$(mktemp -d "${TMPDIR:-/tmp}/baltrune-backend.XXXXXX")
on_exit "BALTRUNE_BACKEND_DIR='$baltrune_backend_dir' scripts/local-backend stop; \
rm -rf \"\$(cat '$baltrune_backend_dir/cluster.path' 2>/dev/null)\" '$baltrune_backend_dir'"
# Every test signs its users up and in from this one address, thousands in a few minutes on a fast
# machine: the per-address limits are 100,000 here; those per account stay as they are.
baltrune_backend_conf=""
for baltrune_flow in sign-in sign-up recover otp factor; do
  baltrune_backend_conf+="auth-rate-limit-$baltrune_flow-address = 100000"$'\n'
done
# The tests share one database: the server's own clock would run the scheduled work over every
# test's rows. Tests run it for their own organization at the time they choose.
baltrune_backend_conf+="scheduler = off"$'\n'
baltrune_backend_env=$(BALTRUNE_BACKEND_DIR=$baltrune_backend_dir \
  BALTRUNE_BACKEND_CONF_EXTRA=$baltrune_backend_conf \
  BALTRUNE_BACKEND_BIN=${BALTRUNE_BACKEND_BIN:-build/dev/backend/server/oskendel_backend} \
  scripts/local-backend start)
while IFS='=' read -r baltrune_key baltrune_value; do
  case "$baltrune_key" in
    BACKEND_URL) export BALTRUNE_BACKEND_URL=$baltrune_value ;;
    ANON_KEY) export BALTRUNE_ANON_KEY=$baltrune_value ;;
    SERVICE_KEY) export BALTRUNE_SERVICE_KEY=$baltrune_value ;;
    DATABASE_URL) export BALTRUNE_DATABASE_URL=$baltrune_value ;;
    JWT_SECRET_FILE) BALTRUNE_JWT_SECRET=$(cat "$baltrune_value"); export BALTRUNE_JWT_SECRET ;;
  esac
done <<<"$baltrune_backend_env"
unset baltrune_backend_env baltrune_key baltrune_value baltrune_backend_conf baltrune_flow

# A second server on the same database whose row cap is a few rows, so that a test can show a read
# going past the cap without writing a thousand rows. Same keys and data: a user signed in on one
# is signed in on the other.
baltrune_rowcap_conf="$baltrune_backend_dir/rowcap.conf"
(umask 077; sed -e '/^server-port-file *=/d' -e '/^max-rows *=/d' "$baltrune_backend_dir/backend.conf" \
  >"$baltrune_rowcap_conf")
printf 'server-port-file = %s\nmax-rows = %s\n' "$baltrune_backend_dir/run/rowcap.port" \
  "${BALTRUNE_ROWCAP_ROWS:-3}" >>"$baltrune_rowcap_conf"
ASAN_OPTIONS=detect_leaks=0 "${BALTRUNE_BACKEND_BIN:-build/dev/backend/server/oskendel_backend}" \
  --config "$baltrune_rowcap_conf" >>"$baltrune_backend_dir/log/rowcap.log" 2>&1 </dev/null &
baltrune_rowcap_pid=$!
on_exit "kill $baltrune_rowcap_pid"
for _ in $(seq 200); do
  [ -s "$baltrune_backend_dir/run/rowcap.port" ] && break
  kill -0 "$baltrune_rowcap_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -s "$baltrune_backend_dir/run/rowcap.port" ]; then
  export BALTRUNE_ROWCAP_BACKEND_URL="http://127.0.0.1:$(cat "$baltrune_backend_dir/run/rowcap.port")"
  export BALTRUNE_ROWCAP_ROWS=${BALTRUNE_ROWCAP_ROWS:-3}
else
  echo "20-backend: the row-cap server did not start" >&2
  tail -20 "$baltrune_backend_dir/log/rowcap.log" >&2 || true
  exit 1
fi
unset baltrune_rowcap_conf
