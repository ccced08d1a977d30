// The DirectPlay kinds of the transport, over the session service.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

#include "net/hldriver.h"
#include "net/llconnection.h"
#include "net/lldriver.h"
#include "net/netreport.h"
#include "net/packet.h"
#include "platform/clock.h"
#include "platform/endian.h"
#include "platform/session/medium.h"

namespace {

// The first line of each text names the call that reports it. The two busy texts are handed to
// SendDp as a parameter, so a report tells a waiting packet from a waiting acknowledgement.
constexpr const char* kPrepareInit =
    "CLlDriver::PrepareForConnect().\nUnable to initialize DirectPlay connection.\n";
constexpr const char* kPrepareCaps = "CLlDriver::PrepareForConnect().\nUnable to get caps.\n";
constexpr const char* kServerInit =
    "CLlDriver::StartServerDP.\nUnable to initialize DirectPlay connection.\n";
constexpr const char* kServerCaps = "CLlDriver::StartServerDp.\nUnable to get caps.\n";
constexpr const char* kServerConnections =
    "CLlDriver::StartServerDp().\nUnsupported number of connections.\n";
constexpr const char* kServerSession =
    "CLlDriver::StartServerDp().\nUnable to create DirectPlay session.\n";
constexpr const char* kServerPlayer =
    "CLlDriver::StartServerDp().\nUnable to create DirectPlay server player.\n";
constexpr const char* kServerThread =
    "CLlDriver::StartServerDp().\nUnable to start the receive thread.\n";
constexpr const char* kJoin = "CLlDriver::ConnectDp().\nUnable to join DirectPlay session.\n";
constexpr const char* kJoinPlayer =
    "CLlDriver::ConnectDp().\nUnable to create DirectPlay player.\n";
constexpr const char* kJoinThread =
    "CLlDriver::ConnectDp().\nUnable to start the receive thread.\n";
constexpr const char* kRecvError = "CLlDriverRecvThreadDp().\nError during recieving messages.\n";
constexpr const char* kInvalid = "CLlDriver::HandleMessageDp().\nReceived invalid message.\n";
constexpr const char* kDisconnected =
    "CLlDriver::HandleMessageDp().\nMessage from disconnected client.\n";
constexpr const char* kAckGuaranteed =
    "CLlDriver::HandleMessageDp().\nAcknoweledgement on guaranteed media.\n";
constexpr const char* kAckBusy =
    "CLlDriver::HandleMessageDp().\nDirectPlay is busy, I go to sleep for 10ms.\n";
constexpr const char* kNoSlot =
    "CLlDriver::HandleMessageDp().\nNo free connection for a new player.\n";
constexpr const char* kNoAck = "CLlDriver::SendDataDp().\nCannot receive acknowledgement.\n";
constexpr const char* kSendBusy =
    "CLlDriver::SendDataDp().\nDirectPlay is busy, I go to sleep for 10ms.\n";
constexpr const char* kStaysBusy =
    "CLlDriver::SendDataDp().\nDirectPlay stays busy; connection dropped.\n";
constexpr const char* kSearchCaps = "CLlDriver::GetActiveServers().\nUnable to get caps.\n";
constexpr const char* kSearchStart =
    "CLlDriver::GetActiveServers().\nUnable to search for DirectPlay sessions.\n";
constexpr const char* kModemsInit =
    "CLlDriver::GetPossibleModems.\nUnable to initialize DirectPlay.\n";
constexpr const char* kModemsEnum = "CLlDriver::GetPossibleModems.\nUnable to enum modems.\n";
constexpr const char* kReopen = "CLlDriver::ReopenDp().\nUnable to host again.\n";
constexpr const char* kBlockCaps = "CLlDriver::GetBlockSizeDp().\nUnable to get caps.\n";

// A session message: a packet's header and payload (at most 2032 bytes), or the 8-byte header of
// the packet it acknowledges.
constexpr DWORD kMessageMax = kPacketHeaderSize + kPacketPayloadSize;
// The size alone tells the two kinds of message apart: exactly 8 bytes is read as an
// acknowledgement, so a packet must carry at least one payload byte to be taken as a packet.
constexpr DWORD kAckSize = kPacketHeaderSize;
// DrainDp counts its rounds on this being 10 ms, and SendDp its tries; change the divisors there
// along with it.
constexpr auto kBusyWait = std::chrono::milliseconds(10);
// Resends and time-outs of a modem line.
constexpr int kModemResendMs = 1000;
// The least time-out used on a modem line, and also how long DrainDp waits when the time-out is
// -1.
constexpr int kModemTimeOutMs = 10000;

// A report with the reason the session service gives for a way that did not open (a serial
// or modem device), when it gives one.
std::string WithStartError(const char* text, CSessionService& dp) {
    std::string why = dp.StartError();
    if (why.empty())
        return text;
    // The cast matters: toupper is undefined for a negative char, which a byte above 127 can be.
    why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    return text + why + ".\n";
}

} // namespace

void CLlDriver::SetSessionProviders(std::shared_ptr<const CSessionProviders> providers) {
    // Read when a session service is constructed, in CreateDp or GetPossibleModems, so set it
    // before the kind is started.
    m_providers = std::move(providers);
}

