// The high-level driver: connections with their output packets and input queues, sending and
// receiving messages, the in-memory local link between the host's and the client's driver,
// the buffer pool and the traffic statistics.
//
// Threads: everything runs on the main thread except what the transport's threads call:
// CreateConnection, RemoveConnection, CBufferManager::ReceiveData, AllocBuffer, FreeBuffer
// (and CPacketStream, which uses those). A host side with a login reader has the transport's
// threads read the connections that must still log in (SetLoginReader). Lock order: the
// transport's lock, then a driver's connection lock, then a connection's login lock, then its
// input lock, then a pool lock.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/compressor.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "net/packet.h"
#include "net/transport.h"
#include "platform/wintypes.h"

class CHLDriver;

// The player id of a connection whose client is being refused.
inline constexpr WORD kRefusedPlayerId = 9999;

enum class LoginState {
    none,      // a TCP/IP connection that has not logged in yet
    notNeeded, // every other connection
    named,     // logged in under a name
    checking,  // its login has been read and waits for its answer
};

// Bytes sent to one client, by period.
struct TrafficRecord {
    LONG current = 0;
    LONG last = 0;
    LONG total = 0;
    LONG largest = 0;
    LONG periods = 0;
};

// Whether a connection is still waiting to log in (its login not sent, or not answered yet).
inline bool WaitsForLogin(LoginState state) {
    return state == LoginState::none || state == LoginState::checking;
}

// One connection of a driver: two output packets used alternately and a queue of received
// packets read as one byte stream.
class CBufferManager final : public CNetOut, public CNetIn {
public:
    CBufferManager(CHLDriver* owner, CTransport* transport, DWORD clientId, DWORD peerIp = 0);
    // Returns the queued input packets to the pool.
    ~CBufferManager();
    CBufferManager(const CBufferManager&) = delete;
    CBufferManager& operator=(const CBufferManager&) = delete;

    // --- Output (main thread)

    // Appends to the current output packet, flushing each packet that fills up.
    void Put(const void* bytes, int n) override;
    // The same, without the virtual call when the bytes fit.
    void PutBytes(const BYTE* bytes, int n) {
        if (!Output().Write(bytes, n))
            Put(bytes, n);
    }
    // Sends the current output packet (nothing when it is empty). False, reported, when the
    // packet could not be handed on; its messages are lost.
    bool Flush();
    void SwapOutput();
    CPacketBuffer& Output() { return m_output[m_current]; }
    // Counts a tick message just written in the current output packet.
    void CountTick() { Output().CountTick(); }
    // Tick messages of the packets handed on since the connection was made: the batches the
    // peer has been sent.
    unsigned long TicksSent() const { return m_ticksSent; }
    // Packets handed on since the connection was made.
    unsigned long PacketsSent() const { return m_packetsSent; }

    // --- Input

    // Queues a received packet (transport threads, the local link). 1 when queued; 0 when the
    // packet was refused (bad, undecodable, over the queue's bound, or the connection is
    // faulty or dropped): the packet goes back to the pool and the connection is marked faulty.
    int ReceiveData(CPacketBuffer* packet);
    // Reads n bytes across queued packets (main thread); false when they run out or a packet
    // that is used up still counts a tick it never held.
    bool Get(void* dest, int n) override;
    // Tick messages whose last byte is queued.
    int QueuedTicks();
    // Uncounts the tick message just read; false when the packet holding its last byte did
    // not count it.
    bool ConsumeTick();
    // Returns every queued packet to the pool.
    void Clear();
    size_t QueuedPackets();

    // --- State

    WORD GetPlayerId() const { return m_playerId.load(); }
    void SetPlayerId(WORD id);
    DWORD GetClientId() const { return m_clientId; }
    // The IPv4 address of the peer of a server's TCP/IP connection (0 for any other).
    DWORD PeerAddress() const { return m_peerIp; }
    void SetClientId(DWORD id) {
        m_clientId = id;
        m_trafficStamp = 0;
    }
    WORD GetClientSlot() const { return static_cast<WORD>(m_clientId); }
    // The millisecond clock's time at which the driver took the connection in (main thread).
    ULONGLONG ConnectedAt() const { return m_connectedAt; }
    WORD GetSerial() const { return static_cast<WORD>(m_clientId >> 16); }
    BYTE GetPacker() const { return m_packer; }
    void SetPacker(BYTE packer) { m_packer = packer; }
    bool IsLocal() const { return m_local; }
    void SetLocal(bool local) { m_local = local; }
    void SetLink(CHLDriver* owner, CTransport* transport);
    CHLDriver* Owner() const { return m_owner; }

