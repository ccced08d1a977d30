#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (tests, fuzz targets, benchmarks), runs every test and every fuzz target over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

build=build/ci
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTARVEL_SANITIZE=ON -DTARVEL_FUZZ=ON -DTARVEL_BENCH=ON -DTARVEL_WERROR=ON
cmake --build "$build"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
