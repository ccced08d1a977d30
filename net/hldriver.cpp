/*
 * Carries messages between the program and its connections. Outgoing messages gather in a
 * connection's output buffer, which a flush packs and hands to the transport or straight to a
 * linked driver in the same program. Incoming packets are checked, unpacked and queued, and
 * messages are read from the queue only while it counts a tick. Other threads may queue input and
 * report new or lost connections, but the active list changes only when Update takes these in, or
 * in the destructor. A broken connection is first marked faulty, then dropped, and deleted later.
 */
#include "net/hldriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "net/msgtypes.h"
#include "net/netreport.h"
#include "platform/clock.h"
#include "platform/endian.h"

namespace {
constexpr const char* kUnpackError =
    "CBufferManager::ReceiveData().\nError during unpacking buffer.\n";
constexpr const char* kBadPacket = "CBufferManager::ReceiveData().\nInvalid packet received.\n";
constexpr const char* kQueueFull = "CBufferManager::ReceiveData().\nInput queue full.\n";
constexpr const char* kNoPeer = "CBufferManager::Flush().\nNo linked driver; packet lost.\n";
constexpr const char* kNoTransport = "CBufferManager::Flush().\nNo transport; packet lost.\n";
constexpr const char* kSendFailed = "CBufferManager::Flush().\nSend failed; packet lost.\n";
constexpr const char* kBadHeader = "CPacketStream::Feed().\nReceived invalid message.\n";
constexpr const char* kShortRead =
    "CHLDriver::ReceiveFrom().\nMessage cut short; connection dropped.\n";
constexpr const char* kUnknownType =
    "CHLDriver::MakeMessage().\nUnknown message type %d; connection dropped.\n";
constexpr const char* kBadMessage =
    "CHLDriver::MakeMessage().\nInvalid message of type %d; connection dropped.\n";
constexpr const char* kBadTick =
    "CHLDriver::MakeMessage().\nTick not counted in its packet; connection dropped.\n";
constexpr const char* kBadBeforeLogin =
    "CHLDriver::ReadLogin().\nInvalid message before the login; connection dropped.\n";
} // namespace

// --- CBufferManager

CBufferManager::CBufferManager(CHLDriver* owner, CTransport* transport, DWORD clientId,
                               DWORD peerIp)
    : m_owner(owner), m_transport(transport), m_clientId(clientId), m_peerIp(peerIp) {
    m_output[0].Reset();
    m_output[1].Reset();
}

// Gives queued packets back to the owner's pool, so the owner must still be alive. Output not yet
// flushed is lost.
CBufferManager::~CBufferManager() {
    Clear();
}

// Both the old and the new owner keep an index of connections by player, so both are told. The
// cached traffic record points into the old owner's map, and resetting the stamp cuts that tie.
void CBufferManager::SetLink(CHLDriver* owner, CTransport* transport) {
    if (m_owner)
        m_owner->PlayerIndexChanged();
    m_owner = owner;
    m_transport = transport;
    m_trafficStamp = 0;
    if (m_owner)
        m_owner->PlayerIndexChanged();
}

void CBufferManager::SetPlayerId(WORD id) {
    m_playerId.store(id);
    // The id is a key of the owner's index: without this a lookup could still find the connection
    // under its old id.
    if (m_owner)
        m_owner->PlayerIndexChanged();
}

void CBufferManager::SetLoginName(std::string name) {
    m_login = LoginState::named;
    m_loginName = std::move(name);
}

void CBufferManager::SetLoginNotNeeded() {
    m_login = LoginState::notNeeded;
    m_loginName.clear();
}

void CBufferManager::ClearLogin() {
    m_login = LoginState::none;
    m_loginName.clear();
}

void CBufferManager::MarkFaulty() {
    int expected = kOk;
    // Only an ok connection becomes faulty. A plain store could turn a dropped one back into
    // faulty, and it would be dropped a second time.
    m_state.compare_exchange_strong(expected, kFaulty);
}

// A message may span packets. With 10 bytes free, a message of 25 puts 10 into this packet,
// flushes it, and puts the other 15 into the next. A message that fits exactly leaves a full
// buffer, which goes out at the next Put or Flush.
void CBufferManager::Put(const void* bytes, int n) {
    const BYTE* p = static_cast<const BYTE*>(bytes);
    while (n > 0) {
        CPacketBuffer& out = Output();
        const int room = out.FreeSpace();
        if (room >= n) {
            out.Write(p, n);
            return;
        }
        out.Write(p, room);
        p += room;
        n -= room;
        Flush();
    }
}

void CBufferManager::SwapOutput() {
    // Flips between buffers 0 and 1. Only the new one is reset, so the packet just flushed stays
    // readable in the other until the next swap.
    m_current ^= 1;
    Output().Reset();
}

