/*
 * Carries packets between game and network over TCP/IP, as a server with a table of client slots
 * or as a client with one connection, and passes the DirectPlay kinds on to their own routines.
 * SetConnectionKind comes first, then StartServer, or PrepareForConnect and Connect. Over TCP an
 * accept thread fills the slots and one receive thread per connection feeds its buffer manager,
 * while SendData and FlushDp push queued packets out. The slots are shared under m_lock, which is
 * not recursive. Closing therefore takes two steps: Detach empties a slot under the lock, and
 * Finish joins the thread and frees the rest after the lock is released.
 */
#include "net/lldriver.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <system_error>
#include <thread>

#include "net/hldriver.h"
#include "net/llconnection.h"
#include "net/netreport.h"
#include "net/packet.h"
#include "platform/clock.h"
#include "platform/endian.h"

namespace {

constexpr const char* kLookupLost =
    "CLlDriver::GetClientBySocketId().\nConnection with client lost.\n";
constexpr const char* kSendLost = "CLlDriver::SendData().\nConnection lost.\n";
constexpr const char* kSendClientLost = "CLlDriver::SendData().\nConnection with client lost.\n";
constexpr const char* kBadLength = "CLlDriver::SendData().\nInvalid packet length.\n";
constexpr const char* kStartTcp = "CLlDriver::StartServer().\nUnable to connect over TCP/IP.\n";
constexpr const char* kStartDp = "CLlDriver::StartServer().\nUnable to connect over DirectPlay.\n";
constexpr const char* kConnectTcp = "CLlDriver::Connect().\nUnable to connect over TCP/IP.\n";
constexpr const char* kConnectDp = "CLlDriver::Connect().\nUnable to connect over DirectPlay.\n";
constexpr const char* kIpx =
    "CLlDriver::SetConnectionKind().\nIPX is not available on this system.\n";
constexpr const char* kAcceptFailed =
    "CLlDriverAcceptThreadTcp().\nUnable to accept new connection.\n";
constexpr const char* kRefused = "CLlDriverAcceptThreadTcp().\nClient connection refused.\n";
constexpr const char* kTooManyWaiting =
    "CLlDriverAcceptThreadTcp().\nToo many connections waiting to log in; connection refused.\n";
constexpr const char* kReplaced = "CLlDriverAcceptThreadTcp().\nToo many connections waiting "
                                  "to log in; another waiting connection was dropped.\n";
constexpr const char* kNoThread =
    "CLlDriverAcceptThreadTcp.\nUnable to begin new thread for connection.\n";
constexpr const char* kPingAcceptFailed =
    "CLlDriverPingThreadTcp().\nUnable to accept new connection.\n";
constexpr const char* kRecvInvalid = "CLlDriverRecvThreadTcp().\nReceived invalid message.\n";
constexpr const char* kSlowPeer = "CLlDriver::SendTcp().\nClient does not take its data.\n";
constexpr const char* kNoLogin = "CLlDriver::FlushDp().\nNo login in time; connection dropped.\n";

// Slot indexes are the low 16 bits of a client id.
constexpr int kMaxSlots = 1024;
constexpr int kPingBacklog = 5;
// Output that ends no batch waits until this much has gathered; one call sends this many pieces.
constexpr size_t kSendBatchBytes = 32 * 1024;
constexpr int kSendPieces = 32;
// A listening socket that keeps failing (no descriptors left) is retried this often.
constexpr auto kAcceptRetry = std::chrono::milliseconds(20);
// Connections from an address are counted over windows of this length; the counts of this
// many addresses at most are kept (the oldest windows go first).
constexpr DWORD kArrivalWindowMs = 10000;
constexpr size_t kArrivalAddresses = 4096;

} // namespace

// What closing a slot still has to do once the lock is released.
struct CLlDriver::Closing {
    // Finish marks this slot free as its last step; until then it stays kSlotClosing and Admit
    // passes it over.
    CLlConnection* slot = nullptr;
    CSocketBackend::Handle socket = CSocketBackend::kNoSocket;
    // Moved out of the slot so that it can be joined without the lock, which an accept thread may
    // itself be waiting for.
    std::thread thread;
    CBufferManager* conn = nullptr;
    std::deque<CPacketBuffer*> out;
    // Where the packets in out go back to, noted while the slot still had its conn.
    CHLDriver* pool = nullptr;
    bool counted = false;   // it was one of the connected clients
    bool ownClient = false; // a client's connection to its server
};

CTargetRecord MakeTargetRecord(const char* name, const char* address) {
    CTargetRecord r{};
    SetRecordText(r.name, name);
    SetRecordText(r.address, address);
    return r;
}

// A null backend selects the POSIX sockets. m_own and m_ping exist from here on, so Disconnect can
// look at their states even when nothing was ever opened.
CLlDriver::CLlDriver(CHLDriver* owner, CSocketBackend* backend)
    : m_net(backend ? *backend : PosixSockets()), m_owner(owner),
      m_own(std::make_unique<CLlConnection>()), m_ping(std::make_unique<CLlConnection>()) {}

// The kind is cleared last because Disconnect uses it to choose between the DirectPlay and the TCP
// way of closing.
CLlDriver::~CLlDriver() {
    Disconnect();
    ReleaseDp();
    m_kind = ConnKindNone;
}

// --- Set-up