void CLlDriver::SetDpSettings(const CDpSettings& settings) {
    // The receive thread reads heldLimit and busyLimitMs while it handles messages under this
    // lock.
    std::lock_guard<std::mutex> lock(m_lock);
    m_dpSettings = settings;
}

void CLlDriver::SignalEvent() {
    // Outside a search the signal is dropped, so it can't cut the next one short.
    if (m_searching.load())
        m_enumEvent.Set();
}

// --- The session service object

int CLlDriver::CreateDp() {
    // Keeps a service that already exists, with whatever it has open; only ReleaseDp makes room
    // for a fresh one.
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_dp)
        m_dp = std::make_unique<CSessionService>(m_providers);
    return 1;
}

void CLlDriver::ReleaseDp() {
    // The service is taken out under the lock but destroyed after it is released, so the closing
    // work does not hold up other users of the lock. RecvThreadDp uses m_dp without checking it,
    // so that thread must have been joined by CloseDp before this is called.
    std::unique_ptr<CSessionService> old;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        old.swap(m_dp);
    }
    old.reset(); // closes what it still has open
}

// Turns the current kind and the endpoint into an address of typed parts, the provider first, and
// opens the session service with it. Returns 1 only when the service accepted the address; kinds
// without a provider here fail before a service is made.
int CLlDriver::InitializeConnectionDp(const CTargetRecord& target) {
    CDpAddress address;
    // The length is bounded by the field, so a name that fills all 256 bytes without a terminator
    // is not read past its end.
    const std::string name(target.name, strnlen(target.name, kRecordTextSize));
    switch (m_kind.load()) {
    case ConnKindSerial: {
        BYTE com[sizeof(DPCOMPORTADDRESS)];
        // The five settings go out as little-endian 32-bit values in the record's order, whatever
        // the machine's own byte order. A baud rate of 9600 (0x2580) in serial[1] becomes the
        // bytes 80 25 00 00 at offset 4.
        for (int i = 0; i < 5; ++i)
            PutLE32(com + 4 * i, target.serial[i]);
        address.AddProvider(DPSPGUID_SERIAL);
        address.Add(DpAddressPart::comPort, com, sizeof com);
        break;
    }
    case ConnKindModem:
        address.AddProvider(DPSPGUID_MODEM);
        address.AddText(DpAddressPart::modem, name);
        address.AddText(DpAddressPart::phone, m_address);
        break;
    case ConnKindIpx:
        address.AddProvider(DPSPGUID_IPX);
        break;
    case ConnKindDpTcp:
        address.AddProvider(DPSPGUID_TCPIP);
        address.AddText(DpAddressPart::inet, m_address);
        break;
    default:
        return 0;
    }
    CreateDp();
    HRESULT r = m_dp->InitializeConnection(address);
    // A service can be initialized once only. One left from an earlier set-up is replaced by a new
    // object, and the address is tried one more time.
    if (r == DPERR_ALREADYINITIALIZED) {
        ReleaseDp();
        CreateDp();
        r = m_dp->InitializeConnection(address);
    }
    return r == DP_OK;
}

void CLlDriver::ApplyDpCaps(const DPCAPS& caps) {
    // This flag picks the whole packet path. When set, packets go out once and are freed; when
    // clear, SendDataDp and HandleMessageDpLocked number, acknowledge, resend and reorder them.
    m_guaranteed = (caps.dwFlags & DPCAPS_GUARANTEEDSUPPORTED) ? 1 : 0;
    if (m_kind.load() == ConnKindModem) {
        m_resendInterval = kModemResendMs;
        // -1 means wait for ever and must be left out, since the maximum would turn it into 10000.
        // Otherwise the time-out is only ever raised: 3000 becomes 10000, while 15000 stays.
        if (m_timeOut != -1)
            m_timeOut = std::max(m_timeOut, kModemTimeOutMs);
    } else {
        m_resendInterval = static_cast<int>(caps.dwLatency);
    }
}

// Opens the provider for the chosen endpoint and takes over its abilities before any session is
// known. On success the service stays open, because GetActiveServers searches with it and
// ConnectDp joins through it.
int CLlDriver::PrepareForConnectDp() {
    if (!InitializeConnectionDp(m_entry)) {
        NetWarning(kPrepareInit);
        CloseDp();
        return 0;
    }
    DPCAPS caps;
    if (m_dp->GetCaps(&caps, DPGETCAPS_GUARANTEED) != DP_OK) {
        NetWarning(kPrepareCaps);
        return 0;
    }
    ApplyDpCaps(caps);
    return 1;
}

