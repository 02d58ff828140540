#!/usr/bin/env bash
# Prepares the program folder of a build and starts the client there against a
# reference SMS service on loopback. Called by "./dev.sh start".
#
#   tools/start-local.sh BUILD_DIR
#
# Environment:
#   CORVANE_LOCAL_PORT   loopback port of the local service (default 8099)
#   CORVANE_USE_XVFB=1   run the client under xvfb-run when there is no display
#                        (it is then invisible; useful only to check the start)
set -euo pipefail

BUILD=$(cd "${1:?usage: start-local.sh BUILD_DIR}" && pwd)
BIN="$BUILD/bin"
STATE="$BUILD/local-service"
PORT=${CORVANE_LOCAL_PORT:-8099}
ENDPOINT="http://127.0.0.1:$PORT/bin"

say() { echo "start-local: $*"; }
fail() { echo "start-local: $*" >&2; exit 1; }

for program in CVSMS cvsms-server cvsms-data; do
  [ -x "$BIN/$program" ] || fail "$BIN/$program is missing: build the project first (./dev.sh build)."
done

# A display to show the client on.
RUNNER=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if [ "${CORVANE_USE_XVFB:-0}" = 1 ] && command -v xvfb-run >/dev/null; then
    say "no display: running the client under xvfb-run, where it cannot be seen."
    RUNNER=(xvfb-run -a)
  else
    fail "no display (neither DISPLAY nor WAYLAND_DISPLAY is set). Start it from a desktop session,
  or with CORVANE_USE_XVFB=1 to run it invisibly under xvfb-run."
  fi
fi

# The four data files the client requires, as empty tables when missing.
missing=0
for table in Contact.cds Group.cds ContactGroup.cds SentMessage.cds; do
  [ -f "$BIN/$table" ] || missing=1
done
if [ "$missing" = 1 ]; then
  say "creating the empty data files in $BIN"
  "$BIN/cvsms-data" create-tables "$BIN"
fi

# The local service's settings and database live beside the build's programs.
mkdir -p "$STATE"
CONFIG="$STATE/cvsms-server.ini"
if [ ! -f "$CONFIG" ] || ! grep -q "^http_port=$PORT\$" "$CONFIG"; then
  cat >"$CONFIG" <<INI
; The reference SMS service started by tools/start-local.sh.
[server]
address=127.0.0.1
http_port=$PORT
endpoint=/bin

[store]
database=cvsms-server.db

[accounts]
starting_credit=20

[service]
login_message=
sign_up_message=Welcome to the local Corvane SMS service.
release_exe_name=CVSMS
release_version=0.0.0.0
INI
fi

# The installation settings of the client point at the local service.
cat >"$BIN/CVSMS.install.ini" <<INI
; Installation settings of this Corvane SMS client (written by tools/start-local.sh).
[Installation]
ServiceURL=$ENDPOINT
UpdateURL=http://127.0.0.1:$PORT/download/CVSMS
DefaultSender=CorvaneSMS
HelpURL=file://$BIN/Help/index.html
; The local service is reached directly, whatever proxy the environment names.
NoProxy=127.0.0.1,localhost
INI

# The release signing key of this local installation, kept outside the program
# folder: releases offered by the local service are signed with it (README, "Updates").
RELEASE_KEY="$STATE/release.key"
if [ -x "$BIN/cvsms-release" ]; then
  [ -f "$RELEASE_KEY" ] || "$BIN/cvsms-release" keygen "$RELEASE_KEY" >/dev/null
  "$BIN/cvsms-release" public-key "$RELEASE_KEY" >>"$BIN/CVSMS.install.ini"
fi

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; }

SERVER_PID=
if port_open; then
  say "a service already listens on port $PORT; using it."
else
  say "starting the reference service on $ENDPOINT (log: $STATE/cvsms-server.log)"
  "$BIN/cvsms-server" --config "$CONFIG" >"$STATE/cvsms-server.log" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 1 100); do
    port_open && break
    kill -0 "$SERVER_PID" 2>/dev/null || { cat "$STATE/cvsms-server.log" >&2; fail "the service did not start."; }
    sleep 0.1
  done
  port_open || fail "the service does not answer on port $PORT."
fi

stop_server() {
  if [ -n "$SERVER_PID" ] && kill -0 "$SERVER_PID" 2>/dev/null; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
}
trap stop_server EXIT INT TERM

cd "$BIN"
"${RUNNER[@]}" "$BIN/CVSMS"