// Sends the output as one packet, packed if that is shorter and raw otherwise. The pool buffer is
// freed here only when there is neither a linked driver's connection nor a transport to take it.
bool CBufferManager::Flush() {
    CPacketBuffer& out = Output();
    if (out.WritePos() <= 0) {
        // With nothing to send, the transport is still asked about this client, so an idle
        // connection gets the call too.
        if (m_transport && !m_local)
            m_transport->ReapClient(m_clientId);
        return true;
    }

    CPacketBuffer* fresh = m_owner->AllocBuffer();
    fresh->SetPacker(m_packer);
    // Larger than any payload, so without a packer, or when Pack returns 0, the test below picks
    // the raw copy.
    int packedBytes = kPacketPayloadSize + 1;
    int bits = 0;
    if (m_packer) {
        // m_scratch belongs to the driver and serves all its connections, so two flushes of one
        // driver must not run at the same time.
        bits = m_owner->Pack(m_packer, out.Payload(), out.WritePos(), m_owner->m_scratch);
        if (bits > 0)
            packedBytes = (bits + 7) / 8;
    }
    // A tie goes raw, which saves the receiver the unpacking. 100 bytes packed into 455 bits take
    // 57 bytes and go packed; 797 bits take 100 bytes and go raw.
    if (packedBytes >= out.WritePos()) {
        fresh->CopyFrom(out);
        // The header must say raw as well: ReceiveData would otherwise try to unpack plain bytes,
        // and it refuses a raw packet whose packed bit count is not 0.
        fresh->SetPacker(kPackerNone);
        fresh->SetPackedBits(0);
    } else {
        fresh->Write(m_owner->m_scratch, packedBytes);
        fresh->SetPackedBits(static_cast<WORD>(bits));
    }
    const int ticks = out.GetTicks();
    fresh->SetTicks(ticks);
    fresh->SetLength(static_cast<WORD>(fresh->WritePos()));
    // From here on the output is empty whatever happens below: a packet that can't be sent is lost
    // and not tried again.
    SwapOutput();

    if (m_local) {
        // Each of the two drivers has its own local link. What is flushed on this one goes into
        // the input queue of the peer's.
        CHLDriver* peer = m_owner->m_linked;
        CBufferManager* link = peer ? peer->m_localLink : nullptr;
        if (!link) {
            m_owner->FreeBuffer(fresh);
            NetWarning(kNoPeer);
            return false;
        }
        if (link->ReceiveData(fresh) == 0)
            return false; // a refusal is reported there
    } else if (!m_transport) {
        m_owner->FreeBuffer(fresh);
        NetWarning(kNoTransport);
        return false;
    } else if (!m_transport->SendData(m_clientId, fresh)) {
        NetWarning(kSendFailed);
        return false;
    }
    m_ticksSent += static_cast<unsigned long>(ticks);
    ++m_packetsSent;
    return true;
}

// Takes over the packet, so the caller must not use it afterwards. The connection is only marked
// here, as this may be a receive thread; Update or ReceiveFrom drops it. The false becomes
// ReceiveData's 0.
bool CBufferManager::Refuse(CPacketBuffer* packet, const char* text) {
    m_owner->FreeBuffer(packet);
    if (!IsDropped())
        NetWarning(text);
    MarkFaulty();
    return false;
}

// Owns the packet from the call on: it ends in the queue or back in the pool, whatever is
// returned. Checking and unpacking are done before the input lock is taken, so a reader is not
// held up by them.
int CBufferManager::ReceiveData(CPacketBuffer* packet) {
    if (!packet)
        return 0;
    if (m_state.load() != kOk) {
        m_owner->FreeBuffer(packet);
        return 0;
    }
    const int n = packet->WritePos();
    const int packer = packet->GetPacker();
    if (n < 1 || n > kPacketPayloadSize || packet->ReadPos() != 0 || packer > kPackerMax)
        return Refuse(packet, kBadPacket);
    if (packer == kPackerNone) {
        if (packet->GetPackedBits() != 0)
            return Refuse(packet, kBadPacket);
    } else {
        const int bits = packet->GetPackedBits();
        // The bit count must fill exactly the bytes that came: 455 bits need 57 bytes, and 56 or
        // 58 are refused.
        if ((bits + 7) / 8 != n)
            return Refuse(packet, kBadPacket);
        CPacketBuffer* fresh = m_owner->AllocBuffer();
        const int got = m_owner->Unpack(packer, packet->Payload(), n, bits, fresh->Payload(),
                                        kPacketPayloadSize);
        // Decoding stops one past the limit, so a payload that would unpack to more than a packet
        // holds shows up as a larger number here, with nothing written beyond the buffer.
        if (got < 0 || got > kPacketPayloadSize) {
            m_owner->FreeBuffer(fresh);
            return Refuse(packet, kUnpackError);
        }
        fresh->SetReceived(got);
        fresh->SetTicks(packet->GetTicks());
        m_owner->FreeBuffer(packet);
        packet = fresh;
    }
    // Tested after unpacking, because the ticks must fit the unpacked bytes and not the packed
    // ones.
    if (packet->GetTicks() > MaxTicksIn(packet->WritePos()))
        return Refuse(packet, kBadPacket);

    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(m_inputLock);
        // The state is tested again under the lock. DropConnection stores its state first and then
        // clears the queue under this lock, so a packet is either queued in time to be cleared or
        // sees the new state and is refused; none stays behind.
        if (m_state.load() == kOk && m_count < m_owner->m_inputLimit.load()) {
            // A full ring doubles, from 0 to 16, then 32, and is unrolled so that the oldest
            // packet lands in slot 0. With 16 slots and the head at 5, slot 5 moves to 0 and slot
            // 4, the newest, to 15.
            if (m_count == m_queue.size()) {
                std::vector<CPacketBuffer*> grown(std::max<size_t>(16, 2 * m_queue.size()));
                for (size_t i = 0; i < m_count; ++i)
                    grown[i] = m_queue[(m_head + i) % m_queue.size()];
                m_queue.swap(grown);
                m_head = 0;
            }
            m_queue[(m_head + m_count) % m_queue.size()] = packet;
            ++m_count;
            m_queuedTicks += packet->GetTicks();
            queued = true;
        }
    }
    if (!queued)
        return Refuse(packet, kQueueFull);
    // Done after the input lock is released, because ReadLogin reads through Get and QueuedTicks,
    // which take that lock themselves.
    if (m_login.load() == LoginState::none && m_owner->ReadsLogins(*this))
        m_owner->ReadLogin(*this);
    m_owner->SignalInput();
    return 1;
}

