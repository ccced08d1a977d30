// The low-level transport: one object for the whole run that moves packets between machines
// over one connection kind at a time. TCP/IP (kind 4) is the game's own transport over stream
// sockets: a server listens on a game port and a ping port with an accept thread and a ping
// thread and runs one receive thread per client; a client runs one receive thread for its
// connection to the server. The DirectPlay kinds (0 serial cable, 1 modem, 3 TCP/IP on the local
// network) run over the session service (platform/session): a server hosts a session with a
// server player, clients join it with a player each, and one session message carries one packet.
// Where the provider does not guarantee delivery, packets carry sequence numbers and are
// acknowledged, resent and put back in order here. IPX (kind 2) does not exist on this system.
//
// Threads and locks: the transport's lock guards the slots, sending, dropping and reaping, and
// the DirectPlay receive thread handles every session message under it.
// Transport threads hand packets to a connection only through CBufferManager::ReceiveData and
// take buffers through the owner driver's pool. Sends never block: each connection has a
// bounded output queue, and a peer that stops taking data is dropped. Closing a connection
// shuts its socket down and joins its thread, so closing always finishes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/sockets.h"
#include "net/transport.h"
#include "platform/session/session.h"
#include "platform/session/waitevent.h"
#include "platform/wintypes.h"

class CHLDriver;
class CBufferManager;
class CPacketBuffer;
class CSessionProviders;
struct CLlConnection;

// The game's sessions.
inline constexpr GUID kApplicationGuid = {
    0xA5677721, 0xE52F, 0x11D1, {0xBB, 0xCC, 0x00, 0x60, 0x97, 0xD2, 0xEE, 0x9F}};

// The TCP ports of the game and of its ping answer.
inline constexpr WORD kGamePort = 16415;
inline constexpr WORD kPingPort = 16671;
// What follows the client count in the 8-byte ping answer ("TRVL" as a little-endian u32).
inline constexpr DWORD kPingIdent = 0x4C565254;
inline constexpr int kPingReplySize = 8;

// Record lists handed to the set-up screens by pointer and count.
inline constexpr int kRecordTextSize = 256;
inline constexpr int kAddressTextSize = 128;

// An endpoint: a network adapter, a COM port or a modem.
struct CTargetRecord {
    char name[kRecordTextSize];
    char address[kRecordTextSize];
    DWORD serial[5]; // port number, baud rate, stop bits, parity, flow control
};
static_assert(sizeof(CTargetRecord) == 532);

struct CSessionRecord {
    char name[kRecordTextSize];
    BYTE instance[16];
};
static_assert(sizeof(CSessionRecord) == 272);

struct CSessionPlayer {
    char name[kRecordTextSize];
};

struct CProtocolRecord {
    char name[kRecordTextSize];
    LONG kind;
};
static_assert(sizeof(CProtocolRecord) == 260);

// Copies a text into a fixed field, cut to fit and always terminated.
template <size_t N>
void SetRecordText(char (&field)[N], const char* text) {
    size_t i = 0;
    for (; text && text[i] && i + 1 < N; ++i)
        field[i] = text[i];
    for (; i < N; ++i)
        field[i] = 0;
}

// A target record with a name and an address.
CTargetRecord MakeTargetRecord(const char* name, const char* address);

// Settings of the TCP/IP transport; the defaults are the game's.
struct CTcpSettings {
    WORD gamePort = kGamePort; // 0: any free port (see BoundGamePort)
    WORD pingPort = kPingPort;
    // A server drops a connection that has not logged in this long after it was accepted
    // (0: never).
    DWORD loginLimitMs = 30000;
    // A server drops a connection that has logged in but has not joined (it plays no player)
    // this long after it was accepted (0: never); on the DirectPlay kinds every connection
    // whose client has not joined.
    DWORD joinLimitMs = 60000;
    // Connections that have not logged in yet (their login not sent, or being checked) may
    // take at most this many slots per address, and never more than half the slots (at least
    // one); all of them together may take all slots but one (at least two). Logged-in players
    // are not counted. When the slots or the places to wait are all taken, a newcomer takes a
    // place from the address that holds the most, when that is more than its own address
    // would hold; else its address's own oldest one. A place that is the only one of its
    // address goes only to a newcomer from an address that connected less often lately, or
    // when it has waited past waitingGraceMs without sending its login. 0: no limit, and
    // nobody is replaced.
    int waitingPerAddress = 4;
    // How long a connection may wait without sending its login before a newcomer from any
    // address may take its place (a client sends its login as soon as it is connected).
    DWORD waitingGraceMs = 2000;
    // A peer whose output queue holds more bytes than this is dropped.
    size_t sendQueueLimit = size_t(2) << 20;
    // A peer that takes no byte for this long while output waits is dropped (0: never).
    DWORD sendStallLimitMs = 10000;
    // Socket send and receive buffer sizes (0: the system's).
    int socketBufferBytes = 0;
};

