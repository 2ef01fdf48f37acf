#!/usr/bin/env bash
# Builds the core libraries and the tests of the readers, the access layer, the run model and the
# robustness suite with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and runs
# them. Any report fails the run. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# -O1 and line tables only (-g1): a quarter of the time of an optimised build, and stacks still name
# the file and line.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g1" \
  -DCMAKE_C_FLAGS_SANITIZE="-O1 -g1" -DCONVERSOR_SANITIZE=ON -DCONVERSOR_BUILD_GUI=OFF \
  -DCONVERSOR_BUILD_BENCH=OFF >/dev/null
# The libraries with the tests of the code that reads what users give it and of the run model.
targets=(funcoes_tests planilha_tests banco_tests principal_tests robustez_tests)
cmake --build build-asan -j"$(nproc)" --target "${targets[@]}"
# Leaks are looked for in our code: the Firebird client, GLib and libxml2 keep some memory for the
# life of the process on purpose.
# use_tls=0: GCC 12's leak checker takes the bounds of some thread-local blocks of a library loaded
# at run time (the Firebird engine) from a header that glibc 2.36 no longer writes; depending on
# where the block lands it reads a garbage range and its tracer crashes at exit (about one run in
# two). Not scanning thread-local memory can only report more leaks, never hide one.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0:use_tls=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
ctest --output-on-failure -j"$(nproc)" -R '^(funcoes|planilha|banco|principal|robustez|robustez_entrada)$' "$@"