// Opens the provider, hosts the session, creates the server player and starts the receive thread,
// in that order, as each step needs the one before. A step that fails undoes the earlier ones
// through CloseDp, which copes with a half-made state. ReopenDp runs it again with the same name,
// endpoint and client limit.
int CLlDriver::StartServerDp() {
    m_msgEvent.Reset();
    m_ownPlayer = 0;
    if (!InitializeConnectionDp(m_local)) {
        NetWarning(kServerInit);
        CloseDp();
        return 0;
    }
    DPCAPS caps;
    if (m_dp->GetCaps(&caps, DPGETCAPS_GUARANTEED) != DP_OK) {
        NetWarning(kServerCaps);
        CloseDp();
        return 0;
    }
    // Asking for too many clients is not an error: with 8 asked and 4 supported, the server goes
    // on with 4. The lowered limit goes into the session description and is checked again when a
    // player arrives.
    if (static_cast<DWORD>(m_maxClients) > caps.dwMaxPlayers) {
        NetWarning(kServerConnections);
        m_maxClients = static_cast<int>(caps.dwMaxPlayers);
    }
    ApplyDpCaps(caps);

    DPSESSIONDESC desc;
    desc.guidApplication = kApplicationGuid;
    desc.dwMaxPlayers = static_cast<DWORD>(m_maxClients);
    desc.name = m_serverName;
    // Without guaranteed delivery a dead peer shows itself by packets that stay unacknowledged in
    // SendDataDp. With it nothing here times out, so the service is asked to keep watch on the
    // connections.
    desc.dwFlags = DPSESSION_NODATAMESSAGES | (m_guaranteed.load() ? DPSESSION_KEEPALIVE : 0);
    if (m_dp->Open(desc, DPOPEN_CREATE) != DP_OK) {
        // The reason is fetched before CloseDp closes the service it comes from.
        NetWarning(WithStartError(kServerSession, *m_dp).c_str());
        CloseDp();
        return 0;
    }
    if (m_dp->CreatePlayer(&m_ownPlayer, m_serverName, m_serverName, &m_msgEvent,
                           DPPLAYER_SERVERPLAYER) != DP_OK) {
        NetWarning(kServerPlayer);
        CloseDp();
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_own->nextRecv = m_own->nextSend = 0;
        m_own->ended = false;
        m_dpIds.clear();
        m_sessionLost = m_closePending = false;
    }
    // CloseDp leaves the flag true after a join, and a new thread would then quit at its first
    // wake-up.
    m_dpStop = false;
    try {
        m_dpThread = std::thread(&CLlDriver::RecvThreadDp, this);
    } catch (const std::system_error&) {
        // No thread exists at this point, so CloseDp skips the join and only takes down the player
        // and the session.
        NetWarning(kServerThread);
        CloseDp();
        return 0;
    }
    return 1;
}

// Joins the given session over the service that PrepareForConnectDp opened; without that service,
// a session or an owner it fails at once. Only the instance id of the record is used, so the
// record's name need not be complete.
int CLlDriver::ConnectDp(const char* name, const CSessionRecord* session) {
    CHLDriver* owner = Owner();
    if (!m_dp || !session || !owner) {
        NetWarning(kJoin);
        return 0;
    }
    m_msgEvent.Reset();
    DPSESSIONDESC desc;
    desc.guidInstance = GuidFromBytes(session->instance);
    if (m_dp->Open(desc, DPOPEN_JOIN) != DP_OK) {
        NetWarning(kJoin);
        CloseDp();
        return 0;
    }
    // The session is chosen, so a search still running in the background is stopped.
    m_dp->EnumSessions(kApplicationGuid, DPENUMSESSIONS_STOPASYNC, {});
    if (m_dp->CreatePlayer(&m_ownPlayer, name, name, &m_msgEvent, 0) != DP_OK) {
        NetWarning(kJoinPlayer);
        CloseDp();
        return 0;
    }
    {
        // The connection has to be complete before the receive thread starts, or the server's
        // first packets would be refused as coming from a disconnected client. Both sides count
        // from 0: the server resets its slot's numbers when it hears of the new player.
        std::lock_guard<std::mutex> lock(m_lock);
        CLlConnection& c = *m_own;
        c.clientId = kClientIdBase;
        c.dpPlayer = DPID_SERVERPLAYER;
        c.nextRecv = c.nextSend = 0;
        c.ended = false;
        c.conn = owner->CreateConnection(kClientIdBase);
        c.state = kSlotActive;
        m_sessionLost = m_closePending = false;
    }
    m_dpStop = false;
    try {
        m_dpThread = std::thread(&CLlDriver::RecvThreadDp, this);
    } catch (const std::system_error&) {
        NetWarning(kJoinThread);
        CloseDp();
        return 0;
    }
    return 1;
}

