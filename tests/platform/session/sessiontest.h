// Helpers of the session service tests: a machine (a service with one player and its event),
// waiting with a time limit, and the messages a machine received.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/endian.h"
#include "platform/session/loopback.h"
#include "platform/session/modem.h"
#include "platform/session/session.h"
#include "tests/support/serialline.h"

namespace sessiontest {

inline constexpr GUID kApp = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

// Polls until the test holds or ten seconds have passed.
inline bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

struct Received {
    DPID from = 0;
    std::vector<BYTE> data;
    std::string Text() const { return std::string(data.begin(), data.end()); }
    // A system message's type and player.
    DWORD Type() const { return data.size() >= 4 ? GetLE32(data.data()) : 0; }
    DPID Player() const { return data.size() >= 12 ? GetLE32(data.data() + 8) : 0; }
};

inline std::shared_ptr<CSessionProviders> Providers(const GUID& guid,
                                                    std::shared_ptr<CSessionProvider> provider) {
    auto table = std::make_shared<CSessionProviders>();
    table->Add(guid, "test", std::move(provider));
    return table;
}

inline std::shared_ptr<CSessionProviders> Loopback(std::shared_ptr<CLoopbackNetwork> net) {
    return Providers(DPSPGUID_LOOPBACK, std::make_shared<CLoopbackProvider>(std::move(net)));
}

struct Machine {
    CWaitEvent event; // outlives the service that sets it
    CSessionService service;
    DPID player = 0;
    GUID app = kApp; // the application whose sessions it hosts and finds
    std::vector<Received> got;

    explicit Machine(std::shared_ptr<const CSessionProviders> providers)
        : service(std::move(providers)) {}

    HRESULT Init(const CDpAddress& address) { return service.InitializeConnection(address); }
    HRESULT Host(const std::string& name, DWORD maxMachines) {
        DPSESSIONDESC d;
        d.guidApplication = app;
        d.dwMaxPlayers = maxMachines;
        d.name = name;
        const HRESULT r = service.Open(d, DPOPEN_CREATE);
        if (r < 0)
            return r;
        return service.CreatePlayer(&player, name.c_str(), name.c_str(), &event,
                                    DPPLAYER_SERVERPLAYER);
    }
    // The sessions the search reports once it reports `count` of them (or after the wait).
    std::vector<DPSESSIONDESC> Search(size_t count = 1, DWORD flags = DPENUMSESSIONS_AVAILABLE,
                                      HRESULT* last = nullptr) {
        std::vector<DPSESSIONDESC> found;
        WaitFor([&] {
            found.clear();
            const HRESULT r = service.EnumSessions(
                app, flags | DPENUMSESSIONS_ASYNC | DPENUMSESSIONS_RETURNSTATUS,
                [&](const DPSESSIONDESC& d) { found.push_back(d); });
            if (last)
                *last = r;
            return found.size() >= count || (r < 0 && r != DPERR_CONNECTING);
        });
        return found;
    }
    HRESULT Join(const DPSESSIONDESC& session, const std::string& name) {
        const HRESULT r = service.Open(session, DPOPEN_JOIN);
        if (r < 0)
            return r;
        return service.CreatePlayer(&player, name.c_str(), name.c_str(), &event, 0);
    }
    HRESULT SendText(DPID to, const std::string& text) {
        return service.Send(player, to, DPSEND_GUARANTEED, text.data(),
                            static_cast<DWORD>(text.size()));
    }
    // Takes in what has arrived.
    void Drain() {
        for (;;) {
            BYTE buf[8192];
            DWORD size = sizeof buf;
            DPID from = 0, to = 0;
            if (service.Receive(&from, &to, 0, buf, &size) != DP_OK)
                return;
            got.push_back({from, std::vector<BYTE>(buf, buf + size)});
        }
    }
    // Waits until a message satisfies the test; false after the wait.
    bool WaitMessage(const std::function<bool(const Received&)>& test) {
        return WaitFor([&] {
            event.Wait(5);
            Drain();
            for (const Received& r : got)
                if (test(r))
                    return true;
            return false;
        });
    }
    bool WaitText(const std::string& text) {
        return WaitMessage([&](const Received& r) { return r.from != 0 && r.Text() == text; });
    }
    bool WaitSystem(DWORD type, DPID player = 0) {
        return WaitMessage([&](const Received& r) {
            return r.from == DPID_SYSMSG && r.Type() == type && (!player || r.Player() == player);
        });
    }
};

// The exchange's two modems, "Modem A" and "Modem B", with short waits.
inline CModemSettings TestModems(const testing_support::PhoneExchange& exchange) {
    CModemSettings s;
    s.modems = {{"Modem A", exchange.PathA()}, {"Modem B", exchange.PathB()}};
    s.guardMs = 30;
    s.commandTimeoutMs = 2000;
    s.connectTimeoutMs = 5000;
    s.timing.keepAliveMs = 100;
    return s;
}

inline CDpAddress LoopbackAddress() {
    CDpAddress a;
    a.AddProvider(DPSPGUID_LOOPBACK);
    return a;
}

} // namespace sessiontest