// Settings of the DirectPlay kinds.
struct CDpSettings {
    // A send the session service answers busy is tried again every 10 ms; after this long the
    // connection is dropped.
    DWORD busyLimitMs = 5000;
    // Packets that came ahead of their turn that one connection holds; one further ahead is
    // dropped unacknowledged, so its sender sends it again.
    DWORD heldLimit = 256;
};

class CLlDriver final : public CTransport {
public:
    // The owner gets the connections; the backend defaults to the system's sockets.
    explicit CLlDriver(CHLDriver* owner, CSocketBackend* backend = nullptr);
    // Disconnects and closes the transport. Destroy the transport before its drivers.
    ~CLlDriver() override;
    CLlDriver(const CLlDriver&) = delete;
    CLlDriver& operator=(const CLlDriver&) = delete;

    // --- Set-up (main thread)

    // The protocols: "TCP/IP" (kind 4), then the session service's providers of kinds 0 to 3. 1.
    int EnumProtocols(const CProtocolRecord*& list, int& count);
    // Closes the current transport and starts the kind; 0 when it can't (the kind is kept).
    int SetConnectionKind(int kind);
    int GetConnectionKind() const override { return m_kind.load(); }
    // The endpoints of the current kind: COM1 to COM4 for kind 0, the modems for kind 1, the
    // local addresses for kind 4; 0 and no list for the other kinds.
    int EnumComPorts(const CTargetRecord*& list, int& count);
    // Client side: the server's address (host name or dotted address for TCP/IP; at most 127
    // characters are kept) and the local endpoint to connect from (zeroed when none).
    int PrepareForConnect(const char* address, const CTargetRecord* target);
    // Hosts up to maxClients clients on the local endpoint ("0.0.0.0" when none); the name
    // (the computer's when none) names a DirectPlay session.
    int StartServer(int maxClients, const char* name, const CTargetRecord* local);
    // Connects to the server given to PrepareForConnect.
    int Connect(const char* name, const CSessionRecord* session);
    // The DirectPlay session search (0 for other kinds): until the time-out (0: the provider's),
    // the search event (SignalEvent, or on serial and modem links the first session found) or
    // keepGoing returning false. The list holds each session found once; 0 when the search
    // could not run (the provider's way could not be opened) and found nothing.
    int GetActiveServers(const CSessionRecord*& list, int& count,
                         const std::function<bool()>& keepGoing, int timeoutMs);
    // The player names of a session the search found.
    int EnumConnectionEntries(const CSessionRecord* session, const CSessionPlayer*& list,
                              int& count);
    // The player names of each of the sessions the search found, asked of all of them at once;
    // keepGoing, as the search's, is called while the answers are awaited and ends the wait when
    // it returns false. A session that did not answer has no names. 0 for other kinds.
    int EnumConnectionEntriesOf(const CSessionRecord* sessions, int count,
                                std::vector<std::vector<std::string>>& names,
                                const std::function<bool()>& keepGoing);
    // Ends a session search in progress.
    void SignalEvent();
    // Closes every connection, lets the owner take in the lost ones and leaves server mode.
    void Disconnect() override;

    // --- Packet path (CTransport)

    int SendData(DWORD clientId, CPacketBuffer* buffer) override;
    void DropClient(DWORD clientId) override;
    void ReapClient(DWORD clientId) override;
    // TCP/IP: pushes queued output, drops peers that take nothing and connections that have
    // not logged in in time. DirectPlay kinds: resends what is due; a server tells the session
    // which connections' clients have joined a game (their machines keep their places) and drops
    // a connection whose client has not joined within the join limit, putting its machine out of
    // the session.
    void FlushDp() override;
    bool IsActive() const override { return m_active.load(); }
    bool IsServerMode() const override { return m_serverMode.load(); }
    // A modem host whose client left closes its session and hosts again.
    void ReopenDp() override;