int CLlDriver::EnumProtocols(const CProtocolRecord*& list, int& count) {
    // The caller's list points into m_protocols, so it holds until the next call refills the
    // vector.
    m_protocols.clear();
    CProtocolRecord tcp{};
    SetRecordText(tcp.name, "TCP/IP");
    tcp.kind = ConnKindTcp;
    m_protocols.push_back(tcp);
    // The session service's providers of the four kinds follow.
    std::unique_ptr<CSessionService> own;
    // An existing session service is used when there is one; otherwise a temporary one lives until
    // the return. That is enough, as the names are copied into the records.
    CSessionService* dp = m_dp.get();
    if (!dp) {
        own = std::make_unique<CSessionService>(m_providers);
        dp = own.get();
    }
    dp->EnumConnections([&](const GUID& provider, const std::string& name) {
        // A provider whose GUID matches none of these four adds no record.
        const std::pair<GUID, int> kinds[] = {{DPSPGUID_SERIAL, ConnKindSerial},
                                              {DPSPGUID_MODEM, ConnKindModem},
                                              {DPSPGUID_IPX, ConnKindIpx},
                                              {DPSPGUID_TCPIP, ConnKindDpTcp}};
        for (const auto& [guid, kind] : kinds)
            if (guid == provider) {
                CProtocolRecord r{};
                SetRecordText(r.name, name.c_str());
                r.kind = kind;
                m_protocols.push_back(r);
            }
    });
    list = m_protocols.data();
    count = static_cast<int>(m_protocols.size());
    return 1;
}

// Closes whatever is open while m_kind still holds the old kind, since Disconnect picks its way of
// closing by it. Returns 0 for a kind out of range, for IPX and when the DirectPlay start fails.
int CLlDriver::SetConnectionKind(int kind) {
    Disconnect();
    ReleaseDp();
    m_kind = ConnKindNone;
    if (kind < ConnKindSerial || kind > ConnKindNone)
        return 0;
    m_kind = kind;
    if (kind == ConnKindIpx) { // Linux has no IPX network any more
        NetWarning(kIpx);
        return 0;
    }
    if (IsDirectPlayKind(kind))
        return CreateDp();
    return 1; // stream sockets need no start-up
}

// Lists the local end points of the current kind, not just serial ports: COM1 to COM4, the modems,
// or the local network addresses. The list points into m_targets and holds until that is refilled;
// with no entries the result is still 1, with a null list and a count of 0.
int CLlDriver::EnumComPorts(const CTargetRecord*& list, int& count) {
    list = nullptr;
    count = 0;
    m_targets.clear();
    switch (m_kind.load()) {
    case ConnKindSerial:
        for (DWORD port = 1; port <= 4; ++port) {
            const std::string name = "COM" + std::to_string(port);
            CTargetRecord r = MakeTargetRecord(name.c_str(), "");
            // The port number as counted in the name: 1 for COM1, 4 for COM4.
            r.serial[0] = port;
            m_targets.push_back(r);
        }
        break;
    case ConnKindModem:
        GetPossibleModems();
        break;
    case ConnKindTcp:
        FindLocalAddresses();
        break;
    default:
        return 0;
    }
    list = m_targets.empty() ? nullptr : m_targets.data();
    count = static_cast<int>(m_targets.size());
    return 1;
}

// Client set-up: keeps the server's address and the local end point for Connect to use. For TCP
// nothing is opened here, so a wrong address shows up only when Connect runs.
int CLlDriver::PrepareForConnect(const char* address, const CTargetRecord* target) {
    Disconnect();
    m_serverMode = false;
    m_maxClients = 1;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Receive threads hold plain pointers to their slots, so the slots may be destroyed only
        // after Disconnect has joined those threads.
        m_slots.clear();
    }
    SetRecordText(m_address, address);
    if (target) {
        m_entry = *target;
        // The record comes from the caller and its text may fill the whole array; ending it here
        // keeps later reads inside.
        m_entry.name[kRecordTextSize - 1] = 0;
        m_entry.address[kRecordTextSize - 1] = 0;
    } else {
        m_entry = CTargetRecord{};
    }
    const int kind = m_kind.load();
    if (kind == ConnKindTcp) {
        m_guaranteed = 1;
        return 1;
    }
    if (IsDirectPlayKind(kind))
        return PrepareForConnectDp();
    return 0;
}

// Builds a fresh slot table and opens the server for the current kind. A null or empty name falls
// back to the host name, and a null local record to binding on every adapter. Returns 0 after a
// warning when nothing could be started.
int CLlDriver::StartServer(int maxClients, const char* name, const CTargetRecord* local) {
    Disconnect();
    m_serverMode = true;
    // The limit keeps every slot index within the low 16 bits of a client id. 5000 becomes 1024
    // and -3 becomes 0, and a server with 0 places fails to start below.
    m_maxClients = std::clamp(maxClients, 0, kMaxSlots);
    if (name && *name)
        SetRecordText(m_serverName, name);
    else
        SetRecordText(m_serverName, m_net.HostName().c_str());
    if (local) {
        m_local = *local;
        m_local.name[kRecordTextSize - 1] = 0;
        m_local.address[kRecordTextSize - 1] = 0;
    } else {
        m_local = MakeTargetRecord("Default adapter", "0.0.0.0");
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Disconnect has joined the old threads, so no thread still points at these slots. Each
        // new slot is allocated on its own and keeps its address for its thread to use.
        m_slots.clear();
        m_arrivals.clear();
        for (int i = 0; i < m_maxClients; ++i)
            m_slots.push_back(std::make_unique<CLlConnection>());
    }
    m_connected = 0;

    const int kind = m_kind.load();
    int ok = 0;
    if (kind == ConnKindTcp && m_maxClients > 0) {
        ok = StartServerTcp();
    } else if (IsDirectPlayKind(kind)) {
        if (m_maxClients <= 0 || !StartServerDp()) {
            NetWarning(kStartDp);
            return 0;
        }
        m_active = true;
        return 1;
    }
    if (!ok) {
        NetWarning(kStartTcp);
        return 0;
    }
    m_active = true;
    return 1;
}

