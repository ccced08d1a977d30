// The local network provider: sessions are announced and found by UDP datagrams sent to the
// announcement address (the network's broadcast address) or to a host named in the address, and
// every message travels as one UDP datagram. Delivery is not guaranteed.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/session/medium.h"
#include "platform/session/sessionwire.h"

struct CUdpSettings {
    // Where a host takes datagrams, and its session port (0: any free port; see BoundPort).
    std::string bindAddress = "0.0.0.0";
    WORD port = 16416;
    // Where searches go when the address names no host.
    std::string announceAddress = "255.255.255.255";
    DWORD maxMachines = 64;
    DWORD latencyMs = 100;
    DWORD timeoutMs = 1500;
    CSessionTiming timing{};
};

class CUdpProvider : public CSessionProvider {
public:
    explicit CUdpProvider(CUdpSettings settings);
    // The address's internet part, when it names a host (dotted or by name), is where this
    // machine's searches go.
    std::unique_ptr<CSessionMedium> CreateMedium(const CDpAddress& address,
                                                 HRESULT& result) const override;
    // The port the last host of this provider bound.
    WORD BoundPort() const { return m_bound->load(); }

private:
    CUdpSettings m_settings;
    std::shared_ptr<std::atomic<WORD>> m_bound;
};

// An IPv4 address in host order from a dotted text, or with look-up from a host name.
bool ResolveIpv4(const std::string& text, bool lookUp, DWORD& ip);
