/*
 * Runs sessions over an exchangeable medium: finding them, hosting or joining one, and passing
 * messages between the host's players and those of its clients. A pump thread receives datagrams,
 * handles them and keeps the clocks for searches, keep-alives and silence. Calls that need a reply
 * put a slot in m_answers under a request number, send, and sleep until the pump fills it. m_lock
 * guards the shared state; events are set and callers' callbacks run after it is let go. A
 * connection has to be initialised before a search or Open, and Close stops the pump before it
 * closes the medium.
 */
#include "platform/session/session.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/endian.h"
#include "platform/session/medium.h"
#include "platform/session/sessionwire.h"

namespace {

// The pump waits this long for a datagram before it looks at its clocks again.
constexpr int kPumpWaitMs = 10;
// Each machine may create this many players.
constexpr size_t kPlayersPerMachine = 4;
// A host takes at most this many machines from one address (the medium's AddressOf).
constexpr size_t kMachinesPerAddress = 4;
// Sessions a search keeps, and at most this many from one address (the medium's AddressOf);
// sessions it has not heard of for a while are not reported.
constexpr size_t kMaxFound = 64;
constexpr size_t kSessionsPerSender = 4;
constexpr int kFoundStaleMs = 3000;
// How often a search's player-list wait lets its caller look at the window.
constexpr auto kListWaitSlice = std::chrono::milliseconds(10);
// Messages waiting for the local players.
constexpr size_t kMaxInboxBytes = size_t(16) << 20;

// One engine for each thread, so drawing numbers needs no lock.
std::mt19937& Random() {
    static thread_local std::mt19937 engine{std::random_device{}()};
    return engine;
}

bool IsZero(const GUID& g) {
    return g == GUID{};
}

std::uint64_t Rotl(std::uint64_t x, int bits) {
    return (x << bits) | (x >> (64 - bits));
}

// SipHash-2-4 of the bytes under the 128-bit key: the host's cookies, which nobody can make
// without the key.
std::uint64_t SipHash(const std::uint64_t key[2], const BYTE* data, size_t size) {
    std::uint64_t v0 = 0x736f6d6570736575ULL ^ key[0];
    std::uint64_t v1 = 0x646f72616e646f6dULL ^ key[1];
    std::uint64_t v2 = 0x6c7967656e657261ULL ^ key[0];
    std::uint64_t v3 = 0x7465646279746573ULL ^ key[1];
    const auto round = [&] {
        v0 += v1;
        v1 = Rotl(v1, 13);
        v1 ^= v0;
        v0 = Rotl(v0, 32);
        v2 += v3;
        v3 = Rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = Rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = Rotl(v1, 17);
        v1 ^= v2;
        v2 = Rotl(v2, 32);
    };
    // Whole blocks of 8 bytes are taken here; the 0 to 7 bytes left go into the last block with
    // the length.
    const size_t whole = size - size % 8;
    for (size_t i = 0; i < whole; i += 8) {
        std::uint64_t m = 0;
        // Read from the highest byte down, the block comes out little-endian on any machine.
        for (size_t j = 8; j-- > 0;)
            m = (m << 8) | data[i + j];
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
    // The length sits in the top byte, so inputs that differ only in trailing zeros hash
    // differently. The 16 bytes of a cookie leave no rest: the last block is then just 16 << 56.
    std::uint64_t last = std::uint64_t(size & 0xFF) << 56;
    for (size_t j = 0; j < size % 8; ++j)
        last |= std::uint64_t(data[whole + j]) << (8 * j);
    v3 ^= last;
    round();
    round();
    v0 ^= last;
    v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i)
        round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// A player's name as this machine sends or keeps it.
std::string CutName(const char* name) {
    // A null name becomes an empty one, and the cut counts bytes, not characters.
    std::string s = name ? name : "";
    if (s.size() > kMaxSessionPlayerName)
        s.resize(kMaxSessionPlayerName);
    return s;
}

} // namespace

GUID NewGuid() {
    std::uniform_int_distribution<unsigned> byte(0, 255);
    BYTE b[16];
    for (BYTE& x : b)
        x = static_cast<BYTE>(byte(Random()));
    // Byte 7 is the high byte of Data3, which is stored little-endian, so the version lands in its
    // top four bits: 0xAB becomes 0x4B.
    b[7] = static_cast<BYTE>((b[7] & 0x0F) | 0x40); // version 4
    // The two top bits become 10, the variant: 0xFF becomes 0xBF.
    b[8] = static_cast<BYTE>((b[8] & 0x3F) | 0x80);
    return GuidFromBytes(b);
}

// The first three fields go out little-endian and Data4 as it stands, so the bytes are the same on
// any machine. GuidFromBytes must mirror this order.
void GuidToBytes(const GUID& g, BYTE out[16]) {
    PutLE32(out, g.Data1);
    PutLE16(out + 4, g.Data2);
    PutLE16(out + 6, g.Data3);
    std::memcpy(out + 8, g.Data4, 8);
}

GUID GuidFromBytes(const BYTE in[16]) {
    GUID g{};
    g.Data1 = GetLE32(in);
    g.Data2 = GetLE16(in + 4);
    g.Data3 = GetLE16(in + 6);
    std::memcpy(g.Data4, in + 8, 8);
    return g;
}

// --- CDpAddress

void CDpAddress::Add(DpAddressPart part, const void* data, size_t size) {
    const BYTE* p = static_cast<const BYTE*>(data);
    // The bytes are copied, and a part that is already there is not replaced: an address may hold
    // several of one kind, in the order added.
    m_parts.emplace_back(part, std::vector<BYTE>(p, p + size));
}

void CDpAddress::AddText(DpAddressPart part, const std::string& text) {
    // The closing zero is stored with the text: "555" takes 4 bytes.
    Add(part, text.c_str(), text.size() + 1);
}

void CDpAddress::AddProvider(const GUID& provider) {
    BYTE b[16];
    GuidToBytes(provider, b);
    Add(DpAddressPart::serviceProvider, b, 16);
}

// The first part of the kind wins. The pointer leads into m_parts and must not be used after
// another Add.
const std::vector<BYTE>* CDpAddress::Find(DpAddressPart part) const {
    for (const auto& [kind, bytes] : m_parts)
        if (kind == part)
            return &bytes;
    return nullptr;
}

std::vector<std::string> CDpAddress::Texts(DpAddressPart part) const {
    std::vector<std::string> out;
    for (const auto& [kind, bytes] : m_parts)
        if (kind == part) {
            // The text ends at the first zero, or at the end of the part when it has none, so an
            // unterminated part is not read past its end.
            const auto end = std::find(bytes.begin(), bytes.end(), BYTE(0));
            out.emplace_back(bytes.begin(), end);
        }
    return out;
}

std::string CDpAddress::Text(DpAddressPart part) const {
    const auto texts = Texts(part);
    return texts.empty() ? std::string() : texts.front();
}

// A part of any size but 16 bytes counts as missing, and provider is then left untouched.
bool CDpAddress::Provider(GUID& provider) const {
    const auto* b = Find(DpAddressPart::serviceProvider);
    if (!b || b->size() != 16)
        return false;
    provider = GuidFromBytes(b->data());
    return true;
}

bool CDpAddress::ComPort(DPCOMPORTADDRESS& settings) const {
    const auto* b = Find(DpAddressPart::comPort);
    // The size must match exactly before the fixed offsets below are read.
    if (!b || b->size() != sizeof(DPCOMPORTADDRESS))
        return false;
    settings.dwComPort = GetLE32(b->data());
    settings.dwBaudRate = GetLE32(b->data() + 4);
    settings.dwStopBits = GetLE32(b->data() + 8);
    settings.dwParity = GetLE32(b->data() + 12);
    settings.dwFlowControl = GetLE32(b->data() + 16);
    return true;
}

// --- CSessionProviders

void CSessionProviders::Add(const GUID& guid, std::string name,
                            std::shared_ptr<const CSessionProvider> provider) {
    // A known GUID gets its new name and provider in place, so it keeps its position in the list.
    for (Entry& e : m_entries)
        if (e.guid == guid) {
            e.name = std::move(name);
            e.provider = std::move(provider);
            return;
        }
    m_entries.push_back({guid, std::move(name), std::move(provider)});
}

// The pointer is borrowed: the entry keeps the provider alive, and replacing the entry may end it.
const CSessionProvider* CSessionProviders::Find(const GUID& guid) const {
    for (const Entry& e : m_entries)
        if (e.guid == guid)
            return e.provider.get();
    return nullptr;
}

// --- CSessionService

CSessionService::CSessionService(std::shared_ptr<const CSessionProviders> providers)
    : m_providers(providers ? std::move(providers) : SystemSessionProviders()),
      m_nonce(static_cast<DWORD>(Random()())) {}

// The pump uses this object's members and has to be joined before they go; destroying a running
// std::thread would also end the program.
CSessionService::~CSessionService() {
    Close();
}

HRESULT
CSessionService::EnumConnections(const std::function<void(const GUID&, const std::string&)>& each) {
    for (const auto& e : m_providers->Entries())
        each(e.guid, e.name);
    return DP_OK;
}

// Works once for each service: Close keeps the medium, so a later call still gets
// DPERR_ALREADYINITIALIZED.
HRESULT CSessionService::InitializeConnection(const CDpAddress& address) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_medium)
        return DPERR_ALREADYINITIALIZED;
    GUID guid;
    if (!address.Provider(guid))
        return DPERR_INVALIDPARAMS;
    const CSessionProvider* provider = m_providers->Find(guid);
    if (!provider)
        return DPERR_UNAVAILABLE;
    HRESULT result = DP_OK;
    m_medium = provider->CreateMedium(address, result);
    // The provider's own reason is passed on when it gave one; no medium with a result that is not
    // an error becomes DPERR_UNAVAILABLE.
    if (!m_medium)
        return result < 0 ? result : DPERR_UNAVAILABLE;
    return DP_OK;
}