// The caller holds the input lock and has checked that the queue is not empty. The buffer is not
// freed and m_queuedTicks is not lowered; both are left to the caller.
void CBufferManager::PopFront() {
    m_queue[m_head] = nullptr;
    m_head = (m_head + 1) % m_queue.size();
    --m_count;
}

// Reads across packet borders. When the bytes run out, those already copied are gone from the
// queue, so a false return can't be retried and callers treat the connection as broken.
bool CBufferManager::Get(void* dest, int n) {
    BYTE* out = static_cast<BYTE*>(dest);
    std::lock_guard<std::mutex> lock(m_inputLock);
    while (n > 0) {
        if (m_count == 0)
            return false;
        CPacketBuffer* head = Front();
        const int avail = head->Unread();
        if (avail == 0) {
            // A used-up packet that still counts a tick claimed one it did not hold.
            if (head->GetTicks() != 0) {
                MarkFaulty();
                return false;
            }
            PopFront();
            m_owner->FreeBuffer(head);
            continue;
        }
        const int take = std::min(avail, n);
        head->Read(out, take);
        out += take;
        n -= take;
    }
    return true;
}

int CBufferManager::QueuedTicks() {
    std::lock_guard<std::mutex> lock(m_inputLock);
    return m_queuedTicks;
}

bool CBufferManager::ConsumeTick() {
    std::lock_guard<std::mutex> lock(m_inputLock);
    // The packet holding the tick's last byte is the head: used-up packets stay queued until
    // the next read needs more.
    if (m_count == 0 || Front()->GetTicks() == 0)
        return false;
    // Both numbers go down together: m_queuedTicks is the sum of the tick counts of the queued
    // packets. Get keeps this true by removing only packets whose count has reached 0.
    Front()->UncountTick();
    --m_queuedTicks;
    return true;
}

void CBufferManager::Clear() {
    std::lock_guard<std::mutex> lock(m_inputLock);
    while (m_count > 0) {
        CPacketBuffer* head = Front();
        PopFront();
        m_owner->FreeBuffer(head);
    }
    m_queuedTicks = 0;
}

size_t CBufferManager::QueuedPackets() {
    std::lock_guard<std::mutex> lock(m_inputLock);
    return m_count;
}

// --- CEncodedMessage

void CEncodedMessage::Encode(CNetMessage& message) {
    m_size = 0;
    m_heap.clear();
    m_bytes = m_small;
    // The message writes itself by calling Put, perhaps many times, so the size and both stores
    // are reset first.
    message.Write(*this);
    m_type = message.type;
    // Traffic is counted by GetSize, as in WriteOne, and not by the number of bytes stored.
    m_counted = message.GetSize();
    m_valid = true;
}

void CEncodedMessage::Put(const void* bytes, int n) {
    if (n <= 0)
        return;
    const size_t size = static_cast<size_t>(m_size), more = static_cast<size_t>(n);
    if (m_heap.empty() && m_size + n <= kSmall) {
        std::memcpy(m_small + size, bytes, more);
    } else {
        // The first Put that doesn't fit moves the earlier bytes to the heap. From then on the
        // heap is not empty and takes everything, even pieces that would fit the small store.
        if (m_heap.empty())
            m_heap.assign(m_small, m_small + size);
        m_heap.insert(m_heap.end(), static_cast<const BYTE*>(bytes),
                      static_cast<const BYTE*>(bytes) + more);
        // Set after each insert, because a growing vector may move its bytes.
        m_bytes = m_heap.data();
    }
    m_size += n;
}

// --- CHLDriver

CHLDriver::CHLDriver(int hostSide)
    : m_hostSide(hostSide), m_inputLimit(hostSide ? kHostInputLimit : kClientInputLimit),
      m_budget(hostSide ? kHostReceiveBudget : 0) {
    // m_pools holds a reference to each pool this driver has used, so the bare pointer in m_pool
    // stays valid for a thread that loaded it just before a change.
    m_pools.push_back(std::make_shared<CBufferPool>());
    m_pool.store(m_pools.back().get());
}

CHLDriver::~CHLDriver() {
    if (m_localLink)
        DropConnection(m_localLink);
    // Runs no handlers. Connections still waiting to be taken in move to m_active here, so the
    // loop below deletes them as well.
    TakeInConnections(false);
    for (CBufferManager* c : m_active)
        delete c;
    m_active.clear();
    // The link is recorded on both sides: drivers pointing here must forget this one, and the
    // driver it points to must strike it from its list.
    for (CHLDriver* d : m_linkedBy)
        if (d->m_linked == this)
            d->m_linked = nullptr;
    if (m_linked)
        std::erase(m_linked->m_linkedBy, this);
}

