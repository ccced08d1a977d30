# Sourced by the scripts that play the game's window under a virtual X server: checks that Xvfb
# is there and builds the targets named (with the game folder) in $build (build/rel, a release
# build, unless TARVEL_PLAY_BUILD names another; TARVEL_JOBS limits the compiles). Ends the
# script with status 1 when it can't.
#   . tools/playbuild.sh <target>...
build=${TARVEL_PLAY_BUILD:-build/rel}
jobs=${TARVEL_JOBS:-$(nproc)}
if ! command -v Xvfb > /dev/null; then
  echo "Xvfb is not installed (tools/install-deps.sh installs the package xvfb)" >&2
  exit 1
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release || exit 1
fi
cmake --build "$build" -j "$jobs" --target "$@" game_data || exit 1
