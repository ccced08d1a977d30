// Honest players of a load host: scripted clients over loopback TCP/IP that join one after the
// other (each with a hero of its own), enter the mission and then give an order every sub-step:
// their heroes go for the computer's units they see and attack them, or walk about when they
// see none. Everything runs on the host's thread (the clients share the message prototypes with
// the host).
#pragma once

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace scripted {
class ScriptedClient;
}

namespace hostload {

class LoadHost;

class HonestPlayers {
public:
    explicit HonestPlayers(LoadHost& host, uint32_t seed = 7);
    ~HonestPlayers();
    HonestPlayers(const HonestPlayers&) = delete;
    HonestPlayers& operator=(const HonestPlayers&) = delete;

    // Connects, joins and enters n players, one after the other, the host stepping meanwhile.
    // False (with the reason) when one does not get in within the limit.
    bool Join(int n, std::chrono::milliseconds limit, std::string* why);
    // Takes in what each player was sent, then each gives one order.
    void Step();
    // Takes in what each player was sent.
    void Poll();

    int Count() const { return static_cast<int>(m_clients.size()); }
    // Players still connected, a player of the game, whose last tick is at most a round behind
    // the host's sub-step counter.
    int StillPlaying(DWORD hostSubStep) const;
    // Players whose hero the host has shown walking, turning or striking.
    int HeroesMoved() const;
    // Orders given so far.
    long Orders() const { return m_orders; }
    // The bytes of messages the players received so far.
    long long BytesReceived() const;

private:
    void GiveOrder(scripted::ScriptedClient& c);

    LoadHost& m_host;
    std::mt19937 m_rng;
    std::vector<std::unique_ptr<scripted::ScriptedClient>> m_clients;
    long m_orders = 0;
};

} // namespace hostload
