// Hostile connections to a host's game port over raw loopback sockets, stepped from the caller's
// thread (non-blocking sockets; nothing here touches the host). Each peer is one of the kinds
// below; when it is done, or the host closed it, the next kind in turn takes its place. Every
// peer reads and throws away whatever the host sends it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace hostload {

enum class HostileKind {
    randomBytes,  // a burst of random bytes
    malformed,    // a sound header, then a message of the next type (0..255) cut short or
                  // followed by random bytes, and a tick
    oversized,    // a header whose length passes the packet's, or a whole packet of one
                  // message filled with 0xFF
    flood,        // sound packets of one tick as fast as the socket takes them, past the
                  // host's input queue
    silent,       // connects and says nothing
    impostor,     // joins as a player and orders other players' units about
};
inline constexpr int kHostileKinds = 6;
const char* HostileKindName(HostileKind kind);

struct HostileOptions {
    WORD port = 0;
    // Peers connected at once.
    int peers = 6;
    // The first kind, then the others in turn; only is the kind every peer takes when set.
    int firstKind = 0;
    int onlyKind = -1;
    // Whether a peer that ended is followed by a new one; without, it stays ended.
    bool renew = true;
    // How long a peer lives at most (a silent one stays this long).
    std::chrono::milliseconds lifetime{3000};
    // Flood packets a flooding peer sends at most.
    int floodPackets = 4096;
    uint32_t seed = 1;
    // Unit ids the impostors order about (the honest players' units); random ids without.
    std::function<std::vector<WORD>()> victims;
};

struct HostileCounts {
    int connected = 0;
    int refused = 0;        // the connect failed
    int closedByHost = 0;   // the host closed it before its end
    int finished = 0;       // it ended on its own
    size_t bytesSent = 0;
    size_t bytesReceived = 0;
    int perKind[kHostileKinds] = {};
};

class HostilePeers {
public:
    explicit HostilePeers(HostileOptions options);
    ~HostilePeers();
    HostilePeers(const HostilePeers&) = delete;
    HostilePeers& operator=(const HostilePeers&) = delete;

    // Connects, sends, reads and ends what is due now.
    void Step();
    // Closes every peer.
    void CloseAll();
    const HostileCounts& Counts() const { return m_counts; }

    struct Peer;

private:
    void Start(Peer& peer);
    void Feed(Peer& peer);
    void End(Peer& peer, bool byHost);

    HostileOptions m_options;
    std::mt19937 m_rng;
    std::vector<std::unique_ptr<Peer>> m_peers;
    int m_nextKind = 0;
    int m_nextType = 0;
    int m_joined = 0;
    HostileCounts m_counts;
};

} // namespace hostload
