#!/usr/bin/env bash
# Builds the Debian packages and the portable archive (./dev.sh package),
# checks them with lintian, installs them on this machine, runs the service
# from its unit's own command line as its own user, makes an account with the
# documented admin command, and runs the installed client under Xvfb to its
# login dialog with its data in the user's XDG folder. Needs root (it installs
# packages); it removes them again at the end unless --keep is given.
#
#   tools/check-packages.sh [--no-build] [--keep]
#
#   --no-build   use the packages already in build/packages
#   --keep       leave the packages installed
#
# The last line says what passed.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${CORVANE_BUILD_DIR:-$ROOT/build}
OUT="$BUILD/packages"
BUILD_FIRST=1
KEEP=0
for argument in "$@"; do
  case "$argument" in
    --no-build) BUILD_FIRST=0 ;;
    --keep) KEEP=1 ;;
    *) echo "usage: $0 [--no-build] [--keep]" >&2; exit 2 ;;
  esac
done

say() { echo "check-packages: $*"; }
PASSED=()
pass() { say "ok: $*"; PASSED+=("$1"); }
fail() { echo "check-packages: FAIL: $*" >&2; echo "FAILED: $* (passed before it: ${PASSED[*]:-none})"; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "run as root: the packages are installed on this machine"

if [ "$BUILD_FIRST" = 1 ]; then
  say "building the packages (./dev.sh package)"
  "$ROOT/dev.sh" package
fi
DEBS=("$OUT"/cvsms_*.deb "$OUT"/cvsms-server_*.deb "$OUT"/cvsms-tools_*.deb)
for deb in "${DEBS[@]}"; do [ -f "$deb" ] || fail "missing package ${deb##*/}"; done
ls "$OUT"/CVSMS-*-portable-*.tar.gz >/dev/null 2>&1 || fail "missing the portable archive"
pass "built: $(cd "$OUT" && ls -1 ./*.deb ./*.tar.gz | sed 's#^\./##' | tr '\n' ' ')"

# 1. lintian: nothing but the tag of a first upload.
CHANGES=$(ls "$OUT"/cvsms_*.changes 2>/dev/null | head -n 1)
[ -n "$CHANGES" ] || fail "missing the .changes file of the build"
LINTIAN_OUT=$(lintian --pedantic --display-info "$CHANGES" 2>&1 || true)
# Errors, warnings, pedantic and experimental tags fail; the informational
# ones (--display-info) are listed for the reader.
UNEXPECTED=$(printf '%s\n' "$LINTIAN_OUT" | grep -E '^[EWPX]: ' | grep -v 'initial-upload-closes-no-bugs' || true)
INFO=$(printf '%s\n' "$LINTIAN_OUT" | grep -E '^I: ' | sed -E 's/ \[.*//' | sort | uniq -c || true)
[ -z "$INFO" ] || printf 'check-packages: lintian information tags (not failures):\n%s\n' "$INFO"
if [ -n "$UNEXPECTED" ]; then
  printf '%s\n' "$UNEXPECTED" >&2
  fail "lintian --pedantic found tags"
fi
pass "lintian --pedantic clean"

# The portable archive: the program folder of a portable client.
ARCHIVE=$(ls "$OUT"/CVSMS-*-portable-*.tar.gz | head -n 1)
LISTING=$(tar -tzf "$ARCHIVE")
for entry in CVSMS CVSMSUpdater CVSMS.install.ini Contact.cds CountryCode.cds Help/index.html; do
  printf '%s\n' "$LISTING" | grep -q "/$entry\$" || fail "the archive lacks $entry"
done
pass "portable archive holds the program folder"

# 2. Install on this machine.
WORK=$(mktemp -d)
SERVER_PID=""
CLIENT_PID=""
cleanup() {
  [ -n "$CLIENT_PID" ] && kill "$CLIENT_PID" 2>/dev/null || true
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ "$KEEP" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq cvsms cvsms-server cvsms-tools >/dev/null 2>&1 || true
    rm -rf /var/lib/cvsms-server
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${DEBS[@]}" >"$WORK/install.log" 2>&1 \
  || { cat "$WORK/install.log" >&2; fail "installing the packages"; }
getent passwd cvsms >/dev/null || fail "the service's user cvsms was not made"
[ "$(stat -c '%U %a' /var/lib/cvsms-server)" = "cvsms 700" ] || fail "/var/lib/cvsms-server is $(stat -c '%U %a' /var/lib/cvsms-server)"
dpkg-query -W -f='${Conffiles}\n' cvsms-server | grep -q '/etc/cvsms/cvsms-server.ini' || fail "the service's settings are no conffile"
dpkg-query -W -f='${Conffiles}\n' cvsms | grep -q '/etc/xdg/Corvane/CVSMS/CVSMS.install.ini' || fail "the client's settings are no conffile"
[ ! -e /usr/bin/CVSMSUpdater ] || fail "the packaged client brought an updater"
pass "installed (user cvsms, /var/lib/cvsms-server 0700, conffiles)"

# 3. The service from its unit's command line, as its user, on a free port.
UNIT=/lib/systemd/system/cvsms-server.service
[ -f "$UNIT" ] || UNIT=/usr/lib/systemd/system/cvsms-server.service
EXEC=$(sed -n 's/^ExecStart=//p' "$UNIT")
SERVICE_USER=$(sed -n 's/^User=//p' "$UNIT")
WORKDIR=$(sed -n 's/^WorkingDirectory=//p' "$UNIT")
UNIT_UMASK=$(sed -n 's/^UMask=//p' "$UNIT")
[ -n "$EXEC" ] && [ -n "$SERVICE_USER" ] || fail "the unit names no ExecStart or User"
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
CONFIG=/etc/cvsms/cvsms-server.ini
sed -i "s/^http_port=.*/http_port=$PORT/" "$CONFIG"
say "starting: runuser -u $SERVICE_USER -- $EXEC (port $PORT)"
(cd "$WORKDIR" && umask "$UNIT_UMASK" && exec runuser -u "$SERVICE_USER" -- $EXEC) >"$WORK/service.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 1 300); do
  (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
  kill -0 "$SERVER_PID" 2>/dev/null || { cat "$WORK/service.log" >&2; fail "the service ended at start"; }
  sleep 0.2
done
(exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null || fail "the service does not answer on port $PORT"
SERVICE_OWNER=$(ps -o user= -p "$(pgrep -P "$SERVER_PID" -x cvsms-server || echo "$SERVER_PID")" | tr -d ' ')
pass "service runs as ${SERVICE_OWNER:-$SERVICE_USER} from its unit's command line"

# 4. An account, made with the documented admin command, and credit added.
ADMIN=(runuser -u "$SERVICE_USER" -- cvsms-server admin --config "$CONFIG")
echo "packaged secret" | "${ADMIN[@]}" create-account alice --credit 30 >/dev/null \
  || fail "create-account as the service's user"
"${ADMIN[@]}" add-credit alice 12 >/dev/null || fail "add-credit as the service's user"
if cvsms-server admin --config "$CONFIG" list-accounts >"$WORK/root-admin.log" 2>&1; then
  fail "an admin command as root was not refused"
fi
grep -q "belongs to the user $SERVICE_USER" "$WORK/root-admin.log" || fail "the refusal does not say why: $(cat "$WORK/root-admin.log")"
FOREIGN=$(find /var/lib/cvsms-server ! -user "$SERVICE_USER" -print)
[ -z "$FOREIGN" ] || fail "files of another user in the state folder: $FOREIGN"
CREDIT=$(CVSMS_PASSWORD="packaged secret" cvsms-call --url "http://127.0.0.1:$PORT/bin" login alice + credit 2>&1) \
  || fail "cvsms-call against the service: $CREDIT"
printf '%s\n' "$CREDIT" | grep -q "42" || fail "the account has not the credit given: $CREDIT"
pass "account made and credited as $SERVICE_USER; root refused; cvsms-call sees credit 42"

# 5. The installed client under Xvfb, with a home of its own.
HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR/.config/Corvane/CVSMS"
printf '[Installation]\nServiceURL=http://127.0.0.1:%s/bin\nNoProxy=127.0.0.1\n' "$PORT" \
  >"$HOME_DIR/.config/Corvane/CVSMS/CVSMS.install.ini"
DATA="$HOME_DIR/.local/share/Corvane/CVSMS"
run_client() { # LOG: starts the installed client under Xvfb in the background
  env -i PATH=/usr/bin:/bin HOME="$HOME_DIR" LANG=C.UTF-8 WAIT_FOR="$WAIT_FOR" \
    xvfb-run -a -s "-screen 0 1024x768x24" sh -c '/usr/bin/CVSMS & pid=$!;
      for i in $(seq 1 300); do
        # A title may carry the application name after it ("Login - Corvane SMS").
        if xwininfo -root -tree 2>/dev/null | grep -q "\"$WAIT_FOR"; then echo "shown: $WAIT_FOR"; break; fi
        kill -0 $pid 2>/dev/null || { echo "ended"; break; }
        sleep 0.2
      done
      xwininfo -root -tree 2>/dev/null | grep -o "\"[^\"]*\"" | sort -u | tr "\n" " "; echo
      kill $pid 2>/dev/null; wait $pid 2>/dev/null' >"$1" 2>&1 &
  CLIENT_PID=$!
}
# First start: the client makes its data folder and tables, and offers a sign-up.
export WAIT_FOR="Register for Corvane SMS"
run_client "$WORK/client1.log"
wait "$CLIENT_PID" || true
CLIENT_PID=""
[ -d "$DATA" ] || { cat "$WORK/client1.log" >&2; fail "the client made no data folder $DATA"; }
[ "$(stat -c '%a' "$DATA")" = 700 ] || fail "the data folder's mode is $(stat -c '%a' "$DATA")"
for table in Group.cds Contact.cds ContactGroup.cds SentMessage.cds CountryCode.cds; do
  [ -f "$DATA/$table" ] || fail "the client made no $table in $DATA"
done
pass "first start made $DATA (0700) with its tables"
# Second start of a user who has signed up: the login dialog.
printf '[Options]\nAutoLogin=F\nUsername=alice\nSkin=0\n' >"$DATA/CVSMS.ini"
export WAIT_FOR="Login"
run_client "$WORK/client2.log"
wait "$CLIENT_PID" || true
CLIENT_PID=""
grep -q "shown: Login" "$WORK/client2.log" || { cat "$WORK/client2.log" >&2; fail "the installed client showed no login dialog"; }
LEFT=$(find /root /usr/bin /usr/share/cvsms /etc/xdg /tmp -xdev -newer "$WORK/install.log" \
  \( -name 'CVSMS.ini' -o -name '*.cds' \) -not -path "$HOME_DIR/*" 2>/dev/null || true)
[ -z "$LEFT" ] || fail "the client wrote settings outside its data folder: $LEFT"
pass "installed client reached its login dialog with its data in the user's XDG folder"

# Third start with a stored login: the service serves the installed client.
printf '[Options]\nAutoLogin=T\nUsername=alice\nPassword=packaged secret\nSkin=0\n' >"$DATA/CVSMS.ini"
export WAIT_FOR="Corvane SMS"
run_client "$WORK/client3.log"
wait "$CLIENT_PID" || true
CLIENT_PID=""
grep -q "shown: Corvane SMS" "$WORK/client3.log" || { cat "$WORK/client3.log" >&2; fail "the installed client did not log in"; }
pass "installed client logged in to the installed service"

LAST="PASSED ${#PASSED[@]} checks:"
for item in "${PASSED[@]}"; do LAST="$LAST $item;"; done
echo "$LAST"
