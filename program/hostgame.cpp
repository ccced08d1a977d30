/*
 * Connects a game server to the AI: order messages pass from the host through handlers to the
 * orders object, which acts on the controller made last until it is released.
 */
#include "program/hostgame.h"

#include "ai/aicontroller.h"
#include "host/mission/missionloader.h"
#include "net/netmsg.h"

namespace {

// The order messages: 20 to 38. Types 34 and 35 carry other requests too, told apart by
// their sub-kind (CUnitOrders::IsOrder).
constexpr BYTE kFirstOrder = 20;
constexpr BYTE kLastOrder = 38;

} // namespace

CGameAiParts::CGameAiParts(CGameServer& host) : m_host(host), m_orders(host.GetWorld()) {
    for (int type = kFirstOrder; type <= kLastOrder; ++type) {
        // The handler keeps this object's address, so the host must not call it after these parts
        // are destroyed.
        m_host.SetOrderHandler(static_cast<BYTE>(type), [this](CNetMessage& message) {
            if (CUnitOrders::IsOrder(message))
                m_orders.Dispatch(message);
        });
    }
}

std::unique_ptr<CHostAi> CGameAiParts::MakeAi() {
    World& world = m_host.GetWorld();
    auto ai = std::make_unique<CAiController>(world, world.Map(), world.Players());
    ai->SetDebugSwitches(&m_host.debugSwitches);
    // The orders get a plain pointer while the caller owns the controller, so ReleaseAi has to
    // come before its destruction.
    m_orders.SetAi(ai.get());
    return ai;
}

void CGameAiParts::ReleaseAi(CHostAi& /*ai*/) {
    m_orders.SetAi(nullptr);
}

HostSetup GameHostSetup(HostSetup setup) {
    setup.aiParts = [](CGameServer& host) { return std::make_unique<CGameAiParts>(host); };
    if (!setup.missionLoader)
        setup.missionLoader = [](CGameServer& host) {
            return std::make_unique<CMissionLoader>(host);
        };
    return setup;
}