HRESULT CSessionService::GetCaps(DPCAPS* caps, DWORD) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_medium)
        return DPERR_UNINITIALIZED;
    if (!caps)
        return DPERR_INVALIDPARAMS;
    *caps = m_medium->Caps();
    return DP_OK;
}

// Called with the lock held. The medium runs either as host or as searcher, never both: a service
// that has searched is started as searcher, and creating a session on it is refused until Close.
HRESULT CSessionService::StartLocked(bool host) {
    if (!m_medium)
        return DPERR_UNINITIALIZED;
    if (m_started)
        return m_startedAsHost == host ? DP_OK : DPERR_INVALIDPARAMS;
    const HRESULT r = m_medium->Start(host);
    if (r < 0)
        return r;
    m_started = true;
    m_startedAsHost = host;
    // Cleared before the thread starts, or a pump started after an earlier Close would end at
    // once.
    m_stop = false;
    m_lastKeepAlive = Clock::now();
    m_pump = std::thread(&CSessionService::Pump, this);
    return DP_OK;
}

// Must be called without m_lock: the pump takes that lock in each round, and joining it while
// holding the lock would wait forever.
void CSessionService::StopPump() {
    m_stop = true;
    if (m_pump.joinable())
        m_pump.join();
}

// Doesn't wait for answers. The first call starts the search and usually reports nothing; the pump
// collects announcements, and later calls report what has come in so far.
HRESULT CSessionService::EnumSessions(const GUID& application, DWORD flags,
                                      const std::function<void(const DPSESSIONDESC&)>& found) {
    std::vector<DPSESSIONDESC> report;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_medium)
            return DPERR_UNINITIALIZED;
        if (flags & DPENUMSESSIONS_STOPASYNC) {
            m_searching = false;
            return DP_OK;
        }
        if (!(flags & DPENUMSESSIONS_ASYNC) || m_role != Role::none)
            return DPERR_INVALIDPARAMS;
        const HRESULT started = StartLocked(false);
        if (started < 0)
            return started;
        // Asking again for the same application keeps the list. Another application gets a new
        // search number, so late announcements for the old search are ignored.
        if (!m_searching || !(m_searchApp == application)) {
            m_searching = true;
            m_searchApp = application;
            m_searchId = ++m_nonce;
            m_found.clear();
            m_lastSearch = Clock::time_point{}; // the pump asks at once
        }
        const HRESULT state = m_medium->State();
        // A medium still connecting is not an error; the caller learns of it only when it asked
        // for the status.
        if (state == DPERR_CONNECTING)
            return (flags & DPENUMSESSIONS_RETURNSTATUS) ? DPERR_CONNECTING : DP_OK;
        if (state < 0)
            return DPERR_NOCONNECTION;
        const auto now = Clock::now();
        for (const Found& f : m_found) {
            // A silent session is skipped, not erased: last heard 3500 ms ago it is left out, and
            // a new announcement brings it back.
            if (now - f.seen > std::chrono::milliseconds(kFoundStaleMs))
                continue;
            if ((flags & DPENUMSESSIONS_AVAILABLE) &&
                f.desc.dwCurrentPlayers >= f.desc.dwMaxPlayers)
                continue;
            report.push_back(f.desc);
        }
    }
    // The reports were copied under the lock and are handed out without it, so the callback may
    // call the service.
    for (const DPSESSIONDESC& d : report)
        found(d);
    return DP_OK;
}

bool CSessionService::IsSearching() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_searching;
}

std::string CSessionService::StartError() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_medium ? m_medium->StartError() : std::string();
}

