#!/usr/bin/env bash
# Installs what the project needs, then configures and builds it into build/ (binaries in build/bin).
#
#   bash scripts/build.sh               everything: the form, the command line, the tests, the benchmark
#   bash scripts/build.sh --conversor   only the command line (conversor) and what it needs, quickly:
#                                       without optimisation or debug information (half the time)
#
# Further arguments go to cmake's configure step (-DCONVERSOR_BUILD_BENCH=OFF...).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --conversor ]; then
  shift
  bash scripts/setup.sh conversor
  cmake -S . -B build -DCMAKE_BUILD_TYPE=None -DCONVERSOR_BUILD_GUI=OFF -DCONVERSOR_BUILD_TESTS=OFF \
    -DCONVERSOR_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build build -j"$(nproc)" --target conversor
  exit
fi
bash scripts/setup.sh
# The parts and the build type are named, so that a build of the command line alone before does
# not leave them off.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONVERSOR_BUILD_GUI=ON -DCONVERSOR_BUILD_TESTS=ON \
  -DCONVERSOR_BUILD_BENCH=ON "$@" >/dev/null
cmake --build build -j"$(nproc)"
