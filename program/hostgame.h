// The host as the game makes it: CGameAiParts gives each mission its AI controller
// (CAiController, with the host's debug switches) and carries the clients' orders to it, and
// GameHostSetup fills a host setup with them and the mission loader (CMissionLoader). The program's
// host is made with it; the host's own library links neither the AI nor the orders.
#pragma once

#include <memory>

#include "host/gameserver.h"
#include "host/orders/unitorders.h"

class CAiController;

class CGameAiParts final : public CHostAiParts {
public:
    // Routes the host's order messages (types 20 to 38; 34 and 35 only when they are orders)
    // to the orders, which act while a controller lives.
    explicit CGameAiParts(CGameServer& host);

    // A CAiController for the world's map and players, shown the host's debug switches; the
    // orders act on it.
    std::unique_ptr<CHostAi> MakeAi() override;
    // The orders stop acting on the controller.
    void ReleaseAi(CHostAi& ai) override;

    CUnitOrders& Orders() { return m_orders; }

private:
    CGameServer& m_host;
    CUnitOrders m_orders;
};

// The setup with the game's AI parts, and the mission loader unless the setup has one.
HostSetup GameHostSetup(HostSetup setup = {});