// Creating a session is done at once. Joining asks the host twice and blocks until it answers or
// the request times out; the pump has to run meanwhile to take in the answers.
HRESULT CSessionService::Open(const DPSESSIONDESC& desc, DWORD flags) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_medium)
        return DPERR_UNINITIALIZED;
    if (m_role != Role::none)
        return DPERR_INVALIDPARAMS;
    if (flags & DPOPEN_CREATE) {
        const HRESULT r = StartLocked(true);
        if (r < 0)
            return r;
        m_session = desc;
        // Each hosting gets an identity of its own, so datagrams for an earlier session don't
        // match this one.
        m_session.guidInstance = NewGuid();
        m_session.dwCurrentPlayers = 0;
        if (m_session.name.size() > 255)
            m_session.name.resize(255);
        m_role = Role::host;
        m_lost = false;
        // A new key for each session makes the cookies of earlier ones worthless. Each 64-bit half
        // is put together from two 32-bit draws.
        std::random_device random;
        for (std::uint64_t& k : m_cookieKey)
            k = (std::uint64_t{random()} << 32) ^ random();
        // Cookies count their periods from this moment.
        m_opened = Clock::now();
        return DP_OK;
    }
    if (!(flags & DPOPEN_JOIN))
        return DPERR_INVALIDPARAMS;
    const auto it = std::find_if(m_found.begin(), m_found.end(), [&](const Found& f) {
        return f.desc.guidInstance == desc.guidInstance;
    });
    // Only a session that the search has found can be joined, since its host's peer comes from the
    // list.
    if (it == m_found.end() || !m_started)
        return DPERR_NOSESSIONS;
    // A copy, because Ask lets the lock go while it waits and the pump may change m_found in that
    // time.
    const Found session = *it;
    m_session = session.desc; // answers are matched against it, and come from its host
    m_hostPeer = session.peer;
    // The join's answer carries the host's cookie; bringing it back shows the host that this
    // machine receives what it sends, and the answer to that is the place.
    CDatagram join;
    join.kind = DatagramKind::join;
    join.session = session.desc.guidInstance;
    join.request = ++m_nonce;
    Answer answer;
    HRESULT r = Ask(lock, session.peer, WriteDatagram(join), join.request, answer);
    // The second step runs only after a good first answer. The confirmation has its own request
    // number, which the host remembers to recognise a repeat.
    if (r >= 0 && answer.result == kAnswerOk) {
        CDatagram confirm;
        confirm.kind = DatagramKind::confirmJoin;
        confirm.session = session.desc.guidInstance;
        confirm.request = ++m_nonce;
        confirm.cookie = answer.cookie;
        r = Ask(lock, session.peer, WriteDatagram(confirm), confirm.request, answer);
    }
    if (r < 0 || answer.result != kAnswerOk) {
        // With the session cleared, a late answer to this attempt no longer matches anything.
        m_session = DPSESSIONDESC{};
        m_hostPeer = 0;
        return r < 0 ? r : DPERR_NONEWPLAYERS;
    }
    m_role = Role::client;
    // The silence limit counts from here; an older time could report the session as lost at once.
    m_hostHeard = Clock::now();
    m_lost = false;
    m_searching = false;
    return DP_OK;
}

// Says goodbye while the medium still works, then stops the pump, then closes the medium. The lock
// is let go between the steps because the pump needs it to finish its round. Does no harm when
// nothing was started.
HRESULT CSessionService::Close() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_medium && m_started) {
            CDatagram leave;
            leave.kind = DatagramKind::leave;
            leave.session = m_session.guidInstance;
            if (m_role == Role::host)
                for (const Machine& m : m_machines)
                    SendLocked(m.peer, WriteDatagram(leave));
            else if (m_role == Role::client && !m_lost)
                SendLocked(m_hostPeer, WriteDatagram(leave));
        }
    }
    StopPump();
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_medium && m_started)
        m_medium->Close();
    m_started = false;
    ResetSessionLocked();
    m_searching = false;
    m_found.clear();
    return DP_OK;
}

// Called with the lock held. Dropping the answer slots and waking the waiters makes a pending Ask
// return DPERR_NOCONNECTION instead of sleeping on. m_nextId is left alone, so player ids go on
// counting.
void CSessionService::ResetSessionLocked() {
    m_role = Role::none;
    m_session = DPSESSIONDESC{};
    m_lost = false;
    m_players.clear();
    m_machines.clear();
    m_inbox.clear();
    m_inboxBytes = 0;
    m_answers.clear();
    m_answered.notify_all();
}

// A host adds its player directly; a client asks the host, which gives out the id, and blocks
// until the answer. The event is kept as a bare pointer, so its owner must keep it alive while the
// player exists.
HRESULT CSessionService::CreatePlayer(DPID* id, const char* shortName, const char*,
                                      CWaitEvent* event, DWORD flags) {
    if (!id)
        return DPERR_INVALIDPARAMS;
    std::unique_lock<std::mutex> lock(m_lock);
    const std::string name = CutName(shortName);
    if (m_role == Role::host) {
        // The number is used up even when the server player's fixed id replaces it, which only
        // leaves a gap.
        DPID newId = m_nextId++;
        if (flags & DPPLAYER_SERVERPLAYER) {
            if (FindPlayer(DPID_SERVERPLAYER))
                return DPERR_CANTCREATEPLAYER;
            newId = DPID_SERVERPLAYER;
        }
        m_players.push_back({newId, name, true, 0, event});
        *id = newId;
        return DP_OK;
    }
    // The host refuses a name that breaks the rules, so a client doesn't ask with one.
    if (m_role != Role::client || (flags & DPPLAYER_SERVERPLAYER) || !IsSessionPlayerName(name))
        return DPERR_INVALIDPARAMS;
    if (m_lost)
        return DPERR_SESSIONLOST;
    CDatagram add;
    add.kind = DatagramKind::addPlayer;
    add.session = m_session.guidInstance;
    // Ask repeats the request under this one number, by which the host knows a repeat and doesn't
    // create a second player.
    add.request = ++m_nonce;
    add.name = name;
    Answer answer;
    const HRESULT r = Ask(lock, m_hostPeer, WriteDatagram(add), add.request, answer);
    if (r < 0)
        return r;
    // An id up to the server player's, or one already in use here, is not accepted even when the
    // host says yes.
    if (answer.result != kAnswerOk || answer.id <= DPID_SERVERPLAYER || FindPlayer(answer.id))
        return DPERR_CANTCREATEPLAYER;
    m_players.push_back({answer.id, name, true, 0, event});
    *id = answer.id;
    return DP_OK;
}

// A local player is removed, and a client tells its host. A remote player can be removed only by
// the host. Anything else is DPERR_INVALIDPLAYER.
HRESULT CSessionService::DestroyPlayer(DPID id) {
    Wake wake;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const Player* player = FindPlayer(id);
        if (!player)
            return DPERR_INVALIDPLAYER;
        if (!player->local) {
            // The host puts the player's machine out.
            const Machine* machine = m_role == Role::host ? FindMachine(player->peer) : nullptr;
            if (!machine)
                return DPERR_INVALIDPLAYER;
            // This removes the whole machine, so its other players go too.
            PutOut(machine, wake);
        } else {
            std::erase_if(m_players, [&](const Player& p) { return p.id == id; });
            if (m_role == Role::client && !m_lost) {
                CDatagram remove;
                remove.kind = DatagramKind::removePlayer;
                remove.session = m_session.guidInstance;
                remove.from = id;
                SendLocked(m_hostPeer, WriteDatagram(remove));
            }
        }
    }
    for (CWaitEvent* e : wake)
        e->Set();
    return DP_OK;
}

