#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  # toolchain; clang and its runtime for the fuzz targets (libFuzzer, sanitizers)
  build-essential cmake pkg-config ccache clang-format clang libclang-rt-dev
  # Firebird: client C++ interface, embedded engine, isql-fb for tests
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  # workbooks: OLE2 / ZIP containers and the XML of .xlsx
  libgsf-1-dev libxml2-dev
  # command line, formatting
  libcli11-dev libfmt-dev
  # desktop form
  qt6-base-dev libgl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libxlsxwriter-dev libbenchmark-dev
  # the form's screenshot and widget tests
  xvfb x11-utils xdotool imagemagick fonts-dejavu-core fonts-liberation2
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
