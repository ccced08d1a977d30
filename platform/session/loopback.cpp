/*
 * Joins media in one process through a shared network object that keeps an inbox for each attached
 * machine. A medium gets its machine number from Attach at Start and passes it with every send and
 * receive; 0 means not attached. Send decides what becomes of a datagram, Put files it with the
 * time it falls due, and Take waits for one that is due. One mutex guards the network's changing
 * state, and a medium's own mutex guards only its number.
 */
#include "platform/session/loopback.h"

#include <algorithm>

namespace {

class CLoopbackMedium : public CSessionMedium {
public:
    explicit CLoopbackMedium(std::shared_ptr<CLoopbackNetwork> network)
        : m_net(std::move(network)) {}
    ~CLoopbackMedium() override { Close(); }

    DPCAPS Caps() const override {
        const CLoopbackSettings& s = m_net->Settings();
        DPCAPS caps;
        caps.dwFlags = s.guaranteed ? DPCAPS_GUARANTEEDSUPPORTED : 0;
        caps.dwMaxBufferSize = s.maxMessage;
        caps.dwMaxPlayers = s.maxMachines;
        caps.dwLatency = s.latencyMs;
        caps.dwTimeout = s.timeoutMs;
        return caps;
    }
    CSessionTiming Timing() const override { return m_net->Settings().timing; }
    HRESULT Start(bool host) override {
        std::lock_guard<std::mutex> lock(m_lock);
        // A second Start keeps the number; a Start after Close attaches as a new machine.
        if (!m_self)
            m_self = m_net->Attach(host);
        return DP_OK;
    }
    HRESULT State() override { return DP_OK; }
    HRESULT SendTo(Peer peer, const BYTE* data, size_t size) override {
        return m_net->Send(Self(), peer, data, size);
    }
    HRESULT SendSearch(const BYTE* data, size_t size) override {
        return m_net->Search(Self(), data, size);
    }
    // Self gives up the medium's lock before the network waits, so Close can run while another
    // thread is receiving.
    size_t Receive(Peer& from, BYTE* data, size_t capacity, int timeoutMs) override {
        return m_net->Take(Self(), from, data, capacity, timeoutMs);
    }
    void Close() override {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_self)
            m_net->Detach(m_self);
        m_self = 0;
    }

private:
    Peer Self() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_self;
    }
    std::shared_ptr<CLoopbackNetwork> m_net;
    std::mutex m_lock;
    Peer m_self = 0;
};

} // namespace

// The address is not used: the media of one provider all share its network.
std::unique_ptr<CSessionMedium> CLoopbackProvider::CreateMedium(const CDpAddress&,
                                                                HRESULT& result) const {
    result = DP_OK;
    return std::make_unique<CLoopbackMedium>(m_network);
}

void CLoopbackNetwork::SetFilter(Filter filter) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_filter = std::move(filter);
}

void CLoopbackNetwork::SetDelay(DWORD ms) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_delayMs = ms;
}

void CLoopbackNetwork::SetBusy(int sends) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_busy = sends;
}

void CLoopbackNetwork::Silence(Peer machine, bool silent) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_machines.find(machine);
    if (it != m_machines.end())
        it->second.silent = silent;
}

std::vector<CLoopbackNetwork::Peer> CLoopbackNetwork::Machines() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_order;
}

size_t CLoopbackNetwork::SearchesSent() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_searches;
}

// Numbers start at 1 and count up, so 0 stays free for "not attached" and a restarted machine gets
// a new one. m_order keeps the numbers of detached machines too.
CLoopbackNetwork::Peer CLoopbackNetwork::Attach(bool host) {
    std::lock_guard<std::mutex> lock(m_lock);
    const Peer self = m_next++;
    m_machines[self].host = host;
    m_order.push_back(self);
    return self;
}

void CLoopbackNetwork::Detach(Peer self) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_machines.erase(self);
    // Messages held back to or from the machine go with it, as nothing can release them any more.
    std::erase_if(m_held, [&](const auto& way) {
        return way.first.first == self || way.first.second == self;
    });
}

// Called with m_lock held. A datagram for a machine that isn't attached vanishes, as on a real
// network, and the sender isn't told.
void CLoopbackNetwork::Put(Peer from, Peer to, std::vector<BYTE> bytes, Clock::time_point due) {
    const auto it = m_machines.find(to);
    if (it == m_machines.end())
        return;
    it->second.inbox.push_back({from, std::move(bytes), due});
    // All receivers share one condition variable, so each is woken to look in its own inbox.
    m_arrived.notify_all();
}

