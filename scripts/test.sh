#!/usr/bin/env bash
# Sets up, builds and runs every test. Where CONVERSOR_TEST_SERVER is set (see .ci/run) the tests
# also reach a real Firebird server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -n "${CONVERSOR_TEST_SERVER:-}" ]; then
  echo "Tests also reach the Firebird server at $CONVERSOR_TEST_SERVER"
fi
cd build
ctest --output-on-failure -j"$(nproc)"
