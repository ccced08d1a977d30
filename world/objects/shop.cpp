#include "world/objects/building.h"
#include "world/objects/unit.h"
#include "world/services/notifier.h"
#include "world/world.h"

const CRuntimeClass Shop::Class = RuntimeClassOf<Shop, Building>("Shop");

Shop::~Shop() = default;

void Shop::SetMaxPrice(int price) {
    m_maxPrice = price;
    m_trade->SetMaxPrice(price);
}

void Shop::Tick() {
    m_trade->Tick([this](Unit& u) { Leave(u); });
}

bool Shop::Enter(Unit& unit) {
    if (!m_trade->Enter(unit))
        return false;
    if (GetWorld().multiplayerMission)
        unit.LeaveMap();
    return true;
}

void Shop::Leave(Unit& unit) {
    // A unit that is not inside stays where it is.
    if (!m_trade->FindInstance(unit))
        return;
    m_trade->Leave(unit);
    World& world = GetWorld();
    if (world.multiplayerMission)
        unit.ReturnToMap();
    // Everyone in the mission hears of the shop again.
    world.Notifier().SendTokenChange(this, nullptr, 0);
}
