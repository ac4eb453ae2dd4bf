#!/usr/bin/env bash
# Builds the benchmarks in a Release build and runs them: the command path
# from a real click to the report, the device list (emulated switches, and
# the hidapi library on the hidraw testbed), start-up and memory, the SCPI
# command language, and the SCPI server against a bare TCP echo.
# Each prints its figures, ratios against its baseline, and the goals.
# Usage: scripts/bench.sh [extra Google Benchmark options]
# TAVOLIX_BENCH_BUILD_DIR chooses the build directory (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${TAVOLIX_BENCH_BUILD_DIR:-build-bench}"

scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVOLIX_BUILD_TESTS=OFF \
      -DTAVOLIX_BUILD_BENCH=ON -DTAVOLIX_SANITIZE=OFF
cmake --build "$build" -j2 --target command_path_bench device_list_bench startup_bench \
      hidapi_enumeration_bench tavolix_scpi_bench server_bench

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for bench in command_path_bench device_list_bench startup_bench tavolix_scpi_bench server_bench; do
  echo
  echo "=== $bench"
  "$build/bench/$bench" "$@" 2> >(grep -v '^This plugin does not support' >&2)
done
# The hidraw testbed needs libumockdev-preload in the process.
echo
echo "=== hidapi_enumeration_bench"
LD_PRELOAD=libumockdev-preload.so.0 "$build/bench/hidapi_enumeration_bench" "$@" \
  2> >(grep -v '^This plugin does not support' >&2)