// For the host to call once a remote player is really in the game. From then on the player's
// machine no longer has to make way for others, and its places count in the announcement.
HRESULT CSessionService::SettlePlayer(DPID id) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_role != Role::host)
        return DPERR_INVALIDPARAMS;
    const Player* player = FindPlayer(id);
    Machine* machine = player && !player->local ? FindMachine(player->peer) : nullptr;
    if (!machine)
        return DPERR_INVALIDPLAYER;
    machine->settled = true;
    return DP_OK;
}

HRESULT CSessionService::Send(DPID from, DPID to, DWORD, const void* data, DWORD size) {
    // Null data is fine for an empty message.
    if (!data && size)
        return DPERR_INVALIDPARAMS;
    Wake wake;
    HRESULT result = DP_OK;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_medium || m_role == Role::none)
            return DPERR_INVALIDPARAMS;
        if (size > m_medium->Caps().dwMaxBufferSize || size > kSessionMaxMessage)
            return DPERR_INVALIDPARAMS;
        // Messages can be sent only in the name of a player of this machine.
        const Player* sender = FindPlayer(from);
        if (!sender || !sender->local)
            return DPERR_INVALIDPLAYER;
        if (m_role == Role::client && m_lost)
            return DPERR_SESSIONLOST;
        // A client sends everything to the host, whoever the target is; the host looks the target
        // up.
        Peer peer = m_hostPeer;
        if (m_role == Role::host) {
            const Player* target = FindPlayer(to);
            if (!target)
                return DPERR_INVALIDPLAYER;
            if (target->local) {
                Post(from, to, static_cast<const BYTE*>(data), size, wake);
                // Peer 0 marks a message that was delivered here and needs no datagram.
                peer = 0;
            } else {
                peer = target->peer;
            }
        }
        if (m_role == Role::client || peer != 0) {
            CDatagram d;
            d.kind = DatagramKind::data;
            d.session = m_session.guidInstance;
            d.from = from;
            d.to = to;
            d.message = static_cast<const BYTE*>(data);
            d.messageSize = size;
            const std::vector<BYTE> bytes = WriteDatagram(d);
            result = m_medium->SendTo(peer, bytes.data(), bytes.size());
            // Busy is the one send failure passed on: nothing went out, and the caller may try
            // again.
            if (result == DPERR_BUSY)
                return DPERR_BUSY;
            result = DP_OK; // a datagram lost on the way is the caller's to notice
        }
    }
    for (CWaitEvent* e : wake)
        e->Set();
    return result;
}

// One inbox serves all local players, oldest message first; to tells whose it is.
HRESULT CSessionService::Receive(DPID* from, DPID* to, DWORD, void* data, DWORD* size) {
    if (!size)
        return DPERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_inbox.empty())
        return DPERR_NOMESSAGES;
    Message& m = m_inbox.front();
    // The message stays in the inbox and size gets its length: 100 bytes offered a buffer of 64
    // set size to 100, and a second call with 100 gets it.
    if (!data || *size < m.data.size()) {
        *size = static_cast<DWORD>(m.data.size());
        return DPERR_BUFFERTOOSMALL;
    }
    if (!m.data.empty())
        std::memcpy(data, m.data.data(), m.data.size());
    *size = static_cast<DWORD>(m.data.size());
    if (from)
        *from = m.from;
    if (to)
        *to = m.to;
    m_inboxBytes -= m.data.size();
    m_inbox.pop_front();
    return DP_OK;
}

// Without an instance, or with that of the session this machine is in, the players known here are
// listed. Another instance has to be one the search found, and its host is asked.
HRESULT CSessionService::EnumPlayers(const GUID* instance,
                                     const std::function<void(DPID, const std::string&)>& each) {
    std::vector<std::pair<DPID, std::string>> list;
    bool found = false; // a session the search found, not the own one
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_medium)
            return DPERR_UNINITIALIZED;
        found = instance && (m_role == Role::none || !(*instance == m_session.guidInstance));
        if (!found) {
            if (m_role == Role::none)
                return DPERR_INVALIDPARAMS;
            for (const Player& p : m_players)
                list.emplace_back(p.id, p.shortName);
        } else if (!m_started || std::none_of(m_found.begin(), m_found.end(), [&](const Found& f) {
                       return f.desc.guidInstance == *instance;
                   })) {
            return DPERR_NOSESSIONS;
        }
    }
    if (found) {
        // Asked without the lock, which EnumPlayersOf takes itself. A host's list carries names
        // only, so the ids are given as 0.
        const HRESULT r = EnumPlayersOf(
            {*instance}, nullptr, [&](size_t, const std::string& n) { list.emplace_back(0, n); });
        if (r < 0)
            return r; // no answer
    }
    for (const auto& [id, name] : list)
        each(id, name);
    return DP_OK;
}

// Asks several found sessions side by side, so the wait is one request time-out in all and not one
// for each. The index given to each is the position in instances. Names that came in are reported
// even when the result is DPERR_TIMEOUT.
HRESULT
CSessionService::EnumPlayersOf(const std::vector<GUID>& instances,
                               const std::function<bool()>& keepGoing,
                               const std::function<void(size_t, const std::string&)>& each) {
    struct Asked {
        size_t index = 0;
        Peer peer = 0;
        std::vector<BYTE> request;
        DWORD nonce = 0;
    };
    std::vector<Asked> asked;
    std::vector<std::pair<size_t, std::string>> names;
    bool all = true;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_medium)
            return DPERR_UNINITIALIZED;
        if (!m_started)
            return DPERR_NOSESSIONS;
        for (size_t i = 0; i < instances.size(); ++i) {
            const auto it = std::find_if(m_found.begin(), m_found.end(), [&](const Found& f) {
                return f.desc.guidInstance == instances[i];
            });
            if (it == m_found.end())
                continue;
            // Padded to the largest list: a host answers a stranger with no more than it sent.
            CDatagram ask;
            ask.kind = DatagramKind::listPlayers;
            ask.session = instances[i];
            ask.request = ++m_nonce;
            ask.padding = kPlayerListRequestSize - (kDatagramHeaderSize + 4);
            asked.push_back({i, it->peer, WriteDatagram(ask), ask.request});
            // The slot has to exist before the request goes out, since an answer without one is
            // dropped.
            m_answers[ask.request] = Answer{};
        }
        const CSessionTiming timing = m_medium->Timing();
        const auto deadline = Clock::now() + std::chrono::milliseconds(timing.requestTimeoutMs);
        // A time long past, so the first round sends at once.
        Clock::time_point lastSent{};
        // A slot that has vanished counts as done: Close removed it, and no answer can come.
        const auto waiting = [&](const Asked& a) {
            const auto it = m_answers.find(a.nonce);
            return it != m_answers.end() && !it->second.have;
        };
        for (;;) {
            const auto now = Clock::now();
            if (!m_started || now >= deadline || std::none_of(asked.begin(), asked.end(), waiting))
                break;
            // Every session is asked at once, and asked again while it has not answered.
            if (now - lastSent >= std::chrono::milliseconds(timing.requestRetryMs)) {
                lastSent = now;
                for (const Asked& a : asked)
                    if (waiting(a))
                        SendLocked(a.peer, a.request);
            }
            if (keepGoing) {
                // The callback runs without the lock and may call the service; the pump can also
                // work meanwhile.
                lock.unlock();
                const bool go = keepGoing();
                lock.lock();
                if (!go)
                    break;
            }
            // The wait gives the lock up so that the pump can fill slots, and lasts at most 10 ms
            // so that keepGoing is asked often.
            m_answered.wait_for(lock, kListWaitSlice);
        }
        for (const Asked& a : asked) {
            const auto it = m_answers.find(a.nonce);
            all = all && it != m_answers.end() && it->second.have;
            if (it == m_answers.end())
                continue; // the search's service was closed meanwhile
            for (std::string& n : it->second.names)
                names.emplace_back(a.index, std::move(n));
            m_answers.erase(it);
        }
        // A session the search doesn't know was never asked, and counts as unanswered: with three
        // instances, one unknown and two answers, the names of two are reported with
        // DPERR_TIMEOUT.
        all = all && asked.size() == instances.size();
    }
    for (const auto& [index, name] : names)
        each(index, name);
    return all ? DP_OK : DPERR_TIMEOUT;
}