    // The transport's accept thread reads it too.
    LoginState GetLoginState() const { return m_login.load(); }
    const std::string& GetLoginName() const { return m_loginName; }
    void SetLoginName(std::string name);
    void SetLoginNotNeeded();
    void ClearLogin();
    // Its login has been read and waits for its answer (main thread).
    void SetLoginChecking() { m_login.store(LoginState::checking); }

    // A connection that broke the protocol is faulty until the main thread drops it.
    void MarkFaulty();
    bool IsFaulty() const { return m_state.load() == kFaulty; }
    bool IsDropped() const { return m_state.load() == kDropped; }

private:
    friend class CHLDriver;
    static constexpr int kOk = 0;
    static constexpr int kFaulty = 1;
    static constexpr int kDropped = 2;

    bool Refuse(CPacketBuffer* packet, const char* text);
    CPacketBuffer* Front() { return m_queue[m_head]; }
    void PopFront();

    CHLDriver* m_owner;
    CTransport* m_transport;
    // Read by the transport's accept thread.
    std::atomic<WORD> m_playerId{0};
    DWORD m_clientId;
    const DWORD m_peerIp;
    CPacketBuffer m_output[2];
    int m_current = 0;
    BYTE m_packer = 0;
    bool m_local = false;
    unsigned long m_ticksSent = 0;
    unsigned long m_packetsSent = 0;
    std::atomic<LoginState> m_login{LoginState::none};
    std::string m_loginName;

    // Held while a connection that must log in is read (by the transport's thread that queues
    // its input, or by the main thread), and while its login state leaves none.
    std::mutex m_loginReadLock;
    std::mutex m_inputLock;
    std::vector<CPacketBuffer*> m_queue; // ring
    size_t m_head = 0;
    size_t m_count = 0;
    int m_queuedTicks = 0;
    std::atomic<int> m_state{kOk};

    bool m_removed = false; // under the driver's connection lock
    int m_passLeft = 0;     // messages it may still yield in this receive pass (main thread)
    ULONGLONG m_connectedAt = 0;
    // The owner's traffic record of the client id, valid while m_trafficStamp is the owner's
    // (main thread).
    TrafficRecord* m_trafficRecord = nullptr;
    unsigned m_trafficStamp = 0;
};

// A message's wire bytes, written once and handed to any number of connections
// (CHLDriver::SendEncoded): what its Write puts, in one piece.
class CEncodedMessage final : public CNetOut {
public:
    CEncodedMessage() = default;
    CEncodedMessage(const CEncodedMessage&) = delete;
    CEncodedMessage& operator=(const CEncodedMessage&) = delete;

    // Writes the message; its type and size are read after the write, which may set them.
    void Encode(CNetMessage& message);
    void Clear() { m_valid = false; }
    bool IsValid() const { return m_valid; }
    BYTE Type() const { return m_type; }
    const BYTE* Bytes() const { return m_bytes; }
    int Size() const { return m_size; }
    // What the traffic statistics count: the message's GetSize().
    int Counted() const { return m_counted; }

    void Put(const void* bytes, int n) override;

private:
    static constexpr int kSmall = 256;
    BYTE m_small[kSmall];
    std::vector<BYTE> m_heap; // once the bytes outgrow m_small
    const BYTE* m_bytes = m_small;
    int m_size = 0;
    int m_counted = 0;
    BYTE m_type = 0;
    bool m_valid = false;
};

class CHLDriver {
public:
    // hostSide 1 for the world host's driver, 0 for the client's.
    explicit CHLDriver(int hostSide);
    virtual ~CHLDriver();
    CHLDriver(const CHLDriver&) = delete;
    CHLDriver& operator=(const CHLDriver&) = delete;

    virtual void OnClientConnected(CBufferManager& connection);
    virtual void OnClientDisconnected(CBufferManager& connection);