void CHLDriver::OnClientConnected(CBufferManager& connection) {
    m_traffic[connection.GetClientId()] = TrafficRecord{};
    TrafficRecordsChanged();
    const bool mustLogIn = m_transport && !connection.IsLocal() &&
                           m_transport->GetConnectionKind() == ConnKindTcp &&
                           (!m_loginRequired || m_loginRequired());
    // A login that came before the connection was taken in is kept.
    bool mustRead = false;
    {
        // Keeps ReadLogin from working on this connection while the state is changed. ReadLogin
        // takes the same lock, so it is called after this block.
        std::lock_guard<std::mutex> lock(connection.m_loginReadLock);
        const LoginState state = connection.GetLoginState();
        if (mustLogIn && state == LoginState::notNeeded) {
            connection.ClearLogin();
            mustRead = true;
        } else if (!mustLogIn && state != LoginState::notNeeded) {
            connection.SetLoginNotNeeded();
        }
    }
    // What came while it needed no login was not read as a login: the login reader reads it
    // now, or it would wait for the client's next packet, which a client waiting for the
    // answer never sends.
    if (mustRead && ReadsLogins(connection))
        ReadLogin(connection);
}

void CHLDriver::OnClientDisconnected(CBufferManager& connection) {
    // Only noted here: Update reopens the transport once TakeInConnections has deleted the lost
    // connection.
    if (m_transport && !connection.IsLocal() && m_transport->IsServerMode() &&
        m_transport->GetConnectionKind() == ConnKindModem)
        m_reopenPending = true;
    if (m_leaveHook)
        m_leaveHook(connection);
    // The record goes unless a newer connection with the same id (a new local link) has it.
    const DWORD id = connection.GetClientId();
    const bool shared = std::any_of(m_active.begin(), m_active.end(), [&](CBufferManager* c) {
        return c != &connection && c->GetClientId() == id;
    });
    // Connections cache pointers to their records, so an erased record has to be announced.
    if (!shared && m_traffic.erase(id) != 0)
        TrafficRecordsChanged();
    connection.ClearLogin();
}

// Links one direction only. Packets flow once the other driver has also linked to this one,
// because Flush looks for the peer's own m_localLink. With null it just takes the present link
// away.
void CHLDriver::LinkLocal(CHLDriver* other) {
    if (m_linked)
        std::erase(m_linked->m_linkedBy, this);
    m_linked = other;
    if (other) {
        other->m_linkedBy.push_back(this);
        // Buffers crossing the link come from and go back to one pool, the host's.
        if (!m_hostSide && other->m_hostSide) {
            m_pools.push_back(other->m_pools.back());
            m_pool.store(m_pools.back().get());
        }
    }
    if (m_localLink)
        DropConnection(m_localLink);
    if (!other)
        return;
    // The link is usable through m_localLink at once, but joins m_active only at the next
    // TakeInConnections.
    CBufferManager* link = CreateConnection(kLocalClientId);
    link->SetLocal(true);
    link->SetPacker(0);
    m_localLink = link;
}

void CHLDriver::UnlinkLocal() {
    // Kept in a local because LinkLocal(nullptr) clears m_linked. The other side is unlinked only
    // if it still points here.
    CHLDriver* other = m_linked;
    LinkLocal(nullptr);
    if (other && other->m_linked == this)
        other->LinkLocal(nullptr);
}

void CHLDriver::TakeInConnections(bool announce) {
    std::vector<CBufferManager*> created;
    std::vector<CBufferManager*> lost;
    {
        std::lock_guard<std::mutex> lock(m_connLock);
        // A connection made and lost between two calls is in both lists. The new ones go first, so
        // it is announced, reported as lost and then deleted, in that order.
        created.swap(m_newQueue);
        lost.swap(m_removalQueue);
    }
    // The handlers run without the connection lock: they may send, which takes the transport's
    // lock, and the transport's threads take that one first.
    for (CBufferManager* c : created) {
        const int mode = m_compressors.Mode();
        const int kind = m_compressors.PackerKind();
        // Gather mode gives a packer too: Flush calls Pack only when there is one, and Pack is
        // where the bytes are counted.
        c->SetPacker(mode != 0 && !c->IsLocal() ? static_cast<BYTE>(kind) : 0);
        c->m_passLeft = m_budget;
        c->m_connectedAt = GetTickCount64();
        m_active.push_back(c);
        PlayerIndexChanged();
        if (announce)
            OnClientConnected(*c);
    }
    for (CBufferManager* c : lost) {
        const auto it = std::find(m_active.begin(), m_active.end(), c);
        if (it != m_active.end()) {
            if (announce)
                OnClientDisconnected(*c);
            m_active.erase(it);
            // The handler may have looked connections up: the index must forget this one.
            PlayerIndexChanged();
        }
        // The connection is deleted just below, so neither pointer to it may stay.
        if (c == m_localLink)
            m_localLink = nullptr;
        if (c == m_source)
            m_source = nullptr;
        delete c;
    }
}

void CHLDriver::Update() {
    // The callback is asked here and its answer kept in an atomic, so that CreateConnection can
    // read it without running the callback itself.
    m_loginNeeded.store(!m_loginRequired || m_loginRequired());
    // DropConnection does not change m_active, so the loop can go on. It comes before
    // TakeInConnections, so a dropped local link is deleted in the same Update.
    for (CBufferManager* c : m_active)
        if (c->IsFaulty())
            DropConnection(c);
    TakeInConnections(true);
    if (m_reopenPending) {
        m_reopenPending = false;
        if (m_transport)
            m_transport->ReopenDp();
    }
    if (m_transport)
        m_transport->FlushDp();
}

