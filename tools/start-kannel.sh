#!/usr/bin/env bash
# Starts Kannel's bearerbox and smsbox beside the reference SMS service, with a
# configuration filled in from the service's own settings file.
#
#   tools/start-kannel.sh --service-config FILE --smsc FILE --run-dir DIR
#                         [--admin-port N] [--smsbox-port N] [--config-only]
#
#   --service-config  the service's settings file (gateway/kind=kannel); its
#                     gateway/sendsms_url, gateway/sendsms_user,
#                     gateway/sendsms_password_file, server/max_connections and
#                     service/max_message_parts shape Kannel's configuration
#   --smsc            a file with the "group = smsc" section(s) of the SMS
#                     centre (see server/kannel/smsc-example.conf)
#   --run-dir         folder for the filled configuration, Kannel's logs, its
#                     message store and its delivery-report spool
#   --admin-port      bearerbox's admin port (default 13000)
#   --smsbox-port     port between bearerbox and smsbox (default 13001)
#   --config-only     only write RUN_DIR/kannel.conf and print its path
#
# The boxes run in the foreground of this script until Ctrl+C or SIGTERM, which
# stops them. A missing sendsms password file is created with a random
# password, readable by its owner only.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TEMPLATE="$ROOT/server/kannel/kannel.conf.in"

say() { echo "start-kannel: $*"; }
fail() { echo "start-kannel: $*" >&2; exit 1; }

SERVICE_CONFIG=""
SMSC=""
RUN_DIR=""
ADMIN_PORT=13000
SMSBOX_PORT=13001
CONFIG_ONLY=0
while [ $# -gt 0 ]; do
  case "$1" in
    --service-config) SERVICE_CONFIG=${2:?}; shift 2 ;;
    --smsc) SMSC=${2:?}; shift 2 ;;
    --run-dir) RUN_DIR=${2:?}; shift 2 ;;
    --admin-port) ADMIN_PORT=${2:?}; shift 2 ;;
    --smsbox-port) SMSBOX_PORT=${2:?}; shift 2 ;;
    --config-only) CONFIG_ONLY=1; shift ;;
    *) fail "unknown argument $1 (see the head of this script)" ;;
  esac
done
[ -f "$SERVICE_CONFIG" ] || fail "--service-config FILE is required and must exist"
[ -f "$SMSC" ] || fail "--smsc FILE is required and must exist"
[ -n "$RUN_DIR" ] || fail "--run-dir DIR is required"
case "$ADMIN_PORT$SMSBOX_PORT" in *[!0-9]*) fail "ports are numbers" ;; esac

SERVICE_DIR=$(cd "$(dirname "$SERVICE_CONFIG")" && pwd)
SMSC=$(cd "$(dirname "$SMSC")" && pwd)/$(basename "$SMSC")
mkdir -p "$RUN_DIR" "$RUN_DIR/dlr-spool"
chmod 700 "$RUN_DIR"
RUN_DIR=$(cd "$RUN_DIR" && pwd)

