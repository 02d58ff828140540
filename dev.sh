#!/usr/bin/env bash
# Developer commands for Corvane SMS.
#   ./dev.sh start   install what is missing, build, and start the client against
#                    a local reference SMS service
#   ./dev.sh test    install what is missing, build, and run every test
#   ./dev.sh deps    only install the build and run dependencies
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD=${CORVANE_BUILD_DIR:-$ROOT/build}
# Paths below the checkout are hashed relative to it, so that a clean clone in
# another folder still finds its objects in the compiler cache.
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-translations-l10n libgl1-mesa-dev
  libsodium-dev libsqlite3-dev zlib1g-dev libcurl4-openssl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core
  kannel tinyproxy
  postgresql libpq-dev haproxy
)

deps() {
  local missing=()
  local p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # Kannel's package starts a system-wide bearerbox at boot; the project runs
  # its own boxes (tools/start-kannel.sh), so that one is stopped and disabled.
  if [ -x /etc/init.d/kannel ]; then
    "${sudo[@]}" invoke-rc.d kannel stop >/dev/null 2>&1 || true
    if [ -d /run/systemd/system ]; then "${sudo[@]}" systemctl disable --now kannel >/dev/null 2>&1 || true; fi
    "${sudo[@]}" update-rc.d kannel disable >/dev/null 2>&1 || true
  fi
  # The proxy tests start a tinyproxy of their own: the system-wide one that the
  # package starts is stopped and kept from starting at boot.
  if [[ " ${missing[*]} " == *" tinyproxy "* ]]; then
    "${sudo[@]}" systemctl disable --now tinyproxy >/dev/null 2>&1 || true
    "${sudo[@]}" service tinyproxy stop >/dev/null 2>&1 || true
    "${sudo[@]}" update-rc.d tinyproxy disable >/dev/null 2>&1 || true
  fi
}

configure() {
  # A compiler cache, where one is installed, makes rebuilds of other
  # checkouts and clean clones cheap.
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
}

build() {
  configure
  cmake --build "$BUILD" --parallel "$(nproc)"
}

run_tests() {
  deps
  build
  cd "$BUILD"
  ctest --output-on-failure --parallel "$(nproc)" --timeout 900
}

start() {
  deps
  build
  exec "$ROOT/tools/start-local.sh" "$BUILD"
}

case "${1:-}" in
  start) start ;;
  test) run_tests ;;
  deps) deps ;;
  build) deps; build ;;
  *) echo "usage: $0 start|test|deps|build" >&2; exit 2 ;;
esac
