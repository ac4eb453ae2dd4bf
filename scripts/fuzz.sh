#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time, starting
# from the seed corpora in fuzz/corpus/<target>/ (left unchanged; what a run
# finds goes to the build directory).
# Usage: scripts/fuzz.sh [seconds per target, default 45] [target ...]
# TAVOLIX_FUZZ_BUILD_DIR chooses the build directory (default build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-45}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(scan_int_fuzzer report_descriptor_fuzzer library_answers_fuzzer
                                      tavolix_scpi_session_fuzzer server_session_fuzzer vxi11_fuzzer)
build="${TAVOLIX_FUZZ_BUILD_DIR:-build-fuzz}"

scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVOLIX_BUILD_FUZZ=ON -DTAVOLIX_WERROR=ON -DTAVOLIX_SANITIZE=ON -DTAVOLIX_BUILD_TESTS=OFF -DTAVOLIX_BUILD_BENCH=OFF
cmake --build "$build" -j2 --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
root="$PWD"
for target in "${targets[@]}"; do
  name="${target#tavolix_}"
  name="${name%_fuzzer}"
  seeds="$root/fuzz/corpus/$name"
  work="$root/$build/fuzz/work/$name"
  mkdir -p "$work" "$root/$build/fuzz/artifacts"
  options=(-max_total_time="$seconds" -print_final_stats=1
           -artifact_prefix="$root/$build/fuzz/artifacts/$name-")
  if [ -f "$root/fuzz/$name.dict" ]; then
    options+=(-dict="$root/fuzz/$name.dict")
  fi
  asan="abort_on_error=1"
  if [ "$target" = library_answers_fuzzer ]; then
    # Each run builds a whole dialog: no per-run leak scan (the driver checks
    # handles and registrations itself), and no filling of fresh memory.
    options+=(-detect_leaks=0)
    asan="$asan:max_malloc_fill_size=0"
  fi
  echo "=== $target for ${seconds}s"
  if ! ASAN_OPTIONS="$asan" "$root/$build/fuzz/$target" "${options[@]}" "$work" "$seeds"; then
    echo "$target failed; the input is in $build/fuzz/artifacts/ (rerun: $build/fuzz/$target <file>)" >&2
    exit 1
  fi
done
