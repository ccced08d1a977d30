// The session service: machines host, find and join game sessions and exchange messages between
// the players in them, over one of several service providers (UDP on the local network, a serial
// cable, a modem, and an in-process loopback network for the tests). A session has one host
// machine; every other machine joins it and talks only to the host.
//
// Messages are delivered to a machine's local players in a queue that Receive empties; players
// can hand an event that is set whenever a message for them arrives. Messages from the service
// itself (a player came or went, the session was lost) come from DPID_SYSMSG. Providers that do
// not guarantee delivery may lose, repeat or reorder messages; the caller deals with that.
//
// The service keeps its sessions alive on every provider: a host removes the players of a machine
// it has not heard from for the provider's silence limit (each with a player-destroyed message),
// and a machine that no longer hears its host gets the session-lost message.
//
// A session's places: its maximum counts the places the machines hold, one for a machine and
// one for each of its players after the first; each machine may create 4 players and one address
// (the medium's AddressOf) holds at most 4 machines. A machine joins with two requests: its
// join's answer carries a cookie of the host, and it takes a place only when it brings the
// cookie back, so a sender that does not receive what the host sends it holds nothing. The
// host's application settles a player once it is in the game (SettlePlayer): its machine keeps
// its place for good. When the session is full, a machine that has not settled makes way for a
// newcomer: one of the address that holds the most such places when that is more than the
// newcomer's would be, else one of the newcomer's own address, else one that has waited past the
// medium's join limit; the machine that makes way is told it has left. Searches count the places
// of settled machines.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/session/waitevent.h"
#include "platform/wintypes.h"

// A fresh random GUID (session instances).
GUID NewGuid();
// 16 bytes in the usual order: Data1, Data2 and Data3 little-endian, then Data4.
void GuidToBytes(const GUID& guid, BYTE out[16]);
GUID GuidFromBytes(const BYTE in[16]);

// Service providers.
inline constexpr GUID DPSPGUID_SERIAL = {
    0x0F1D6860, 0x88D9, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
inline constexpr GUID DPSPGUID_MODEM = {
    0x44EAA760, 0xCB68, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
inline constexpr GUID DPSPGUID_TCPIP = {
    0x36E95EE0, 0x8577, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0x53, 0x4E, 0x82}};
inline constexpr GUID DPSPGUID_IPX = {
    0x685BC400, 0x9D2C, 0x11CF, {0xA9, 0xCD, 0x00, 0xAA, 0x00, 0x68, 0x86, 0xE3}};
// The in-process loopback network (tests).
inline constexpr GUID DPSPGUID_LOOPBACK = {
    0x7C1F3A52, 0x5D04, 0x4E8B, {0x9A, 0x61, 0x2B, 0x4D, 0x8E, 0x13, 0xC7, 0x05}};

using DPID = DWORD;
// The sender of the service's own messages.
inline constexpr DPID DPID_SYSMSG = 0;
// The id of a host's server player.
inline constexpr DPID DPID_SERVERPLAYER = 1;

inline constexpr HRESULT DP_OK = 0;
inline constexpr HRESULT DPERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88770005u);
inline constexpr HRESULT DPERR_BUFFERTOOSMALL = static_cast<HRESULT>(0x8877001Eu);
inline constexpr HRESULT DPERR_CANTCREATEPLAYER = static_cast<HRESULT>(0x8877003Cu);
inline constexpr HRESULT DPERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DPERR_INVALIDPLAYER = static_cast<HRESULT>(0x88770096u);
inline constexpr HRESULT DPERR_NOCONNECTION = static_cast<HRESULT>(0x887700AAu);
inline constexpr HRESULT DPERR_NOMESSAGES = static_cast<HRESULT>(0x887700BEu);
inline constexpr HRESULT DPERR_NONEWPLAYERS = static_cast<HRESULT>(0x887700C8u);
inline constexpr HRESULT DPERR_NOSESSIONS = static_cast<HRESULT>(0x887700DCu);
inline constexpr HRESULT DPERR_TIMEOUT = static_cast<HRESULT>(0x88770118u);
inline constexpr HRESULT DPERR_UNAVAILABLE = static_cast<HRESULT>(0x8877012Cu);
inline constexpr HRESULT DPERR_BUSY = static_cast<HRESULT>(0x8877014Au);
inline constexpr HRESULT DPERR_UNINITIALIZED = static_cast<HRESULT>(0x8877015Eu);
inline constexpr HRESULT DPERR_SESSIONLOST = static_cast<HRESULT>(0x88770172u);
inline constexpr HRESULT DPERR_CONNECTING = static_cast<HRESULT>(0x887701E0u);