# ini_get SECTION KEY DEFAULT: a value of the service's settings file.
ini_get() {
  local value
  value=$(awk -v section="$1" -v key="$2" '
    /^[ \t]*[;#]/ { next }
    /^[ \t]*\[/ { s = $0; gsub(/[][ \t\r]/, "", s); next }
    s == section {
      k = $0; sub(/=.*/, "", k); gsub(/^[ \t]+|[ \t\r]+$/, "", k)
      if (k == key) { v = $0; sub(/^[^=]*=/, "", v); gsub(/^[ \t]+|[ \t\r]+$/, "", v); print v; exit }
    }' "$SERVICE_CONFIG")
  echo "${value:-$3}"
}

SENDSMS_URL=$(ini_get gateway sendsms_url "http://127.0.0.1:13013/cgi-bin/sendsms")
SENDSMS_USER=$(ini_get gateway sendsms_user "")
PASSWORD_FILE=$(ini_get gateway sendsms_password_file "")
MAX_CONNECTIONS=$(ini_get server max_connections 64)
PER_ADDRESS=$(ini_get server max_connections_per_address 0)
MAX_PARTS=$(ini_get service max_message_parts 35)
[ -n "$SENDSMS_USER" ] || fail "gateway/sendsms_user is not set in $SERVICE_CONFIG"
[ -n "$PASSWORD_FILE" ] || fail "gateway/sendsms_password_file is not set in $SERVICE_CONFIG"
case "$PASSWORD_FILE" in /*) ;; *) PASSWORD_FILE="$SERVICE_DIR/$PASSWORD_FILE" ;; esac
[[ "$SENDSMS_URL" =~ ^http://(127\.0\.0\.1|localhost):([0-9]+)/cgi-bin/sendsms$ ]] \
  || fail "gateway/sendsms_url must be http://127.0.0.1:PORT/cgi-bin/sendsms, not $SENDSMS_URL"
SENDSMS_PORT=${BASH_REMATCH[2]}
case "$SENDSMS_USER" in *[!A-Za-z0-9_.-]*) fail "gateway/sendsms_user may hold only letters, digits, _ . -" ;; esac
case "$MAX_CONNECTIONS$PER_ADDRESS$MAX_PARTS" in *[!0-9]*) fail "server/max_connections, server/max_connections_per_address and service/max_message_parts are numbers" ;; esac

if [ ! -f "$PASSWORD_FILE" ]; then
  (umask 077 && head -c 18 /dev/urandom | base64 | tr -d '/+=\n' >"$PASSWORD_FILE" && echo >>"$PASSWORD_FILE")
  say "created the sendsms password file $PASSWORD_FILE"
fi
SENDSMS_PASSWORD=$(head -n 1 "$PASSWORD_FILE" | tr -d '\r')
case "$SENDSMS_PASSWORD" in ""|*[\"\\]*) fail "the sendsms password must be non-empty, without \" or \\" ;; esac
ADMIN_PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=\n')

# smsbox fetches every report from one address, so the service lets it hold
# at most its per-address share of connections (a quarter of them unless set).
# Half that share goes to reports, the rest stays for clients on the same host.
[ "$PER_ADDRESS" -gt 0 ] || PER_ADDRESS=$((MAX_CONNECTIONS / 4))
[ "$PER_ADDRESS" -le "$MAX_CONNECTIONS" ] || PER_ADDRESS=$MAX_CONNECTIONS
MAX_PENDING=$((PER_ADDRESS / 2))
[ "$MAX_PENDING" -ge 1 ] || MAX_PENDING=1
# The longest accepted text is MAX_PARTS charged parts of 155 characters; in
# UCS-2 Kannel puts 67 characters into a part.
MAX_MESSAGES=$(( (MAX_PARTS * 155 + 66) / 67 ))

escape() { printf '%s' "$1" | sed -e 's/[&|\\]/\\&/g'; }
CONF="$RUN_DIR/kannel.conf"
(umask 077 && sed \
  -e "s|@ADMIN_PORT@|$ADMIN_PORT|g" \
  -e "s|@ADMIN_PASSWORD@|$(escape "$ADMIN_PASSWORD")|g" \
  -e "s|@SMSBOX_PORT@|$SMSBOX_PORT|g" \
  -e "s|@SENDSMS_PORT@|$SENDSMS_PORT|g" \
  -e "s|@SENDSMS_USER@|$(escape "$SENDSMS_USER")|g" \
  -e "s|@SENDSMS_PASSWORD@|$(escape "$SENDSMS_PASSWORD")|g" \
  -e "s|@MAX_PENDING_REQUESTS@|$MAX_PENDING|g" \
  -e "s|@MAX_MESSAGES@|$MAX_MESSAGES|g" \
  -e "s|@RUN_DIR@|$(escape "$RUN_DIR")|g" \
  -e "s|@SMSC_CONF@|$(escape "$SMSC")|g" \
  "$TEMPLATE" >"$CONF.new" && mv "$CONF.new" "$CONF")

if [ "$CONFIG_ONLY" = 1 ]; then
  echo "$CONF"
  exit 0
fi

BEARERBOX=$(command -v bearerbox || echo /usr/sbin/bearerbox)
SMSBOX=$(command -v smsbox || echo /usr/sbin/smsbox)
[ -x "$BEARERBOX" ] && [ -x "$SMSBOX" ] || fail "Kannel is not installed (./dev.sh deps installs it)"

wait_port() {
  local port=$1 i
  for i in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

PIDS=()
stop() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap 'stop; exit 0' INT TERM
trap stop EXIT

"$BEARERBOX" -v 2 "$CONF" >>"$RUN_DIR/bearerbox.out" 2>&1 &
PIDS+=($!)
wait_port "$SMSBOX_PORT" || fail "bearerbox did not start; see $RUN_DIR/bearerbox.log"
"$SMSBOX" -v 2 "$CONF" >>"$RUN_DIR/smsbox.out" 2>&1 &
PIDS+=($!)
wait_port "$SENDSMS_PORT" || fail "smsbox did not start; see $RUN_DIR/smsbox.log"
say "bearerbox and smsbox are running (sendsms at $SENDSMS_URL, logs in $RUN_DIR); Ctrl+C stops them"
wait -n "${PIDS[@]}" || true
say "a Kannel box ended; stopping the other"