// Opens the connection to the address and local end point kept by PrepareForConnect. Any earlier
// connection is closed first, and m_active ends up set only when the new one succeeded.
int CLlDriver::Connect(const char* name, const CSessionRecord* session) {
    // The name is a DirectPlay player's; TCP/IP sends none.
    const std::string player = name && *name ? std::string(name) : m_net.HostName();
    Disconnect();
    m_serverMode = false;
    const int kind = m_kind.load();
    if (kind == ConnKindTcp) {
        if (!ConnectTcp()) {
            NetWarning(kConnectTcp);
            return 0;
        }
        m_active = true;
        return 1;
    }
    if (IsDirectPlayKind(kind)) {
        if (!ConnectDp(player.c_str(), session)) {
            NetWarning(kConnectDp);
            return 0;
        }
        m_active = true;
        return 1;
    }
    return 0;
}

// Closes everything and may be called repeatedly. It looks at the slot states as well as m_active,
// because a client that lost its server has already had the flag cleared, and a start that failed
// may leave other things to close.
void CLlDriver::Disconnect() {
    bool open = m_active.load();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        open = open || m_own->state != kSlotFree || m_ping->state != kSlotFree ||
               m_dpThread.joinable() ||
               std::any_of(m_slots.begin(), m_slots.end(),
                           [](const auto& s) { return s->state != kSlotFree; });
    }
    if (open) {
        if (IsDirectPlayKind(m_kind.load()))
            CloseDp();
        else
            CloseAllTcp();
        m_active = false;
        // Runs after the block above has released the lock, since Owner() takes it again and a
        // std::mutex can't be locked twice by one thread.
        if (CHLDriver* owner = Owner())
            owner->Update();
    }
    m_active = false;
    m_serverMode = false;
}

// --- Packet path

CLlConnection* CLlDriver::FindClient(DWORD clientId) {
    // The caller holds the lock. A client has one connection, so there the id is not looked at.
    if (!m_serverMode.load())
        return m_own.get();
    // An id of 0x00050003 points at slot 3. Comparing the whole id then rejects one that belonged
    // to an earlier client of the same slot. A slot being closed is still found, which is why
    // callers check the state too.
    const size_t slot = clientId & 0xFFFF;
    if (slot < m_slots.size() && m_slots[slot]->state != kSlotFree &&
        m_slots[slot]->clientId == clientId)
        return m_slots[slot].get();
    return nullptr;
}

CLlConnection* CLlDriver::GetClientBySocketId(DWORD clientId) {
    CLlConnection* c = FindClient(clientId);
    if (!c)
        NetWarning(kLookupLost);
    return c;
}

bool CLlDriver::IsValidClient(CLlConnection* c) const {
    return c && m_active.load() && c->state == kSlotActive;
}

// Packets go back to the driver that made the connection, which need not be m_owner any more after
// SetOwner. Without a conn m_owner is used, and if that is null too FreeTo deletes the packet.
CHLDriver* CLlDriver::PoolOf(const CLlConnection& c) const {
    return c.conn ? c.conn->Owner() : m_owner;
}

// First half of closing, under the lock: moves everything that needs releasing out of the slot and
// marks it closing, so that IsValidClient rejects it and no newcomer gets it. The result must
// reach Finish, or the slot stays closing for good.
std::unique_ptr<CLlDriver::Closing> CLlDriver::Detach(CLlConnection& c) {
    auto d = std::make_unique<Closing>();
    d->slot = &c;
    d->socket = c.socket;
    d->thread = std::move(c.thread);
    d->conn = c.conn;
    d->out.swap(c.out);
    // Must come before c.conn is cleared below, as PoolOf reads it.
    d->pool = PoolOf(c);
    // Listening and ping slots are active but have no conn, so closing them leaves the client
    // count alone.
    d->counted = c.state == kSlotActive && c.conn != nullptr;
    d->ownClient = &c == m_own.get() && c.conn != nullptr;
    c.socket = CSocketBackend::kNoSocket;
    c.conn = nullptr;
    c.outSent = 0;
    c.outBytes = 0;
    c.state = kSlotClosing;
    return d;
}

// Second half of closing; a null argument does nothing. The caller must not hold the lock: it is
// taken at the end, and the thread being joined may need it to finish.
void CLlDriver::Finish(std::unique_ptr<Closing> d) {
    if (!d)
        return;
    if (d->socket != CSocketBackend::kNoSocket)
        m_net.Shutdown(d->socket); // wakes the thread waiting on it
    if (d->thread.joinable())
        d->thread.join();
    // Closed only after the join. Closing earlier would let the system give the same descriptor
    // number to a new socket while the old thread could still use it.
    if (d->socket != CSocketBackend::kNoSocket)
        m_net.Close(d->socket);
    for (CPacketBuffer* b : d->out)
        FreeTo(d->pool, b);
    // The receive thread feeds this buffer manager, so it may go only once that thread has been
    // joined.
    if (d->conn)
        d->conn->Owner()->RemoveConnection(d->conn);
    if (d->ownClient)
        m_active = false; // a client without its server
    std::lock_guard<std::mutex> lock(m_lock);
    // Last of all: from here Admit may hand the slot out again. ended is reset after the join
    // because the thread sets it on its way out.
    d->slot->state = kSlotFree;
    d->slot->ended = false;
    if (d->counted)
        --m_connected;
}

