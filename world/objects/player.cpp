#include "world/objects/player.h"

#include "world/services/ai.h"
#include "world/world.h"

const CRuntimeClass Player::Class = RuntimeClassOf<Player, WorldObject>("Player");

Player::~Player() {
    DropReferences();
    if (World* world = WorldOrNull(); world && world->Ai())
        world->Ai()->RemovePlayer(*this);
    groups.Clear();
}

std::unique_ptr<Unit> Player::RemoveUnit(Unit& unit) {
    std::unique_ptr<Unit> taken;
    if (UnitGroup* group = unit.Group()) {
        taken = group->RemoveUnit(unit);
        const Player* groupOwner = group->Owner();
        if (group->IsEmpty() && groupOwner && !groupOwner->IsComputer())
            groups.RemoveAndDelete(group);
    }
    units.Remove(&unit);
    return taken;
}
