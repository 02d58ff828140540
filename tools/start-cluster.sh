#!/usr/bin/env bash
# Starts a throwaway cluster of the reference SMS service on loopback: a
# PostgreSQL server of its own, N service instances sharing its database, and
# HAProxy in front of them. The client and cvsms-call use the printed address
# unchanged. Everything runs until Ctrl+C or SIGTERM, which stops it all and
# removes the run folder (database included).
#
#   tools/start-cluster.sh [--instances N] [--port P] [--build DIR] [--settings FILE]
#
#   --instances  service instances (default 2)
#   --port       HAProxy's port on 127.0.0.1 (default 8099)
#   --build      the build folder holding bin/cvsms-server (default ./build)
#   --settings   extra settings for every instance ([accounts], [service],
#                [gateway] sections; [server] and [store] are the script's)
#
# The first instance's settings file is printed, for the admin commands:
#   echo "$PW" | build/bin/cvsms-server admin --config RUN/instance-1.ini create-account alice --credit 100
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TEMPLATE="$ROOT/server/haproxy/haproxy.cfg.in"
say() { echo "start-cluster: $*"; }
fail() { echo "start-cluster: $*" >&2; exit 1; }

INSTANCES=2
PORT=8099
BUILD="$ROOT/build"
EXTRA=""
while [ $# -gt 0 ]; do
  case "$1" in
    --instances) INSTANCES=${2:?}; shift 2 ;;
    --port) PORT=${2:?}; shift 2 ;;
    --build) BUILD=${2:?}; shift 2 ;;
    --settings) EXTRA=${2:?}; shift 2 ;;
    *) fail "unknown argument $1 (see the head of this script)" ;;
  esac
done
case "$INSTANCES$PORT" in *[!0-9]*|"") fail "--instances and --port are numbers" ;; esac
[ "$INSTANCES" -ge 1 ] || fail "--instances must be at least 1"
[ -z "$EXTRA" ] || [ -f "$EXTRA" ] || fail "--settings $EXTRA does not exist"

SERVER="$BUILD/bin/cvsms-server"
[ -x "$SERVER" ] || fail "$SERVER is missing: build first (./dev.sh build)"
HAPROXY=$(command -v haproxy || echo /usr/sbin/haproxy)
[ -x "$HAPROXY" ] || fail "HAProxy is not installed (./dev.sh deps installs it)"
PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$PGBIN" ] && [ -x "$PGBIN/initdb" ] || fail "PostgreSQL is not installed (./dev.sh deps installs it)"

RUN=$(mktemp -d /tmp/cvsms-cluster-XXXXXX)
chmod 755 "$RUN"
AS_PG=()
if [ "$(id -u)" -eq 0 ]; then
  AS_PG=(runuser -u postgres --)
  mkdir "$RUN/pg" && chown postgres: "$RUN/pg"
else
  mkdir "$RUN/pg"
fi

PIDS=()
PG_STARTED=0
teardown() {
  trap - EXIT INT TERM
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$PG_STARTED" = 1 ]; then
    "${AS_PG[@]}" "$PGBIN/pg_ctl" -D "$RUN/pg/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$RUN"
  say "stopped"
}
trap teardown EXIT
trap 'exit 0' INT TERM

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
  local p
  for _ in $(seq 100); do
    p=$((20000 + RANDOM % 40000))
    if port_free "$p"; then echo "$p"; return 0; fi
  done
  return 1
}
wait_port() {
  local port=$1 pid=$2
  for _ in $(seq 300); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

port_free "$PORT" || fail "port $PORT is taken; choose another with --port"

# The database: trust on loopback only, for this throwaway cluster.
PGPORT=$(free_port) || fail "no free port for PostgreSQL"
"${AS_PG[@]}" "$PGBIN/initdb" -D "$RUN/pg/data" -U postgres -A trust -E UTF8 --locale=C >"$RUN/pg/initdb.log" 2>&1 \
  || fail "initdb failed: see $RUN/pg/initdb.log"
"${AS_PG[@]}" "$PGBIN/pg_ctl" -D "$RUN/pg/data" -l "$RUN/pg/server.log" -w \
  -o "-p $PGPORT -c listen_addresses=127.0.0.1 -c unix_socket_directories='$RUN/pg'" start >/dev/null \
  || fail "PostgreSQL did not start: see $RUN/pg/server.log"
PG_STARTED=1
"$PGBIN/psql" -q -h 127.0.0.1 -p "$PGPORT" -U postgres -d postgres -c "CREATE DATABASE cvsms" \
  || fail "cannot create the database"
say "PostgreSQL on 127.0.0.1:$PGPORT"

SERVERS=""
for i in $(seq "$INSTANCES"); do
  IPORT=$(free_port) || fail "no free port for instance $i"
  INI="$RUN/instance-$i.ini"
  {
    printf '[server]\naddress=127.0.0.1\nhttp_port=%s\n\n' "$IPORT"
    printf '[store]\nkind=postgresql\nconninfo=host=127.0.0.1 port=%s dbname=cvsms user=postgres\n\n' "$PGPORT"
    if [ -n "$EXTRA" ]; then cat "$EXTRA"; fi
  } >"$INI"
  "$SERVER" --config "$INI" >"$RUN/instance-$i.log" 2>&1 &
  PIDS+=($!)
  wait_port "$IPORT" "$!" || fail "instance $i did not start: $(tail -n 5 "$RUN/instance-$i.log")"
  SERVERS+="    server i$i 127.0.0.1:$IPORT"$'\n'
  say "instance $i on 127.0.0.1:$IPORT (log $RUN/instance-$i.log)"
done

CFG="$RUN/haproxy.cfg"
awk -v servers="$SERVERS" -v port="$PORT" '
  { gsub(/@LISTEN_ADDRESS@/, "127.0.0.1"); gsub(/@LISTEN_PORT@/, port) }
  /^@SERVERS@$/ { printf "%s", servers; next }
  { print }' "$TEMPLATE" >"$CFG"
"$HAPROXY" -c -q -f "$CFG" || fail "the HAProxy configuration $CFG is not valid"
"$HAPROXY" -db -f "$CFG" >"$RUN/haproxy.log" 2>&1 &
PIDS+=($!)
wait_port "$PORT" "$!" || fail "HAProxy did not start: $(tail -n 5 "$RUN/haproxy.log")"

say "Corvane SMS service cluster at http://127.0.0.1:$PORT/bin ($INSTANCES instances)"
say "admin commands: $SERVER admin --config $RUN/instance-1.ini COMMAND"
say "Ctrl+C stops everything and removes $RUN"
wait