// Sends one packet to a client, or to the server when this side is the client. Over TCP, and in
// the refusals here, the buffer is queued or freed whatever the result, so the caller must not
// touch it again. A result of 1 means accepted, not delivered.
int CLlDriver::SendData(DWORD clientId, CPacketBuffer* buffer) {
    if (!buffer)
        return 0;
    std::unique_ptr<Closing> dead;
    bool clientLost = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        CLlConnection* c = GetClientBySocketId(clientId);
        if (!IsValidClient(c)) {
            FreeTo(c ? PoolOf(*c) : m_owner, buffer);
            NetWarning(kSendLost);
            return 0;
        }
        const int n = buffer->WritePos();
        const int kind = m_kind.load();
        // The write position is the payload length; an empty packet or one above
        // kPacketPayloadSize is refused, but the connection stays open.
        if (n < 1 || n > kPacketPayloadSize || (kind != ConnKindTcp && !IsDirectPlayKind(kind))) {
            FreeTo(PoolOf(*c), buffer);
            NetWarning(kBadLength);
            return 0;
        }
        buffer->SetLength(static_cast<WORD>(n));
        if (kind == ConnKindTcp) {
            if (SendTcp(*c, buffer))
                return 1;
            // The packet just refused may still be in the queue; Detach takes the queue along and
            // Finish frees it.
            dead = Detach(*c);
        } else if (SendDataDp(*c, buffer)) {
            return 1;
        }
        clientLost = m_serverMode.load() && m_active.load();
    }
    Finish(std::move(dead));
    FinishDp();
    NetWarning(clientLost ? kSendClientLost : kSendLost);
    return 0;
}

// Takes over the buffer and returns false when the connection has to be closed; the caller holds
// the lock and does the closing. True may mean that the packet only waits in the queue.
bool CLlDriver::SendTcp(CLlConnection& c, CPacketBuffer* buffer) {
    if (c.ended.load()) { // the peer is gone: its receive thread has ended
        FreeTo(PoolOf(c), buffer);
        return false;
    }
    const DWORD now = GetTickCount();
    // The stall clock starts with the first waiting packet. Otherwise a connection that was quiet
    // for a minute would look stalled for that minute as soon as its next packet could not leave
    // at once.
    if (c.out.empty())
        c.lastProgress = now;
    c.out.push_back(buffer);
    c.outBytes += static_cast<size_t>(buffer->TotalSize());
    // A packet that ends no batch can't be read before the next one that does: it waits for
    // it (or for the next pass of the main loop), and the batch leaves in one call.
    if (buffer->GetTicks() == 0 && c.outBytes < kSendBatchBytes)
        return true;
    return Pump(c, now);
}

// Sends as much of the queue as the peer takes, several packets per call, and stops without error
// when it takes no more. Returns false when the socket failed or the peer is too slow; the packets
// left stay queued for Detach.
bool CLlDriver::Pump(CLlConnection& c, DWORD now) {
    while (!c.out.empty()) {
        CSocketBackend::Piece pieces[kSendPieces];
        int count = 0;
        for (CPacketBuffer* b : c.out) {
            // Only the first packet can be partly sent, so only its piece starts past the header
            // address.
            const int skip = count == 0 ? c.outSent : 0;
            pieces[count++] = {b->Header() + skip, b->TotalSize() - skip};
            if (count == kSendPieces)
                break;
        }
        int n = m_net.SendPieces(c.socket, pieces, count);
        if (n < 0)
            return false;
        if (n == 0)
            break; // the peer's window is full: the rest waits
        c.outBytes -= static_cast<size_t>(n);
        c.lastProgress = now;
        // Takes n bytes off the front of the queue. With packets of 100, 200 and 300 bytes and
        // outSent 40, sending 300 bytes finishes the first (60 left) and the second (200), and
        // leaves outSent at 40 in the third.
        while (n > 0) {
            CPacketBuffer* b = c.out.front();
            const int left = b->TotalSize() - c.outSent;
            if (n < left) {
                c.outSent += n;
                break;
            }
            n -= left;
            c.out.pop_front();
            c.outSent = 0;
            FreeTo(PoolOf(c), b);
        }
    }
    if (c.out.empty())
        return true;
    // Checked only when something is left after trying to send. The queue may hold exactly the
    // limit, and a stall limit of 0 turns the time check off. The unsigned difference stays right
    // when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (c.outBytes > m_settings.sendQueueLimit ||
        (m_settings.sendStallLimitMs && now - c.lastProgress >= m_settings.sendStallLimitMs)) {
        NetWarning(kSlowPeer);
        return false;
    }
    return true;
}

void CLlDriver::DropClient(DWORD clientId) {
    if (IsDirectPlayKind(m_kind.load())) {
        DropClientDp(clientId);
        return;
    }
    std::unique_ptr<Closing> dead;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        CLlConnection* c = GetClientBySocketId(clientId);
        // A slot already closing belongs to the caller that detached it; detaching it again would
        // hand Finish an empty record and free the slot too early.
        if (c && c->state == kSlotActive)
            dead = Detach(*c);
    }
    Finish(std::move(dead));
}

// Closes a TCP connection whose receive thread has ended, and leaves one still running alone. It
// looks the id up with FindClient, so an unknown id gives no warning.
void CLlDriver::ReapClient(DWORD clientId) {
    std::unique_ptr<Closing> dead;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_kind.load() != ConnKindTcp)
            return;
        CLlConnection* c = FindClient(clientId);
        if (IsValidClient(c) && c->ended.load())
            dead = Detach(*c);
    }
    Finish(std::move(dead));
}