// Capabilities of a provider.
struct DPCAPS {
    DWORD dwFlags = 0;
    DWORD dwMaxBufferSize = 0; // the largest message
    DWORD dwMaxPlayers = 0;    // machines that may join one session
    DWORD dwLatency = 0;       // ms a message usually takes
    DWORD dwTimeout = 0;       // ms a session search waits when nothing else is said
};
inline constexpr DWORD DPCAPS_GUARANTEEDSUPPORTED = 0x1;
inline constexpr DWORD DPGETCAPS_GUARANTEED = 0x1;

inline constexpr DWORD DPSESSION_KEEPALIVE = 0x40;
inline constexpr DWORD DPSESSION_NODATAMESSAGES = 0x80;

struct DPSESSIONDESC {
    DWORD dwFlags = 0;
    GUID guidInstance{};
    GUID guidApplication{};
    DWORD dwMaxPlayers = 0;     // machines that may join
    DWORD dwCurrentPlayers = 0; // machines joined
    std::string name;           // at most 255 bytes travel
};

inline constexpr DWORD DPOPEN_JOIN = 0x1;
inline constexpr DWORD DPOPEN_CREATE = 0x2;
// Only sessions with room for another machine.
inline constexpr DWORD DPENUMSESSIONS_AVAILABLE = 0x1;
// Starts a search that goes on in the background; each call reports what it has found.
inline constexpr DWORD DPENUMSESSIONS_ASYNC = 0x2;
inline constexpr DWORD DPENUMSESSIONS_STOPASYNC = 0x4;
// DPERR_CONNECTING while the provider is still connecting (a modem dialling).
inline constexpr DWORD DPENUMSESSIONS_RETURNSTATUS = 0x8;
inline constexpr DWORD DPPLAYER_SERVERPLAYER = 0x1;
inline constexpr DWORD DPSEND_GUARANTEED = 0x1;

// System messages: three little-endian u32, the type, the player type and the player's id (the
// session-lost message holds the type only).
inline constexpr DWORD DPSYS_CREATEPLAYERORGROUP = 3;
inline constexpr DWORD DPSYS_DESTROYPLAYERORGROUP = 5;
inline constexpr DWORD DPSYS_SESSIONLOST = 49;
inline constexpr DWORD DPPLAYERTYPE_GROUP = 0;
inline constexpr DWORD DPPLAYERTYPE_PLAYER = 1;
inline constexpr DWORD kSystemMessageSize = 12;

// A serial port's settings, 20 bytes: port 1..4 (COM1..COM4), bits per second, stop bits (0 one,
// 1 one and a half, 2 two), parity (0 none, 1 odd, 2 even, 3 mark), flow control (0 none,
// 1 XON/XOFF, 2 RTS, 3 DTR, 4 RTS and DTR).
struct DPCOMPORTADDRESS {
    DWORD dwComPort = 1;
    DWORD dwBaudRate = 14400;
    DWORD dwStopBits = 0;
    DWORD dwParity = 0;
    DWORD dwFlowControl = 4;
};
static_assert(sizeof(DPCOMPORTADDRESS) == 20);

// An address: the service provider and what it needs, as a list of parts.
enum class DpAddressPart { serviceProvider, comPort, modem, phone, inet };

class CDpAddress {
public:
    void Add(DpAddressPart part, const void* data, size_t size);
    // Adds the text with its terminating NUL.
    void AddText(DpAddressPart part, const std::string& text);
    void AddProvider(const GUID& provider);
    // The first part of the kind, or null.
    const std::vector<BYTE>* Find(DpAddressPart part) const;
    // Every text part of the kind (up to the first NUL).
    std::vector<std::string> Texts(DpAddressPart part) const;
    std::string Text(DpAddressPart part) const;
    bool Provider(GUID& provider) const;
    bool ComPort(DPCOMPORTADDRESS& settings) const;

private:
    std::vector<std::pair<DpAddressPart, std::vector<BYTE>>> m_parts;
};