    void SetLlDriver(CTransport* transport) { m_transport = transport; }
    CTransport* GetLlDriver() const { return m_transport; }
    // Links this driver in memory to the other one: a new local-link connection (client id
    // -1) replaces any old one. A client's driver linked to a host's uses the host's pool.
    void LinkLocal(CHLDriver* other);
    // Ends the local link both ways: this driver and the one linked to it each drop their
    // local-link connection (taken out at their next update) and forget the other.
    void UnlinkLocal();
    CHLDriver* LinkedDriver() const { return m_linked; }
    CBufferManager* LocalLink() const { return m_localLink; }

    // Takes in new and lost connections, drops the faulty ones. Main thread.
    void Update();
    // Transport threads: a new connection (active at the next update) with its peer's address
    // when it has one, a lost one.
    CBufferManager* CreateConnection(DWORD clientId, DWORD peerIp = 0);
    void RemoveConnection(CBufferManager* connection);
    // Stops all traffic with a connection: the local link is removed at the next update,
    // another connection is dropped through the transport.
    void DropConnection(CBufferManager* connection);

    // Writes the message to its destination: 0 every connection (on the host only admitted
    // ones), else the connection of that player id; nothing when there is none. The client's
    // driver follows every message but a tick with a tick and a flush.
    void SendMessage(CNetMessage& message);
    // The same for a message written beforehand, to the destination given: its bytes are put
    // into each connection as they are.
    void SendEncoded(const CEncodedMessage& message, WORD destination) {
        if (m_hostSide && destination != 0) {
            if (message.IsValid())
                if (CBufferManager* c = FindConnection(destination))
                    PutOne(*c, message);
            return;
        }
        SendEncodedOtherwise(message, destination);
    }
    // SendEncoded to each of the player ids in turn (none 0), on the host's driver.
    void SendEncodedToEach(const CEncodedMessage& message, const WORD* ids, size_t count);
    // Writes a message into one connection and counts its tick; no traffic is counted.
    void WriteTo(CBufferManager& connection, CNetMessage& message);
    void FlushAll();
    // The tick message (type 100) with the value to every connection, then a flush of all.
    void SendTick(LONG value);

    // The next message of any connection that holds a complete tick batch, or null. On the
    // host's driver each connection yields at most the receive budget per pass (a pass ends
    // when null is returned), so one busy peer cannot hold the others or the caller up.
    CNetMessage* ReceiveMessage();
    CNetMessage* ReceiveFrom(CBufferManager& connection);
    // The connection the message made last came from (until the next update takes it out);
    // null before the first. On the host a message's sender is the connection's player id, or
    // its serial while it has none, and a serial may equal another client's player id: what
    // must know the client, not the player, asks this.
    CBufferManager* MessageSource() const { return m_source; }
    // The message factory: the prototype of the type's class read from the connection, or
    // null when the type has no class or the message fails its checks; the connection is then
    // dropped with a warning.
    CNetMessage* MakeMessage(BYTE type, CBufferManager& connection);
    int PendingTicks();
    // Sleeps until a connection holds a tick message, a connection came or went, or ms passed;
    // true unless the time ran out. Main thread; the transport's threads wake it.
    bool WaitForInput(DWORD ms);

    bool IsConnected() const;
    // The first connection in the active list with the player id that is not dropped; on the
    // client's driver the local link when there is none. Ids up to kMaxPlayerId are found in
    // an index that the next look-up after a change of the list, a drop or a player id builds.
    CBufferManager* FindConnection(WORD playerId) {
        if (playerId <= kMaxPlayerId && !m_playerIndexStale.load(std::memory_order_relaxed))
            if (CBufferManager* c = m_byPlayer[playerId])
                return c;
        return FindConnectionSlowly(playerId);
    }
    CBufferManager* FindConnectionByPlayer(WORD serial);
    const std::vector<CBufferManager*>& Connections() const { return m_active; }
    // Whether the transport has seen the connection's link close (its peer closed it, or the
    // driver dropped it) though the connection is not taken out yet (that comes with the
    // next flush or Update).
    bool LinkGone(const CBufferManager& connection);
    // Whether a connection of the client id was made by the transport and waits to be taken in
    // (at the next Update); any thread.
    bool IsComing(DWORD clientId);
    bool IsHostSide() const { return m_hostSide != 0; }