HRESULT CSessionService::GetPlayerAddress(DPID id, CDpAddress* address) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_medium)
        return DPERR_UNINITIALIZED;
    // Only this machine's own address, under id 0, can be asked for.
    if (id != 0 || !address)
        return DPERR_INVALIDPLAYER;
    m_medium->LocalAddress(*address);
    return DP_OK;
}

// --- Requests and answers

HRESULT CSessionService::Ask(std::unique_lock<std::mutex>& lock, Peer to,
                             const std::vector<BYTE>& request, DWORD nonce, Answer& answer) {
    const CSessionTiming timing = m_medium->Timing();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timing.requestTimeoutMs);
    // Entered before sending, as an answer without a slot is dropped. The pump fills it, so Ask
    // must not run on the pump's own thread.
    m_answers[nonce] = Answer{};
    bool done = false;
    while (!done && Clock::now() < deadline && m_started) {
        m_medium->SendTo(to, request.data(), request.size()); // a busy way: asked again soon
        // The wait for one try ends at the deadline at the latest: with 200 ms left and a retry
        // time of 300 ms it lasts 200 ms.
        const auto retry =
            std::min(deadline, Clock::now() + std::chrono::milliseconds(timing.requestRetryMs));
        // The lock is free during the wait. A vanished slot also ends it, which is how Close
        // breaks off a request.
        done = m_answered.wait_until(lock, retry, [&] {
            const auto it = m_answers.find(nonce);
            return it == m_answers.end() || it->second.have;
        });
    }
    const auto it = m_answers.find(nonce);
    if (it == m_answers.end())
        return DPERR_NOCONNECTION; // the session was closed meanwhile
    // Read before the move below. The slot is removed on a time-out too, so a late answer finds
    // nothing to fill.
    const bool have = it->second.have;
    answer = std::move(it->second);
    m_answers.erase(it);
    return have ? DP_OK : DPERR_TIMEOUT;
}

// The result is ignored: a lost request is asked again, and a lost goodbye is made up for by the
// silence limit.
void CSessionService::SendLocked(Peer to, const std::vector<BYTE>& datagram) {
    m_medium->SendTo(to, datagram.data(), datagram.size());
}

// --- Local delivery

void CSessionService::Post(DPID from, DPID to, const BYTE* data, size_t size, Wake& wake) {
    Player* target = FindPlayer(to);
    // A message that would take the inbox past 16 MB is dropped without notice to the sender.
    if (!target || !target->local || m_inboxBytes + size > kMaxInboxBytes)
        return;
    m_inbox.push_back({from, to, std::vector<BYTE>(data, data + size)});
    m_inboxBytes += size;
    // An event shared by several players is noted once. It is set by the caller later, when the
    // lock is free, so the woken thread doesn't run straight into it.
    if (target->event && std::find(wake.begin(), wake.end(), target->event) == wake.end())
        wake.push_back(target->event);
}

// Each local player gets a copy of its own. A lost session is the type alone, 4 bytes; other
// messages also carry the player type and the id.
void CSessionService::PostSystem(DWORD type, DPID player, Wake& wake) {
    BYTE m[kSystemMessageSize];
    PutLE32(m, type);
    PutLE32(m + 4, DPPLAYERTYPE_PLAYER);
    PutLE32(m + 8, player);
    const size_t size = type == DPSYS_SESSIONLOST ? 4 : kSystemMessageSize;
    std::vector<DPID> local;
    for (const Player& p : m_players)
        if (p.local)
            local.push_back(p.id);
    for (DPID id : local)
        Post(DPID_SYSMSG, id, m, size, wake);
}

CSessionService::Player* CSessionService::FindPlayer(DPID id) {
    for (Player& p : m_players)
        if (p.id == id)
            return &p;
    return nullptr;
}

// The pointer leads into a vector: adding or removing a machine makes it invalid, and it has to be
// looked up again.
CSessionService::Machine* CSessionService::FindMachine(Peer peer) {
    for (Machine& m : m_machines)
        if (m.peer == peer)
            return &m;
    return nullptr;
}

void CSessionService::RemoveMachine(size_t index, Wake& wake) {
    const Peer peer = m_machines[index].peer;
    m_machines.erase(m_machines.begin() + static_cast<std::ptrdiff_t>(index));
    // The ids are noted before the players are erased, because the messages about them go out
    // afterwards, when the lists are already right.
    std::vector<DPID> gone;
    for (const Player& p : m_players)
        if (!p.local && p.peer == peer)
            gone.push_back(p.id);
    std::erase_if(m_players, [&](const Player& p) { return !p.local && p.peer == peer; });
    for (DPID id : gone)
        PostSystem(DPSYS_DESTROYPLAYERORGROUP, id, wake);
}

// The machine is told first, while its peer is still known. The pointer is dead after this call,
// as may be others into m_machines.
void CSessionService::PutOut(const Machine* machine, Wake& wake) {
    CDatagram leave;
    leave.kind = DatagramKind::leave;
    leave.session = m_session.guidInstance;
    SendLocked(machine->peer, WriteDatagram(leave));
    RemoveMachine(static_cast<size_t>(machine - m_machines.data()), wake);
}

size_t CSessionService::PlayersOf(const Machine& m) const {
    return static_cast<size_t>(
        std::count_if(m_players.begin(), m_players.end(),
                      [&](const Player& p) { return !p.local && p.peer == m.peer; }));
}

