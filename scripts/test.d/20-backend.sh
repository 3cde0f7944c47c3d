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