class CSessionProviders;
class CSessionMedium;
struct CDatagram;

class CSessionService {
public:
    using Peer = std::uint64_t;

    // The providers it may use; null: the system's (SystemSessionProviders).
    explicit CSessionService(std::shared_ptr<const CSessionProviders> providers = nullptr);
    ~CSessionService();
    CSessionService(const CSessionService&) = delete;
    CSessionService& operator=(const CSessionService&) = delete;

    // The providers of this system, with their names.
    HRESULT EnumConnections(const std::function<void(const GUID&, const std::string&)>& each);
    // Chooses the provider and its settings; DPERR_ALREADYINITIALIZED the second time,
    // DPERR_UNAVAILABLE for a provider this system does not have.
    HRESULT InitializeConnection(const CDpAddress& address);
    HRESULT GetCaps(DPCAPS* caps, DWORD flags);
    // Session search (DPENUMSESSIONS_ASYNC is required): each call reports the sessions of the
    // application found so far.
    HRESULT EnumSessions(const GUID& application, DWORD flags,
                         const std::function<void(const DPSESSIONDESC&)>& found);
    // DPOPEN_CREATE hosts a new session (flags, application, name and maximum from the
    // description); DPOPEN_JOIN joins a session found by the search (by instance).
    HRESULT Open(const DPSESSIONDESC& desc, DWORD flags);
    // Leaves or ends the session; the provider stays chosen.
    HRESULT Close();
    // A client's player names are cut to kMaxSessionPlayerName bytes and must keep to the name
    // rules (IsSessionPlayerName); the host refuses a player whose name does not. A host's own
    // players' names are cut to the same length.
    HRESULT CreatePlayer(DPID* id, const char* shortName, const char* longName, CWaitEvent* event,
                         DWORD flags);
    // A local player; on the host also another machine's player: that machine is put out of
    // the session (told it has left, its players destroyed).
    HRESULT DestroyPlayer(DPID id);
    // Host: another machine's player is in the game; its machine keeps its place for good.
    HRESULT SettlePlayer(DPID id);
    // DPERR_BUSY when the provider can't take the message now.
    HRESULT Send(DPID from, DPID to, DWORD flags, const void* data, DWORD size);
    // The next message for a local player: DPERR_NOMESSAGES when there is none,
    // DPERR_BUFFERTOOSMALL with the size needed when it does not fit.
    HRESULT Receive(DPID* from, DPID* to, DWORD flags, void* data, DWORD* size);
    // The players of the own session (instance null) or of a session found by the search.
    HRESULT EnumPlayers(const GUID* instance,
                        const std::function<void(DPID, const std::string&)>& each);
    // The players of sessions the search found, asked of all of them at once: each name with
    // the index of its session. Waits until every session has answered or the provider's
    // request time-out has passed; keepGoing (called without the service's lock, every 10 ms)
    // ends the wait when it returns false. A session that did not answer has no names.
    HRESULT EnumPlayersOf(const std::vector<GUID>& instances,
                          const std::function<bool()>& keepGoing,
                          const std::function<void(size_t, const std::string&)>& each);
    // Id 0: this machine's own address on the provider (the modems it has).
    HRESULT GetPlayerAddress(DPID id, CDpAddress* address);

    // The reader of every datagram the provider receives (the fuzz target feeds it too).
    void HandleDatagram(Peer from, const BYTE* data, size_t size);
    // Sessions found by the search running now.
    bool IsSearching();
    // Why the provider's way could not be opened (the device and the system's reason); empty
    // when it opened or no provider is chosen.
    std::string StartError();

private:
    using Clock = std::chrono::steady_clock;
    using Wake = std::vector<CWaitEvent*>;
    enum class Role { none, host, client };