// A machine without a player holds one place, kept for the player it is about to create. No player
// gives 1, one player gives 1, two give 2.
size_t CSessionService::Places(const Machine& m) const {
    return std::max<size_t>(1, PlayersOf(m));
}

CSessionService::Room CSessionService::FindRoom(Peer address, const Machine* asking,
                                                Clock::time_point now) const {
    // Decides whether one more machine (asking is null) or one more player of asking fits, and
    // which unsettled machine would have to go for it. Nothing is changed here; the caller puts
    // makesWay out. Only remote machines are counted, not the host's own players.
    Room room;
    size_t used = 0;
    size_t fromAddress = 0;
    for (const Machine& m : m_machines) {
        used += Places(m);
        fromAddress += m.address == address;
    }
    // With no machine chosen yet, the first candidate wins.
    const auto earlier = [](const Machine* x, const Machine* y) {
        return !y || x->joined < y->joined;
    };
    // A machine has the join limit to get its player into the game before it can be made to
    // make way: a machine put out that joins again at once (and takes the next one's place)
    // can't go round its address's machines to the newest one, a real player still joining.
    const auto limit = std::chrono::milliseconds(m_medium->Timing().joinLimitMs);
    // The asking machine is left out, so a request never puts out its own sender.
    const auto mayMakeWay = [&](const Machine& m) {
        return !m.settled && &m != asking && now - m.joined >= limit;
    };
    // The places of machines that have not settled, by address, and the machine of each that
    // joined first of those that may make way.
    struct Held {
        size_t places = 0;
        const Machine* first = nullptr;
    };
    std::map<Peer, Held> held;
    for (const Machine& m : m_machines) {
        if (m.settled)
            continue;
        // The places of a machine still within its join limit count for its address, although it
        // can't be chosen; first stays null when no machine of the address can.
        Held& h = held[m.address];
        h.places += Places(m);
        if (mayMakeWay(m) && earlier(&m, h.first))
            h.first = &m;
    }
    const auto own = held.find(address);
    // A newcomer from an address that has its machines: it takes the place of its address's
    // own first unsettled machine, or none.
    if (!asking && fromAddress >= kMachinesPerAddress) {
        // This holds even when the session has places left: the limit of 4 machines for one
        // address is kept by exchanging, not by adding.
        room.makesWay = own == held.end() ? nullptr : own->second.first;
        room.ok = room.makesWay != nullptr;
        return room;
    }
    // A machine's first player takes the machine's own place.
    const size_t need = !asking || PlayersOf(*asking) > 0 ? 1 : 0;
    // With 8 places and 7 used a newcomer fits. With 8 used, a machine about to create its first
    // player still fits, as it needs none beyond its own.
    if (used + need <= m_session.dwMaxPlayers) {
        room.ok = true;
        return room;
    }
    // The address that holds the most such places gives one up when it holds more than the
    // newcomer's would.
    const size_t mine = own == held.end() ? 0 : own->second.places;
    const Held* most = nullptr;
    for (const auto& [a, h] : held)
        if (h.first && (!most || h.places > most->places ||
                        (h.places == most->places && earlier(h.first, most->first))))
            most = &h;
    // The + 1 is the newcomer. If its address holds 1, it would hold 2: an address with 3 gives
    // one up, one with 2 doesn't. Without this, two addresses could go on pushing each other out.
    if (most && most->places > mine + 1) {
        room = {true, most->first};
        return room;
    }
    // Next the newcomer's own address exchanges its oldest machine that may go, which leaves the
    // others' shares alone.
    if (own != held.end() && own->second.first) {
        room = {true, own->second.first};
        return room;
    }
    // Every address holds no more than the newcomer's: the machine that has waited longest
    // past the join limit without settling.
    for (const Machine& m : m_machines)
        if (mayMakeWay(m) && earlier(&m, room.makesWay))
            room.makesWay = &m;
    // When no machine may make way, the session is full.
    room.ok = room.makesWay != nullptr;
    return room;
}

// The check is made anew here, because the room may have gone since the join was answered.
DWORD CSessionService::AdmitMachine(Peer from, DWORD request, Clock::time_point now, Wake& wake) {
    const Peer address = m_medium->AddressOf(from);
    const Room room = FindRoom(address, nullptr, now);
    if (!room.ok)
        return kAnswerFull;
    // Done before the new machine is added: makesWay points into m_machines, and push_back may
    // move its elements.
    if (room.makesWay)
        PutOut(room.makesWay, wake);
    Machine m;
    m.peer = from;
    m.address = address;
    // Kept to recognise the same confirmation when it is sent again.
    m.joinNonce = request;
    m.joined = now;
    m.heard = now;
    m_machines.push_back(std::move(m));
    return kAnswerOk;
}

void CSessionService::AnswerAddPlayer(Peer from, const CDatagram& d, Clock::time_point now,
                                      Wake& wake) {
    CDatagram a;
    a.kind = DatagramKind::playerAdded;
    a.session = m_session.guidInstance;
    a.request = d.request;
    // Never null at this point: HandleLocked has already found the sender among the machines.
    Machine* machine = FindMachine(from);
    const auto done = machine->created.find(d.request);
    if (done != machine->created.end()) { // its answer went astray
        // A repeated request gets the answer it had before and creates nothing; a stored 0 stands
        // for a refusal.
        a.result = done->second ? kAnswerOk : kAnswerRefused;
        a.from = done->second;
        SendLocked(from, WriteDatagram(a));
        return;
    }
    // No room unless the name is valid, the machine has fewer than 4 players and fewer than 16
    // requests are remembered. Removed players' requests stay remembered, so the last limit also
    // bounds creating and removing in turns.
    Room room;
    if (IsSessionPlayerName(d.name) && PlayersOf(*machine) < kPlayersPerMachine &&
        machine->created.size() < 4 * kPlayersPerMachine)
        room = FindRoom(machine->address, machine, now);
    if (room.makesWay) {
        PutOut(room.makesWay, wake);
        // Putting a machine out erases it from the vector, so the old pointer may now lead to
        // another machine.
        machine = FindMachine(from);
    }
    a.result = kAnswerRefused;
    if (room.ok) {
        const DPID id = m_nextId++;
        m_players.push_back({id, d.name, false, from, nullptr});
        a.result = kAnswerOk;
        a.from = id;
        // Tells the host's local players of the newcomer.
        PostSystem(DPSYS_CREATEPLAYERORGROUP, id, wake);
    }
    // Refusals are remembered too, so a repeat can't turn into a second decision.
    machine->created[d.request] = a.from;
    SendLocked(from, WriteDatagram(a));
}

CSessionService::Clock::duration CSessionService::CookiePeriod() const {
    // As long as a machine may take to bring the cookie back (its confirmation asked again
    // until its request time-out); a cookie holds in its period and the next.
    const CSessionTiming timing = m_medium->Timing();
    // At least 1 ms, since Cookie divides by it.
    return std::chrono::milliseconds(
        std::max<DWORD>(1, std::max(timing.joinLimitMs, timing.requestTimeoutMs)));
}

