#!/usr/bin/env bash
# The attacks on a game hosted from the menus over "TCP/IP on the local network": builds the
# lanattack_tests binary and the game folder (build/rel, a release build, unless TARVEL_PLAY_BUILD
# names another; TARVEL_JOBS limits the compiles), then runs it under virtual X servers: Bob hosts
# from his join dialog, and for each attack a real player, a process of the game in its own
# window, goes from the main menu to the join dialog and joins while hostile machines written
# from the session service's datagrams attack from loopback addresses of their own (127.0.0.x
# stands for a machine). It prints each attack, what the attackers did, and what the real player
# saw. Nothing leaves loopback. Exit status 0 when the real player got in every time.
#
#   tools/lansoak.sh [name]   # name: a part of the name of the attacks to make (all without it)
set -uo pipefail
cd "$(dirname "$0")/.."
. tools/playbuild.sh lanattack_tests
log=$(mktemp)
trap 'rm -f "$log"' EXIT
build=$(cd "$build" && pwd)
TARVEL_GAME_DIR="$build/game" TARVEL_LAN_ATTACK="${1:-}" \
  "$build/tests/shell/lanattack_tests" > "$log" 2>&1
status=$?
grep -E '^(attack: |  (the attack|what a real player saw|the host|ok|FAILED))' "$log"
if [ $status -ne 0 ]; then
  grep -E 'Failure|FAILED' "$log" | head -n 20
  echo "the attacks on the game hosted from the menus: FAILED"
fi
exit $status
