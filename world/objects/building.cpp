/*
 * Sets up map buildings from rows of the building table, heals wells and works out damage. Create
 * finds a row by name, while the placing constructor is given the kind; both hand over to SetUp,
 * which copies the row's values and puts the building on the map. Tick raises a well's hit points,
 * but TakeDamage only returns an amount and leaves them as they are.
 */
#include "world/objects/building.h"

#include <string>

#include "world/objects/unitrecords.h"
#include "world/services/console.h"
#include "world/services/notifier.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

const CRuntimeClass Building::Class = RuntimeClassOf<Building, Token>("Building");

namespace {

// Wells regain a hit point once in this many rounds.
constexpr DWORD kRegainPeriod = 60;

} // namespace

Building::Building(World& world, BYTE buildingKind, const CLocation& location, int width,
                   int height)
    : Token(world, location) {
    // SetUp looks the row up by kind, so kind must be set first. Its result is dropped here: a
    // kind without a row keeps the default 50 hit points and stays off the map.
    kind = buildingKind;
    SetUp(width, height);
}

Building::~Building() {
    World* world = WorldOrNull();
    if (!world)
        return;
    // Id 0 means none was given, so there is nothing to free.
    if (id != 0)
        world->ObjectIds().Free(Id());
    if (CWorldMap* map = world->Map())
        map->RemoveBuilding(*this);
}

void Building::Create(std::string_view name) {
    // Cleared first, so that both early returns below leave a building of no kind with 50 hit
    // points.
    kind = 0;
    staticRow = nullptr;
    typeCode = 0;
    rowByte = 0;
    hitPoints = 50;
    maxHitPoints = 50;
    if (name.size() < 2)
        return;
    World& world = GetWorld();
    const int row = world.Tables().buildings.FindByName(name);
    if (row == 0) {
        world.Console().Post("Invalid building " + std::string(name) + " created.");
        return;
    }
    kind = static_cast<BYTE>(row);
    SetUp(0, 0);
}

bool Building::SetUp(int width, int height) {
    World& world = GetWorld();
    const BuildingLine* row = world.Tables().buildings.At(kind);
    if (kind == 0 || !row)
        return false;
    typeCode = kind;
    staticRow = row;
    rowByte = static_cast<BYTE>(row->Value(3));
    hitPoints = static_cast<short>(row->Value(4));
    maxHitPoints = hitPoints;
    // One non-zero side is enough to use the given footprint; the row's masks are then ignored.
    if (width != 0 || height != 0) {
        footprintWidth = static_cast<BYTE>(width);
        footprintHeight = static_cast<BYTE>(height);
        blockingMask = 0;
        // Footprint bits wrap at 32, so all ones also covers footprints of more than 32 cells.
        cellMask = 0xFFFFFFFFu;
    } else {
        footprintWidth = static_cast<BYTE>(row->Value(1));
        footprintHeight = static_cast<BYTE>(row->Value(2));
        blockingMask = static_cast<DWORD>(row->Value(5));
        cellMask = static_cast<DWORD>(row->Value(6));
    }
    CWorldMap* map = world.Map();
    return map && map->PlaceBuilding(*this);
}

void Building::Tick() {
    World& world = GetWorld();
    if (world.roundCounter % kRegainPeriod != 0)
        return;
    if (kind != kBuildingHealingWellKind && kind != kBuildingManaWellKind)
        return;
    // A well at 0 still regains; one below 0 does not.
    if (hitPoints < 0 || hitPoints >= maxHitPoints)
        return;
    ++hitPoints;
    world.Notifier().SendTokenChange(this, nullptr, 0);
}

int Building::TakeDamage(const DamageRecord* record, Unit* /*attacker*/) {
    if (!record || maxHitPoints == 0)
        return 0;
    World& world = GetWorld();
    // A span of 0 deals nothing, whatever the minimum.
    const int dealt =
        record->magicSpan != 0 ? record->magicMin + world.Rng().Random(record->magicSpan) - 5 : 0;
    // With a minimum of 10, a roll of 3 deals 10 + 3 - 5 = 8; with a minimum of 2 it deals 0.
    if (dealt <= 0)
        return 0;
    if (dealt >= hitPoints) {
        // A building that falls takes its casters with it.
        OwnerList<VirtualCaster>& casters = world.Casters();
        OwnerList<VirtualCaster>::Iter it;
        for (VirtualCaster* c = it.First(casters); c; c = it.Next()) {
            if (c->location == location)
                casters.RemoveAndDelete(c);
        }
    }
    return dealt;
}