void CHLDriver::SetLoginRequired(std::function<bool()> required) {
    m_loginRequired = std::move(required);
    RefreshLoginRequired();
}

void CHLDriver::RefreshLoginRequired() {
    m_loginNeeded.store(!m_loginRequired || m_loginRequired());
}

bool CHLDriver::IsComing(DWORD clientId) {
    std::lock_guard<std::mutex> lock(m_connLock);
    return std::any_of(m_newQueue.begin(), m_newQueue.end(),
                       [&](const CBufferManager* c) { return c->GetClientId() == clientId; });
}

CBufferManager* CHLDriver::CreateConnection(DWORD clientId, DWORD peerIp) {
    auto* c = new CBufferManager(this, m_transport, clientId, peerIp);
    // On the host side only a TCP/IP client logs in (never the local link).
    if (m_hostSide && (!m_loginNeeded.load() || clientId == kLocalClientId || !m_transport ||
                       m_transport->GetConnectionKind() != ConnKindTcp))
        c->SetLoginNotNeeded();
    {
        std::lock_guard<std::mutex> lock(m_connLock);
        // The driver owns the connection from here: TakeInConnections moves it to m_active and
        // deletes it after its removal. The login state is settled before, since other code can
        // find it once it is queued.
        m_newQueue.push_back(c);
    }
    SignalInput();
    return c;
}

void CHLDriver::RemoveConnection(CBufferManager* connection) {
    if (!connection)
        return;
    {
        std::lock_guard<std::mutex> lock(m_connLock);
        // The flag lets a connection into the removal queue only once; a second entry would make
        // TakeInConnections delete it twice.
        if (connection->m_removed)
            return;
        connection->m_removed = true;
        m_removalQueue.push_back(connection);
    }
    SignalInput();
}

bool CHLDriver::LinkGone(const CBufferManager& connection) {
    if (connection.IsDropped())
        return true;
    // A TCP/IP link its peer closed is taken out at the next flush that finds it so; it is
    // gone already (the transport's lock comes before the connection lock).
    if (m_transport && !connection.IsLocal() && m_transport->HasEnded(connection.GetClientId()))
        return true;
    std::lock_guard<std::mutex> lock(m_connLock);
    return connection.m_removed;
}

void CHLDriver::DropConnection(CBufferManager* connection) {
    if (!connection || connection->IsDropped())
        return;
    // Stored before the queue is cleared: ReceiveData then refuses any packet that comes after the
    // clearing. The object itself lives on until TakeInConnections deletes it, so pointers to it
    // hold for the rest of the pass.
    connection->m_state.store(CBufferManager::kDropped);
    PlayerIndexChanged();
    connection->Clear();
    if (connection->IsLocal() || !m_transport) {
        if (connection == m_localLink)
            m_localLink = nullptr;
        RemoveConnection(connection);
    } else {
        m_transport->DropClient(connection->GetClientId());
    }
}

void CHLDriver::WriteOne(CBufferManager& c, CNetMessage& message, bool countTraffic) {
    // The ticks field is a byte: a packet full of ticks goes out before it wraps.
    if (message.type == MsgTick && c.Output().GetTicks() == 0xFF)
        c.Flush();
    message.Write(c);
    if (countTraffic)
        AddTraffic(c, message.GetSize());
    // Counted after writing, because the write may fill a packet and flush it: the tick belongs to
    // the packet with its last byte, which is where ConsumeTick looks for it.
    if (message.type == MsgTick)
        c.CountTick();
}

void CHLDriver::SendMessage(CNetMessage& message) {
    if (message.destination == 0) {
        // Written once, its bytes put into every connection it goes to.
        CEncodedMessage encoded;
        for (CBufferManager* c : m_active) {
            // A broadcast from the host skips connections that have no player id yet.
            if (c->IsDropped() || (m_hostSide && c->GetPlayerId() == 0))
                continue;
            // Encoded at the first receiver, so a broadcast that reaches nobody costs nothing.
            if (!encoded.IsValid())
                encoded.Encode(message);
            PutOne(*c, encoded);
        }
    } else if (CBufferManager* c = FindConnection(message.destination)) {
        WriteOne(*c, message, true);
    }
    // On the client side a message is followed by a tick, which also flushes it, since the
    // receiver reads nothing without a tick. The type test ends the recursion, as SendTick comes
    // back through here.
    if (!m_hostSide && message.type != MsgTick)
        SendTick(1);
}

void CHLDriver::SendEncodedOtherwise(const CEncodedMessage& message, WORD destination) {
    if (!message.IsValid())
        return;
    if (destination == 0) {
        for (CBufferManager* c : m_active) {
            if (c->IsDropped() || (m_hostSide && c->GetPlayerId() == 0))
                continue;
            PutOne(*c, message);
        }
    } else if (CBufferManager* c = FindConnection(destination)) {
        PutOne(*c, message);
    }
    if (!m_hostSide && message.Type() != MsgTick)
        SendTick(1);
}

