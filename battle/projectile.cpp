// The flight of a projectile: following its target, the step of each kind, the effects handed
// over, the explosion's marks on the ground, the smoke trail and the lightning bolts.
#include "battle/projectile.h"

#include <algorithm>

#include "battle/battleview.h"
#include "battle/effectshape.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"

// Moves a projectile through its life and applies what it does to the objects and cells it
// reaches. Launch sets place, owner and lifetime; each Tick then marks the old picture for
// redrawing, follows the target, runs the branch of its kind and counts ticksLeft down, returning
// 0 once the ticks are spent. A branch leaves its result in the position, frame, trail and
// effectPoints, which the drawing code reads. Objects are changed through HandOver and
// SetEffectEntry, the ground through Scorch and SetCellsOnFire, which share one walk over the 3 x
// 3 block.
const CRuntimeClass CProjectile::Class = {"CProjectile", static_cast<int>(sizeof(CProjectile)),
                                          0xFFFF, nullptr, &CGameObject::Class};

namespace {

// The falling star's sound when it lands.
constexpr int kFallingStarStep = 8;
constexpr int kFallingStarSound = 551;
// The explosion scorches the ground at step 7 and sets its cells on fire at step 3.
constexpr int kScorchStep = 7;
constexpr int kFireStep = 3;
// Water is terrain classes 8 to 11.
constexpr int kFirstWater = 8;
constexpr int kLastWater = 11;
// Chain lightning colours its bolts by target, seven colours round.
constexpr int kBoltColours = 7;

bool IsWater(WORD tile) {
    const int c = TerrainClassOf(tile);
    return c >= kFirstWater && c <= kLastWater;
}

// The lightning's frame at each step: it flares up, flickers and dies down.
int LightningFrame(int step, int frame) {
    // Steps 0 to 12 give 4 3 2 1 0 1 2 1 0 1 2 3 4, the same read backwards. DrawBolts picks the
    // sprite by this number and AddLight sets light of ten times it.
    switch (step) {
    case 0:
    case 12:
        return 4;
    case 1:
    case 11:
        return 3;
    case 2:
    case 6:
    case 10:
        return 2;
    case 3:
    case 5:
    case 7:
    case 9:
        return 1;
    case 4:
    case 8:
        return 0;
    default:
        // From step 13 on the frame stays as it was, so a longer lightning holds frame 4.
        return frame;
    }
}

// Kinds that travel onto their target and hand it their effect for as long as the host keeps
// it; 20 and 30 hand over a spark count instead.
bool HandsOverLasting(int kind) {
    switch (kind) {
    case 18:
    case 24:
    case 28:
    case 40:
    case 44:
    case 48:
    case 52:
    case 54:
    case 56:
    case 62:
    case 64:
        return true;
    default:
        return false;
    }
}

bool HandsOverSparks(int kind) {
    return kind == 20 || kind == 30;
}

} // namespace

bool SetEffectEntry(std::vector<DWORD>& effects, int effectId, DWORD count) {
    // The id sits in the high 16 bits and the count in the low 16: id 20 with count 32 is
    // 0x00140020. Ids must fit 16 bits, or the search below would not find them again.
    const DWORD entry = static_cast<DWORD>(effectId) << 16 | (count & 0xFFFF);
    for (DWORD& e : effects)
        if ((e >> 16) == static_cast<DWORD>(effectId)) {
            // Setting the same count again reports no change, which keeps HandOver from marking
            // the target dirty at every tick.
            const bool changed = e != entry;
            e = entry;
            return changed;
        }
    effects.push_back(entry);
    return true;
}

bool RemoveEffectEntry(std::vector<DWORD>& effects, int effectId) {
    const auto it = std::find_if(effects.begin(), effects.end(), [effectId](DWORD e) {
        return (e >> 16) == static_cast<DWORD>(effectId);
    });
    // Erasing the first match is enough for a list filled by SetEffectEntry, which keeps one entry
    // per id.
    if (it == effects.end())
        return false;
    effects.erase(it);
    return true;
}

