// Area effects: single blows, lasting areas on the cells' effect layers with their conflicts,
// and moving waves.
#include <algorithm>

#include "world/map/worldmap.h"
#include "world/objects/building.h"
#include "world/objects/spell.h"
#include "world/objects/spelleffect.h"
#include "world/objects/spellpatterns.h"
#include "world/objects/unit.h"
#include "world/services/notifier.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

constexpr int kShapeWall = 4;
// A lasting area hits whenever its lifetime reaches a multiple of this.
constexpr int kLastingHitPeriod = 16;
// A wave steps when its count is 0, then counts 2, 1, 0.
constexpr short kWaveStepGap = 2;
// The animations a wave shows on each cell it hits.
constexpr int kWaveAnimation = 16;
constexpr int kAcidAnimation = 18;

int SpellShape(const World& world, int spellId) {
    const SpellLine* row = world.Tables().spells.At(spellId);
    return row ? row->Value(SpellColumn::Shape) : 0;
}

// The area in the cell's slot of the layer when it was cast as the spell.
AreaEffect* AreaOfSpellAt(const CWorldMap& map, WORD cell, int spellId) {
    const MapCellEntry* entry = map.FindEntry(cell);
    if (!entry)
        return nullptr;
    SpellEffect* e = entry->effects[static_cast<size_t>(MapLayerOfSpell(spellId))].Get();
    return e && e->kind == spellId ? dynamic_cast<AreaEffect*>(e) : nullptr;
}

// Takes the area off the cell; announced unless told otherwise.
void RemoveFromCell(CWorldMap& map, AreaEffect& area, WORD cell, bool announce) {
    if (map.RemoveEffect(area, cell) && announce)
        area.GetWorld().Notifier().SendSpellArea(area, false);
}

// What an area of the spell does to the lasting areas on the cell, the area itself (when it
// lies there) included: fire removes the clouds, a freezing cloud the wall of fire, a wall of
// fire removes a poison cloud put on it, and light and darkness remove each other (only the
// removal of the one that was there is announced).
void ResolveConflicts(CWorldMap& map, WORD cell, int spellId, AreaEffect* incoming) {
    switch (spellId) {
    case kSpellFireBall:
    case kSpellWallOfFire:
        for (const int cloud : {kSpellPoisonCloud, kSpellFreezingCloud})
            if (AreaEffect* other = AreaOfSpellAt(map, cell, cloud))
                RemoveFromCell(map, *other, cell, true);
        break;
    case kSpellFreezingCloud:
        if (AreaEffect* fire = AreaOfSpellAt(map, cell, kSpellWallOfFire))
            RemoveFromCell(map, *fire, cell, true);
        break;
    case kSpellPoisonCloud:
        if (incoming && AreaOfSpellAt(map, cell, kSpellWallOfFire))
            RemoveFromCell(map, *incoming, cell, true);
        break;
    case kSpellLight:
    case kSpellDarkness: {
        const int rival = spellId == kSpellLight ? kSpellDarkness : kSpellLight;
        AreaEffect* other = AreaOfSpellAt(map, cell, rival);
        if (!other)
            break;
        RemoveFromCell(map, *other, cell, true);
        if (incoming)
            RemoveFromCell(map, *incoming, cell, false);
        break;
    }
    default:
        break;
    }
}

} // namespace

AreaEffect::AreaEffect(World& world, std::unique_ptr<Effect> carried, const CLocation& at, BYTE r)
    : SpellEffect(world, at), effect(std::move(carried)), radius(r) {}

AreaEffect::~AreaEffect() {
    // Before the references go: the cells find this area in their slots by them.
    if (placed && WorldOrNull())
        TakeOff();
    DropReferences();
}

void AreaEffect::Attach(Token& target) {
    if (effect)
        effect->Attach(target);
}

bool AreaEffect::Scorches() const {
    const auto* damage = dynamic_cast<const Effect_DirectDamage*>(effect.get());
    return damage && damage->damage.magicSpan != 0;
}

void AreaEffect::ApplyTo(Token* token) {
    if (!token || !effect || kind == kSpellWallOfEarth)
        return;
    const auto* damage = dynamic_cast<const Effect_DirectDamage*>(effect.get());
    if (kind == kSpellFireBall && damage) {
        // Once per cell of the footprint: each takes its share.
        const int cells = std::max(token->GetSize() * token->GetSize(), 1);
        Effect_DirectDamage share(*damage);
        share.damage.magicMin = static_cast<BYTE>(damage->damage.magicMin / cells);
        share.damage.magicSpan = static_cast<BYTE>(damage->damage.magicSpan / cells);
        share.Attach(*token);
    } else {
        effect->Attach(*token);
    }
    if (kind != kSpellLight && token->IsUnit() && token->GetMoveKind() != 0 && caster)
        BlameCaster(static_cast<Unit&>(*token), effect->MadeBySpell());
}