void CHLDriver::SendEncodedToEach(const CEncodedMessage& message, const WORD* ids,
                                  size_t count) {
    // Ticks have to be counted in their packets, and a client follows each message with a tick.
    // The loops below do neither, so these cases go one by one.
    if (!m_hostSide || message.Type() == MsgTick) {
        for (size_t i = 0; i < count; ++i)
            SendEncoded(message, ids[i]);
        return;
    }
    if (!message.IsValid())
        return;
    // Not a tick: the bytes, their size and what is counted are the same for every connection.
    const BYTE* const bytes = message.Bytes();
    const int size = message.Size();
    const LONG counted = message.Counted();
    if (size > 16) {
        for (size_t i = 0; i < count; ++i) {
            CBufferManager* c = FindConnection(ids[i]);
            if (!c)
                continue;
            c->PutBytes(bytes, size);
            if (TrafficRecord* record = TrafficOf(*c))
                record->current += counted;
        }
        return;
    }
    // A unit's update is a few bytes: they are stored in one piece of 16.
    BYTE block[16] = {};
    // The size is at most 16 here, and the rest of the block stays zero.
    std::memcpy(block, bytes, static_cast<size_t>(size));
    for (size_t i = 0; i < count; ++i) {
        CBufferManager* c = FindConnection(ids[i]);
        if (!c)
            continue;
        // If the block can't be stored whole, Put writes just the size bytes and may split them
        // over two packets.
        if (!c->Output().WriteBlock16(block, size))
            c->Put(block, size);
        if (TrafficRecord* record = TrafficOf(*c))
            record->current += counted;
    }
}

// Leaves the traffic record alone and adds no tick: the caller must send one before the receiver
// can read the message.
void CHLDriver::WriteTo(CBufferManager& connection, CNetMessage& message) {
    WriteOne(connection, message, false);
}

void CHLDriver::FlushAll() {
    for (CBufferManager* c : m_active)
        if (!c->IsDropped())
            c->Flush();
}

void CHLDriver::SendTick(LONG value) {
    CMsgInt& tick = Prototype<CMsgInt>();
    tick.type = MsgTick;
    tick.value = value;
    tick.destination = 0;
    SendMessage(tick);
    // The tick goes at the end of what was written before, and the flush sends it all at once.
    FlushAll();
}

// Gives one message per call, from the first connection that has one; callers repeat until null.
// Under a budget, a connection that has used up its share is skipped until the pass ends. With a
// budget of 2 and plenty waiting from A and B, the calls give A, A, B, B, then null, which refills
// both. A budget of 0 sets no limit.
CNetMessage* CHLDriver::ReceiveMessage() {
    for (CBufferManager* c : m_active) {
        if (m_budget > 0 && c->m_passLeft <= 0)
            continue;
        if (CNetMessage* msg = ReceiveFrom(*c)) {
            if (m_budget > 0)
                --c->m_passLeft;
            return msg;
        }
    }
    // The pass ends: every connection may yield again.
    for (CBufferManager* c : m_active)
        c->m_passLeft = m_budget;
    return nullptr;
}

void CHLDriver::SetLoginReader(LoginReader reader) {
    std::lock_guard<std::mutex> lock(m_readerLock);
    // Shared, so that a ReadLogin already running on another thread keeps the old reader alive
    // while it is replaced here.
    m_loginReader = reader ? std::make_shared<const LoginReader>(std::move(reader)) : nullptr;
    m_readsLogins.store(m_loginReader != nullptr);
}

bool CHLDriver::ReadsLogins(const CBufferManager&) const {
    return m_hostSide && m_readsLogins.load();
}

// Reads queued messages up to the login and hands its text to the reader. It can run on a receive
// thread or from OnClientConnected; m_loginReadLock lets one thread at a time read.
void CHLDriver::ReadLogin(CBufferManager& c) {
    std::shared_ptr<const LoginReader> reader;
    {
        std::lock_guard<std::mutex> lock(m_readerLock);
        reader = m_loginReader;
    }
    if (!reader)
        return;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(c.m_loginReadLock);
        auto fail = [&](const char* why) {
            if (!c.IsDropped())
                NetWarning(why);
            c.MarkFaulty();
        };
        while (c.GetLoginState() == LoginState::none && c.m_state.load() == CBufferManager::kOk &&
               m_readsLogins.load() && c.QueuedTicks() > 0) {
            BYTE type = 0;
            if (!c.Get(&type, 1))
                return fail(kBadBeforeLogin);
            const NetClass cls = FactoryClass(type);
            if (cls == NetClass::none)
                return fail(kBadBeforeLogin);
            // A new object and not the prototype, which the main thread may be filling for another
            // connection at this moment.
            const std::unique_ptr<CNetMessage> msg = NewMessageOf(cls);
            msg->type = type;
            if (!msg->Read(c) || !CheckMessageFields(*msg))
                return fail(kBadBeforeLogin);
            if (type == MsgTick) {
                // Without taking the tick off, the loop would see it as still waiting and run into
                // an empty queue.
                if (!c.ConsumeTick())
                    return fail(kBadBeforeLogin);
                continue;
            }
            if (type != MsgLogin)
                continue; // a connection that has not logged in has nothing else to say
            auto& login = static_cast<CMsgText&>(*msg);
            text.assign(login.text, login.length);
            // Wipes the login text from the message before it is freed; unlike memset,
            // explicit_bzero is not optimized away.
            explicit_bzero(login.text, sizeof login.text);
            // Set under the lock, so no later packet is read as a second login while this one is
            // being checked.
            c.m_login.store(LoginState::checking);
            break;
        }
    }
    // Only the call that read the login has a text, so another thread that finds the state at
    // checking doesn't pass it on again. The reader runs with no lock held.
    if (c.GetLoginState() == LoginState::checking && !text.empty())
        (*reader)(c.GetClientId(), c.PeerAddress(), std::move(text));
}