// The regular pass of the main loop, for TCP too: sends packets that SendTcp held back, and closes
// connections that failed, stalled or overran the login or join limit.
void CLlDriver::FlushDp() {
    if (IsDirectPlayKind(m_kind.load())) {
        FlushSessions();
        return;
    }
    if (m_kind.load() != ConnKindTcp || !m_active.load())
        return;
    // Gathered under the lock and finished after it, since Finish joins threads and takes the lock
    // itself.
    std::vector<std::unique_ptr<Closing>> dead;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const DWORD now = GetTickCount();
        const bool server = m_serverMode.load();
        auto service = [&](CLlConnection& c) {
            if (c.state != kSlotActive || !c.conn)
                return;
            if (!Pump(c, now)) {
                dead.push_back(Detach(c));
                return;
            }
            // The login state and the player are the main thread's, as is this call.
            if (!server)
                return;
            // A flag of its own is needed because 0 is also a valid tick count.
            if (!c.seen) {
                c.seen = true;
                c.seenAt = now;
            }
            const LoginState login = c.conn->GetLoginState();
            // Both limits count from seenAt, so the join limit includes the time spent logging in.
            // With a login limit of 10000 and seenAt 5000, the connection goes at the first pass
            // from tick 15000 on. A limit of 0 is off.
            if (m_settings.loginLimitMs && WaitsForLogin(login) &&
                now - c.seenAt >= m_settings.loginLimitMs) {
                NetWarning(kNoLogin);
                dead.push_back(Detach(c));
            } else if (m_settings.joinLimitMs && login == LoginState::named &&
                       c.conn->GetPlayerId() == 0 && now - c.seenAt >= m_settings.joinLimitMs) {
                NetWarning(kNoJoinInTime);
                dead.push_back(Detach(c));
            }
        };
        if (server)
            for (auto& s : m_slots)
                service(*s);
        else
            service(*m_own);
    }
    for (auto& d : dead)
        Finish(std::move(d));
}

// --- Queries and settings

int CLlDriver::GetBlockSize() {
    // For TCP this is the send buffer size of m_own's socket, which on a server is the listening
    // socket; 0 when there is none.
    if (m_kind.load() != ConnKindTcp)
        return GetBlockSizeDp();
    std::lock_guard<std::mutex> lock(m_lock);
    return m_own->socket == CSocketBackend::kNoSocket ? 0 : m_net.SendBufferSize(m_own->socket);
}

// Later connections are made by the new owner; existing ones keep the driver that made them, which
// PoolOf and Finish ask through conn.
void CLlDriver::SetOwner(CHLDriver* owner) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_owner = owner;
}

CHLDriver* CLlDriver::Owner() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_owner;
}

// Ports and socket buffer sizes take effect at the next start or connect, while the queue, login
// and waiting limits are read at each use and so apply to open connections too.
void CLlDriver::SetTcpSettings(const CTcpSettings& settings) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_settings = settings;
}

bool CLlDriver::HasEnded(DWORD clientId) {
    std::lock_guard<std::mutex> lock(m_lock);
    CLlConnection* c = FindClient(clientId);
    return c && c->state == kSlotActive && c->ended.load();
}

size_t CLlDriver::QueuedOutput(DWORD clientId) {
    std::lock_guard<std::mutex> lock(m_lock);
    CLlConnection* c = FindClient(clientId);
    if (!c)
        return 0;
    // outBytes no longer holds the sent part of the first packet, while packets sent but not
    // acknowledged count in full. Packets in held are incoming and are left out.
    size_t unacked = 0;
    for (const CPacketBuffer* p : c->unacked)
        unacked += static_cast<size_t>(p->TotalSize());
    return c->outBytes + unacked;
}

// --- TCP/IP

bool CLlDriver::MakeAddress(const char* text, CNetAddress& address, bool lookUp) {
    // Turns record text into an address with the game port. Empty text is accepted only for a
    // local address (lookUp false); a server must be named. Null text fails either way.
    address = CNetAddress{};
    address.port = m_settings.gamePort;
    if (!text)
        return false;
    // Reads no further than a record's text can reach, even when the text has no end mark.
    const std::string t(text, strnlen(text, kRecordTextSize - 1));
    if (t.empty())
        return !lookUp; // binding to any address
    DWORD ip = 0;
    // Dotted text is tried first, so a numeric address costs no name look-up; a local address is
    // not looked up at all.
    if (m_net.ParseDotted(t.c_str(), ip) || (lookUp && m_net.LookUp(t.c_str(), ip))) {
        address.ip = ip;
        return true;
    }
    return false;
}

// Leaves at least one entry, so a user can start a server even when no adapter was found.
int CLlDriver::FindLocalAddresses() {
    m_targets.clear();
    for (const CLocalAddress& a : m_net.LocalAddresses())
        m_targets.push_back(MakeTargetRecord(a.name.c_str(), a.address.c_str()));
    if (m_targets.empty())
        m_targets.push_back(MakeTargetRecord("Default adapter", "0.0.0.0"));
    return static_cast<int>(m_targets.size());
}

// Closes one slot of whatever use, without holding the lock on entry. A slot with nothing in it is
// left as it is.
void CLlDriver::CloseTcpConnection(CLlConnection& c) {
    std::unique_ptr<Closing> d;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (c.state == kSlotFree && c.socket == CSocketBackend::kNoSocket && !c.thread.joinable())
            return;
        if (c.state == kSlotClosing)
            return; // another caller is finishing it
        d = Detach(c);
    }
    Finish(std::move(d));
}

void CLlDriver::CloseAllTcp() {
    // Inactive first: the accept and ping threads leave their loops when their accept fails.
    m_active = false;
    // The game listener goes before the client slots: once its accept thread has been joined, no
    // new connection can enter a slot that was already closed.
    CloseTcpConnection(*m_own);
    CloseTcpConnection(*m_ping);
    // Pointers are copied because CloseTcpConnection takes the lock itself.
    std::vector<CLlConnection*> slots;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& s : m_slots)
            slots.push_back(s.get());
    }
    for (CLlConnection* s : slots)
        CloseTcpConnection(*s);
}

