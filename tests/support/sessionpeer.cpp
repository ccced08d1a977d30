/*
 * Speaks the session protocol over one non-blocking UDP socket, as a client of a host on loopback
 * and, in one method, as a host announcing made-up sessions. Requests that expect an answer carry
 * a fresh number from a shared counter; their senders read through Take until a deadline and pick
 * out the answer with that number. Joining records the session that the player, keep-alive and
 * leave messages then name, so a join comes first.
 */
#include "tests/support/sessionpeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace sessionpeer {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as a wait without end. Fractions are cut off,
// so 0.9 ms left counts as 0.
int MillisLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

SessionPeer::SessionPeer(const std::string& from, WORD hostPort, WORD fromPort)
    : m_hostPort(hostPort) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(fromPort);
    socklen_t size = sizeof local;
    // getsockname writes back the port the system chose when fromPort is 0. If one of the three
    // calls fails, m_fd stays -1 and Ok() is false.
    if (::inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_port = ntohs(local.sin_port);
}

SessionPeer::~SessionPeer() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// The bytes go out as given, unchecked. A failed send isn't reported; a caller that waits for an
// answer sees it as none coming.
void SessionPeer::SendBytes(const std::vector<BYTE>& bytes) {
    if (m_fd < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_hostPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
             sizeof to);
}

void SessionPeer::Send(const CDatagram& d) {
    SendBytes(WriteDatagram(d));
}

// Reads before it looks at the time, so a wait of 0 still returns a datagram already queued. Ones
// that ReadDatagram refuses are skipped without extending the deadline. The message in d is good
// until the next Take, which overwrites m_last.
bool SessionPeer::Take(CDatagram& d, int waitMs, std::vector<BYTE>* raw) {
    if (m_fd < 0)
        return false;
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    std::vector<BYTE> buffer(kMaxDatagram * 8);
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            // The datagram is kept here: the message of a data datagram points into it.
            m_last.assign(buffer.begin(), buffer.begin() + n);
            if (!ReadDatagram(m_last.data(), m_last.size(), d))
                continue;
            if (d.kind == DatagramKind::leave)
                m_left = true;
            if (raw)
                *raw = m_last;
            return true;
        }
        pollfd p{m_fd, POLLIN, 0};
        const int left = MillisLeft(end);
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            return false;
    }
}

// One deadline covers the whole exchange: with 2000 ms and an unrelated datagram after 300, about
// 1700 remain. Datagrams that don't match both kind and number are thrown away, so a late answer
// to an earlier request isn't taken for this one.
int SessionPeer::Ask(const CDatagram& request, DatagramKind answerKind, int waitMs,
                     CDatagram* answer) {
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    Send(request);
    CDatagram d;
    while (Take(d, MillisLeft(end))) {
        if (d.kind == answerKind && d.request == request.request) {
            if (answer)
                *answer = d;
            return static_cast<int>(d.result);
        }
    }
    return kNoAnswer;
}

GUID SessionPeer::Search(const GUID& application, int waitMs) {
    CDatagram search;
    search.kind = DatagramKind::search;
    search.application = application;
    search.request = ++m_request;
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    Send(search);
    CDatagram d;
    while (Take(d, MillisLeft(end)))
        if (d.kind == DatagramKind::announce && d.request == search.request)
            return d.session;
    return GUID{};
}

int SessionPeer::JoinOnly(const GUID& session, int waitMs) {
    // Set before the answer and kept after a refusal, so AddPlayer, StayAlive and Leave name the
    // last session tried.
    m_session = session;
    CDatagram join;
    join.kind = DatagramKind::join;
    join.session = session;
    join.request = ++m_request;
    CDatagram answer;
    const int result = Ask(join, DatagramKind::joinAnswer, waitMs, &answer);
    m_cookie = result == kNoAnswer ? 0 : answer.cookie;
    return result;
}

int SessionPeer::Join(const GUID& session, int waitMs) {
    const int result = JoinOnly(session, waitMs);
    if (result != static_cast<int>(kAnswerOk))
        return result;
    CDatagram confirm;
    confirm.kind = DatagramKind::confirmJoin;
    confirm.session = session;
    confirm.request = ++m_request;
    confirm.cookie = m_cookie;
    return Ask(confirm, DatagramKind::joinConfirmed, waitMs, nullptr);
}

