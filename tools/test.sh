#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (tests, fuzz targets, benchmarks), runs every test (under CTest in pieces, then each test binary
# once more whole in a shuffled order) and every fuzz target over its seed corpus, then builds the
# code with threads with ThreadSanitizer and runs its tests again. Prints what each stage took.
#
# TARVEL_JOBS limits parallel compiles and tests (default: one per processor).
# TARVEL_SHUFFLE_SEED repeats one shuffled order.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${TARVEL_JOBS:-$(nproc)}

# Stages: each is timed, and the times are printed at the end, also when one fails.
stage=""
stage_start=$SECONDS
times=()
scratch=$(mktemp -d)

begin() {
  stage=$1
  stage_start=$SECONDS
  echo "== $stage"
}

finish() {
  local took=$((SECONDS - stage_start))
  times+=("$(printf '%-32s %3d:%02d%s' "$stage" $((took / 60)) $((took % 60)) "${1:-}")")
  stage=""
}

summary() {
  local status=$?
  if [ -n "$stage" ]; then
    finish "  FAILED"
  fi
  rm -rf "$scratch"
  echo "== stage times"
  printf '  %s\n' "${times[@]}"
  printf '  %-32s %3d:%02d\n' "total" $((SECONDS / 60)) $((SECONDS % 60))
  if [ -n "$cache_start" ]; then
    local hits misses
    read -r hits misses < <(cache_counts)
    printf '  compiles: %d from the cache, %d compiled\n' $((hits - ${cache_start% *})) \
           $((misses - ${cache_start#* }))
  fi
  exit "$status"
}
trap summary EXIT

# The compiler cache's count of compiles it served and of those it passed on, "hits misses" (a
# cache that others share counts theirs too).
cache_start=""
cache_counts() {
  ccache --print-stats 2> /dev/null |
    awk '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
         $1 == "cache_miss" { misses += $2 }
         END { print hits + 0, misses + 0 }'
}

# Stops the current stage when a tool it needs is missing, naming it.
need() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" > /dev/null 2>&1; then
      echo "tools/test.sh: \"$stage\" needs the program $tool, which is not installed" \
           "(tools/install-deps.sh installs it)" >&2
      exit 1
    fi
  done
}

begin "dependencies"
tools/install-deps.sh
finish

# The compiler cache (CMake passes ccache as the compiler launcher): paths taken relative to this
# folder and no folder in the hash, so that a build of the same sources in another folder (another
# clone) takes what this one compiled; ccache's own size limit when one is set, else 5 GB.
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
if command -v ccache > /dev/null 2>&1 && ccache --show-config | grep -q '^(default) max_size'; then
  export CCACHE_MAXSIZE=5G
fi
if command -v ccache > /dev/null 2>&1; then
  cache_start=$(cache_counts)
fi

# Line tables are all the debug information the sanitizers' reports need, and compile faster.
# The fuzz targets only replay their seed corpora here, which needs no coverage instrumentation
# of the code (a fuzzing run builds with it: TARVEL_FUZZ_COVERAGE, on by default).
build=build/ci
begin "configure"
need cmake ninja clang clang++ ccache
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DTARVEL_SANITIZE=ON -DTARVEL_FUZZ=ON -DTARVEL_FUZZ_COVERAGE=OFF -DTARVEL_BENCH=ON \
  -DTARVEL_WERROR=ON
finish

begin "build"
need cmake ninja clang++ ccache
cmake --build "$build" -j "$jobs"
finish

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Every test, each test binary in pieces that run in parallel (cmake/TestShards.cmake).
begin "tests"
# The program's own tests start it on a virtual X server.
need ctest Xvfb
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE fuzz
finish

# Each test binary once more as a whole, its tests in a shuffled order: no test may depend on
# another one having run before it, or on running alone. A binary whose pieces took more than
# TARVEL_SHUFFLE_SHARE seconds under CTest (default 60) runs in as many shuffled shares, each a
# process of its own, so that no binary holds the stage up; the dearest start first.
begin "shuffled tests"
need awk xargs
export TARVEL_GAME_DIR=$root/$build/game
seed=${TARVEL_SHUFFLE_SEED:-$((RANDOM % 99999 + 1))}
share=${TARVEL_SHUFFLE_SHARE:-60}
# CTest's record of the pieces' times: name, runs, seconds.
costs=$build/Testing/Temporary/CTestCostData.txt
[ -f "$costs" ] || costs=/dev/null
find "$build/tests" -type f -name '*_tests' -perm -u+x |
  while read -r binary; do
    awk -v name="$(basename "$binary")" -v binary="$binary" -v share="$share" '
      index($1, name ".") == 1 && NF == 3 { cost += $3 }
      END {
        shares = int(cost / share) + 1
        for (i = 0; i < shares; ++i) printf "%d %s %d %d\n", cost / shares, binary, shares, i
      }' "$costs"
  done | sort -rn | cut -d' ' -f2- |
  xargs -P "$jobs" -L 1 sh -c '
    log="$1/$(basename "$3").$5.log"
    if ! GTEST_TOTAL_SHARDS=$4 GTEST_SHARD_INDEX=$5 \
         "$3" --gtest_shuffle --gtest_random_seed="$2" --gtest_brief=1 > "$log" 2>&1; then
      cat "$log"
      echo "FAILED in shuffled order (TARVEL_SHUFFLE_SEED=$2, share $(($5 + 1)) of $4): $3"
      exit 1
    fi' sh "$scratch" "$seed"
finish

begin "fuzz corpora"
need ctest
ctest --test-dir "$build" --output-on-failure -j "$jobs" -L fuzz
finish

# The code with threads (the network, the message queue, the audio device, the login checks,
# the lobby's scan of the map files) runs its tests again under ThreadSanitizer.
tsan=build/tsan
begin "ThreadSanitizer build"
need cmake ninja clang clang++ ccache
cmake -S . -B "$tsan" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DTARVEL_TSAN=ON -DTARVEL_WERROR=ON -DTARVEL_TEST_GAME_DIR="$root/$build/game"
cmake --build "$tsan" -j "$jobs" --target net_tests platform_tests session_tests passwords_tests \
  mapscan_tests
finish

begin "ThreadSanitizer tests"
printf '%s\n' net/net_tests platform/platform_tests platform/session/session_tests \
  host/passwords_tests frontend/mapscan_tests |
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 xargs -P "$jobs" -I{} sh -c '
    log="$1/tsan_$(basename "$2").log"
    if ! "$2" --gtest_brief=1 > "$log" 2>&1; then
      cat "$log"; echo "FAILED under ThreadSanitizer: $2"; exit 1
    fi' sh "$scratch" "$tsan/tests/{}"
finish