HRESULT CLoopbackNetwork::Send(Peer from, Peer to, const BYTE* data, size_t size) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto sender = m_machines.find(from);
    if (sender == m_machines.end())
        return DPERR_NOCONNECTION;
    CDatagram d;
    const bool isData = ReadDatagram(data, size, d) && d.kind == DatagramKind::data;
    // Only data messages use up the busy count, which all senders share.
    if (isData && m_busy > 0) {
        --m_busy;
        return DPERR_BUSY;
    }
    // The sender sees success, as it would when datagrams are lost on the way.
    if (sender->second.silent)
        return DP_OK;
    std::vector<BYTE> bytes(data, data + size);
    const auto now = Clock::now();
    // The service's own datagrams skip the filter and arrive at once; they don't release held
    // messages either.
    if (!isData) {
        Put(from, to, std::move(bytes), now);
        return DP_OK;
    }
    LoopbackFate fate = LoopbackFate::deliver;
    // The filter runs under m_lock, which is not recursive, so a call back into the network would
    // deadlock.
    if (m_filter)
        fate = m_filter({d.from, d.to, d.message, d.messageSize});
    auto& held = m_held[{from, to}];
    switch (fate) {
    case LoopbackFate::drop:
        // Returning here leaves earlier held messages waiting: a dropped message doesn't release
        // them, nor does another one held back.
        return DP_OK;
    case LoopbackFate::holdBack:
        held.push_back(std::move(bytes));
        return DP_OK;
    case LoopbackFate::delay:
        Put(from, to, std::move(bytes), now + std::chrono::milliseconds(m_delayMs));
        break;
    case LoopbackFate::duplicate:
        Put(from, to, bytes, now);
        Put(from, to, std::move(bytes), now);
        break;
    case LoopbackFate::deliver:
        Put(from, to, std::move(bytes), now);
        break;
    }
    // Reached when the message itself was queued. With A held back and B delivered, B is filed
    // first and A after it; the swap empties the list so that A arrives only once.
    std::vector<std::vector<BYTE>> released;
    released.swap(held);
    for (auto& b : released)
        Put(from, to, std::move(b), now);
    return DP_OK;
}

HRESULT CLoopbackNetwork::Search(Peer from, const BYTE* data, size_t size) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto sender = m_machines.find(from);
    if (sender == m_machines.end())
        return DPERR_NOCONNECTION;
    // Searches of a silenced machine are counted too.
    ++m_searches;
    if (sender->second.silent)
        return DP_OK;
    std::vector<Peer> hosts;
    // Hosts alone hear a search, and a host never hears its own.
    for (const auto& [peer, m] : m_machines)
        if (m.host && peer != from)
            hosts.push_back(peer);
    for (Peer h : hosts)
        Put(from, h, std::vector<BYTE>(data, data + size), Clock::now());
    return DP_OK;
}

// Gives the first datagram in filing order that is due, so a delayed one doesn't block those
// behind it. One longer than capacity is cut and its rest is lost.
size_t CLoopbackNetwork::Take(Peer self, Peer& from, BYTE* data, size_t capacity, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        // Looked up again on each pass, since the wait releases the lock and the machine may be
        // detached meanwhile.
        const auto it = m_machines.find(self);
        if (it == m_machines.end())
            return 0;
        auto& inbox = it->second.inbox;
        const auto now = Clock::now();
        auto next = deadline;
        for (auto d = inbox.begin(); d != inbox.end(); ++d) {
            if (d->due <= now) {
                const size_t n = std::min(d->bytes.size(), capacity);
                std::copy_n(d->bytes.begin(), n, data);
                from = d->from;
                inbox.erase(d);
                return n;
            }
            next = std::min(next, d->due);
        }
        // Tested after the inbox, so a time-out of 0 still takes a datagram that is already due.
        if (now >= deadline)
            return 0;
        // Sleeps until the deadline or the earliest due time: with a 100 ms time-out and a message
        // due in 30 ms, it wakes after 30. A new arrival wakes it sooner.
        m_arrived.wait_until(lock, next);
    }
}
