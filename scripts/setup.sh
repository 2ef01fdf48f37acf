#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent: packages already present are left as
# they are.
#
#   bash scripts/setup.sh              everything: build, tests, the desktop form, fuzzing, pictures
#   bash scripts/setup.sh conversor    only what the command line needs (scripts/demo.sh)
set -euo pipefail

# The command line: toolchain, Firebird (client C++ interface, embedded engine, isql-fb), the
# workbooks' containers and XML, the report writer, command-line parsing and formatting.
conversor=(
  build-essential cmake pkg-config ccache
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  libgsf-1-dev libxml2-dev libxlsxwriter-dev
  libcli11-dev libfmt-dev
)
rest=(
  # formatting; clang and its runtime for the fuzz targets (libFuzzer, sanitizers)
  clang-format clang libclang-rt-dev
  # desktop form, and Qt's own texts (file dialogs, buttons) in Portuguese
  qt6-base-dev libgl-dev qt6-translations-l10n
  # tests and benchmarks (a Brazilian locale, made by the tests, for files written under it)
  libgtest-dev libgmock-dev libbenchmark-dev locales
  # the form's screenshot and widget tests
  xvfb x11-utils xdotool imagemagick fonts-dejavu-core fonts-liberation2
)

case "${1:-all}" in
  conversor) packages=("${conversor[@]}") ;;
  all) packages=("${conversor[@]}" "${rest[@]}") ;;
  *) echo "usage: $0 [conversor]" >&2; exit 2 ;;
esac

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