// Takes the session down from any state, also a half-started one. The thread goes first, so that
// no message can reach a connection being removed; then the connections and their buffers, the own
// player and the session. Call it without the lock and never from the receive thread: it joins
// that thread, which needs the lock to finish its messages.
void CLlDriver::CloseDp() {
    if (m_dpThread.joinable()) {
        m_dpStop = true;
        // Set after the stop flag, so the thread wakes from its endless wait and finds the flag
        // already true.
        m_msgEvent.Set();
        m_dpThread.join();
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_serverMode.load()) {
            for (auto& s : m_slots)
                DropDpSlot(*s);
        } else if (m_own->state == kSlotActive) {
            CLlConnection& c = *m_own;
            CHLDriver* pool = PoolOf(c);
            // Unacknowledged and held packets belong to the connection, so they go back to the
            // pool here. The client's own connection has no entry in m_dpIds and is not counted in
            // m_connected, which is why DropDpSlot is not used for it.
            for (CPacketBuffer* b : c.unacked)
                FreeTo(pool, b);
            for (auto& [n, b] : c.held)
                FreeTo(pool, b);
            c.unacked.clear();
            c.held.clear();
            if (c.conn)
                c.conn->Owner()->RemoveConnection(c.conn);
            c.conn = nullptr;
            c.state = kSlotFree;
        }
        m_dpIds.clear();
        m_sessionLost = m_closePending = false;
    }
    if (m_dp) {
        if (m_ownPlayer)
            m_dp->DestroyPlayer(m_ownPlayer);
        m_dp->Close();
    }
    // 0 stands for no player, so a second call does not destroy the player again.
    m_ownPlayer = 0;
}

void CLlDriver::ReopenDp() {
    if (m_kind.load() != ConnKindModem || !m_serverMode.load() || !m_active.load())
        return;
    CloseDp();
    // The service is replaced as well, since one that is already initialized would refuse the
    // address.
    ReleaseDp();
    CreateDp();
    m_connected = 0;
    if (!StartServerDp()) {
        // Without a session there is nothing left to flush, and FlushSessions stops at this flag.
        m_active = false;
        NetWarning(kReopen);
    }
}

// The second half of a close that was asked for under the lock. For example, a client's packet
// times out in SendDataDp, DropDp sets m_closePending, FlushSessions lets go of the lock, and this
// call closes the session. Whoever calls SendDataDp must call it after releasing the lock, as
// CloseDp takes the lock itself and joins the receive thread.
void CLlDriver::FinishDp() {
    bool close;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        close = m_closePending;
        m_closePending = false;
    }
    if (!close)
        return;
    CloseDp();
    m_active = false;
}

// --- Slots

CLlConnection* CLlDriver::FindDpSlot(DPID player) {
    // The binary search needs m_dpIds sorted by player id; new pairs are inserted at their sorted
    // place, and erasing keeps the order.
    const auto it = std::lower_bound(m_dpIds.begin(), m_dpIds.end(), player,
                                     [](const auto& pair, DPID id) { return pair.first < id; });
    // The index is checked too, so a pair that points past the current slots finds nothing.
    if (it == m_dpIds.end() || it->first != player || it->second >= m_slots.size())
        return nullptr;
    return m_slots[it->second].get();
}

void CLlDriver::DropDpSlot(CLlConnection& c) {
    // A slot that is already free is left alone, so a player both dropped here and reported gone
    // by the session lowers m_connected only once.
    if (c.state != kSlotActive)
        return;
    CHLDriver* pool = PoolOf(c);
    if (c.conn)
        c.conn->Owner()->RemoveConnection(c.conn);
    c.conn = nullptr;
    c.state = kSlotFree;
    for (CPacketBuffer* b : c.unacked)
        FreeTo(pool, b);
    for (auto& [n, b] : c.held)
        FreeTo(pool, b);
    c.unacked.clear();
    c.held.clear();
    // Must come before dpPlayer is cleared, since the pair is found by that id.
    std::erase_if(m_dpIds, [&](const auto& pair) { return pair.first == c.dpPlayer; });
    c.dpPlayer = 0;
    --m_connected;
}

// A server loses one slot and plays on, but a client's only peer is the server, so its whole
// session ends. The close is only noted here because the caller holds the lock that CloseDp needs.
void CLlDriver::DropDp(CLlConnection& c) {
    if (m_serverMode.load())
        DropDpSlot(c);
    else
        m_closePending = true; // a client without its server: closed once the lock is free
}

// Lets the client's last packets arrive, then drops it. The lock is released in between because
// DrainDp takes it round by round, and the receive thread needs it to take in the
// acknowledgements.
void CLlDriver::DropClientDp(DWORD clientId) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        CLlConnection* c = GetClientBySocketId(clientId);
        if (!c || c->state != kSlotActive)
            return;
    }
    DrainDp(clientId);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Looked up afresh: while the lock was free, the connection may have been dropped by a
        // time-out or because its player left.
        CLlConnection* c = FindClient(clientId);
        if (c && c->state == kSlotActive)
            DropDp(*c);
    }
    FinishDp();
}

void CLlDriver::DrainDp(DWORD clientId) {
    // On guaranteed media nothing is kept after sending, so there is nothing to wait for.
    if (m_guaranteed.load())
        return;
    // The peer's acknowledgements come in between the rounds; the time-out ends the wait.
    const int rounds = (m_timeOut < 0 ? kModemTimeOutMs : m_timeOut) / 10 + 1;
    // A time-out of 3000 gives 301 rounds of 10 ms, and -1 gives 1001. Each round resends what is
    // due and ends the wait when all is acknowledged or the connection is gone.
    for (int i = 0; i < rounds; ++i) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            CLlConnection* c = FindClient(clientId);
            if (!IsValidClient(c) || c->unacked.empty() || !SendDataDp(*c, nullptr))
                return;
        }
        std::this_thread::sleep_for(kBusyWait);
    }
}

