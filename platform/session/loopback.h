// The in-process loopback network of the tests: machines in one process exchange datagrams
// through a shared network object. Switches lose, repeat, hold back and delay the data messages
// (the service's own datagrams always arrive), make senders busy and silence a machine.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/session/medium.h"
#include "platform/session/sessionwire.h"

enum class LoopbackFate {
    deliver,
    drop,
    duplicate, // arrives twice
    holdBack,  // arrives right after the next data message on the same way
    delay,     // arrives after the network's delay
};

// One data message on its way.
struct CLoopbackMessage {
    DPID from = 0;
    DPID to = 0;
    const BYTE* data = nullptr;
    size_t size = 0;
};

struct CLoopbackSettings {
    bool guaranteed = false;
    DWORD maxMachines = 64;
    DWORD latencyMs = 100;
    DWORD timeoutMs = 1000;
    DWORD maxMessage = kSessionMaxMessage;
    CSessionTiming timing{100, 2000, 20, 50, 2000};
};

class CLoopbackNetwork {
public:
    using Peer = CSessionService::Peer;
    using Filter = std::function<LoopbackFate(const CLoopbackMessage&)>;

    explicit CLoopbackNetwork(CLoopbackSettings settings = {}) : m_settings(settings) {}

    const CLoopbackSettings& Settings() const { return m_settings; }
    // Decides the fate of each data message (called on the sender's thread; it must not use
    // the network). None: every message arrives once, in order.
    void SetFilter(Filter filter);
    void SetDelay(DWORD ms);
    // The next n data messages sent are refused as busy.
    void SetBusy(int sends);
    // Nothing a silenced machine sends arrives anywhere.
    void Silence(Peer machine, bool silent);
    // The machines whose media have started, numbered from 1 in the order they started.
    std::vector<Peer> Machines() const;
    // Session searches sent so far.
    size_t SearchesSent() const;

    // For the media.
    Peer Attach(bool host);
    void Detach(Peer self);
    HRESULT Send(Peer from, Peer to, const BYTE* data, size_t size);
    HRESULT Search(Peer from, const BYTE* data, size_t size);
    size_t Take(Peer self, Peer& from, BYTE* data, size_t capacity, int timeoutMs);

private:
    using Clock = std::chrono::steady_clock;
    struct Datagram {
        Peer from = 0;
        std::vector<BYTE> bytes;
        Clock::time_point due;
    };
    struct Machine {
        bool host = false;
        bool silent = false;
        std::deque<Datagram> inbox;
    };

    void Put(Peer from, Peer to, std::vector<BYTE> bytes, Clock::time_point due);

    const CLoopbackSettings m_settings;
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::map<Peer, Machine> m_machines;
    std::vector<Peer> m_order;
    Peer m_next = 1;
    Filter m_filter;
    DWORD m_delayMs = 0;
    int m_busy = 0;
    size_t m_searches = 0;
    // Held-back messages by way (from, to).
    std::map<std::pair<Peer, Peer>, std::vector<std::vector<BYTE>>> m_held;
};

class CLoopbackProvider : public CSessionProvider {
public:
    explicit CLoopbackProvider(std::shared_ptr<CLoopbackNetwork> network)
        : m_network(std::move(network)) {}
    std::unique_ptr<CSessionMedium> CreateMedium(const CDpAddress& address,
                                                 HRESULT& result) const override;

private:
    std::shared_ptr<CLoopbackNetwork> m_network;
};