    CPacketBuffer* AllocBuffer();
    void FreeBuffer(CPacketBuffer* buffer);
    // Buffers created by the pool in use, and those it holds now (in use and free).
    size_t BuffersCreated() const;
    size_t BuffersHeld() const;

    void AddTraffic(CBufferManager& connection, int bytes);
    void RollTrafficStats();
    const TrafficRecord* GetTraffic(DWORD clientId) const;
    // Every client's record by client id, in the id's order (main thread).
    const std::map<DWORD, TrafficRecord>& TrafficRecords() const;

    // The compressor (nothing in the game switches it on, so every connection's packer stays
    // 0). kind 1 or 2 is the model new connections pack with while the mode is not 0; mode 1
    // gathers statistics, mode 2 loads "Packer1.dat" and "Packer2.dat" and compresses. False
    // after a statistics-file error, reported in a message box.
    bool InitCompressors(int kind, int mode);
    bool SaveCompressorsStatistics();
    int CompressionRatio(int model) const;
    int GetPackerKind() const { return m_compressors.PackerKind(); }
    int GetCompressionMode() const { return m_compressors.Mode(); }
    CTrafficCompressors& Compressors() { return m_compressors; }
    // The packed length in bits of n bytes in out (at most 2024 bytes), 0 when they can't be
    // packed.
    int Pack(int kind, const BYTE* bytes, int n, BYTE* out);
    // The number of bytes the packed bits decode to (more than limit is an error), or -1 when
    // they can't be decoded.
    int Unpack(int kind, const BYTE* packed, int packedBytes, int bits, BYTE* out, int limit);

    // What the world host does when a client leaves (called while the driver takes in a lost
    // connection).
    void SetLeaveHook(std::function<void(CBufferManager&)> hook) { m_leaveHook = std::move(hook); }
    // Whether a new TCP/IP connection must log in before its join is looked at, asked as the
    // connection is taken in (main thread); without one it must. Every other connection needs
    // no login. The answer is also asked now and at every Update, so that a host side that
    // needs no login makes its new connections without one from the start: the transport then
    // never counts them as waiting to log in, however many come before the main thread looks.
    void SetLoginRequired(std::function<bool()> required);
    // Asks the function again (main thread): a host calls it when its answer has changed, so
    // that connections made before the next Update are told apart rightly.
    void RefreshLoginRequired();
    // Reads logins as they arrive, not once a step: on a host side with a reader, a connection
    // that must log in (LoginState::none) is read by the thread that queues its input (a
    // transport's thread) rather than by the main thread. Every message before its login is
    // read and not looked at; the login's text goes to the reader with the connection's client
    // id and peer address, and the connection waits for the answer (LoginState::checking). The
    // main thread reads it again once its state is another (SetLoginName). The reader is called
    // on the transport's threads, with no lock held; an empty one ends the reading.
    using LoginReader = std::function<void(DWORD clientId, DWORD peerIp, std::string text)>;
    void SetLoginReader(LoginReader reader);
    // The most packets a connection's input queue holds; a peer that sends more (a flood, or
    // data that never ends a batch with a tick) is dropped.
    void SetInputLimit(size_t packets) { m_inputLimit.store(packets); }
    size_t InputLimit() const { return m_inputLimit.load(); }
    // Messages per connection and receive pass; 0 for no limit.
    void SetReceiveBudget(int messages) { m_budget = messages; }

    // A client's batches are one message each; the host's can be large when a mission starts
    // and pile up while a client lags behind.
    static constexpr size_t kHostInputLimit = 1024;
    static constexpr size_t kClientInputLimit = 16384;
    static constexpr int kHostReceiveBudget = 256;

private:
    friend class CBufferManager;