void SessionPeer::JoinBlindly(const GUID& session) {
    m_session = session;
    // Nothing is read between the sends. One d is reused, so fields carry over: on a new peer the
    // join and the keep-alive both have number 0x5001, the confirmation has 0x5002 with cookie
    // 0x5EED5002, and the player request 0x5003.
    CDatagram d;
    d.session = session;
    d.kind = DatagramKind::join;
    d.request = ++m_request;
    Send(d);
    d.kind = DatagramKind::keepAlive;
    Send(d);
    d.kind = DatagramKind::confirmJoin;
    d.request = ++m_request;
    d.cookie = 0x5EED0000ull + m_request;
    Send(d);
    d.kind = DatagramKind::addPlayer;
    d.request = ++m_request;
    d.name = "Blind";
    Send(d);
}

int SessionPeer::AddPlayer(const std::string& name, DPID* id, int waitMs) {
    CDatagram add;
    add.kind = DatagramKind::addPlayer;
    add.session = m_session;
    add.request = ++m_request;
    add.name = name;
    CDatagram answer;
    const int result = Ask(add, DatagramKind::playerAdded, waitMs, &answer);
    // The id is copied whatever the result says, so check the result first.
    if (id)
        *id = result == kNoAnswer ? 0 : answer.from;
    return result;
}

void SessionPeer::StayAlive() {
    CDatagram d;
    bool heard = false;
    // Empties the queue without waiting, then sends a single keep-alive however many datagrams
    // came. m_left is never reset, so once the host's leave is read this method sends nothing
    // more.
    while (Take(d, 0))
        heard = true;
    if (!heard || m_left)
        return;
    CDatagram alive;
    alive.kind = DatagramKind::keepAlive;
    alive.session = m_session;
    Send(alive);
}

void SessionPeer::Leave() {
    CDatagram leave;
    leave.kind = DatagramKind::leave;
    leave.session = m_session;
    Send(leave);
}

size_t SessionPeer::ListPlayers(const GUID& session, size_t size, std::vector<std::string>* names,
                                int waitMs) {
    CDatagram ask;
    ask.kind = DatagramKind::listPlayers;
    ask.session = session;
    ask.request = ++m_request;
    // A size of bare + 100 gives a padding of 100. At or below bare the padding is 0, as the
    // unsigned subtraction would otherwise wrap round.
    const size_t bare = kDatagramHeaderSize + 4;
    ask.padding = size > bare ? size - bare : 0;
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    Send(ask);
    CDatagram d;
    std::vector<BYTE> raw;
    while (Take(d, MillisLeft(end), &raw))
        if (d.kind == DatagramKind::playerList && d.request == ask.request) {
            if (names)
                *names = d.names;
            return raw.size();
        }
    return 0;
}

int SessionPeer::AnnounceFor(const GUID& application, int count, const std::string& prefix,
                             int waitMs) {
    // The list just grows, so later calls announce the same session ids again, and a smaller count
    // uses the first ones.
    while (m_announced.size() < static_cast<size_t>(count))
        m_announced.push_back(NewGuid());
    int answered = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    CDatagram d;
    // A host answers whoever searched: the searcher's address is the last sender's.
    sockaddr_in from{};
    for (;;) {
        std::vector<BYTE> buffer(kMaxDatagram);
        socklen_t size = sizeof from;
        // Take would not give the sender's address, which the reply needs. A leave read here
        // therefore doesn't set m_left.
        const ssize_t n = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &size);
        if (n <= 0) {
            pollfd p{m_fd, POLLIN, 0};
            const int left = MillisLeft(end);
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                return answered;
            continue;
        }
        if (!ReadDatagram(buffer.data(), static_cast<size_t>(n), d) ||
            d.kind != DatagramKind::search || !(d.application == application))
            continue;
        // Counts searches, not announcements: two searches with a count of 3 return 2 after six
        // datagrams.
        ++answered;
        for (int i = 0; i < count; ++i) {
            CDatagram a;
            a.kind = DatagramKind::announce;
            a.session = m_announced[size_t(i)];
            a.application = application;
            a.request = d.request;
            a.maxMachines = 16;
            a.name = prefix + std::to_string(i + 1);
            const std::vector<BYTE> bytes = WriteDatagram(a);
            ::sendto(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                     reinterpret_cast<sockaddr*>(&from), sizeof from);
        }
    }
}

} // namespace sessionpeer