// Opens the game and the ping listener, each with a thread; if either fails, both are closed again
// and the result is 0.
int CLlDriver::StartServerTcp() {
    m_connected = 0;
    CTcpSettings settings;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        settings = m_settings;
    }
    CNetAddress address;
    if (!MakeAddress(m_local.address, address, false))
        return 0;

    auto listen = [&](CLlConnection& c, WORD port, int backlog, WORD& bound,
                      void (CLlDriver::*body)(CSocketBackend::Handle)) {
        const CSocketBackend::Handle s = m_net.OpenTcp();
        if (s == CSocketBackend::kNoSocket)
            return false;
        {
            // The slot owns the socket from here, so every failure below can simply return and
            // leave the closing to CloseAllTcp.
            std::lock_guard<std::mutex> lock(m_lock);
            c.socket = s;
            c.state = kSlotActive;
        }
        m_net.SetBufferSizes(s, settings.socketBufferBytes); // accepted sockets inherit them
        CNetAddress at = address;
        at.port = port;
        CNetAddress local;
        if (!m_net.Bind(s, at, true) || !m_net.Listen(s, backlog) || !m_net.LocalAddress(s, local))
            return false;
        // Asked back from the socket, since a configured port of 0 lets the system choose one.
        bound = local.port;
        std::lock_guard<std::mutex> lock(m_lock);
        try {
            c.thread = std::thread(body, this, s);
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    };

    m_active = true; // the threads loop while the driver is active
    if (!listen(*m_own, settings.gamePort, m_maxClients, m_boundGamePort,
                &CLlDriver::AcceptThreadTcp) ||
        !listen(*m_ping, settings.pingPort, kPingBacklog, m_boundPingPort,
                &CLlDriver::PingThreadTcp)) {
        CloseAllTcp();
        return 0;
    }
    m_guaranteed = 1;
    return 1;
}

int CLlDriver::ConnectTcp() {
    m_connected = 0;
    CTcpSettings settings;
    CHLDriver* owner;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        settings = m_settings;
        owner = m_owner;
    }
    CNetAddress server, local;
    if (!owner || !MakeAddress(m_address, server, true) ||
        !MakeAddress(m_entry.address, local, false))
        return 0;
    // MakeAddress filled in the game port; 0 lets the system pick a free one for this end.
    local.port = 0;

    const CSocketBackend::Handle s = m_net.OpenTcp();
    if (s == CSocketBackend::kNoSocket)
        return 0;
    {
        // Stored before binding and connecting, so that CloseAllTcp can close it if either fails.
        std::lock_guard<std::mutex> lock(m_lock);
        m_own->socket = s;
        m_own->state = kSlotActive; // no connection yet: not valid until the driver is active
    }
    m_net.SetBufferSizes(s, settings.socketBufferBytes);
    if (!m_net.Bind(s, local, false) || !m_net.Connect(s, server, m_timeOut)) {
        CloseAllTcp();
        return 0;
    }
    m_net.SetNoDelay(s);
    bool started = true;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        CLlConnection& c = *m_own;
        c.clientId = kClientIdBase;
        c.conn = owner->CreateConnection(kClientIdBase);
        // Cleared before the thread starts; clearing it afterwards could wipe out the mark of a
        // thread that ended at once.
        c.ended = false;
        c.acceptedAt = GetTickCount();
        c.state = kSlotActive;
        try {
            c.thread = std::thread(&CLlDriver::RecvThreadTcp, this, &c, s, c.conn);
        } catch (const std::system_error&) {
            started = false;
        }
    }
    if (!started) {
        CloseAllTcp();
        return 0;
    }
    m_active = true;
    m_connected = 1;
    m_guaranteed = 1;
    return 1;
}

// --- Threads

void CLlDriver::AcceptThreadTcp(CSocketBackend::Handle listener) {
    // Each accepted socket ends in one of three ways: it gets a free slot, gets the slot of a
    // connection closed for it, or is closed with a warning.
    for (;;) {
        const CSocketBackend::Handle s = m_net.Accept(listener);
        if (s == CSocketBackend::kNoSocket) {
            // Accept also fails when CloseAllTcp shuts the listener down; m_active tells that from
            // a passing failure, which is retried after a pause.
            if (!m_active.load())
                break;
            NetWarning(kAcceptFailed);
            std::this_thread::sleep_for(kAcceptRetry);
            continue;
        }
        m_net.SetNoDelay(s);
        CNetAddress peer;
        m_net.PeerAddress(s, peer);
        std::unique_ptr<Closing> replaced, failed;
        const char* refusal = nullptr;
        DWORD now = GetTickCount();
        int arrivals = 0;
        DWORD since = now;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Closing may have begun after the accept returned. Under the lock the newcomer is
            // either placed in a slot, where CloseAllTcp finds it, or closed here.
            if (!m_active.load()) {
                m_net.Close(s);
                break;
            }
            arrivals = CountArrival(peer.ip, now);
            const Admission a = Admit(peer.ip, now, arrivals);
            if (a.keepsWaitingSince)
                since = a.waitingSince;
            if (a.slot)
                failed = TakeSlot(*a.slot, a.index, s, peer.ip, since);
            else if (a.replaced)
                replaced = Detach(*a.replaced);
            else
                refusal = a.refusal;
        }
        if (replaced) {
            // The connection chosen goes; its slot is the newcomer's once it is closed.
            Finish(std::move(replaced));
            NetWarning(kReplaced);
            std::lock_guard<std::mutex> lock(m_lock);
            // The lock was free while the old connection was being closed, so everything is
            // checked again.
            if (!m_active.load()) {
                m_net.Close(s);
                break;
            }
            now = GetTickCount();
            // Asks afresh, because another slot may have changed meanwhile, but without counting
            // the arrival twice. If this again names a connection to replace, the newcomer is
            // refused, so one arrival drops one connection at most. since still comes from the
            // first answer.
            const Admission a = Admit(peer.ip, now, arrivals);
            if (a.slot)
                failed = TakeSlot(*a.slot, a.index, s, peer.ip, since);
            else
                refusal = a.refusal ? a.refusal : kRefused;
        }
        if (refusal) {
            m_net.Close(s);
            NetWarning(refusal);
            continue;
        }
        // Null unless the receive thread could not be started; then it undoes the slot, outside
        // the lock.
        Finish(std::move(failed));
    }
}

