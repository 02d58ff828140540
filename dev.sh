#!/usr/bin/env bash
# Developer commands for Corvane SMS.
#   ./dev.sh start   install what is missing, build, and start the client against
#                    a local reference SMS service
#   ./dev.sh test    install what is missing, build, and run every test
#   ./dev.sh deps    only install the build and run dependencies
#   ./dev.sh package build the Debian packages (cvsms, cvsms-server,
#                    cvsms-tools) and the portable archive into one folder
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
  # Packaging: the Debian packages, their checks, and the checks of the
  # desktop entry, the AppStream metadata and the service's unit.
  debhelper dpkg-dev fakeroot lintian desktop-file-utils appstream systemd
  xvfb xauth x11-utils
  # The service on PostgreSQL behind several instances, and its tests.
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
  # Likewise the database and the balancer: the tests start throwaway ones on
  # ports they pick, so the system-wide ones the packages start are stopped.
  local service
  for service in postgresql haproxy; do
    if [[ " ${missing[*]} " == *" $service "* ]]; then
      "${sudo[@]}" systemctl disable --now "$service" >/dev/null 2>&1 || true
      "${sudo[@]}" service "$service" stop >/dev/null 2>&1 || true
      "${sudo[@]}" update-rc.d "$service" disable >/dev/null 2>&1 || true
    fi
  done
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

# The Debian packages, built from a copy of the checkout's files (the build
# writes beside its source folder), and the portable archive of the build's
# program folder; all into $BUILD/packages.
package() {
  deps
  build
  local out="$BUILD/packages"
  local work="$BUILD/package-source"
  local version
  version=$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Version)
  rm -rf "$out" "$work"
  mkdir -p "$out" "$work/cvsms-$version"
  (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) \
    | tar -xf - -C "$work/cvsms-$version"
  (
    cd "$work/cvsms-$version"
    if command -v ccache >/dev/null 2>&1; then
      export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
      export CCACHE_BASEDIR="$PWD"
    fi
    DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1 \
      || { tail -n 60 "$work/build.log" >&2; echo "package: the Debian build failed; log: $work/build.log" >&2; exit 1; }
  )
  mv "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out"/
  (cd "$BUILD" && cpack -G TGZ -B "$out" >"$work/cpack.log" 2>&1) \
    || { cat "$work/cpack.log" >&2; echo "package: the portable archive failed" >&2; exit 1; }
  rm -rf "$out/_CPack_Packages"
  echo "Packages in $out:"
  (cd "$out" && ls -1 ./*.deb ./*.tar.gz | sed 's#^\./#  #')
}

case "${1:-}" in
  start) start ;;
  test) run_tests ;;
  deps) deps ;;
  build) deps; build ;;
  package) package ;;
  *) echo "usage: $0 start|test|deps|build|package" >&2; exit 2 ;;
esac