    void WriteOne(CBufferManager& c, CNetMessage& message, bool countTraffic);
    void PutOne(CBufferManager& c, const CEncodedMessage& message) {
        const bool tick = message.Type() == MsgTick;
        // The ticks field is a byte: a packet full of ticks goes out before it wraps.
        if (tick && c.Output().GetTicks() == 0xFF)
            c.Flush();
        c.PutBytes(message.Bytes(), message.Size());
        if (TrafficRecord* record = TrafficOf(c))
            record->current += message.Counted();
        if (tick)
            c.CountTick();
    }
    CBufferManager* FindConnectionSlowly(WORD playerId);
    void SendEncodedOtherwise(const CEncodedMessage& message, WORD destination);
    // Some connection's place in the player index may have changed.
    void PlayerIndexChanged() { m_playerIndexStale.store(true, std::memory_order_relaxed); }
    void BuildPlayerIndex();
    TrafficRecord* TrafficOf(CBufferManager& connection) {
        if (connection.m_trafficStamp == m_trafficStamp)
            return connection.m_trafficRecord;
        return LookUpTraffic(connection);
    }
    TrafficRecord* LookUpTraffic(CBufferManager& connection);
    void TrafficRecordsChanged() {
        if (++m_trafficStamp == 0)
            m_trafficStamp = 1;
    }
    // Reads the connection up to its login, if it still must log in (the thread that queued
    // its input).
    void ReadLogin(CBufferManager& c);
    // Reads the connection's next message (main thread).
    CNetMessage* ReadNext(CBufferManager& connection);
    // Whether connections that must log in are read by the login reader.
    bool ReadsLogins(const CBufferManager& c) const;
    CNetMessage* Reject(CBufferManager& c, const char* text, int type);
    void TakeInConnections(bool announce);
    CBufferPool& Pool() const { return *m_pool.load(); }

    CTransport* m_transport = nullptr;
    CHLDriver* m_linked = nullptr;
    int m_hostSide;

    std::mutex m_connLock;
    std::vector<CBufferManager*> m_removalQueue;
    std::vector<CBufferManager*> m_newQueue;
    std::vector<CBufferManager*> m_active;
    CBufferManager* m_localLink = nullptr;

    // The pool in use, and every pool this driver has used, kept alive until it goes.
    std::atomic<CBufferPool*> m_pool;
    std::vector<std::shared_ptr<CBufferPool>> m_pools;

    std::vector<CHLDriver*> m_linkedBy; // drivers whose linked driver is this one
    CTrafficCompressors m_compressors;
    // Raised (under m_waitLock) whenever input, a new or a lost connection arrives.
    void SignalInput();
    std::mutex m_waitLock;
    std::condition_variable m_waitCv;
    unsigned long long m_inputSignals = 0;
    BYTE m_scratch[kPacketPayloadSize + 4] = {};

    // The first usable connection of each player id up to kMaxPlayerId.
    std::array<CBufferManager*, kMaxPlayerId + 1> m_byPlayer{};
    std::atomic<bool> m_playerIndexStale{true};
    std::map<DWORD, TrafficRecord> m_traffic;
    // Changes whenever a record is made or goes: the connections' pointers to theirs are then
    // looked up again.
    unsigned m_trafficStamp = 1;
    std::function<void(CBufferManager&)> m_leaveHook;
    std::function<bool()> m_loginRequired;
    // The login reader, taken by the transport's threads under its lock.
    mutable std::mutex m_readerLock;
    std::shared_ptr<const LoginReader> m_loginReader;
    std::atomic<bool> m_readsLogins{false};
    // The last answer of m_loginRequired (true without one), for the transport's threads.
    std::atomic<bool> m_loginNeeded{true};
    CBufferManager* m_source = nullptr;
    bool m_reopenPending = false;
    std::atomic<size_t> m_inputLimit;
    int m_budget;
};

// Cuts one connection's received byte stream (header then payload, packet after packet) into
// packets and queues them. A header that fails the checks breaks the stream: the connection is
// marked faulty and nothing after it is taken; no later header is searched for.
class CPacketStream {
public:
    // badHeaderText: the warning a broken stream gives.
    explicit CPacketStream(CBufferManager& connection, const char* badHeaderText = nullptr);
    ~CPacketStream();
    CPacketStream(const CPacketStream&) = delete;
    CPacketStream& operator=(const CPacketStream&) = delete;

    // False once the stream is broken.
    bool Feed(const BYTE* data, size_t n);
    bool Broken() const { return m_broken; }

private:
    CBufferManager& m_conn;
    const char* m_badHeaderText;
    BYTE m_header[kPacketHeaderSize] = {};
    int m_headerHave = 0;
    CPacketBuffer* m_packet = nullptr;
    int m_payloadHave = 0;
    int m_payloadWant = 0;
    bool m_broken = false;
};
