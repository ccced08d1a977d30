/*
 * Carries session messages as IPv4 UDP datagrams over one non-blocking socket per medium. The
 * provider gives its mediums the same settings and one shared port number, which a hosting medium
 * fills in after binding. Start comes first: it opens the socket, and for a searching medium it
 * also fixes the one address SendSearch uses. A peer is an address and port packed into one
 * integer, so what Receive reports as the sender can be handed straight to SendTo. A mutex guards
 * the descriptor and the other changing state of a medium.
 */
#include "platform/session/udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Peer = CSessionMedium::Peer;

Peer PeerOf(DWORD ip, WORD port) {
    return (static_cast<Peer>(ip) << 16) | port;
}

sockaddr_in SockAddr(Peer peer) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(static_cast<DWORD>(peer >> 16));
    sa.sin_port = htons(static_cast<WORD>(peer));
    return sa;
}

class CUdpMedium : public CSessionMedium {
public:
    CUdpMedium(const CUdpSettings& settings, std::string host,
               std::shared_ptr<std::atomic<WORD>> bound)
        : m_settings(settings), m_host(std::move(host)), m_bound(std::move(bound)) {}
    ~CUdpMedium() override { Close(); }

    DPCAPS Caps() const override {
        DPCAPS caps;
        caps.dwMaxBufferSize = kSessionMaxMessage;
        caps.dwMaxPlayers = m_settings.maxMachines;
        caps.dwLatency = m_settings.latencyMs;
        caps.dwTimeout = m_settings.timeoutMs;
        return caps;
    }
    CSessionTiming Timing() const override { return m_settings.timing; }
    // Leaves out the port, so two sockets at one IP address compare equal. The result is no longer
    // a peer for SendTo.
    Peer AddressOf(Peer peer) const override { return peer >> 16; }

    HRESULT Start(bool host) override {
        std::lock_guard<std::mutex> lock(m_lock);
        // Starting again keeps the open socket, whatever host says this time.
        if (m_fd >= 0)
            return DP_OK;
        m_error.clear();
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return DPERR_NOCONNECTION;
        // These stay zero for a searcher, which so binds to all local interfaces on a port the
        // system picks.
        DWORD ip = 0;
        WORD port = 0;
        if (host) {
            // No look-up here: the address to bind must be dotted text.
            if (!ResolveIpv4(m_settings.bindAddress, false, ip)) {
                ::close(fd);
                return DPERR_NOCONNECTION;
            }
            port = m_settings.port;
        } else {
            // The system refuses sends to a broadcast address on a socket without this option.
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
            const std::string& target = m_host.empty() ? m_settings.announceAddress : m_host;
            DWORD targetIp = 0;
            // A host that can't be found can't be searched: said, rather than an empty network.
            if (!ResolveIpv4(target, true, targetIp)) {
                ::close(fd);
                m_error = "The address " + target + " can't be found";
                return DPERR_NOCONNECTION;
            }
            // The port is this side's own setting, so a search reaches only hosts listening on the
            // same number.
            m_search = PeerOf(targetIp, m_settings.port);
        }
        const sockaddr_in sa = SockAddr(PeerOf(ip, port));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
            ::close(fd);
            return DPERR_NOCONNECTION;
        }
        if (host) {
            // With a port setting of 0 the system chooses at bind, so the real number is read back
            // for BoundPort.
            sockaddr_in local{};
            socklen_t len = sizeof local;
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0)
                m_bound->store(ntohs(local.sin_port));
        }
        // Set only once all has worked; each failure above closes the local descriptor and leaves
        // the medium unstarted.
        m_fd = fd;
        return DP_OK;
    }

    // Holds text only when a searcher's target couldn't be resolved; after other failures of Start
    // it is empty.
    std::string StartError() override {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_error;
    }

    HRESULT State() override {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_fd < 0)
            return DPERR_NOCONNECTION;
        return DP_OK;
    }

    HRESULT SendTo(Peer peer, const BYTE* data, size_t size) override {
        std::lock_guard<std::mutex> lock(m_lock);
        return SendLocked(peer, data, size);
    }

    HRESULT SendSearch(const BYTE* data, size_t size) override {
        std::lock_guard<std::mutex> lock(m_lock);
        // Zero means that no start as a searcher has settled a target.
        if (!m_search)
            return DPERR_NOCONNECTION;
        return SendLocked(m_search, data, size);
    }

    size_t Receive(Peer& from, BYTE* data, size_t capacity, int timeoutMs) override {
        int fd;
        {
            // The lock covers only the copy of the descriptor: held through poll, it would block
            // every send for the whole timeout.
            std::lock_guard<std::mutex> lock(m_lock);
            fd = m_fd;
        }
        if (fd < 0)
            return 0;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return 0;
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        // MSG_TRUNC returns the datagram's full length even when the buffer is shorter: 600 bytes
        // into a capacity of 512 give n = 600, which the test below drops.
        const ssize_t n = ::recvfrom(fd, data, capacity, MSG_DONTWAIT | MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&sa), &len);
        if (n <= 0 || static_cast<size_t>(n) > capacity || sa.sin_family != AF_INET)
            return 0; // nothing, an error report of an earlier send, or too long: dropped
        from = PeerOf(ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port));
        return static_cast<size_t>(n);
    }

    void Close() override {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    // The caller holds m_lock; taking it again here would deadlock, as std::mutex isn't recursive.
    HRESULT SendLocked(Peer peer, const BYTE* data, size_t size) {
        if (m_fd < 0)
            return DPERR_NOCONNECTION;
        const sockaddr_in sa = SockAddr(peer);
        const ssize_t n = ::sendto(m_fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        // A full queue is reported apart from other failures, so that the caller can tell it may
        // try again.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS))
            return DPERR_BUSY;
        return DP_OK; // any other failure is a datagram lost on the way
    }

    const CUdpSettings m_settings;
    const std::string m_host;
    std::string m_error;
    // Shared ownership keeps the number valid whether the provider or the medium goes first.
    std::shared_ptr<std::atomic<WORD>> m_bound;
    std::mutex m_lock;
    int m_fd = -1;
    Peer m_search = 0;
};

} // namespace

// Dotted text is tried first and needs no name service. ip is written only on success.
bool ResolveIpv4(const std::string& text, bool lookUp, DWORD& ip) {
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) == 1) {
        ip = ntohl(a.s_addr);
        return true;
    }
    if (!lookUp || text.empty())
        return false;
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &list) != 0 || !list)
        return false;
    ip = ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(list);
    return true;
}

CUdpProvider::CUdpProvider(CUdpSettings settings)
    : m_settings(std::move(settings)), m_bound(std::make_shared<std::atomic<WORD>>(0)) {}

// The result is DP_OK even for a host that doesn't exist; that comes out in Start.
std::unique_ptr<CSessionMedium> CUdpProvider::CreateMedium(const CDpAddress& address,
                                                           HRESULT& result) const {
    result = DP_OK;
    return std::make_unique<CUdpMedium>(m_settings, address.Text(DpAddressPart::inet), m_bound);
}