CNetMessage* CHLDriver::ReceiveFrom(CBufferManager& connection) {
    if (connection.IsDropped())
        return nullptr;
    if (connection.IsFaulty()) {
        DropConnection(&connection);
        return nullptr;
    }
    if (m_hostSide && WaitsForLogin(connection.GetLoginState())) {
        // The login reader reads it; without one the main thread does, never both at once.
        std::lock_guard<std::mutex> lock(connection.m_loginReadLock);
        // Tested again because the state may have changed while this thread waited for the lock.
        if (m_readsLogins.load() && WaitsForLogin(connection.GetLoginState()))
            return nullptr;
        return ReadNext(connection);
    }
    return ReadNext(connection);
}

CNetMessage* CHLDriver::ReadNext(CBufferManager& connection) {
    // A waiting tick means the messages before it have arrived whole. Running out of bytes is
    // therefore an error in the stream and not a delay, and the connection is dropped for it.
    if (connection.QueuedTicks() <= 0)
        return nullptr;
    BYTE type = 0;
    if (!connection.Get(&type, 1))
        return Reject(connection, kShortRead, -1);
    return MakeMessage(type, connection);
}

CNetMessage* CHLDriver::Reject(CBufferManager& c, const char* text, int type) {
    char buf[160];
    // The type is the only argument, so a text may hold one %d at most; a text without one ignores
    // it. The result is null for the caller to return.
    std::snprintf(buf, sizeof buf, text, type);
    NetWarning(buf);
    DropConnection(&c);
    return nullptr;
}

CNetMessage* CHLDriver::MakeMessage(BYTE type, CBufferManager& connection) {
    const NetClass cls = FactoryClass(type);
    if (cls == NetClass::none) {
        NetConsolePost("Drv: unknown cmd type!");
        return Reject(connection, kUnknownType, type);
    }
    // The message returned is the shared prototype of its class: the next message of that class
    // overwrites it, so the caller must use or copy it first.
    CNetMessage& msg = PrototypeOf(cls);
    msg.type = type; // a unit update takes its mask width from it
    if (!msg.Read(connection) || !CheckMessageFields(msg)) {
        msg.Clear();
        return Reject(connection, kBadMessage, type);
    }
    // Comes after Read, because ConsumeTick looks at the head packet, which by then is the one
    // holding the tick's last byte.
    if (type == MsgTick && !connection.ConsumeTick()) {
        msg.Clear();
        return Reject(connection, kBadTick, type);
    }
    msg.subKind = UnitOrderSubKind(type);
    msg.destination = 0;
    m_source = &connection;
    if (m_hostSide)
        msg.sender = connection.GetPlayerId() ? connection.GetPlayerId() : connection.GetSerial();
    else
        msg.sender = 0;
    return &msg;
}

int CHLDriver::PendingTicks() {
    int n = 0;
    // Input left to the login reader does not count. ReceiveMessage would skip it, and
    // WaitForInput would return at once, over and over, with nothing to read.
    for (CBufferManager* c : m_active)
        if (!c->IsDropped() && !(ReadsLogins(*c) && WaitsForLogin(c->GetLoginState())))
            n += c->QueuedTicks();
    return n;
}

void CHLDriver::SignalInput() {
    {
        // Raised under the lock, so a waiter can't miss a signal between testing the count and
        // going to sleep.
        std::lock_guard<std::mutex> lock(m_waitLock);
        ++m_inputSignals;
    }
    m_waitCv.notify_all();
}

// True when ticks are waiting or any signal came, which may also be a new or a removed connection;
// false after ms milliseconds without one. Callers must be ready to find no message after true.
bool CHLDriver::WaitForInput(DWORD ms) {
    std::unique_lock<std::mutex> lock(m_waitLock);
    const unsigned long long seen = m_inputSignals;
    lock.unlock();
    // Taken after the count: input that arrives from here on raises it.
    if (PendingTicks() > 0)
        return true;
    lock.lock();
    return m_waitCv.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return m_inputSignals != seen; });
}

bool CHLDriver::IsConnected() const {
    if (m_transport)
        return m_transport->IsActive() || m_linked != nullptr;
    return m_linked != nullptr;
}

// Ids up to kMaxPlayerId come from a table, rebuilt here if stale; larger ones are searched for.
// On the client side an id that matches nothing leads to the local link, if there is one.
CBufferManager* CHLDriver::FindConnectionSlowly(WORD playerId) {
    if (playerId <= kMaxPlayerId) {
        if (m_playerIndexStale.load(std::memory_order_relaxed))
            BuildPlayerIndex();
        if (CBufferManager* c = m_byPlayer[playerId])
            return c;
    } else {
        for (CBufferManager* c : m_active)
            if (!c->IsDropped() && c->GetPlayerId() == playerId)
                return c;
    }
    return m_hostSide ? nullptr : m_localLink;
}

void CHLDriver::BuildPlayerIndex() {
    // Cleared first: a change made while it is built marks it stale again.
    m_playerIndexStale.store(false, std::memory_order_relaxed);
    m_byPlayer.fill(nullptr);
    // Goes backwards, so that of several connections with one id the first in m_active is written
    // last and wins, as in a forward search.
    for (auto it = m_active.rbegin(); it != m_active.rend(); ++it) {
        const WORD id = (*it)->GetPlayerId();
        if (id <= kMaxPlayerId && !(*it)->IsDropped())
            m_byPlayer[id] = *it;
    }
}

