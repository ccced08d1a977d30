#!/usr/bin/env bash
# Installs what is missing, builds the game and its sample data, and starts it in a window.
# Extra arguments go to the game (for example -800 or -nomusic).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

build=build/game
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_TESTS=OFF
cmake --build "$build" --target tarvel

exec "$build/tarvel" -window "$@"
