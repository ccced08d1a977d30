// Attacks on an internet server, as a hostile internet makes them, each against a load host with
// a password list of 46 accounts and a server state file (the internet server's own files), on
// loopback; distinct 127.0.0.x addresses stand for distinct machines. Each attack is run while a
// real player (a scripted client from an address of its own) gets in and plays, and reports what
// that player saw: whether and how fast it got in, the longest wait for the world's next tick
// while the attack ran, whether it stayed in and kept its hero.
//
// Everything runs on the caller's thread (the clients share the message prototypes with the
// host), as the soak run does.
#pragma once

#include <string>
#include <vector>

namespace hostload {

struct AttackOptions {
    std::string gameDir;
    // An empty folder for the host's settings and files (on the disk whose syncs are measured).
    std::string scratchDir;
    // How long each attack lasts, in seconds (some take a few more for the player's return).
    int seconds = 20;
    bool verbose = false;
};

struct AttackReport {
    std::string name;
    // What the attacker did.
    std::string attack;
    // What the real player saw.
    std::string player;
    // The real player got in, stayed in and kept its hero.
    bool ok = false;
};

// The attacks by name, in the order the soak run makes them.
std::vector<std::string> AttackNames();
// Runs one attack on a host of its own; a report named "?" for an unknown name. Throws what
// LoadHost throws when the host can't start.
AttackReport RunAttack(const std::string& name, const AttackOptions& options);

} // namespace hostload
