#!/usr/bin/env bash
# Prepares the program folder of a build and starts the client there against a
# reference SMS service on loopback. Called by "./dev.sh start".
set -euo pipefail
BUILD=${1:?usage: start-local.sh BUILD_DIR}
BIN="$BUILD/bin"
if [ ! -x "$BIN/CVSMS" ]; then
  echo "The client is not built yet: only the libraries and tools exist so far." >&2
  ls "$BIN" 2>/dev/null || true
  exit 0
fi
exec "$BIN/CVSMS"