// Binds the peer to the number of the period, so the host can check a cookie without having stored
// it. With periods of 10 s, a time 25 s after opening has number 2. The time must not lie before
// m_opened.
std::uint64_t CSessionService::Cookie(Peer peer, Clock::time_point at) const {
    const std::uint64_t number = static_cast<std::uint64_t>((at - m_opened) / CookiePeriod());
    BYTE bytes[16];
    PutLE32(bytes, static_cast<DWORD>(peer));
    PutLE32(bytes + 4, static_cast<DWORD>(peer >> 32));
    PutLE32(bytes + 8, static_cast<DWORD>(number));
    PutLE32(bytes + 12, static_cast<DWORD>(number >> 32));
    return SipHash(m_cookieKey, bytes, sizeof bytes);
}

// The current and the previous period are tried. With periods of 10 s, a cookie made at 19 s holds
// until just before 30 s, so one made at the end of a period still has a full one left. In the
// first period there is no earlier one to try.
bool CSessionService::CookieHolds(Peer peer, std::uint64_t cookie, Clock::time_point now) const {
    const auto period = CookiePeriod();
    return cookie == Cookie(peer, now) ||
           (now - m_opened >= period && cookie == Cookie(peer, now - period));
}

// Reports the loss once, although the silence, a failed medium and the host's goodbye may all lead
// here.
void CSessionService::LoseSession(Wake& wake) {
    if (m_lost)
        return;
    m_lost = true;
    PostSystem(DPSYS_SESSIONLOST, 0, wake);
}

// --- The pump

void CSessionService::Pump() {
    std::vector<BYTE> buffer(kMaxDatagram + 1);
    while (!m_stop.load()) {
        Peer from = 0;
        // Waits without m_lock, or the callers' threads would be held up by each wait.
        const size_t n = m_medium->Receive(from, buffer.data(), buffer.size(), kPumpWaitMs);
        Wake wake;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (n > 0)
                HandleLocked(from, buffer.data(), n, wake);
            // Runs after the datagram was handled, so one that has just come in counts before
            // silence is judged. It runs in rounds without a datagram as well.
            TickLocked(Clock::now(), wake);
        }
        // Set only now that the lock is free, as the woken threads will want it.
        for (CWaitEvent* e : wake)
            e->Set();
    }
}

void CSessionService::TickLocked(Clock::time_point now, Wake& wake) {
    const CSessionTiming timing = m_medium->Timing();
    const auto ms = [](DWORD n) { return std::chrono::milliseconds(n); };
    const HRESULT state = m_medium->State();
    // A medium still connecting is not a failure: the clocks below go on, but no search goes out
    // until it is ready.
    if (state < 0 && state != DPERR_CONNECTING) {
        // The way failed or the line dropped: nobody is left on the other side.
        while (!m_machines.empty())
            RemoveMachine(m_machines.size() - 1, wake);
        if (m_role == Role::client)
            LoseSession(wake);
        // Nothing can be sent over a failed medium, so the rest of the round is left out.
        return;
    }
    if (state == DP_OK && m_searching && now - m_lastSearch >= ms(timing.searchIntervalMs)) {
        CDatagram search;
        search.kind = DatagramKind::search;
        search.application = m_searchApp;
        search.request = m_searchId;
        const std::vector<BYTE> bytes = WriteDatagram(search);
        m_medium->SendSearch(bytes.data(), bytes.size());
        m_lastSearch = now;
    }
    // Counted down, because removing a machine moves those behind it, which have been looked at
    // already.
    for (size_t i = m_machines.size(); i-- > 0;)
        if (now - m_machines[i].heard > ms(timing.silenceLimitMs))
            RemoveMachine(i, wake);
    if (m_role == Role::client && !m_lost && now - m_hostHeard > ms(timing.silenceLimitMs))
        LoseSession(wake);
    if (now - m_lastKeepAlive >= ms(timing.keepAliveMs)) {
        // The other side drops a machine that stays silent past its limit, so this has to go out
        // even when there are no messages.
        m_lastKeepAlive = now;
        CDatagram alive;
        alive.kind = DatagramKind::keepAlive;
        alive.session = m_session.guidInstance;
        const std::vector<BYTE> bytes = WriteDatagram(alive);
        if (m_role == Role::host)
            for (const Machine& m : m_machines)
                m_medium->SendTo(m.peer, bytes.data(), bytes.size());
        else if (m_role == Role::client && !m_lost)
            m_medium->SendTo(m_hostPeer, bytes.data(), bytes.size());
    }
}

// The same way in as the pump's for a datagram that arrives by a direct call: it takes the lock
// itself and sets the events after it.
void CSessionService::HandleDatagram(Peer from, const BYTE* data, size_t size) {
    Wake wake;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_medium)
            return;
        HandleLocked(from, data, size, wake);
    }
    for (CWaitEvent* e : wake)
        e->Set();
}

