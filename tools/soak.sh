#!/usr/bin/env bash
# The soak run of the game's host: builds the host_soak and host_attacks tools, the game, its
# password tool and its folder in a release build (build/rel unless TARVEL_SOAK_BUILD names
# another; TARVEL_JOBS limits the compiles), then
#
#   1. runs the host for ten minutes (or the seconds given) on loopback: the host as the
#      dedicated server starts it on the sample multiplayer map, 16 clients (the most the host
#      admits) playing and hostile connections of every kind;
#   2. makes the attacks of a hostile internet on an internet server (46 accounts, its state
#      file on the disk), each on a host of its own while a real player gets in and plays, and
#      prints what that player saw (host_attacks; each attack's length ATTACK_SECONDS, 20);
#   3. runs the README's commands for a server in a POSIX shell as they are written there, in a
#      copy of the layout it names (build/game/tarvel beside its game folder, the build's files
#      linked into it), and has a real player log in, join and enter from another address; then
#      the same with -ip and an address of this machine, in the glued form -map"fords.tvm" (a
#      shell passes -mapfords.tvm), without -map (the login must be refused with a text) and
#      with an address that is not this machine's (the server must end with status 1);
#   4. makes the attacks of hostile machines on a game hosted from the menus over "TCP/IP on the
#      local network" and prints what a real player joining it from its join dialog saw
#      (tools/lansoak.sh, under virtual X servers).
#
# Each run has a network namespace of its own (its own loopback, the game's real ports) when
# the machine lets us make one; otherwise it runs on the machine's loopback. Nothing leaves
# loopback. Exit status 0 when every figure holds.
#
#   tools/soak.sh [seconds]        # 0 seconds: the attacks and the README's commands only
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${TARVEL_SOAK_BUILD:-build/rel}
seconds=${1:-600}
attack_seconds=${ATTACK_SECONDS:-20}
jobs=${TARVEL_JOBS:-$(nproc)}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release || exit 1
fi
cmake --build "$build" -j "$jobs" --target host_soak host_attacks tarvel tarvel-passwords \
  game_data || exit 1
build=$(cd "$build" && pwd)
tools="$build/tools/hostload"
scratch=$(mktemp -d "$build/soak.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Runs the command in a network namespace of its own, with its loopback up.
isolated() {
  local how
  for how in "--net" "-rn"; do
    if unshare $how true 2>/dev/null; then
      unshare $how -- sh -c 'ip link set lo up 2>/dev/null || ifconfig lo up; exec "$@"' sh "$@"
      return
    fi
  done
  "$@"
}

status=0
if [ "$seconds" -gt 0 ]; then
  echo "== the soak run"
  isolated "$tools/host_soak" --game "$build/game" --seconds "$seconds" || status=1
fi

echo "== attacks on an internet server"
isolated "$tools/host_attacks" --game "$build/game" --seconds "$attack_seconds" \
  --scratch "$scratch" || status=1

echo "== the README's commands for a server, in a POSIX shell"
# The server's command as the README writes it, and its password tool's.
server_command=$(sed -n 's|^    \(build/game/tarvel -internetserver .*\)$|\1|p' README.md | head -n 1)
password_command=$(sed -n 's|^    \(tarvel-passwords set anna\) .*# in the game folder.*$|\1|p' \
  README.md | head -n 1)
if [ -z "$server_command" ] || [ -z "$password_command" ]; then
  echo "  the README names no server command: FAILED"
  exit 1
fi

# Runs the README's password command in a fresh copy of the layout (the program linked, the
# game folder's files linked into a folder of its own), then `sh -c` the given command line from
# the copy's top as the README's reader would, and has a real player try it. Expect: plays
# (logged in, joined, entered), refused (the login refused with a text), exits (status 1).
readme_server() {
  local expect=$1 line=$2 top="$scratch/readme"
  rm -rf "$top" && mkdir -p "$top/build/game/game" "$top/config"
  ln -s "$build/tarvel" "$top/build/game/tarvel"
  for entry in "$build/game"/*; do
    ln -s "$entry" "$top/build/game/game/"
  done
  echo "\$ $password_command    (in the game folder)"
  (cd "$top/build/game/game" && PATH="$build/host/passwords:$PATH" \
     sh -c "$password_command" <<< "anna's password" > /dev/null) || {
    echo "  the password command failed: FAILED"
    return 1
  }
  echo "\$ $line"
  isolated sh -c '
    top=$1; tools=$2; expect=$3; line=$4
    cd "$top"
    TARVEL_CONFIG_DIR="$top/config" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
      sh -c "exec $line" > "$top/server.log" 2>&1 &
    server=$!
    said() { grep -v "^Network:" "$top/server.log" | tail -n 3 | tr "\n" " "; }
    if [ "$expect" = exits ]; then
      for i in $(seq 1 40); do kill -0 $server 2>/dev/null || break; sleep 0.25; done
      if kill -0 $server 2>/dev/null; then
        echo "  the server still runs after 10 s: FAILED"
        kill $server; wait $server
        exit 1
      fi
      wait $server; code=$?
      echo "  the server ended with status $code; it said: $(said)"
      [ $code -eq 1 ]; exit $?
    fi
    # The server is up once it answers; a real player from another address tries it.
    for i in $(seq 1 60); do
      seen=$("$tools/host_attacks" --probe anna "anna'"'"'s password" 2>/dev/null); probe=$?
      case $seen in *"nothing listens"*) sleep 0.25 ;; *) break ;; esac
    done
    echo "  what a real player saw: $seen"
    for srv in "$top"/build/game/game/*.srv; do
      [ -f "$srv" ] && echo "  its state file $(basename "$srv"): $(tr "\n" "|" < "$srv")"
    done
    kill -0 $server 2>/dev/null || echo "  the server has ended; it said: $(said)"
    kill $server 2>/dev/null; wait $server 2>/dev/null
    if [ "$expect" = plays ]; then
      [ $probe -eq 0 ] && echo "  ok" || echo "  FAILED"
      exit $probe
    fi
    echo "  the server said: $(grep -i "no map" "$top/server.log" | head -n 1)"
    case $seen in *refused*map*) echo "  ok"; exit 0 ;; *) echo "  FAILED"; exit 1 ;; esac
  ' sh "$top" "$tools" "$expect" "$line"
}
readme_server plays "$server_command" || status=1
readme_server plays "$server_command -ip 127.0.0.1" || status=1
# The form the README gave before, which a shell passes as -mapfords.tvm.
readme_server plays 'build/game/tarvel -internetserver -map"fords.tvm" -session"Evening game"' ||
  status=1
readme_server refused "${server_command/ -map fords.tvm/}" || status=1
readme_server exits "$server_command -ip 192.168.1.20" || status=1

echo "== attacks on a game hosted from the menus (TCP/IP on the local network)"
TARVEL_PLAY_BUILD="$build" TARVEL_JOBS="$jobs" isolated tools/lansoak.sh || status=1
exit $status