int CLlDriver::CountArrival(DWORD ip, DWORD now) {
    // An address already in the table needs no new entry, so it pushes nobody out even when the
    // table is full.
    if (m_arrivals.size() >= kArrivalAddresses && !m_arrivals.contains(ip)) {
        std::erase_if(m_arrivals,
                      [&](const auto& e) { return now - e.second.since >= kArrivalWindowMs; });
        // Still full: the address counted longest ago makes way.
        if (m_arrivals.size() >= kArrivalAddresses) {
            auto oldest = m_arrivals.begin();
            for (auto it = m_arrivals.begin(); it != m_arrivals.end(); ++it)
                if (now - it->second.since > now - oldest->second.since)
                    oldest = it;
            m_arrivals.erase(oldest);
        }
    }
    Arrivals& a = m_arrivals[ip];
    // A new entry is known by its zero count. The window starts at its first arrival and does not
    // slide: one begun at tick 1000 restarts with the first arrival from tick 11000 on.
    if (a.count == 0 || now - a.since >= kArrivalWindowMs) {
        a.count = 0;
        a.since = now;
    }
    return a.count++;
}

int CLlDriver::RecentArrivals(DWORD ip, DWORD now) const {
    const auto it = m_arrivals.find(ip);
    if (it == m_arrivals.end() || now - it->second.since >= kArrivalWindowMs)
        return 0;
    return it->second.count;
}

// Decides about a newcomer without changing any slot, and answers with a slot, a connection to
// replace or a refusal. The caller holds the lock, and must act on a slot or a replacement before
// releasing it.
CLlDriver::Admission CLlDriver::Admit(DWORD ip, DWORD now, int arrivals) {
    Admission a;
    if (!m_owner) {
        a.refusal = kRefused;
        return a;
    }
    for (size_t i = 0; i < m_slots.size() && !a.slot; ++i)
        if (m_slots[i]->state == kSlotFree) {
            a.slot = m_slots[i].get();
            a.index = i;
        }
    // A free slot alone is not enough; the client count must be below the maximum as well.
    const bool room = a.slot && m_maxClients - m_connected.load() > 0;
    // 0 or less turns off the limits on waiting connections: a newcomer gets a free place or is
    // refused, and nobody is replaced.
    const int perAddress = m_settings.waitingPerAddress;
    if (perAddress <= 0) {
        if (!room) {
            a.slot = nullptr;
            a.refusal = kRefused;
        }
        return a;
    }
    const int slots = static_cast<int>(m_slots.size());
    // The places waiting for a login, by address: how many, the one taken first, the one
    // taken first whose login has not come.
    struct Held {
        int count = 0;
        CLlConnection* oldest = nullptr;
        CLlConnection* oldestSilent = nullptr;
    };
    std::unordered_map<DWORD, Held> held;
    int all = 0;
    // On a server that needs no login, a connection that has not joined a game yet counts
    // against no limit, but makes way for a newcomer when every slot is taken, so that
    // connections that stay silent never lock players out.
    CLlConnection* idle = nullptr;
    // True when y is null, so the first candidate is taken without a special case. The accept
    // number decides, as two connections can share a tick.
    const auto earlier = [](const CLlConnection* x, const CLlConnection* y) {
        return !y || x->acceptOrder < y->acceptOrder;
    };
    for (const auto& s : m_slots) {
        // A connection's login state and player are set by the main thread; they are read here
        // under the transport's lock, which keeps the connection alive.
        if (s->state != kSlotActive || !s->conn)
            continue;
        const LoginState login = s->conn->GetLoginState();
        if (WaitsForLogin(login)) {
            ++all;
            Held& h = held[s->peerIp];
            ++h.count;
            if (earlier(s.get(), h.oldest))
                h.oldest = s.get();
            if (login == LoginState::none && earlier(s.get(), h.oldestSilent))
                h.oldestSilent = s.get();
        } else if (login == LoginState::notNeeded && s->conn->GetPlayerId() == 0 &&
                   earlier(s.get(), idle)) {
            idle = s.get();
        }
    }
    const auto own = held.find(ip);
    const int fromIp = own == held.end() ? 0 : own->second.count;
    // One address may wait in half the slots at most, but in one at least. With a setting of 4, 16
    // slots allow min(4, 8) = 4, and 2 slots allow min(4, 1) = 1.
    if (fromIp >= std::min(perAddress, std::max(1, slots / 2))) {
        a = Admission{};
        a.refusal = kTooManyWaiting;
        return a;
    }
    // Waiting connections may not fill the last slot of a larger server. With 8 slots, a newcomer
    // gets a free one while up to 6 wait; with 7 waiting it has to replace one, even though a slot
    // is free.
    if (room && all < std::max(2, slots - 1))
        return a;
    // The caller looks at slot first, so it must be cleared before a replacement or a refusal can
    // count.
    a.slot = nullptr;

    // The address that holds the most places gives one up when it holds more than the
    // newcomer's address would; it gives up the place it took first, one whose login has not
    // come before one whose login is being checked.
    const Held* most = nullptr;
    for (const auto& [address, h] : held)
        if (!most || h.count > most->count ||
            (h.count == most->count && earlier(h.oldest, most->oldest)))
            most = &h;
    // The move must even things out: 3 places against the newcomer's 1 gives one up (3 > 2) and
    // both end with 2, but 2 against 1 would only swap the imbalance. The newcomer's own address
    // can't pass this test.
    if (most && most->count > fromIp + 1) {
        a.replaced = most->oldestSilent ? most->oldestSilent : most->oldest;
        return a;
    }
    // Else a newcomer takes its own address's place, which keeps the time it has waited.
    if (fromIp > 0) {
        const Held& mine = own->second;
        a.replaced = mine.oldestSilent ? mine.oldestSilent : mine.oldest;
        // Without this, an address could reconnect again and again and never reach the end of its
        // grace.
        a.waitingSince = a.replaced->waitingSince;
        a.keepsWaitingSince = true;
        return a;
    }
    // Every address holds one place at most, the newcomer's none. The only place of an
    // address goes to it only when that address connected more often lately, or when it has
    // waited past the grace without a login: the most frequent first, then the longest waiting.
    CLlConnection* victim = nullptr;
    int victimArrivals = 0;
    for (const auto& [address, h] : held) {
        CLlConnection* c = h.oldest;
        const int theirs = RecentArrivals(address, now);
        // A grace of 0 turns this off. A place whose login is being checked has no oldestSilent,
        // so its age is not held against it.
        const bool silentTooLong = h.oldestSilent && m_settings.waitingGraceMs &&
                                   now - c->waitingSince >= m_settings.waitingGraceMs;
        if (theirs <= arrivals && !silentTooLong)
            continue;
        if (!victim || theirs > victimArrivals ||
            (theirs == victimArrivals && now - c->waitingSince > now - victim->waitingSince)) {
            victim = c;
            victimArrivals = theirs;
        }
    }
    if (victim) {
        a.replaced = victim;
        return a;
    }
    if (idle) {
        a.replaced = idle;
        return a;
    }
    a.refusal = all > 0 ? kTooManyWaiting : kRefused; // every slot holds a player
    return a;
}