    // --- DirectPlay kinds

    // The providers the session service may use; null: the system's.
    void SetSessionProviders(std::shared_ptr<const CSessionProviders> providers);
    void SetDpSettings(const CDpSettings& settings);
    // One message of the session: a system message (sender DPID_SYSMSG) or a packet, an
    // acknowledgement or a repeat from a peer. The receive thread hands every message here;
    // 0 when it was refused.
    int HandleMessageDp(DPID sender, const BYTE* data, DWORD size);
    // DirectPlay kinds: ms between sends of an unacknowledged packet (-1 before set-up).
    int ResendInterval() const { return m_resendInterval; }

    // --- Queries and settings

    // The largest block one send takes: the own socket's send buffer size for TCP/IP, the
    // largest session message for the DirectPlay kinds.
    int GetBlockSize();
    void SetOwner(CHLDriver* owner);
    CHLDriver* Owner() const;
    // Connection time limit in ms; -1 waits for ever ("-waitforever").
    void SetTimeOut(int ms) { m_timeOut = ms; }
    int GetTimeOut() const { return m_timeOut; }
    void SetTcpSettings(const CTcpSettings& settings);
    const CTcpSettings& TcpSettings() const { return m_settings; }
    int ConnectedClients() const { return m_connected.load(); }
    // 1 once a TCP/IP connection is prepared or made (the stream delivers every packet in
    // order), or a DirectPlay provider that guarantees delivery.
    int GuaranteedDelivery() const { return m_guaranteed.load(); }
    int MaxClients() const { return m_maxClients; }
    const char* ServerName() const { return m_serverName; }
    const char* AddressText() const { return m_address; }
    const CTargetRecord& ConnectionEntry() const { return m_entry; }
    // The ports a server listens on (the bound ones when the settings asked for any port).
    WORD BoundGamePort() const { return m_boundGamePort; }
    WORD BoundPingPort() const { return m_boundPingPort; }
    // True when the receive thread of the client's connection has ended (its peer closed, the
    // stream broke or the socket failed) and the slot waits to be reaped.
    bool HasEnded(DWORD clientId) override;
    // Bytes waiting in a client's output queue, and sent but not acknowledged yet.
    size_t QueuedOutput(DWORD clientId);

    // --- TCP/IP

    // An IPv4 address from a dotted text, or with look-up allowed from a host name; the port
    // is the game port. An empty text is any address (binding only).
    bool MakeAddress(const char* text, CNetAddress& address, bool lookUp);
    // The local adapters as target records (at least "Default adapter", "0.0.0.0").
    int FindLocalAddresses();

private:
    struct Closing;

    // Caller holds the lock.
    CLlConnection* GetClientBySocketId(DWORD clientId);
    CLlConnection* FindClient(DWORD clientId);
    bool IsValidClient(CLlConnection* c) const;
    std::unique_ptr<Closing> Detach(CLlConnection& c);
    bool SendTcp(CLlConnection& c, CPacketBuffer* buffer);
    bool Pump(CLlConnection& c, DWORD now);
    CHLDriver* PoolOf(const CLlConnection& c) const;
    // Where a new connection from the address goes: a free slot, the slot of the connection
    // that has waited longest for its login (to be closed first), or nowhere (with the reason).
    struct Admission {
        CLlConnection* slot = nullptr;
        size_t index = 0;
        CLlConnection* replaced = nullptr;
        const char* refusal = nullptr;
        // When the newcomer takes its own address's place, the time that place has waited
        // since, which it keeps.
        DWORD waitingSince = 0;
        bool keepsWaitingSince = false;
    };
    // arrivals: the connections from the address lately before this one.
    Admission Admit(DWORD ip, DWORD now, int arrivals);
    // Counts a connection from the address and returns how many came from it lately (this one
    // not counted); RecentArrivals counts them all.
    int CountArrival(DWORD ip, DWORD now);
    int RecentArrivals(DWORD ip, DWORD now) const;
    // Gives the free slot to an accepted socket and starts its receive thread; what must be
    // closed again when the thread can't start.
    std::unique_ptr<Closing> TakeSlot(CLlConnection& slot, size_t index, CSocketBackend::Handle s,
                                      DWORD ip, DWORD waitingSince);