CProjectile* AsProjectile(CGameObject* object) {
    // The class tag is tested before the static cast, so a null pointer or an object of another
    // class gives null.
    return object && object->ClassTag() == GameObjectClass::Projectile
               ? static_cast<CProjectile*>(object)
               : nullptr;
}

void CProjectile::Launch(int projectileKind, int x, int y, int ownerIndex, int ticks) {
    kind = projectileKind;
    // With the target at its own place every step comes out as 0, so the projectile stands still
    // until a target is set. stepCounter and trail are left as they are.
    posX = drawX = targetX = x;
    posY = drawY = targetY = y;
    height = targetHeight = 0;
    targetId = 0;
    owner = ownerIndex;
    ticksLeft = ticks;
    command = ProjectileFlying;
}

const CProjectileSpriteFile* CProjectile::Desc() const {
    return GetProjectileDesc(kind);
}

CGameObject* CProjectile::Target() const {
    return targetId != 0 && view ? view->ObjectAt(targetId) : nullptr;
}

int CProjectile::Tick() {
    // Merged before the lifetime test, so the tick that ends the projectile also redraws the place
    // it leaves. The sides are aligned to 32 pixels: screenX 100 gives 32 to 192.
    if (view)
        view->MergeDirty(RECT{(screenX - 64) & ~31, screenY - groundHeight - 64,
                              (screenX & ~31) + 96, screenY - groundHeight + 64});
    if (ticksLeft <= 0) {
        if (kind == ProjectileExplosion && view)
            view->FullRedraw = 1;
        return 0;
    }
    if (command == ProjectileFlying) {
        // A living target renews the goal at each tick. Once it is gone, the last values stay and
        // the projectile flies on to where the target was last seen.
        if (const CGameObject* target = Target()) {
            targetX = target->centreX;
            targetY = target->centreY;
            targetHeight = target->height;
            commandDirection = static_cast<signed char>(DirectionTo(targetX, targetY));
        }
        // The distance left is shared among the ticks left, so rounding is made up on the way: 100
        // units in 3 ticks go as 33, 33 and 34. The early return above keeps the divisor at 1 or
        // more.
        const int stepX = (targetX - posX) / ticksLeft;
        const int stepY = (targetY - posY) / ticksLeft;
        const int stepZ = (targetHeight - height) / ticksLeft;
        // Taken before the step, so that the trail's newest puff lies behind the body and not on
        // it.
        const DWORD before = static_cast<DWORD>(posX & 0xFFFF) | static_cast<DWORD>(posY) << 16;
        direction = commandDirection;
        // v is the step before counting and stepCounter the one after; the branches below use
        // both, so the first flying step of a new count has v 0 and stepCounter 1.
        const int v = stepCounter++;
        const CProjectileSpriteFile* desc = Desc();
        // 0 stands for no usable phase count and keeps the modulo below from dividing by zero.
        const int phases = desc && desc->phases > 0 ? desc->phases : 0;
        auto move = [&] {
            posX += stepX;
            posY += stepY;
            height += stepZ;
        };
        if (kind == ProjectileExplosion) {
            frame = phases ? (stepCounter / 2) % phases : 0;
            if (v == kScorchStep)
                Scorch();
            // Fire at step 3 comes before the scorching at step 7, and has to: SetCellsOnFire
            // passes over burnt cells, so the other order would stop the explosion's own fire.
            if (v == kFireStep)
                SetCellsOnFire();
        } else if (HandsOverLasting(kind) || HandsOverSparks(kind)) {
            // These kinds jump onto the target in one step and renew the effect at each tick.
            // Without a target they neither move nor change frame.
            if (CGameObject* target = Target()) {
                posX = targetX;
                posY = targetY;
                frame = stepCounter;
                HandOver(*target, HandsOverSparks(kind) ? HandedSparkCount : EffectLasting);
            }
        } else if (kind == ProjectileLightning || kind == ProjectileChainLightning) {
            frame = LightningFrame(v, frame);
        } else if (kind == ProjectileFallingStar) {
            move();
            frame = stepCounter;
            // stepCounter 8 is also the frame at which DrawBody turns from the falling picture to
            // the landing ones, so sound and picture change together.
            if (stepCounter == kFallingStarStep && view)
                view->PlayEffectAt(kFallingStarSound, posX, posY);
        } else if (kind == ProjectileStanding) {
            frame = v;
        } else {
            move();
            direction = commandDirection;
            frame = phases ? (stepCounter / 2) % phases : 0;
        }
        if (kind == ProjectileFireball || kind == ProjectileIceball) {
            // The oldest position leaves first, which holds the trail at six and lets DrawTrail
            // use the index as the puff's age.
            if (trail.size() >= TrailLength)
                trail.erase(trail.begin());
            trail.push_back(before);
        }
        UpdateEffects();
    }
    shownAction = command;
    // Counted down outside the flying branch, so a projectile with another command runs out as
    // well.
    --ticksLeft;
    drawX = posX;
    drawY = posY;
    return 1;
}

