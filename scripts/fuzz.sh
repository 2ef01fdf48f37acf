#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on) into build-fuzz/ and runs each for a while, with a memory limit: an input that asks for more
# memory than that is a finding too.
#   scripts/fuzz.sh              a short run, as CI does (30 s per target)
#   scripts/fuzz.sh 3600         an hour per target
#   scripts/fuzz.sh 600 fuzz_xls one target
# Each target starts from the inputs in fuzz/corpus/<target>; what a run learns stays in
# build-fuzz/corpus/<target>. A crash leaves its input in build-fuzz/findings/: copy it to
# fuzz/regressions/<target>/ (the regression test replays every file there) and fix the reader.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_quantia fuzz_xls fuzz_xlsx)

bash scripts/setup.sh
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCONVERSOR_FUZZ=ON -DCONVERSOR_BUILD_GUI=OFF -DCONVERSOR_BUILD_TESTS=OFF -DCONVERSOR_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

mkdir -p build-fuzz/findings
status=0
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  starting=(fuzz/corpus/$name)
  [ "$name" = quantia ] || starting+=(tests/fixtures)
  echo "== $target: $seconds s"
  # -rss_limit_mb: the memory bound; -malloc_limit_mb: no single allocation near it.
  if ! build-fuzz/bin/"$target" -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=512 -timeout=10 \
    -max_len=262144 -artifact_prefix=build-fuzz/findings/"$name"- -print_final_stats=1 \
    "$corpus" "${starting[@]}" fuzz/regressions/"$name" 2>build-fuzz/"$name".log; then
    status=1
    tail -40 build-fuzz/"$name".log
    echo "$target found a problem: see build-fuzz/findings/" >&2
  else
    grep -E "^stat::(number_of_executed_units|peak_rss_mb)" build-fuzz/"$name".log || true
  fi
done
exit $status