    // No lock held.
    void Finish(std::unique_ptr<Closing> closing);
    void CloseTcpConnection(CLlConnection& c);
    void CloseAllTcp();
    int StartServerTcp();
    int ConnectTcp();

    void AcceptThreadTcp(CSocketBackend::Handle listener);
    void PingThreadTcp(CSocketBackend::Handle listener);
    void RecvThreadTcp(CLlConnection* c, CSocketBackend::Handle s, CBufferManager* conn);

    // DirectPlay kinds (lldriver_dp.cpp). No lock held.
    int CreateDp();
    void ReleaseDp();
    int InitializeConnectionDp(const CTargetRecord& target);
    int PrepareForConnectDp();
    int StartServerDp();
    int ConnectDp(const char* name, const CSessionRecord* session);
    void CloseDp();
    void DropClientDp(DWORD clientId);
    void DrainDp(DWORD clientId);
    void FlushSessions();
    // Caller holds the lock.
    void LookAfterSessionSlot(CLlConnection& c, DWORD now);
    int GetBlockSizeDp();
    int GetPossibleModems();
    void RecvThreadDp();
    // Closes the session when a send found it lost or a client's connection dropped.
    void FinishDp();
    void ApplyDpCaps(const DPCAPS& caps);
    // Caller holds the lock.
    int HandleMessageDpLocked(DPID sender, const BYTE* data, DWORD size);
    bool SendDataDp(CLlConnection& c, CPacketBuffer* buffer);
    HRESULT SendDp(DPID to, DWORD flags, const void* data, DWORD size, const char* busyText);
    void DropDp(CLlConnection& c);
    void DropDpSlot(CLlConnection& c);
    CLlConnection* FindDpSlot(DPID player);

    CSocketBackend& m_net;
    CHLDriver* m_owner;
    std::unique_ptr<CLlConnection> m_own;
    std::unique_ptr<CLlConnection> m_ping;
    std::vector<std::unique_ptr<CLlConnection>> m_slots;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_serverMode{false};
    std::atomic<int> m_kind{ConnKindNone};
    std::atomic<int> m_guaranteed{0};
    char m_address[kAddressTextSize] = {};
    CTargetRecord m_entry{};
    CTargetRecord m_local{};
    char m_serverName[kRecordTextSize] = {};
    int m_maxClients = -1;
    std::atomic<int> m_connected{0};
    DWORD m_idBase = kClientIdBase;
    std::uint64_t m_accepted = 0; // connections accepted so far (their order)
    // Connections from each address lately: the count within the current window and when the
    // window began (accept thread, under the lock).
    struct Arrivals {
        int count = 0;
        DWORD since = 0;
    };
    std::unordered_map<DWORD, Arrivals> m_arrivals;
    int m_timeOut = 3000;
    CTcpSettings m_settings;
    WORD m_boundGamePort = 0;
    WORD m_boundPingPort = 0;

    std::vector<CTargetRecord> m_targets;
    std::vector<CSessionRecord> m_sessions;
    std::vector<CSessionPlayer> m_players;
    std::vector<CProtocolRecord> m_protocols;

    // DirectPlay kinds.
    std::shared_ptr<const CSessionProviders> m_providers;
    std::unique_ptr<CSessionService> m_dp;
    CDpSettings m_dpSettings;
    DPID m_ownPlayer = 0;
    int m_resendInterval = -1;
    CWaitEvent m_msgEvent;
    std::atomic<bool> m_dpStop{false};
    std::thread m_dpThread;
    CWaitEvent m_enumEvent;
    std::atomic<bool> m_searching{false};
    // (player, slot) pairs by player id.
    std::vector<std::pair<DPID, size_t>> m_dpIds;
    bool m_sessionLost = false;  // under the lock, as the two below
    bool m_closePending = false; // a send found the session lost or a client's connection dropped

    mutable std::mutex m_lock;
};