void CProjectile::HandOver(CGameObject& target, DWORD count) const {
    if (SetEffectEntry(target.effects, kind, count))
        target.dirty = 1;
}

// Calls visit(map, x, y) for the cells of the 3 x 3 block around the projectile that lie on the
// map.
template <class Visit>
static void ForEachBlockCell(CBattleView* view, int posX, int posY, Visit visit) {
    CTerrainMap* map = view ? view->TerrainMap() : nullptr;
    if (!map)
        return;
    // Positions are 256ths of a cell: 1408 >> 8 is cell 5, so the block covers cells 4 to 6.
    const int cx = posX >> 8, cy = posY >> 8;
    for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x)
            if (map->Contains(x, y))
                visit(*map, x, y);
}

void CProjectile::Scorch() {
    ForEachBlockCell(view, posX, posY, [](CTerrainMap& map, int x, int y) {
        WORD& tile = map.tiles[map.Index(x, y)];
        // Open water is not scorched, but a water cell with an object on it is.
        if (!IsWater(tile) || map.MapObject(x, y) != 0)
            tile |= TileBurnt;
    });
}

void CProjectile::SetCellsOnFire() {
    ForEachBlockCell(view, posX, posY, [this](CTerrainMap& map, int x, int y) {
        const WORD tile = map.Tile(x, y);
        if (tile & TileBurnt)
            return;
        const BYTE object = map.MapObject(x, y);
        // Map objects are stored as index plus 1, with 0 for none.
        const CObjectDesc* entry = object ? GetObjectDesc(object - 1) : nullptr;
        // Only a real object index is a fire form; -2 marks a rock's nature sound.
        const bool burns = entry && entry->fireObject >= 0;
        // Water cells are entered too, with or without an object. The key packs the cell as x + y
        // * 256, so (5, 3) is 773; x must stay below 256 to be told from the next row.
        if (burns || IsWater(tile))
            view->flashCells.Set(static_cast<WORD>(x + y * 256), 0);
    });
}

void CProjectile::UpdateEffects() {
    if (kind != ProjectileLightning && kind != ProjectileChainLightning)
        return;
    const double x0 = screenX, y0 = screenY - height - groundHeight;
    auto aim = [](const CGameObject& t, double* x, double* y) {
        *x = t.centreScreenX;
        *y = t.centreScreenY - t.groundHeight - t.height;
    };
    CEffectShape shape;
    // Cleared first, so that no bolt stays behind when its target is gone.
    effectPoints.clear();
    if (kind == ProjectileLightning) {
        if (const CGameObject* target = Target()) {
            double x1, y1;
            aim(*target, &x1, &y1);
            shape.AddBolt(x0, y0, x1, y1, ProjectileLightning);
            effectPoints = shape.points;
        }
        return;
    }
    // Each bolt starts at the projectile itself, so the bolts fan out and do not run from target
    // to target. The colour goes by the place in the list: a missing target leaves the others'
    // colours unchanged, and index 7 takes colour 0 again.
    for (size_t i = 0; i < targetList.size(); ++i) {
        const CGameObject* target = view ? view->ObjectAt(targetList[i]) : nullptr;
        if (!target)
            continue;
        double x1, y1;
        aim(*target, &x1, &y1);
        shape.AddBolt(x0, y0, x1, y1, static_cast<BYTE>(i % kBoltColours));
        effectPoints.insert(effectPoints.end(), shape.points.begin(), shape.points.end());
    }
}
