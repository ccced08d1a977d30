// A machine of the local network as a hostile program makes it, written from the session
// service's datagrams (platform/session/sessionwire.h): one UDP socket bound to a loopback
// address of its own (127.0.0.x stands for a machine), speaking to a session's host on
// 127.0.0.1. It searches, joins with or without bringing the host's cookie back, asks for
// players, keeps its place alive, floods and lists; what it learns it keeps in plain fields.
//
// Threads: a peer is used from one thread; peers are independent of each other.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/session/sessionwire.h"

namespace sessionpeer {

// The result of a request without an answer.
inline constexpr int kNoAnswer = -1;

class SessionPeer {
public:
    // A socket from the address (port 0: any) to the host's port on 127.0.0.1.
    SessionPeer(const std::string& from, WORD hostPort, WORD fromPort = 0);
    ~SessionPeer();
    SessionPeer(const SessionPeer&) = delete;
    SessionPeer& operator=(const SessionPeer&) = delete;

    bool Ok() const { return m_fd >= 0; }
    WORD Port() const { return m_port; }

    void Send(const CDatagram& d);
    void SendBytes(const std::vector<BYTE>& bytes);
    // The next datagram within the wait (its bytes in raw when given); false when none came.
    // The host's leave and keep-alives are noted on the way.
    bool Take(CDatagram& d, int waitMs, std::vector<BYTE>* raw = nullptr);

    // The first session of the application that answers a search (zero when none did).
    GUID Search(const GUID& application, int waitMs = 2000);
    // A join as the game's machines make it: the join, then its cookie brought back. The
    // answer's result (kAnswerOk when it took a place), kNoAnswer when none came.
    int Join(const GUID& session, int waitMs = 2000);
    // The join alone; the answer's result and cookie are kept (Answered, CookieOfAnswer).
    int JoinOnly(const GUID& session, int waitMs = 2000);
    // The join and whatever a machine that never reads would say after it: it sends its join and
    // then, without the answer, a keep-alive, a confirmation with a made-up cookie and a
    // player request, as a sender with another's address can.
    void JoinBlindly(const GUID& session);
    // A player request; the answer's result and the player's id, kNoAnswer when none came.
    int AddPlayer(const std::string& name, DPID* id = nullptr, int waitMs = 2000);
    // Answers what came with keep-alives, as a machine that stays does.
    void StayAlive();
    // Tells the host that this machine leaves the session.
    void Leave();
    // The host told this machine it has left the session.
    bool Left() const { return m_left; }
    // The player list asked with a request padded to `size` bytes; the answer's size (0 when
    // none came) and its names.
    size_t ListPlayers(const GUID& session, size_t size, std::vector<std::string>* names,
                       int waitMs = 1000);
    // Announces sessions to a searcher as a host does, for every search that comes within the
    // wait: `count` sessions of made-up instances named prefix + number; a player list is
    // never answered. The searches answered.
    int AnnounceFor(const GUID& application, int count, const std::string& prefix, int waitMs);

    // The cookie of the last join answer.
    std::uint64_t CookieOfAnswer() const { return m_cookie; }

private:
    int Ask(const CDatagram& request, DatagramKind answerKind, int waitMs, CDatagram* answer);

    int m_fd = -1;
    WORD m_hostPort = 0;
    WORD m_port = 0;
    DWORD m_request = 0x5000;
    GUID m_session{};
    std::uint64_t m_cookie = 0;
    bool m_left = false;
    std::vector<GUID> m_announced;
    std::vector<BYTE> m_last;
};

} // namespace sessionpeer
