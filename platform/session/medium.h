// What sessions travel over: a medium carries datagrams between machines (a UDP socket, a serial
// line, a modem line, the in-process loopback network), and a provider makes media from
// addresses. The session service drives one medium from its own thread and from the callers of
// its operations; a medium is safe to send on from any thread while that thread receives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/session/session.h"

// How often a session's machines speak to each other when nothing else is said.
struct CSessionTiming {
    DWORD keepAliveMs = 500;
    // A machine not heard from this long is gone.
    DWORD silenceLimitMs = 5000;
    // A running session search asks again this often.
    DWORD searchIntervalMs = 250;
    // A request without an answer is sent again this often, and given up after the time-out.
    DWORD requestRetryMs = 200;
    DWORD requestTimeoutMs = 3000;
    // A machine that joined has this long to get its player into the game (to settle) before
    // it can be made to make way for a newcomer.
    DWORD joinLimitMs = 2000;
};

class CSessionMedium {
public:
    using Peer = CSessionService::Peer;

    virtual ~CSessionMedium() = default;
    virtual DPCAPS Caps() const = 0;
    virtual CSessionTiming Timing() const = 0;
    // Opens the way, as a session's host (it answers searches and takes callers) or as a
    // machine that searches and joins. Start may follow Close.
    virtual HRESULT Start(bool host) = 0;
    // DP_OK while datagrams can travel, DPERR_CONNECTING while the way is being made (a modem
    // dialling or waiting for a call), DPERR_NOCONNECTION once it failed or the line dropped.
    virtual HRESULT State() = 0;
    // DPERR_BUSY when the way out can't take the datagram now.
    virtual HRESULT SendTo(Peer peer, const BYTE* data, size_t size) = 0;
    // A session search, to every host the medium reaches.
    virtual HRESULT SendSearch(const BYTE* data, size_t size) = 0;
    // Waits up to timeoutMs for a datagram and gives its size (0: none came). It also moves the
    // medium's own work along (a modem's commands, a line's waiting output).
    virtual size_t Receive(Peer& from, BYTE* data, size_t capacity, int timeoutMs) = 0;
    // Closes the way (a modem hangs up).
    virtual void Close() = 0;
    // This machine's own address on the medium.
    virtual void LocalAddress(CDpAddress&) {}
    // The address a peer speaks from, without what tells apart the machines behind it (the
    // internet address of a UDP peer, without its port); a host limits the machines joining
    // from one address.
    virtual Peer AddressOf(Peer peer) const { return peer; }
    // Why the way could not be opened (the device and the system's reason); empty when
    // nothing failed.
    virtual std::string StartError() { return {}; }
};

class CSessionProvider {
public:
    virtual ~CSessionProvider() = default;
    // A medium for the address, or null with the reason.
    virtual std::unique_ptr<CSessionMedium> CreateMedium(const CDpAddress& address,
                                                         HRESULT& result) const = 0;
};

// The providers a session service may choose from, by GUID, with the names players see.
class CSessionProviders {
public:
    struct Entry {
        GUID guid;
        std::string name;
        std::shared_ptr<const CSessionProvider> provider;
    };

    // A second provider of a GUID replaces the first.
    void Add(const GUID& guid, std::string name, std::shared_ptr<const CSessionProvider> provider);
    const CSessionProvider* Find(const GUID& guid) const;
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// The providers of this system (serial cable, modem, UDP on the local network) with the
// settings from the settings store (see sessionsettings.h).
std::shared_ptr<const CSessionProviders> SystemSessionProviders();