void CLlDriver::FlushSessions() {
    if (!m_active.load())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_serverMode.load()) {
            const DWORD now = GetTickCount();
            // A null buffer means only resend what is due. When that returns false the slot may
            // just have been dropped, so it is not looked after.
            for (auto& s : m_slots)
                if (s->state == kSlotActive && SendDataDp(*s, nullptr))
                    LookAfterSessionSlot(*s, now);
        } else if (m_own->state == kSlotActive) {
            SendDataDp(*m_own, nullptr);
        }
    }
    FinishDp();
}

void CLlDriver::LookAfterSessionSlot(CLlConnection& c, DWORD now) {
    if (c.state != kSlotActive || !c.conn || !m_dp)
        return;
    // The player and the clock are the main thread's, as is this call: the limit counts from
    // the first time the main loop looked after the connection.
    if (!c.seen) {
        c.seen = true;
        c.seenAt = now;
    }
    const WORD id = c.conn->GetPlayerId();
    // The client has joined once it has a real player id. The session is told once; if it does not
    // accept, settled stays false and the next flush tries again.
    if (id != 0 && id != kRefusedPlayerId) {
        if (!c.settled)
            c.settled = m_dp->SettlePlayer(c.dpPlayer) == DP_OK;
        return;
    }
    // The unsigned difference stays right when the tick count wraps. A refused player id does not
    // come under this limit, only a client that has no id yet.
    if (id == 0 && m_settings.joinLimitMs && now - c.seenAt >= m_settings.joinLimitMs) {
        NetWarning(kNoJoinInTime);
        // Kept aside because DropDpSlot sets the slot's player to 0, and the session still needs
        // the id to put the machine out.
        const DPID player = c.dpPlayer;
        DropDpSlot(c);
        m_dp->DestroyPlayer(player);
    }
}

// --- Sending

HRESULT CLlDriver::SendDp(DPID to, DWORD flags, const void* data, DWORD size,
                          const char* busyText) {
    // With the default 5000 ms this is 500 tries: the loop sleeps 500 times for 10 ms and gives up
    // on the 501st busy answer. A limit below 10 ms still allows one wait. The lock stays held
    // throughout.
    const DWORD tries = std::max<DWORD>(1, m_dpSettings.busyLimitMs / 10);
    for (DWORD i = 0;; ++i) {
        const HRESULT r =
            m_dp ? m_dp->Send(m_ownPlayer, to, flags, data, size) : DPERR_UNINITIALIZED;
        // Only a busy answer is worth waiting for; success and every other error go straight back,
        // and the caller decides whether to drop the connection.
        if (r != DPERR_BUSY)
            return r;
        if (i >= tries) {
            NetWarning(kStaysBusy);
            return r;
        }
        NetWarning(busyText);
        std::this_thread::sleep_for(kBusyWait);
    }
}

// Sends a packet, or with a null buffer only what is due again. The buffer belongs to this call
// from here on: it is freed after a guaranteed send, or kept in unacked until its acknowledgement
// comes or the connection goes. False means the connection was dropped or is waiting for FinishDp,
// so the caller must not go on using it.
bool CLlDriver::SendDataDp(CLlConnection& c, CPacketBuffer* buffer) {
    CHLDriver* pool = PoolOf(c);
    // The receive thread only notes a lost session, as it can't join itself. The next send or
    // flush turns the note into a pending close, which FinishDp carries out.
    if (m_sessionLost) {
        FreeTo(pool, buffer);
        m_sessionLost = false;
        m_closePending = true;
        return false;
    }
    const DPID to = m_serverMode.load() ? c.dpPlayer : DPID_SERVERPLAYER;
    if (m_guaranteed.load()) {
        if (!buffer)
            return true;
        const HRESULT r = SendDp(to, DPSEND_GUARANTEED, buffer->Header(),
                                 static_cast<DWORD>(buffer->TotalSize()), kSendBusy);
        FreeTo(pool, buffer);
        if (r == DP_OK)
            return true;
        DropDp(c);
        return false;
    }
    const DWORD now = GetTickCount();
    if (buffer) {
        // A last-send stamp of 0 makes the loop below send the new packet at once, together with
        // older ones that are due.
        buffer->SetStamps(static_cast<LONG>(now), 0);
        // The sequence number takes the first four header bytes, over the length field; the
        // receiver works the length out again from the message size.
        PutLE32(buffer->Header(), c.nextSend++);
        c.unacked.push_back(buffer);
    }
    for (CPacketBuffer* p : c.unacked) {
        // Counted from the first send, so resending does not extend it. With a time-out of 3000, a
        // packet first sent at 1000 and still unacknowledged at 4001 drops the connection.
        if (m_timeOut != -1 && now - static_cast<DWORD>(p->FirstSend()) > DWORD(m_timeOut)) {
            NetWarning(kNoAck);
            // On a server this empties the very list being walked, so the loop has to be left at
            // once.
            DropDp(c);
            return false;
        }
        // A last-send stamp of 0 is a packet not sent yet.
        if (p->LastSend() != 0 &&
            now - static_cast<DWORD>(p->LastSend()) < static_cast<DWORD>(m_resendInterval))
            continue;
        // A tick count of exactly 0 is stored as 1, or the packet would pass for unsent and go out
        // again in the next round.
        p->SetStamps(p->FirstSend(), static_cast<LONG>(now ? now : 1));
        if (SendDp(to, DPSEND_GUARANTEED, p->Header(), static_cast<DWORD>(p->TotalSize()),
                   kSendBusy) != DP_OK) {
            DropDp(c);
            return false;
        }
    }
    return true;
}