    struct Player {
        DPID id = 0;
        std::string shortName;
        bool local = false;
        Peer peer = 0; // the machine of a remote player (host side)
        CWaitEvent* event = nullptr;
    };
    // A machine in the session (host side): it brought back the cookie of its join's answer.
    // Until one of its players is settled it may make way for a newcomer.
    struct Machine {
        Peer peer = 0;
        Peer address = 0;    // the medium's address of the peer
        DWORD joinNonce = 0; // its confirmation's request
        Clock::time_point joined;
        Clock::time_point heard;
        bool settled = false;
        std::map<DWORD, DPID> created; // answers to its player requests, by request
    };
    struct Found {
        DPSESSIONDESC desc;
        Peer peer = 0;
        Peer address = 0; // the medium's address of the announcing host
        Clock::time_point seen;
    };
    // Where a newcomer, or a machine that asks for another player, finds a place: ok with the
    // machine that makes way for it, if one must.
    struct Room {
        bool ok = false;
        const Machine* makesWay = nullptr;
    };
    struct Message {
        DPID from = 0;
        DPID to = 0;
        std::vector<BYTE> data;
    };
    // The answer to a request this machine sent.
    struct Answer {
        bool have = false;
        DWORD result = 0;
        DPID id = 0;
        std::uint64_t cookie = 0;
        std::vector<std::string> names;
    };

    HRESULT StartLocked(bool host);
    void StopPump();
    void Pump();
    void TickLocked(Clock::time_point now, Wake& wake);
    void HandleLocked(Peer from, const BYTE* data, size_t size, Wake& wake);
    HRESULT Ask(std::unique_lock<std::mutex>& lock, Peer to, const std::vector<BYTE>& request,
                DWORD nonce, Answer& answer);
    void SendLocked(Peer to, const std::vector<BYTE>& datagram);
    void Post(DPID from, DPID to, const BYTE* data, size_t size, Wake& wake);
    void PostSystem(DWORD type, DPID player, Wake& wake);
    void RemoveMachine(size_t index, Wake& wake);
    // Tells the machine it has left the session and removes it.
    void PutOut(const Machine* machine, Wake& wake);
    // Host side: the places a machine holds, and where another one is found (asking: the
    // machine that asks for another player; null for a newcomer).
    size_t PlayersOf(const Machine& m) const;
    size_t Places(const Machine& m) const;
    Room FindRoom(Peer address, const Machine* asking, Clock::time_point now) const;
    // The answer to the confirmation of a machine that is not in the session yet (host side).
    DWORD AdmitMachine(Peer from, DWORD request, Clock::time_point now, Wake& wake);
    // The answer to a machine's request for another player (host side).
    void AnswerAddPlayer(Peer from, const CDatagram& d, Clock::time_point now, Wake& wake);
    // The host's cookie for a peer, in the cookie period of the time (host side).
    Clock::duration CookiePeriod() const;
    std::uint64_t Cookie(Peer peer, Clock::time_point at) const;
    bool CookieHolds(Peer peer, std::uint64_t cookie, Clock::time_point now) const;
    void LoseSession(Wake& wake);
    void ResetSessionLocked();
    Player* FindPlayer(DPID id);
    Machine* FindMachine(Peer peer);

    std::shared_ptr<const CSessionProviders> m_providers;
    std::unique_ptr<CSessionMedium> m_medium;
    bool m_started = false;
    bool m_startedAsHost = false;

    std::mutex m_lock;
    std::condition_variable m_answered;
    std::thread m_pump;
    std::atomic<bool> m_stop{false};

    Role m_role = Role::none;
    DPSESSIONDESC m_session;
    Peer m_hostPeer = 0;
    Clock::time_point m_hostHeard;
    bool m_lost = false;
    std::vector<Player> m_players;
    std::vector<Machine> m_machines;
    DPID m_nextId = 0x100;
    DWORD m_nonce = 0;
    Clock::time_point m_lastKeepAlive;
    // The key of the host's cookies, new for each session, and when the session opened.
    std::uint64_t m_cookieKey[2] = {};
    Clock::time_point m_opened;

    bool m_searching = false;
    GUID m_searchApp{};
    DWORD m_searchId = 0;
    Clock::time_point m_lastSearch;
    std::vector<Found> m_found;

    std::deque<Message> m_inbox;
    size_t m_inboxBytes = 0;
    std::map<DWORD, Answer> m_answers;
};
