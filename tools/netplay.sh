#!/usr/bin/env bash
# The network games played from the game's own windows: builds the network test binary and the
# game folder (build/rel, a release build, unless TARVEL_PLAY_BUILD names another; TARVEL_JOBS
# limits the compiles), then runs its three games, each machine a process of the program in its
# own window under a virtual X server (Xvfb), played with the X server's mouse and keyboard, every
# datagram and connection over 127.0.0.1:
#   - three machines, one hosting from the menus and two joining, meet in the lobby and play the
#     glade to its end; one joiner leaves the running battle by the exit menu and joins again,
#     the other closes the game's window, starts the game again and joins again;
#   - the dedicated server started from the main menu, four machines joining it through their
#     join dialogs, two of them meeting and chatting in its lobby;
#   - the internet server on Four Fords with a password file, four machines joining it by
#     server-list files.
#
# It prints each game's figures (seconds per step) and leaves a picture of what each window
# showed at each step in the output folder (<game>-<machine>-<n>-<step>.png). Exit status 0 when
# all passed.
#
#   tools/netplay.sh <output folder> [runs]    # runs: how many times to play each game (1)
set -uo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  echo "usage: tools/netplay.sh <output folder> [runs]" >&2
  exit 2
fi
out=$(mkdir -p "$1" && cd "$1" && pwd) || exit 1
runs=${2:-1}
. tools/playbuild.sh networkparty_tests
status=0
for run in $(seq 1 "$runs"); do
  pictures="$out/run$run"
  mkdir -p "$pictures"
  start=$(date +%s)
  TARVEL_GAME_DIR="$PWD/$build/game" TARVEL_NETPLAY_PICTURES="$pictures" \
    "$build/tests/shell/networkparty_tests" > "$pictures/log.txt" 2>&1 || status=1
  grep -E '^(network party|dedicated server|server list):|\[ +(OK|FAILED) +\]' "$pictures/log.txt" |
    sed "s/^/run $run: /"
  echo "run $run: $(( $(date +%s) - start )) s in all"
done
exit $status
