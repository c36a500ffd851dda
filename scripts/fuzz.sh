#!/usr/bin/env bash
# Builds every fuzz target of fuzz/ in the fuzz configuration (clang; libFuzzer coverage, ASan and
# UBSan in every library) and runs each for the given time, starting from the seeds that
# fuzz/seeds writes (<build-dir>/seeds). Corpora grow in <build-dir>/corpus/<target>;
# a finding stops its target and leaves the input as <build-dir>/findings/<target>/crash-*.
# Prints each target's coverage ("cov:", the instrumented edges reached) and fails on any finding.
#
#   scripts/fuzz.sh [seconds-per-target] [build-dir]     defaults 60 and build-fuzz; JOBS=n (6)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build-fuzz}
jobs=${JOBS:-6}
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DTESSARY_FUZZ=ON "${launcher[@]}"
targets=()
for src in fuzz/*.cpp; do targets+=("fuzz_$(basename "${src%.cpp}")"); done
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}" fuzz_seeds
"$build/bin/fuzz_seeds" "$build/seeds"

export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
failed=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  log="$build/findings/$target.log"
  if "$build/bin/$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=30 \
       -artifact_prefix="$build/findings/$target/" "$build/corpus/$target" "$build/seeds" >"$log" 2>&1; then
    status=ok
  else
    status=FINDING
    failed+=("$target")
  fi
  printf '%-34s %-8s %s\n' "$target" "$status" "$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9/]+[a-zA-Z]*')"
done
if ((${#failed[@]})); then
  echo "findings in: ${failed[*]} (logs and inputs in $build/findings)" >&2
  exit 1
fi
