/*
 * Keeps its owner supplied with one group of units, found through a tag taken from the world's
 * object ids. Tick looks that group up anew and, only while it is missing or empty, runs the
 * countdown that leads to Produce. Produce builds, places and registers the units line by line,
 * then gives the whole group its order.
 */
#include "world/objects/outpost.h"

#include <memory>

#include "world/lists/unitgroup.h"
#include "world/objects/human.h"
#include "world/objects/player.h"
#include "world/services/ai.h"
#include "world/services/notifier.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

const CRuntimeClass Outpost::Class = RuntimeClassOf<Outpost, Building>("Outpost");

namespace {

// The range within which a produced group holds its ground.
constexpr int kHoldRange = 0;

// A unit of the line, or null when its row does not exist or makes no kind.
std::unique_ptr<Unit> MakeUnit(World& world, const Outpost::Production& line, const CLocation& at) {
    const CStaticData& tables = world.Tables();
    if (line.human != 0) {
        const HumanLine* row = tables.humans.At(line.unitRow);
        // Row 0 counts as no unit, even if the table has an entry there.
        if (!row || line.unitRow == 0)
            return nullptr;
        auto human = std::make_unique<Human>(world, at, row->name);
        return human->typeCode != 0 ? std::move(human) : nullptr;
    }
    const UnitLine* row = tables.units.At(line.unitRow);
    if (!row || line.unitRow == 0)
        return nullptr;
    auto unit = std::make_unique<Unit>(world, at, row->name);
    if (unit->typeCode == 0)
        return nullptr;
    unit->RollLoot();
    return unit;
}

} // namespace

Outpost::Outpost(World& world, const CLocation& location, Player* owner)
    : Building(world, location, owner), groupTag(world.ObjectIds().Alloc()) {
    cellMask = 0;
}

Outpost::~Outpost() {
    // An outpost made without a world keeps tag 0 and has nothing to give back.
    if (World* world = WorldOrNull(); world && groupTag > 0 && groupTag <= 0xFFFF)
        world->ObjectIds().Free(static_cast<WORD>(groupTag));
}

void Outpost::SetProduction(int unitRow, bool human, int count, int radius) {
    production.push_back({static_cast<WORD>(unitRow), static_cast<WORD>(human ? 1 : 0),
                          static_cast<WORD>(count), static_cast<WORD>(radius & 0xFF)});
    period = kPeriod;
    countdown = kPeriod;
}

void Outpost::Tick() {
    Building::Tick();
    Player* player = Owner();
    if (!player)
        return;
    // No pointer to the group is kept between ticks, because Player::RemoveUnit deletes an emptied
    // group of a side that is not computer-controlled.
    UnitGroup* group = player->groups.FindIf([&](const UnitGroup& g) { return g.tag == groupTag; });
    if (group && !group->IsEmpty())
        return;
    if (!group) {
        std::unique_ptr<UnitGroup> made = player->groups.NewGroup();
        made->tag = groupTag;
        made->owner = player;
        group = player->groups.Add(std::move(made));
    }
    // The test comes before the decrement: from 120, the next 120 ticks without units bring it to
    // 0, and the one after produces.
    if (countdown-- < 1) {
        Produce(*group);
        countdown = period;
    }
}

void Outpost::Produce(UnitGroup& group) {
    World& world = GetWorld();
    Player* player = Owner();
    for (const Production& line : production) {
        for (int i = 0; i < line.count; ++i) {
            if (world.ObjectIds().FreeCount() == 0)
                break; // a unit without an id could not be shown
            std::unique_ptr<Unit> unit = MakeUnit(world, line, location);
            if (!unit)
                continue;
            // Ends this line only; the next line, with its own radius, is still tried.
            if (!unit->PlaceNear(location.X(), location.Y(), line.radius & 0xFF))
                break;
            unit->owner = player;
            // The group takes ownership here, so the later steps use the reference, as the pointer
            // is now empty.
            Unit& placed = *group.AddUnit(std::move(unit));
            world.LiveUnits().AddWithNewId(placed);
            if (player)
                player->units.Add(placed);
            world.Notifier().SendTokenToAll(placed);
        }
    }
    // Runs even when no unit could be placed.
    if (CWorldAi* ai = world.Ai()) {
        ai->OrderHold(group, kHoldRange);
        if (instant >= 0)
            ai->ExecuteInstant(instant);
    }
}
