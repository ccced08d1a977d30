#!/usr/bin/env bash
# The soak run of the game's host: builds the host_soak tool and the game folder in a release
# build (build/rel unless TARVEL_SOAK_BUILD names another) and runs it for ten minutes (or the
# seconds given) on loopback: the host as the dedicated server starts it on the sample
# multiplayer map, 16 clients (the most the host admits) playing and hostile connections of every
# kind. It prints its figures and exits with 0 when they all hold.
#
#   tools/soak.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TARVEL_SOAK_BUILD:-build/rel}
seconds=${1:-600}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target host_soak game_data
exec "$build/tools/hostload/host_soak" --game "$build/game" --seconds "$seconds"