CBufferManager* CHLDriver::FindConnectionByPlayer(WORD serial) {
    for (CBufferManager* c : m_active)
        if (!c->IsDropped() && c->GetSerial() == serial)
            return c;
    return nullptr;
}

CPacketBuffer* CHLDriver::AllocBuffer() {
    return Pool().Alloc();
}

void CHLDriver::FreeBuffer(CPacketBuffer* buffer) {
    Pool().Free(buffer);
}

size_t CHLDriver::BuffersCreated() const {
    return Pool().Created();
}

size_t CHLDriver::BuffersHeld() const {
    return Pool().Held();
}

TrafficRecord* CHLDriver::LookUpTraffic(CBufferManager& connection) {
    const auto it = m_traffic.find(connection.GetClientId());
    // A std::map leaves its entries in place, so the pointer holds until the record is erased. A
    // miss is kept as well, with the same stamp.
    connection.m_trafficRecord = it != m_traffic.end() ? &it->second : nullptr;
    connection.m_trafficStamp = m_trafficStamp;
    return connection.m_trafficRecord;
}

void CHLDriver::AddTraffic(CBufferManager& connection, int bytes) {
    if (TrafficRecord* record = TrafficOf(connection))
        record->current += bytes;
}

// Closes one period: a current of 300 against a largest of 250 adds 300 to the total, makes last
// and largest 300, and starts again from 0.
void CHLDriver::RollTrafficStats() {
    for (auto& [id, r] : m_traffic) {
        ++r.periods;
        r.total += r.current;
        r.largest = std::max(r.largest, r.current);
        r.last = r.current;
        r.current = 0;
    }
}

const std::map<DWORD, TrafficRecord>& CHLDriver::TrafficRecords() const {
    return m_traffic;
}

const TrafficRecord* CHLDriver::GetTraffic(DWORD clientId) const {
    const auto it = m_traffic.find(clientId);
    return it == m_traffic.end() ? nullptr : &it->second;
}

bool CHLDriver::InitCompressors(int kind, int mode) {
    return m_compressors.Init(kind, mode);
}

bool CHLDriver::SaveCompressorsStatistics() {
    return m_compressors.SaveStatistics();
}

int CHLDriver::CompressionRatio(int model) const {
    return m_compressors.CompressionRatio(model);
}

// out must have room for a full payload, kPacketPayloadSize bytes.
int CHLDriver::Pack(int kind, const BYTE* bytes, int n, BYTE* out) {
    return m_compressors.Pack(kind, bytes, n, out, kPacketPayloadSize);
}

int CHLDriver::Unpack(int kind, const BYTE* packed, int packedBytes, int bits, BYTE* out,
                      int limit) {
    return m_compressors.Unpack(kind, packed, packedBytes, bits, out, limit);
}

// --- CPacketStream

CPacketStream::CPacketStream(CBufferManager& connection, const char* badHeaderText)
    : m_conn(connection), m_badHeaderText(badHeaderText ? badHeaderText : kBadHeader) {}

// A packet still being filled has not been handed on, so it is given back here.
CPacketStream::~CPacketStream() {
    if (m_packet)
        m_conn.Owner()->FreeBuffer(m_packet);
}

// Cuts a byte stream into packets, whatever the size of the pieces; header and payload progress is
// kept between calls. After a bad header or a refused packet, the place of the next header can't
// be relied on, so this and every later call returns false.
bool CPacketStream::Feed(const BYTE* data, size_t n) {
    if (m_broken)
        return false;
    while (n > 0) {
        if (m_headerHave < kPacketHeaderSize) {
            const size_t take = std::min<size_t>(kPacketHeaderSize - m_headerHave, n);
            std::memcpy(m_header + m_headerHave, data, take);
            m_headerHave += static_cast<int>(take);
            data += take;
            n -= take;
            if (m_headerHave < kPacketHeaderSize)
                break;
            // Checked before its length is used, because that length decides how much is copied
            // into the payload.
            if (!CheckPacketHeader(m_header)) {
                m_broken = true;
                NetWarning(m_badHeaderText);
                m_conn.MarkFaulty();
                return false;
            }
            m_payloadWant = GetLE16(m_header + kHdrLength);
            m_payloadHave = 0;
            m_packet = m_conn.Owner()->AllocBuffer();
            std::memcpy(m_packet->Header(), m_header, kPacketHeaderSize);
            continue;
        }
        // If a payload of 57 bytes arrives as 20 and then 40, the first call stores 20, the second
        // takes 37 to complete it, and the other 3 begin the next header.
        const size_t take = std::min<size_t>(m_payloadWant - m_payloadHave, n);
        std::memcpy(m_packet->Payload() + m_payloadHave, data, take);
        m_payloadHave += static_cast<int>(take);
        data += take;
        n -= take;
        if (m_payloadHave == m_payloadWant) {
            CPacketBuffer* packet = m_packet;
            // Cleared before the hand-over: ReceiveData owns the buffer even when it refuses it,
            // and the destructor would otherwise free it again.
            m_packet = nullptr;
            m_headerHave = 0;
            packet->SetReceived(m_payloadWant);
            if (!m_conn.ReceiveData(packet)) {
                m_broken = true;
                return false;
            }
        }
    }
    return true;
}
