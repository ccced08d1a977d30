#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (tests, fuzz targets, benchmarks), runs every test and every fuzz target over its seed corpus,
# then builds the network tests with ThreadSanitizer and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

# TARVEL_JOBS limits parallel compiles and tests (default: one per processor).
jobs=${TARVEL_JOBS:-$(nproc)}

build=build/ci
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTARVEL_SANITIZE=ON -DTARVEL_FUZZ=ON -DTARVEL_BENCH=ON -DTARVEL_WERROR=ON
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# Each test binary once more as a whole, its tests in a shuffled order: no test may depend on
# another one having run before it, or on running alone. TARVEL_SHUFFLE_SEED repeats an order.
export TARVEL_GAME_DIR="$PWD/$build/game"
seed=${TARVEL_SHUFFLE_SEED:-$((RANDOM % 99999 + 1))}
shuffled=$(mktemp -d)
trap 'rm -rf "$shuffled"' EXIT
find "$build/tests" -type f -name '*_tests' -perm -u+x | sort |
  xargs -P "$jobs" -I{} sh -c '
    log="$1/$(basename "$3").log"
    if ! "$3" --gtest_shuffle --gtest_random_seed="$2" --gtest_brief=1 > "$log" 2>&1; then
      cat "$log"; echo "FAILED in shuffled order (TARVEL_SHUFFLE_SEED=$2): $3"; exit 1
    fi' sh "$shuffled" "$seed" {}

# The code with threads (the network, the message queue, the audio device) runs its tests again
# under ThreadSanitizer.
tsan=build/tsan
cmake -S . -B "$tsan" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTARVEL_TSAN=ON -DTARVEL_WERROR=ON
cmake --build "$tsan" -j "$jobs" --target net_tests platform_tests session_tests
for t in net/net_tests platform/platform_tests platform/session/session_tests; do
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$tsan/tests/$t"
done
