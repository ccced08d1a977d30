#!/usr/bin/env bash
# The play-through of the sample campaign: builds the playthrough program and the game folder
# (build/rel, a release build, unless TARVEL_PLAY_BUILD names another; TARVEL_JOBS limits the
# compiles), then plays the game's own window under a virtual X server (Xvfb, started by the
# program on a display of its own) with the X server's mouse and keyboard, from the logos to
# the credits and the hall of fame: a hero made on the selection and creation screens, every
# mission of the campaign won by a player's clicks (10, the side mission 15, 20 with a save and
# a load, 30, 40), the global map walked home to the town between them and each mission taken
# from the inn's guest who offers it.
#
# It prints what it did and how long each mission took, and leaves a picture of every screen it
# passed in the output folder (NN-name.png). Exit status 0 when the campaign was played through.
#
#   tools/playthrough.sh <output folder> [--short] [--class mage] [--idle SECONDS] [--nomusic]
#     --short: missions 10 and 20 only; --class mage: the male mage, who casts the fire arrow;
#     --idle: each screen measured at rest beside a bare SDL window, with the game's music
#     (--nomusic: without it; docs/testing.md)
set -uo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  echo "usage: tools/playthrough.sh <output folder> [--short] [--class mage] [--idle SECONDS] [--nomusic]" >&2
  exit 2
fi
out=$(mkdir -p "$1" && cd "$1" && pwd) || exit 1
shift
. tools/playbuild.sh playthrough
"$build/tests/shell/playthrough" --game "$build/game" --out "$out" "$@"