// --- Receiving

void CLlDriver::RecvThreadDp() {
    std::vector<BYTE> buffer(kMessageMax);
    for (;;) {
        m_msgEvent.Wait(-1);
        if (m_dpStop.load())
            break;
        // Held until the queue is empty, so a batch of messages is handled without a send or a
        // drop in between.
        std::lock_guard<std::mutex> lock(m_lock);
        for (;;) {
            DPID from = 0, to = 0;
            DWORD size = static_cast<DWORD>(buffer.size());
            const HRESULT r = m_dp->Receive(&from, &to, 0, buffer.data(), &size);
            // The service reports the size it needs and the same message is fetched again. Growing
            // only when the size is really larger keeps this from looping for ever; a message over
            // the limit is then refused by HandleMessageDpLocked.
            if (r == DPERR_BUFFERTOOSMALL && size > buffer.size()) {
                buffer.resize(size);
                continue;
            }
            if (r == DPERR_NOMESSAGES)
                break;
            if (r != DP_OK) {
                NetWarning(kRecvError);
                break;
            }
            HandleMessageDpLocked(from, buffer.data(), size);
        }
    }
    m_own->ended = true;
}

int CLlDriver::HandleMessageDp(DPID sender, const BYTE* data, DWORD size) {
    // The mutex is not recursive, so the receive thread, which already holds it, calls the Locked
    // form directly.
    std::lock_guard<std::mutex> lock(m_lock);
    return HandleMessageDpLocked(sender, data, size);
}