// Puts an accepted socket into a free slot and starts its receive thread. The caller holds the
// lock, and m_owner must not be null, which Admit has checked. Null means success; otherwise the
// detached slot comes back for the caller to Finish once the lock is released.
std::unique_ptr<CLlDriver::Closing> CLlDriver::TakeSlot(CLlConnection& slot, size_t index,
                                                        CSocketBackend::Handle s, DWORD ip,
                                                        DWORD waitingSince) {
    slot.socket = s;
    slot.peerIp = ip;
    slot.acceptOrder = ++m_accepted;
    // Index 2 with a base of 0x00070000 gives 0x00070002. FindClient takes the index from the low
    // 16 bits, so the base must keep those clear. The base moves on with each connection, so a
    // reused slot gets a different id.
    slot.clientId = static_cast<DWORD>(index) | m_idBase;
    m_idBase += kClientIdStep;
    slot.conn = m_owner->CreateConnection(slot.clientId, ip);
    slot.ended = false;
    slot.acceptedAt = GetTickCount();
    // Slots are reused, so the previous client's times must go, or the newcomer would be measured
    // against them.
    slot.seen = false;
    slot.seenAt = 0;
    slot.waitingSince = waitingSince;
    slot.lastProgress = slot.acceptedAt;
    slot.state = kSlotActive;
    // Counted before the thread is tried, because Detach marks the slot as counted and Finish then
    // takes one off.
    ++m_connected;
    try {
        // The thread gets the socket and conn as its own copies, since Detach clears both fields
        // in the slot while the thread may still be running.
        slot.thread = std::thread(&CLlDriver::RecvThreadTcp, this, &slot, s, slot.conn);
    } catch (const std::system_error&) {
        NetWarning(kNoThread);
        return Detach(slot);
    }
    return nullptr;
}

// Answers each connection with the client count and kPingIdent, both little-endian, and closes it
// without reading anything. Three clients give 03 00 00 00 as the first four bytes. It does not
// take the lock, so a ping does not wait for the game traffic.
void CLlDriver::PingThreadTcp(CSocketBackend::Handle listener) {
    for (;;) {
        const CSocketBackend::Handle s = m_net.Accept(listener);
        if (s == CSocketBackend::kNoSocket) {
            if (!m_active.load())
                break;
            NetWarning(kPingAcceptFailed);
            std::this_thread::sleep_for(kAcceptRetry);
            continue;
        }
        m_net.SetNoDelay(s);
        BYTE reply[kPingReplySize];
        PutLE32(reply, static_cast<DWORD>(m_connected.load()));
        PutLE32(reply + 4, kPingIdent);
        m_net.Send(s, reply, kPingReplySize); // a fresh socket takes 8 bytes at once
        m_net.Close(s);
    }
}

void CLlDriver::RecvThreadTcp(CLlConnection* c, CSocketBackend::Handle s, CBufferManager* conn) {
    {
        // The stream keeps its state across reads, so a packet may arrive split over several of
        // them. Its block ends before ended is set, so conn is no longer used once others can see
        // the end.
        CPacketStream stream(*conn, kRecvInvalid);
        std::array<BYTE, 8192> buffer;
        for (;;) {
            const int n = m_net.Receive(s, buffer.data(), static_cast<int>(buffer.size()));
            if (n <= 0)
                break; // closed, failed, or shut down by the main thread
            if (!stream.Feed(buffer.data(), static_cast<size_t>(n)))
                break; // a bad header or a refused packet: the connection is dropped
        }
    }
    // The thread can't join itself, so it just leaves this mark. SendTcp then refuses further
    // packets, and ReapClient or the next failed send closes the slot; until then it stays taken.
    c->ended = true;
}