// Called with the lock held. Searches, announcements and player lists come first, since they pass
// between machines that share no session. What follows must carry the session's GUID, and is then
// sorted by role: joining, client, host.
void CSessionService::HandleLocked(Peer from, const BYTE* data, size_t size, Wake& wake) {
    CDatagram d;
    if (!ReadDatagram(data, size, d))
        return;
    const auto now = Clock::now();
    // Fills a waiting slot. An answer nobody waits for, or a second one to the same request, is
    // ignored.
    const auto answer = [&](DWORD request, const std::function<void(Answer&)>& fill) {
        const auto it = m_answers.find(request);
        if (it == m_answers.end() || it->second.have)
            return;
        fill(it->second);
        it->second.have = true;
        m_answered.notify_all();
    };

    if (d.kind == DatagramKind::search) {
        if (m_role != Role::host || !(d.application == m_session.guidApplication))
            return;
        CDatagram a;
        a.kind = DatagramKind::announce;
        a.session = m_session.guidInstance;
        a.application = m_session.guidApplication;
        a.request = d.request;
        a.flags = m_session.dwFlags;
        a.maxMachines = m_session.dwMaxPlayers;
        // Machines that have not settled make way for a newcomer: their places are not counted.
        a.machines = 0;
        // With three settled machines of one player each and two unsettled ones, 3 places are
        // announced as taken.
        for (const Machine& m : m_machines)
            if (m.settled)
                a.machines += static_cast<DWORD>(Places(m));
        a.name = m_session.name;
        SendLocked(from, WriteDatagram(a));
        return;
    }
    if (d.kind == DatagramKind::announce) {
        // The number must be that of the running search, so announcements meant for an earlier one
        // don't get into the list.
        if (!m_searching || !(d.application == m_searchApp) || d.request != m_searchId ||
            IsZero(d.session))
            return;
        auto it = std::find_if(m_found.begin(), m_found.end(),
                               [&](const Found& f) { return f.desc.guidInstance == d.session; });
        const Peer address = m_medium->AddressOf(from);
        if (it == m_found.end()) {
            // One sender has only a few sessions listed: a host that announces many can't fill
            // the list or hold up the search's player lists.
            if (m_found.size() >= kMaxFound ||
                std::count_if(m_found.begin(), m_found.end(), [&](const Found& f) {
                    return f.address == address;
                }) >= static_cast<std::ptrdiff_t>(kSessionsPerSender))
                return;
            m_found.emplace_back();
            it = m_found.end() - 1;
        }
        // A session already listed is brought up to date even when the list is full; the limits
        // above hold for new entries only.
        it->peer = from;
        it->address = address;
        it->seen = now;
        it->desc.guidInstance = d.session;
        it->desc.guidApplication = d.application;
        it->desc.dwFlags = d.flags;
        it->desc.dwMaxPlayers = d.maxMachines;
        it->desc.dwCurrentPlayers = d.machines;
        it->desc.name = d.name;
        return;
    }
    if (d.kind == DatagramKind::listPlayers) {
        if (m_role != Role::host || !(d.session == m_session.guidInstance))
            return;
        // A machine that is not in the session gets no more bytes than it sent: the list would
        // otherwise let a small request with another's address send that address much more.
        const size_t budget = FindMachine(from) ? kMaxDatagram : size;
        CDatagram list;
        list.kind = DatagramKind::playerList;
        list.session = m_session.guidInstance;
        list.request = d.request;
        // The head counts against the budget as well as the names.
        size_t bytes = kPlayerListHeadSize;
        for (const Player& p : m_players) {
            const size_t name = ListedNameSize(p.shortName);
            // Stops at the first name that doesn't fit, even if a shorter one further on would:
            // the list is a beginning of the players, in their order.
            if (list.names.size() == kMaxListedPlayers || bytes + name > budget)
                break;
            list.names.push_back(p.shortName);
            bytes += name;
        }
        // A request smaller than the bare head gets no answer at all.
        if (bytes <= budget)
            SendLocked(from, WriteDatagram(list));
        return;
    }
    if (d.kind == DatagramKind::playerList) {
        // Names that break the name rules are not listed.
        std::erase_if(d.names, [](const std::string& n) { return !IsSessionPlayerName(n); });
        // Only the request number ties the list to its question, as no session has been joined at
        // this point.
        answer(d.request, [&](Answer& a) { a.names = std::move(d.names); });
        return;
    }

    // Everything else belongs to the session this machine hosts, joins or joined.
    if (!(d.session == m_session.guidInstance) || IsZero(d.session))
        return;
    if (d.kind == DatagramKind::joinAnswer || d.kind == DatagramKind::joinConfirmed) {
        // Valid only while Open is asking, which has set m_hostPeer and not yet a role. Once
        // joined, late repeats end here.
        if (m_role == Role::none && from == m_hostPeer)
            answer(d.request, [&](Answer& a) {
                a.result = d.result;
                a.cookie = d.cookie;
            });
        return;
    }
    if (m_role == Role::none)
        return;

    if (m_role == Role::client) {
        // A client listens to its host alone.
        if (from != m_hostPeer)
            return;
        switch (d.kind) {
        case DatagramKind::playerAdded:
            m_hostHeard = now;
            answer(d.request, [&](Answer& a) {
                a.result = d.result;
                a.id = d.from;
            });
            break;
        case DatagramKind::data:
            // After a loss nothing more is delivered, so the message about the loss stays the last
            // one.
            if (m_lost)
                break;
            m_hostHeard = now;
            if (const Player* p = FindPlayer(d.to); p && p->local)
                Post(d.from, d.to, d.message, d.messageSize, wake);
            break;
        case DatagramKind::keepAlive:
            m_hostHeard = now;
            break;
        case DatagramKind::leave:
            // The host's goodbye ends the session for the client's players just as silence would.
            LoseSession(wake);
            break;
        default:
            break;
        }
        return;
    }

    // The host. A join is answered with the cookie that the machine must bring back; nothing is
    // kept of it.
    if (d.kind == DatagramKind::join) {
        CDatagram a;
        a.kind = DatagramKind::joinAnswer;
        a.session = m_session.guidInstance;
        a.request = d.request;
        // Only looks for room and puts nobody out. A machine already in the session gets a cookie
        // in any case, since its confirmation will replace its old entry.
        const bool room = FindMachine(from) || FindRoom(m_medium->AddressOf(from), nullptr, now).ok;
        a.result = room ? kAnswerOk : kAnswerFull;
        a.cookie = room ? Cookie(from, now) : 0;
        SendLocked(from, WriteDatagram(a));
        return;
    }
    if (d.kind == DatagramKind::confirmJoin) {
        const Machine* known = FindMachine(from);
        CDatagram a;
        a.kind = DatagramKind::joinConfirmed;
        a.session = m_session.guidInstance;
        a.request = d.request;
        // The same request number means a repeat: it is answered again, and the machine keeps its
        // players.
        if (known && known->joinNonce == d.request) {
            a.result = kAnswerOk; // its answer went astray
        } else {
            // A wrong or outdated cookie gets no answer; the sender runs into its time-out.
            if (!CookieHolds(from, d.cookie, now))
                return;
            // The old entry goes first, with its players, or the machine would be in the list
            // twice and take its own place away.
            if (known) // the machine came again
                RemoveMachine(static_cast<size_t>(known - m_machines.data()), wake);
            a.result = AdmitMachine(from, d.request, now, wake);
        }
        SendLocked(from, WriteDatagram(a));
        return;
    }
    Machine* machine = FindMachine(from);
    if (!machine)
        return; // a machine that is not in the session
    // Any datagram of the session counts as a sign of life, which is why keep-alives need no case
    // below.
    machine->heard = now;
    switch (d.kind) {
    case DatagramKind::addPlayer:
        AnswerAddPlayer(from, d, now, wake);
        break;
    case DatagramKind::removePlayer: {
        // A machine can remove only its own players, not the host's or another machine's.
        const auto it = std::find_if(m_players.begin(), m_players.end(), [&](const Player& p) {
            return p.id == d.from && !p.local && p.peer == from;
        });
        if (it != m_players.end()) {
            m_players.erase(it);
            PostSystem(DPSYS_DESTROYPLAYERORGROUP, d.from, wake);
        }
        break;
    }
    case DatagramKind::data: {
        const Player* sender = FindPlayer(d.from);
        const Player* target = FindPlayer(d.to);
        // The sender must be a player of the machine that sent this, and the target a local one:
        // the host doesn't pass messages on from one client to another.
        if (sender && !sender->local && sender->peer == from && target && target->local)
            Post(d.from, d.to, d.message, d.messageSize, wake);
        break;
    }
    case DatagramKind::leave:
        // The index is taken from the pointer before the removal makes it invalid.
        RemoveMachine(static_cast<size_t>(machine - m_machines.data()), wake);
        break;
    default:
        break;
    }
}