// Sorts a message by sender and size. System messages open and free server slots; from a peer, 8
// bytes acknowledge one of our packets and anything longer is a packet to deliver. Returns 0 for
// what was refused, and 1 also for messages that are rightly ignored.
int CLlDriver::HandleMessageDpLocked(DPID sender, const BYTE* data, DWORD size) {
    const bool server = m_serverMode.load();
    if (sender == DPID_SYSMSG) {
        if (!data || size < 4)
            return 0;
        const DWORD type = GetLE32(data);
        if (type == DPSYS_SESSIONLOST) {
            m_sessionLost = true;
            return 1;
        }
        if (type != DPSYS_CREATEPLAYERORGROUP && type != DPSYS_DESTROYPLAYERORGROUP)
            return 1; // nothing the transport needs
        // Player messages are read at offsets 4 (player or group) and 8 (the id), so a shorter one
        // can't be used.
        if (size < kSystemMessageSize)
            return 0;
        const DPID player = GetLE32(data + 8);
        // A client has a single connection, to the server, and does not follow other players;
        // groups have no slot on either side.
        if (!server || GetLE32(data + 4) != DPPLAYERTYPE_PLAYER)
            return 1;
        if (type == DPSYS_DESTROYPLAYERORGROUP) {
            if (CLlConnection* c = FindDpSlot(player))
                DropDpSlot(*c);
            return 1;
        }
        if (FindDpSlot(player))
            return 1; // told twice
        size_t index = 0;
        while (index < m_slots.size() && m_slots[index]->state != kSlotFree)
            ++index;
        // Both limits are needed: StartServerDp may have lowered m_maxClients below the number of
        // slots, so a free slot alone does not mean there is room.
        if (index == m_slots.size() || m_connected.load() >= m_maxClients || !m_owner) {
            NetWarning(kNoSlot);
            // Its machine is told: the session puts it out.
            if (m_dp)
                m_dp->DestroyPlayer(player);
            return 0;
        }
        CLlConnection& c = *m_slots[index];
        // Inserted at its sorted place, which FindDpSlot relies on.
        const auto at = std::lower_bound(m_dpIds.begin(), m_dpIds.end(), player,
                                         [](const auto& pair, DPID id) { return pair.first < id; });
        m_dpIds.insert(at, {player, index});
        c.nextRecv = c.nextSend = 0;
        // The slot index is combined with a base that moves on with each new client, so the next
        // client in the same slot gets another id and a stale id does not reach it.
        c.clientId = static_cast<DWORD>(index) | m_idBase;
        m_idBase += kClientIdStep;
        c.dpPlayer = player;
        c.seen = c.settled = false;
        c.seenAt = 0;
        c.state = kSlotActive;
        c.conn = m_owner->CreateConnection(c.clientId);
        ++m_connected;
        return 1;
    }

    if (!data || size < kAckSize || size > kMessageMax) {
        NetWarning(kInvalid);
        return 0;
    }
    CLlConnection* c = server ? FindDpSlot(sender) : m_own.get();
    // A client takes packets from the server's player only; a server knows its senders by their
    // slots.
    if (!c || c->state != kSlotActive || !c->conn || (!server && sender != c->dpPlayer)) {
        NetWarning(kDisconnected);
        return 0;
    }
    CHLDriver* pool = PoolOf(*c);
    const bool guaranteed = m_guaranteed.load() != 0;
    if (size == kAckSize) {
        if (guaranteed) {
            NetWarning(kAckGuaranteed);
            return 0;
        }
        const DWORD number = GetLE32(data);
        // Packets may be acknowledged in any order, so the whole list is searched. A second
        // acknowledgement of the same packet finds nothing and does no harm.
        const auto it = std::find_if(c->unacked.begin(), c->unacked.end(), [&](CPacketBuffer* p) {
            return GetLE32(p->Header()) == number;
        });
        if (it != c->unacked.end()) {
            CPacketBuffer* p = *it;
            c->unacked.erase(it);
            p->Reset();
            FreeTo(pool, p);
        }
        return 1;
    }

    // A packet: its header as the game reads it, with the length of what came.
    const int length = static_cast<int>(size - kPacketHeaderSize);
    BYTE header[kPacketHeaderSize];
    std::memcpy(header, data, kPacketHeaderSize);
    // Here the header was sent unchanged, so its length must match what arrived (100 for a message
    // of 108 bytes) and bytes 2 and 3 must be 0. On other media these bytes hold the sequence
    // number and can't be checked.
    if (guaranteed && (GetLE16(header + kHdrLength) != length || GetLE16(header + 2) != 0)) {
        NetWarning(kInvalid);
        return 0;
    }
    // Read before the next lines write over the same bytes with the length and zeros.
    const DWORD number = GetLE32(header);
    PutLE16(header + kHdrLength, static_cast<WORD>(length));
    PutLE16(header + 2, 0);
    if (!CheckPacketHeader(header)) {
        NetWarning(kInvalid);
        return 0;
    }
    // Makes a buffer with the restored header, which then belongs to whoever receives it. It is
    // called only where the packet is delivered or held, so repeats cost no buffer.
    auto copy = [&] {
        CPacketBuffer* b = pool ? pool->AllocBuffer() : new CPacketBuffer;
        b->Clear();
        std::memcpy(b->Header(), header, kPacketHeaderSize);
        std::memcpy(b->Payload(), data + kPacketHeaderSize, static_cast<size_t>(length));
        b->SetReceived(length);
        return b;
    };
    if (guaranteed) {
        c->conn->ReceiveData(copy());
        return 1;
    }

    // The signed difference orders numbers across the wrap: with nextRecv at 0xFFFFFFFF, number 1
    // is 2 ahead. With nextRecv at 5, number 3 gives -2, a repeat.
    const auto ahead = static_cast<std::int32_t>(number - c->nextRecv);
    if (ahead > 0 && (static_cast<DWORD>(ahead) > m_dpSettings.heldLimit ||
                      c->held.size() >= m_dpSettings.heldLimit))
        return 0; // no room: not acknowledged, so it comes again
    // The acknowledgement goes back at once, also for repeats (their first one was lost).
    SendDp(sender, 0, data, kAckSize, kAckBusy);
    if (ahead < 0)
        return 1; // a repeat of a packet delivered before
    if (ahead > 0) {
        // Checked first, so a repeat of a held packet does not replace and leak the buffer already
        // there.
        if (!c->held.count(number))
            c->held[number] = copy();
        return 1;
    }
    c->conn->ReceiveData(copy());
    ++c->nextRecv;
    // The packet just delivered may have closed a gap. With 5 delivered and 6, 7 and 9 held, 6 and
    // 7 follow now, and 9 stays until 8 comes.
    for (auto it = c->held.find(c->nextRecv); it != c->held.end(); it = c->held.find(c->nextRecv)) {
        CPacketBuffer* b = it->second;
        c->held.erase(it);
        c->conn->ReceiveData(b);
        ++c->nextRecv;
    }
    return 1;
}

// --- Queries

int CLlDriver::GetBlockSizeDp() {
    DPCAPS caps;
    if (!m_dp || m_dp->GetCaps(&caps, 0) != DP_OK) {
        NetWarning(kBlockCaps);
        return 0;
    }
    return static_cast<int>(caps.dwMaxBufferSize);
}

int CLlDriver::GetPossibleModems() {
    m_targets.clear();
    // A service of its own, gone at the end of the call, so that listing modems does not disturb
    // the one in m_dp.
    CSessionService dp(m_providers);
    CDpAddress address;
    address.AddProvider(DPSPGUID_MODEM);
    address.AddText(DpAddressPart::phone, "");
    if (dp.InitializeConnection(address) != DP_OK) {
        NetWarning(kModemsInit);
        return 0;
    }
    CDpAddress local;
    if (dp.GetPlayerAddress(0, &local) != DP_OK) {
        NetWarning(kModemsEnum);
        return 0;
    }
    for (const std::string& name : local.Texts(DpAddressPart::modem))
        m_targets.push_back(MakeTargetRecord(name.c_str(), ""));
    return 1;
}

