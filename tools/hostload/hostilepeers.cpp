/*
 * Keeps a fixed number of connection slots busy with badly behaved traffic to a loopback port.
 * Step drives it all: for each slot it connects through Start where needed, drains what the host
 * sent, lets Feed refill the pending bytes, writes what the socket takes, and calls End when the
 * host has closed or the lifetime has passed. Start and Feed only queue bytes; the sending is done
 * in Step. The random generator and the counters for the next kind and message type are shared by
 * the slots, so successive connections continue one sequence.
 */
#include "tools/hostload/hostilepeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "net/packet.h"
#include "platform/endian.h"

namespace hostload {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<BYTE>;

// One slot, reset for each new connection. An fd of -1 means no socket; ended tells a connection
// that was closed from one that never opened. A failed connect leaves ended false, so the slot
// tries again on the next Step even without renew.
struct HostilePeers::Peer {
    int fd = -1;
    HostileKind kind = HostileKind::silent;
    Clock::time_point started;
    Bytes pending;
    int floodLeft = 0;
    bool joined = false;
    bool ended = false;
};

namespace {

// The order types a client sends.
constexpr BYTE kFirstOrder = 20;
constexpr BYTE kLastOrder = 38;
// An impostor's order packets between two reads of the victims.
constexpr int kOrdersPerPacket = 4;

// Appends what a message writes to a vector it does not own, which must outlive it.
class VecOut final : public CNetOut {
public:
    explicit VecOut(Bytes& to) : m_to(to) {}
    void Put(const void* bytes, int n) override {
        const BYTE* p = static_cast<const BYTE*>(bytes);
        m_to.insert(m_to.end(), p, p + n);
    }

private:
    Bytes& m_to;
};

// The type byte, then the value in four bytes, lowest first: a value of 1 goes out as MsgTick, 1,
// 0, 0, 0.
void AppendTick(Bytes& payload, LONG value) {
    payload.push_back(MsgTick);
    BYTE v[4];
    PutLE32(v, static_cast<DWORD>(value));
    payload.insert(payload.end(), v, v + 4);
}

// A packet as the transport frames it: the header (length, no packing, the tick count) and the
// payload.
Bytes Packet(const Bytes& payload, int ticks, WORD length) {
    // Zeroed first, so header fields not set below go out as zero.
    Bytes out(kPacketHeaderSize, 0);
    PutLE16(out.data() + kHdrLength, length);
    out[kHdrTicks] = static_cast<BYTE>(ticks);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Packet(const Bytes& payload, int ticks) {
    return Packet(payload, ticks, static_cast<WORD>(payload.size()));
}

Bytes Wire(CNetMessage& m) {
    Bytes out;
    VecOut to(out);
    m.Write(to);
    return out;
}

// Returns a connected descriptor, or -1 with nothing left open. The socket becomes non-blocking
// only after the connect, so there is no half-made connection to handle.
int Connect(WORD port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

} // namespace

const char* HostileKindName(HostileKind kind) {
    switch (kind) {
    case HostileKind::randomBytes:
        return "random bytes";
    case HostileKind::malformed:
        return "malformed messages";
    case HostileKind::oversized:
        return "oversized messages";
    case HostileKind::flood:
        return "floods";
    case HostileKind::silent:
        return "silent connections";
    case HostileKind::impostor:
        return "orders for others' units";
    }
    return "?";
}

// The generator and the first kind are read from m_options, as the parameter has been moved from;
// this relies on m_options being declared before them. No socket is opened until the first Step.
HostilePeers::HostilePeers(HostileOptions options)
    : m_options(std::move(options)), m_rng(m_options.seed), m_nextKind(m_options.firstKind) {
    for (int i = 0; i < m_options.peers; ++i)
        m_peers.push_back(std::make_unique<Peer>());
}

HostilePeers::~HostilePeers() {
    CloseAll();
}

// The closed peers count as finished. A later Step opens them again if renew is set and otherwise
// leaves them closed.
void HostilePeers::CloseAll() {
    for (auto& p : m_peers)
        if (p->fd >= 0)
            End(*p, false);
}

// Resets the slot, connects and queues the opening bytes of its kind. The turn moves on even when
// the connect fails or onlyKind overrides it; after kind 5 comes 0.
void HostilePeers::Start(Peer& peer) {
    peer = Peer{};
    const int kind = m_options.onlyKind >= 0 ? m_options.onlyKind : m_nextKind;
    m_nextKind = (m_nextKind + 1) % kHostileKinds;
    peer.kind = static_cast<HostileKind>(kind);
    peer.fd = Connect(m_options.port);
    if (peer.fd < 0) {
        ++m_counts.refused;
        return;
    }
    ++m_counts.connected;
    ++m_counts.perKind[kind];
    peer.started = Clock::now();
    auto byte = [&] { return static_cast<BYTE>(m_rng()); };
    switch (peer.kind) {
    case HostileKind::randomBytes: {
        const size_t n = 1 + m_rng() % 4096;
        for (size_t i = 0; i < n; ++i)
            peer.pending.push_back(byte());
        break;
    }
    case HostileKind::malformed: {
        // The type counter is shared with the oversized kind and wraps from 255 to 0.
        Bytes payload{static_cast<BYTE>(m_nextType)};
        m_nextType = (m_nextType + 1) % 256;
        const size_t n = m_rng() % 48;
        for (size_t i = 0; i < n; ++i)
            payload.push_back(byte());
        // The tick and the matching header keep the framing sound, so only the message inside is
        // wrong.
        AppendTick(payload, 1);
        peer.pending = Packet(payload, 1);
        break;
    }
    case HostileKind::oversized: {
        if (m_rng() % 2) {
            // Between 1 and 4000 bytes more than a packet's payload may hold, with the header
            // giving that true length.
            Bytes payload(kPacketPayloadSize + 1 + m_rng() % 4000);
            for (BYTE& b : payload)
                b = byte();
            peer.pending = Packet(payload, 1, static_cast<WORD>(payload.size()));
        } else {
            // Leaves room for the tick, so that the payload comes to a full packet and no more.
            Bytes payload(kPacketPayloadSize - kTickMessageSize, 0xFF);
            payload[0] = static_cast<BYTE>(m_nextType);
            m_nextType = (m_nextType + 1) % 256;
            AppendTick(payload, 1);
            peer.pending = Packet(payload, 1);
        }
        break;
    }
    case HostileKind::flood:
        // Only the allowance is set here; Feed makes the packets.
        peer.floodLeft = m_options.floodPackets;
        break;
    case HostileKind::silent:
        break;
    case HostileKind::impostor: {
        CMsgJoin join;
        join.type = MsgJoinRequest;
        join.value1 = static_cast<LONG>(m_rng());
        join.value2 = static_cast<LONG>(m_rng());
        join.SetName(("intruder" + std::to_string(m_joined++ % 1000)).c_str());
        Bytes payload = Wire(join);
        AppendTick(payload, 1);
        peer.pending = Packet(payload, 1);
        // Means that the request is queued, not that the host has admitted the player; orders
        // follow once it is sent.
        peer.joined = true;
        break;
    }
    }
}

// Makes new bytes only when the last ones are all sent, which bounds the memory and keeps a partly
// sent packet whole. Kinds other than flood and impostor get nothing here: they send what Start
// queued and then stay until they are closed.
void HostilePeers::Feed(Peer& peer) {
    if (!peer.pending.empty())
        return;
    if (peer.kind == HostileKind::flood && peer.floodLeft > 0) {
        Bytes payload;
        AppendTick(payload, 1);
        const Bytes one = Packet(payload, 1);
        // At most 64 packets a refill, so the default allowance of 4096 lasts for 64 refills.
        for (int i = 0; i < 64 && peer.floodLeft > 0; ++i, --peer.floodLeft)
            peer.pending.insert(peer.pending.end(), one.begin(), one.end());
        return;
    }
    if (peer.kind == HostileKind::impostor && peer.joined) {
        // Asked anew for every packet, so the ids follow the units as they are now.
        std::vector<WORD> victims = m_options.victims ? m_options.victims() : std::vector<WORD>{};
        Bytes payload;
        for (int i = 0; i < kOrdersPerPacket; ++i) {
            CMsgUnitOrder order;
            // The remainder of 19 runs from 0 to 18, which gives types 20 to 38, both ends
            // included.
            order.type = static_cast<BYTE>(kFirstOrder + m_rng() % (kLastOrder - kFirstOrder + 1));
            order.cellX = static_cast<WORD>(m_rng() % 256);
            order.cellY = static_cast<WORD>(m_rng() % 256);
            order.target = victims.empty() ? static_cast<WORD>(m_rng())
                                           : victims[m_rng() % victims.size()];
            order.param = static_cast<WORD>(m_rng());
            // From 1 to 16 picks; the same unit may be picked twice.
            const int units = 1 + static_cast<int>(m_rng() % 16);
            for (int u = 0; u < units; ++u)
                order.AddUnit(victims.empty() ? static_cast<WORD>(1 + m_rng() % 4000)
                                              : victims[m_rng() % victims.size()]);
            const Bytes wire = Wire(order);
            payload.insert(payload.end(), wire.begin(), wire.end());
        }
        AppendTick(payload, 1);
        peer.pending = Packet(payload, 1);
    }
}

// Needs an open socket. Each ending is counted once, either as the host's or as the peer's own.
void HostilePeers::End(Peer& peer, bool byHost) {
    ::close(peer.fd);
    peer.fd = -1;
    peer.ended = true;
    ++(byHost ? m_counts.closedByHost : m_counts.finished);
}

void HostilePeers::Step() {
    // Taken once for the whole pass. A peer started during the pass has a later start time, so it
    // can't outlive its lifetime in the same pass.
    const auto now = Clock::now();
    for (auto& slot : m_peers) {
        Peer& peer = *slot;
        if (peer.fd < 0) {
            if (peer.ended && !m_options.renew)
                continue;
            Start(peer);
            if (peer.fd < 0)
                continue;
        }
        // What the host sends is read and thrown away; an end of stream is its closing.
        BYTE in[4096];
        bool closed = false;
        // Reads until nothing is waiting. Zero means the host closed the stream; an interrupted
        // call just leaves the rest for the next Step.
        for (;;) {
            const ssize_t n = ::recv(peer.fd, in, sizeof in, MSG_DONTWAIT);
            if (n > 0) {
                m_counts.bytesReceived += static_cast<size_t>(n);
                continue;
            }
            closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            break;
        }
        Feed(peer);
        while (!closed && !peer.pending.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE
            // would by default end the whole process, host included.
            const ssize_t n = ::send(peer.fd, peer.pending.data(), peer.pending.size(),
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                m_counts.bytesSent += static_cast<size_t>(n);
                peer.pending.erase(peer.pending.begin(), peer.pending.begin() + n);
                continue;
            }
            // A full socket buffer is no failure: the unsent rest stays in pending for the next
            // Step.
            closed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
            break;
        }
        // The host's closing is tested first, so it is counted as such even when the lifetime has
        // run out too.
        if (closed)
            End(peer, true);
        else if (now - peer.started > m_options.lifetime)
            End(peer, false);
    }
}

} // namespace hostload
