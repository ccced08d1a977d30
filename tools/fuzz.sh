#!/usr/bin/env bash
# Fuzzes the game's readers: builds the fuzz targets with the fuzzer's coverage (clang, ASan and
# UBSan) and runs every target, or the named ones, for a given time, several at once. Each
# target starts from its seed corpus and keeps the new inputs it finds in a scratch corpus; a
# crash is kept as a file that the target's report names.
#
#   tools/fuzz.sh [-t SECONDS] [-j JOBS] [-o FOLDER] [-b FOLDER] [-m] [TARGET...]
#
#   -t  seconds per target (default 600)
#   -j  targets run at once (default: one per processor)
#   -o  where the scratch corpora, crashes and logs go (default <build folder>/run-<time>)
#   -b  the build folder, from the repository's folder (default build/fuzzing)
#   -m  afterwards, merge the inputs that reach new code into the seed corpus folders in
#       fuzz/corpus (targets seeded from files elsewhere are left alone)
#
# TARGET is a target's name with or without "_fuzz" (servermessages, mapfile_fuzz, ...). Only
# what the targets need is built: the sample game only for targets that read it.
# Exits 1 when a target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=600
jobs=$(nproc)
out=""
build=build/fuzzing
merge=0
while getopts "t:j:o:b:mh" opt; do
  case $opt in
  t) seconds=$OPTARG ;;
  j) jobs=$OPTARG ;;
  o) out=$OPTARG ;;
  b) build=$OPTARG ;;
  m) merge=1 ;;
  *) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
case $seconds in '' | *[!0-9]*) echo "tools/fuzz.sh: -t takes whole seconds" >&2; exit 2 ;; esac
case $jobs in '' | *[!0-9]* | 0) echo "tools/fuzz.sh: -j takes a count" >&2; exit 2 ;; esac

tools/install-deps.sh

export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
launcher=()
if command -v ccache > /dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DTARVEL_SANITIZE=ON -DTARVEL_FUZZ=ON -DTARVEL_FUZZ_COVERAGE=ON > /dev/null

# The targets and their seeds, from the tests that replay the corpora (fuzz/CTestTestfile.cmake):
# add_test([=[name_corpus]=] "<path>/name" "-runs=0" "<seed folder or file>"...).
wanted=("$@")
declare -A seeds=()
while IFS= read -r line; do
  name=${line#add_test(\[=\[}
  name=${name%%_corpus\]=\]*}
  args=${line#*\]=\] }
  args=${args%)}
  eval "set -- $args"
  shift 2
  seeds[$name]="$*"
done < <(grep '^add_test(\[=\[.*_fuzz_corpus\]=\]' "$build/fuzz/CTestTestfile.cmake" 2> /dev/null)
set -- "${wanted[@]}"
if ((${#seeds[@]} == 0)); then
  echo "tools/fuzz.sh: no fuzz targets found in $build" >&2
  exit 1
fi

targets=()
if (($#)); then
  for want in "$@"; do
    name=${want%_fuzz}_fuzz
    if [ -z "${seeds[$name]+set}" ]; then
      echo "tools/fuzz.sh: no fuzz target $want (targets: $(printf '%s\n' "${!seeds[@]}" |
        sed 's/_fuzz$//' | sort | tr '\n' ' '))" >&2
      exit 2
    fi
    targets+=("$name")
  done
else
  mapfile -t targets < <(printf '%s\n' "${!seeds[@]}" | sort)
fi

# The targets that read the sample game depend on it in the build; the others build without it.
echo "== building ${#targets[@]} fuzz targets"
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

out=${out:-$build/run-$(date +%Y%m%d-%H%M%S)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
echo "== fuzzing ${#targets[@]} targets for ${seconds} s each, $jobs at once; results in $out"

# One target: its seeds copied into a folder of their own (a seed may be a single file, which
# libFuzzer would only replay), new inputs into corpus/<name>, crashes into crashes/.
run_one() {
  local name=$1 seconds=$2 out=$3 binary=$4
  shift 4
  local seeddir=$out/seeds/$name corpus=$out/corpus/$name
  mkdir -p "$seeddir" "$corpus" "$out/crashes" "$out/logs"
  local s
  for s in "$@"; do
    if [ -d "$s" ]; then
      find "$s" -maxdepth 1 -type f -exec cp -t "$seeddir" {} + 2> /dev/null || true
    elif [ -f "$s" ]; then
      cp "$s" "$seeddir/"
    fi
  done
  local log=$out/logs/$name.log
  local status=0
  "$binary" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$out/crashes/$name-" "$corpus" "$seeddir" > "$log" 2>&1 || status=$?
  local execs found
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  found=$(find "$corpus" -type f | wc -l)
  if ((status != 0)); then
    local artifact
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    printf '%-28s CRASHED after %s runs: %s (log %s)\n' "$name" "${execs:-?}" \
      "${artifact:-no input written}" "$log"
    return 1
  fi
  printf '%-28s %10s runs, %5d new inputs\n' "$name" "${execs:-?}" "$found"
}
export -f run_one

failed=0
for name in "${targets[@]}"; do
  printf '%s\0%s\0%s\0%s\0%s\n' "$name" "$seconds" "$out" "$build/fuzz/$name" "${seeds[$name]}"
done | tr '\n' '\0' | xargs -0 -n 5 -P "$jobs" bash -c '
  name=$1; seconds=$2; out=$3; binary=$4; read -r -a list <<< "$5"
  run_one "$name" "$seconds" "$out" "$binary" "${list[@]}"' sh || failed=1

if ((merge)); then
  echo "== merging new inputs into fuzz/corpus"
  for name in "${targets[@]}"; do
    read -r -a list <<< "${seeds[$name]}"
    dest=${list[0]}
    case $dest in
    "$root"/fuzz/corpus/*) ;;
    *) echo "$name: seeded from $dest, not merged"; continue ;;
    esac
    [ -d "$dest" ] || continue
    before=$(find "$dest" -type f | wc -l)
    "$build/fuzz/$name" -merge=1 "$dest" "$out/corpus/$name" > "$out/logs/$name.merge.log" 2>&1 ||
      { echo "$name: merge failed (log $out/logs/$name.merge.log)"; continue; }
    echo "$name: $(($(find "$dest" -type f | wc -l) - before)) inputs added to ${dest#"$root"/}"
  done
fi

((failed == 0)) || { echo "tools/fuzz.sh: a target crashed; its input is named above" >&2; exit 1; }