void AreaEffect::Act() {
    switch (Mode()) {
    case kAreaSingleBlow:
        ActSingleBlow();
        break;
    case kAreaLasting:
        ActLasting();
        break;
    case kAreaWave:
        ActWave();
        break;
    default:
        finished = 1;
        break;
    }
}

void AreaEffect::HitCell(WORD cell) {
    const CWorldMap* map = location.Map();
    const MapCellEntry* entry = map ? map->FindEntry(cell) : nullptr;
    if (!entry)
        return;
    // Each by reference: a hit may end another's part in the cell.
    const Ref<Unit> walker = entry->walker;
    const Ref<Unit> flyer = entry->flyer;
    const Ref<Building> building = entry->building;
    ApplyTo(walker.Get());
    ApplyTo(flyer.Get());
    ApplyTo(building.Get());
}

void AreaEffect::Scorch(WORD cell) {
    CWorldMap* map = location.Map();
    if (!map)
        return;
    ResolveConflicts(*map, cell, kind, nullptr);
    map->SetMark(cell & 0xFF, cell >> 8);
}

void AreaEffect::ActSingleBlow() {
    finished = 1;
    GetWorld().Notifier().SendSpellArea(*this, true);
    const CWorldMap* map = location.Map();
    if (!map)
        return;
    const bool scorches = Scorches();
    const int cx = location.X();
    const int cy = location.Y();
    for (int y = std::max(cy - radius, map->MinY()); y <= std::min(cy + radius, map->MaxY()); ++y) {
        for (int x = std::max(cx - radius, map->MinX()); x <= std::min(cx + radius, map->MaxX());
             ++x) {
            const WORD cell = PackCell(x, y);
            HitCell(cell);
            if (scorches)
                Scorch(cell);
        }
    }
}

template <class F>
void AreaEffect::ForEachLastingCell(F f) const {
    const CWorldMap* map = location.Map();
    if (!map)
        return;
    const int cx = location.X();
    const int cy = location.Y();
    if (SpellShape(GetWorld(), kind) == kShapeWall) {
        for (const CellOffset& c : WallPattern(direction))
            if (map->IsInside(cx + c.dx, cy + c.dy))
                f(cx + c.dx, cy + c.dy);
        return;
    }
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (std::abs(dx) + std::abs(dy) <= radius + 1 && map->IsInside(cx + dx, cy + dy))
                f(cx + dx, cy + dy);
        }
    }
}

void AreaEffect::Place() {
    CWorldMap* map = location.Map();
    if (!map)
        return;
    const bool scorches = Scorches();
    ForEachLastingCell([&](int x, int y) {
        const WORD cell = PackCell(x, y);
        if (map->BuildingAt(x, y) && (map->StaticFlags(cell) & kCellBlocksObstacle))
            return;
        if (kind == kSpellWallOfEarth) {
            if (!map->UnitAt(cell) && !map->UpperUnitAt(cell))
                map->AddEffect(*this, cell);
            return;
        }
        map->AddEffect(*this, cell);
        ResolveConflicts(*map, cell, kind, this);
        if (scorches)
            Scorch(cell);
    });
}

void AreaEffect::TakeOff() {
    CWorldMap* map = location.Map();
    if (!map)
        return;
    ForEachLastingCell([&](int x, int y) { map->RemoveEffect(*this, PackCell(x, y)); });
}

void AreaEffect::ActLasting() {
    if (!placed) {
        Place();
        GetWorld().Notifier().SendSpellArea(*this, true);
        placed = 1;
        return;
    }
    if (lifetime == 0) {
        TakeOff();
        GetWorld().Notifier().SendSpellArea(*this, false);
        placed = 0;
        finished = 1;
        return;
    }
    --lifetime;
    if (lifetime % kLastingHitPeriod != 0)
        return;
    const CWorldMap* map = location.Map();
    ForEachLastingCell([&](int x, int y) {
        const WORD cell = PackCell(x, y);
        if (map->EffectAt(*this, cell) != this)
            return;
        Unit* first = map->UnitAt(cell);
        ApplyTo(first ? first : map->UpperUnitAt(cell));
    });
}

void AreaEffect::ActWave() {
    if (lifetime != 0) {
        --lifetime;
        return;
    }
    lifetime = kWaveStepGap;
    World& world = GetWorld();
    CWorldMap* map = location.Map();
    if (map && effect) {
        const int cx = location.X();
        const int cy = location.Y();
        for (const CellOffset& c : WavePattern(kind, step, direction, world.Rng())) {
            const int x = cx + c.dx;
            const int y = cy + c.dy;
            if (!map->IsInside(x, y))
                continue;
            // The carried effect stands on the cell for the clients' animation there.
            effect->typeCode = static_cast<WORD>(kind * 2 + 9);
            effect->location = CLocation(x, y, map);
            world.Notifier().SendSpellAnim(*effect, kind == kSpellAcidStream ? kAcidAnimation
                                                                             : kWaveAnimation);
            HitCell(PackCell(x, y));
        }
    }
    if (++step >= WaveStepCount(kind))
        finished = 1;
}