// Polls the service about every 10 ms and collects new sessions until one of the end conditions
// holds. The list points into m_sessions and is valid only until the next search.
int CLlDriver::GetActiveServers(const CSessionRecord*& list, int& count,
                                const std::function<bool()>& keepGoing, int timeoutMs) {
    list = nullptr;
    count = 0;
    const int kind = m_kind.load();
    if (!IsDirectPlayKind(kind) || !m_dp)
        return 0;
    m_sessions.clear();
    if (timeoutMs <= 0) {
        DPCAPS caps;
        if (m_dp->GetCaps(&caps, 0) != DP_OK) {
            NetWarning(kSearchCaps);
            return 0;
        }
        timeoutMs = static_cast<int>(caps.dwTimeout);
    }
    const bool line = kind == ConnKindSerial || kind == ConnKindModem;
    // Reset before m_searching goes up: the other way round, a SignalEvent arriving in between
    // would be wiped out.
    m_enumEvent.Reset();
    m_searching = true;
    bool failed = false;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(timeoutMs)) {
        const HRESULT r = m_dp->EnumSessions(
            kApplicationGuid,
            DPENUMSESSIONS_ASYNC | DPENUMSESSIONS_AVAILABLE | DPENUMSESSIONS_RETURNSTATUS,
            [&](const DPSESSIONDESC& d) {
                BYTE instance[16];
                GuidToBytes(d.guidInstance, instance);
                // The service is asked again each round and may report the same session each time,
                // so sessions are told apart by instance id; two with the same name both stay in
                // the list.
                const bool known =
                    std::any_of(m_sessions.begin(), m_sessions.end(), [&](const CSessionRecord& s) {
                        return std::memcmp(s.instance, instance, 16) == 0;
                    });
                if (!known) {
                    CSessionRecord r{};
                    SetRecordText(r.name, d.name.c_str());
                    std::memcpy(r.instance, instance, 16);
                    m_sessions.push_back(r);
                }
                // A serial or modem link leads to one machine, so the first session ends the
                // search through the wait below.
                if (line)
                    m_enumEvent.Set();
            });
        // Still connecting is normal while a line is being set up, and the polling goes on; other
        // errors end the search.
        if (r != DP_OK && r != DPERR_CONNECTING) {
            if (!m_dp->StartError().empty())
                NetWarning(WithStartError(kSearchStart, *m_dp).c_str());
            failed = true;
            break;
        }
        // This wait is also the pause between rounds.
        if (m_enumEvent.Wait(10))
            break;
        if (keepGoing && !keepGoing())
            break;
    }
    // Each search starts afresh: a session that has ended since is not reported again.
    m_dp->EnumSessions(kApplicationGuid, DPENUMSESSIONS_STOPASYNC, {});
    m_searching = false;
    list = m_sessions.empty() ? nullptr : m_sessions.data();
    count = static_cast<int>(m_sessions.size());
    // A search that could not run is not an empty network.
    return failed && m_sessions.empty() ? 0 : 1;
}

int CLlDriver::EnumConnectionEntriesOf(const CSessionRecord* sessions, int count,
                                       std::vector<std::vector<std::string>>& names,
                                       const std::function<bool()>& keepGoing) {
    // Sized before the checks, so the caller finds one entry per session even when 0 is returned.
    names.assign(static_cast<size_t>(std::max(count, 0)), {});
    if (!IsDirectPlayKind(m_kind.load()) || !m_dp || (count > 0 && !sessions))
        return 0;
    std::vector<GUID> instances;
    for (int i = 0; i < count; ++i)
        instances.push_back(GuidFromBytes(sessions[i].instance));
    const HRESULT r =
        m_dp->EnumPlayersOf(instances, keepGoing, [&](size_t index, const std::string& name) {
            // As the set-up screens' records hold it.
            CSessionPlayer p{};
            // Passing through the record cuts a name to 255 characters, the same as
            // EnumConnectionEntries gives.
            SetRecordText(p.name, name.c_str());
            names[index].emplace_back(p.name);
        });
    // A time-out still counts as success: the names that came in are kept, and silent sessions
    // have empty lists.
    return r == DP_OK || r == DPERR_TIMEOUT;
}

int CLlDriver::EnumConnectionEntries(const CSessionRecord* session, const CSessionPlayer*& list,
                                     int& count) {
    // Ends the life of the list handed out by the previous call, which pointed into this vector.
    m_players.clear();
    list = nullptr;
    count = 0;
    if (!IsDirectPlayKind(m_kind.load()) || !m_dp || !session)
        return 0;
    const GUID instance = GuidFromBytes(session->instance);
    // When the query fails, the caller gets no list at all, even if some names had already come
    // in.
    if (m_dp->EnumPlayers(&instance, [&](DPID, const std::string& name) {
            CSessionPlayer p{};
            SetRecordText(p.name, name.c_str());
            m_players.push_back(p);
        }) != DP_OK)
        return 0;
    list = m_players.empty() ? nullptr : m_players.data();
    count = static_cast<int>(m_players.size());
    return 1;
}
