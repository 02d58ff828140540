#!/usr/bin/env bash
# Checks the packaging files of the source tree with the distribution's tools:
#   desktop-file-validate             the desktop entry
#   appstreamcli validate --no-net    the AppStream metadata
#   systemd-analyze verify            the service's unit (prints nothing)
#   systemd-analyze security          its sandbox, exposure 2.0 or lower
#
#   check-packaging-files.sh SOURCE_DIR SERVER_PROGRAM
#
# Exit status 77 (skipped) when one of the tools is missing.
set -uo pipefail

SRC=${1:?usage: check-packaging-files.sh SOURCE_DIR SERVER_PROGRAM}
SERVER=${2:?usage: check-packaging-files.sh SOURCE_DIR SERVER_PROGRAM}
PKG="$SRC/packaging"

missing=()
for tool in desktop-file-validate appstreamcli systemd-analyze; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "skipped: ${missing[*]} not installed (./dev.sh deps installs them)"
  exit 77
fi

failed=0
check() { # NAME, then the command; passes when it succeeds and prints nothing
  local name=$1; shift
  local output
  output=$("$@" 2>&1)
  local rc=$?
  if [ $rc -ne 0 ] || [ -n "$output" ]; then
    echo "FAIL: $name (exit $rc)"
    [ -n "$output" ] && printf '%s\n' "$output" | sed 's/^/  /'
    failed=1
  else
    echo "ok: $name"
  fi
}

check "desktop-file-validate" desktop-file-validate "$PKG/example.corvane.CVSMS.desktop"

output=$(appstreamcli validate --no-net "$PKG/example.corvane.CVSMS.metainfo.xml" 2>&1)
if [ $? -ne 0 ]; then
  echo "FAIL: appstreamcli validate"; printf '%s\n' "$output" | sed 's/^/  /'; failed=1
else
  echo "ok: appstreamcli validate"
fi

# The unit runs the program just built; the manual page is not installed here.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
UNIT="$WORK/cvsms-server.service"
sed "s#^ExecStart=/usr/bin/cvsms-server #ExecStart=$SERVER #" "$PKG/cvsms-server.service" >"$UNIT"
grep -q "^ExecStart=$SERVER " "$UNIT" || { echo "FAIL: the unit has no ExecStart=/usr/bin/cvsms-server"; failed=1; }
check "systemd-analyze verify" systemd-analyze verify --man=no "$UNIT"

output=$(systemd-analyze security --offline=yes --threshold=20 "$UNIT" 2>&1)
rc=$?
exposure=$(printf '%s\n' "$output" | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
if [ $rc -ne 0 ]; then
  echo "FAIL: systemd-analyze security (exposure ${exposure:-unknown}, at most 2.0 allowed)"
  printf '%s\n' "$output" | grep -v '^✓' | sed 's/^/  /'
  failed=1
else
  echo "ok: systemd-analyze security (exposure $exposure)"
fi

exit $failed
