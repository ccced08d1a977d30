/*
 * IPv4 TCP sockets for the network code, with addresses and ports in host byte order on the
 * caller's side and converted at the system calls. Sockets stay in blocking mode, so Accept and
 * Receive wait, while the two send calls ask not to wait each time. Connect alone switches the
 * mode for a while, to keep to its timeout. Waits and transfers that a signal interrupts are
 * repeated, so callers don't see EINTR from them.
 */
#include "net/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

sockaddr_in ToSockaddr(const CNetAddress& a) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(a.ip);
    sa.sin_port = htons(a.port);
    return sa;
}

} // namespace

std::string DottedAddress(DWORD ip) {
    in_addr in{};
    in.s_addr = htonl(ip);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

CSocketBackend::Handle CPosixSockets::OpenTcp() {
    // The close-on-exec flag is set as the socket is created, so a program started by another
    // thread at that moment can't inherit it.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return s < 0 ? kNoSocket : s;
}

bool CPosixSockets::Bind(Handle s, const CNetAddress& address, bool listening) {
    // Lets a restarted host bind its port while old connections on it are still in TIME_WAIT. It
    // has to be set before bind to have an effect.
    if (listening) {
        const int on = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    const sockaddr_in sa = ToSockaddr(address);
    return ::bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool CPosixSockets::Listen(Handle s, int backlog) {
    return ::listen(s, backlog) == 0;
}

CSocketBackend::Handle CPosixSockets::Accept(Handle s) {
    for (;;) {
        const int c = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0)
            return c;
        if (errno != EINTR)
            return kNoSocket;
    }
}

// On failure or timeout the socket stays open and remains the caller's to close. Any negative
// timeout waits without limit.
bool CPosixSockets::Connect(Handle s, const CNetAddress& address, int timeoutMs) {
    const sockaddr_in sa = ToSockaddr(address);
    const int flags = ::fcntl(s, F_GETFL);
    if (flags < 0 || ::fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
    // EINPROGRESS means the handshake goes on in the background. The socket turns writable when it
    // ends, whether it worked or not, so only SO_ERROR tells the two apart; a poll result of 0 is
    // the timeout.
    if (!ok && errno == EINPROGRESS) {
        pollfd p{s, POLLOUT, 0};
        int r;
        do
            r = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
        while (r < 0 && errno == EINTR);
        int err = 0;
        socklen_t len = sizeof err;
        ok = r == 1 && ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    // Receive threads wait in blocking reads; sends never block by their flags.
    ::fcntl(s, F_SETFL, flags);
    return ok;
}

// Returns the bytes taken, which may be fewer than n: if 1000 of 2032 went, the caller still has
// to send the last 1032. 0 means the send buffer is full, -1 that the send failed. MSG_NOSIGNAL
// turns a broken connection into an error return, where SIGPIPE would by default end the process.
int CPosixSockets::Send(Handle s, const void* data, int n) {
    for (;;) {
        const ssize_t r = ::send(s, data, static_cast<size_t>(n), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (r >= 0)
            return static_cast<int>(r);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

// Sends several pieces in one call with the same results as Send. At most the first 64 are passed
// on, and the count may end inside a piece: with pieces of 8 and 100 bytes, 50 means that 42 of
// the second are gone.
int CPosixSockets::SendPieces(Handle s, const Piece* pieces, int count) {
    constexpr int kMaxPieces = 64;
    iovec iov[kMaxPieces];
    const int n = count < kMaxPieces ? count : kMaxPieces;
    for (int i = 0; i < n; ++i) {
        iov[i].iov_base = const_cast<void*>(pieces[i].data);
        iov[i].iov_len = static_cast<size_t>(pieces[i].size);
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<size_t>(n);
    for (;;) {
        const ssize_t r = ::sendmsg(s, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (r >= 0)
            return static_cast<int>(r);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

// May return fewer than n bytes, since TCP keeps no message bounds. For n above 0, a result of 0
// means the peer has ended its sending side.
int CPosixSockets::Receive(Handle s, void* data, int n) {
    for (;;) {
        const ssize_t r = ::recv(s, data, static_cast<size_t>(n), 0);
        if (r >= 0)
            return static_cast<int>(r);
        if (errno != EINTR)
            return -1;
    }
}

// Wakes a thread blocked in Receive but keeps the handle valid. After Close the system may give
// the same number to a new socket, so a thread still using it would reach the wrong connection.
void CPosixSockets::Shutdown(Handle s) {
    ::shutdown(s, SHUT_RDWR);
}

void CPosixSockets::Close(Handle s) {
    ::close(s);
}

// Turns off Nagle's algorithm, which would hold small packets back while earlier data is
// unacknowledged.
bool CPosixSockets::SetNoDelay(Handle s) {
    const int on = 1;
    return ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

void CPosixSockets::SetBufferSizes(Handle s, int bytes) {
    if (bytes <= 0)
        return;
    ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

// Linux reports twice the size that was set, the extra being for its own bookkeeping: 65536 reads
// back as 131072 if the system limit allows it.
int CPosixSockets::SendBufferSize(Handle s) {
    int size = 0;
    socklen_t len = sizeof size;
    return ::getsockopt(s, SOL_SOCKET, SO_SNDBUF, &size, &len) == 0 ? size : 0;
}

namespace {
// getsockname and getpeername have the same signature, so one body serves both. The address is
// written only on success.
template <typename Query>
bool AddressOf(int s, CNetAddress& address, Query query) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (query(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET)
        return false;
    address.ip = ntohl(sa.sin_addr.s_addr);
    address.port = ntohs(sa.sin_port);
    return true;
}
} // namespace

bool CPosixSockets::LocalAddress(Handle s, CNetAddress& address) {
    return AddressOf(s, address, ::getsockname);
}

bool CPosixSockets::PeerAddress(Handle s, CNetAddress& address) {
    return AddressOf(s, address, ::getpeername);
}

bool CPosixSockets::ParseDotted(const char* text, DWORD& ip) {
    in_addr in{};
    if (!text || ::inet_pton(AF_INET, text, &in) != 1)
        return false;
    ip = ntohl(in.s_addr);
    return true;
}

// Can block for as long as the resolver takes. Of several addresses the first is used, and ip
// stays unchanged on failure.
bool CPosixSockets::LookUp(const char* name, DWORD& ip) {
    if (!name || !*name)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return false;
    ip = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return true;
}

std::vector<CLocalAddress> CPosixSockets::LocalAddresses() {
    std::vector<CLocalAddress> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come first. One
        // with two IPv4 addresses gives two entries, and loopback is listed too.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        const auto* sa = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        out.push_back({i->ifa_name ? i->ifa_name : "", DottedAddress(ntohl(sa->sin_addr.s_addr))});
    }
    ::freeifaddrs(list);
    return out;
}

std::string CPosixSockets::HostName() {
    // The last byte is never handed to gethostname, so a name cut short still ends in a zero.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

CSocketBackend& PosixSockets() {
    // Built on the first call, which C++ makes safe even when several threads arrive together.
    static CPosixSockets sockets;
    return sockets;
}
