/*
 * Plays out on the client what the host says of a unit, one tick at a time. ApplyKind works from
 * kind, so the host's kind must be set before it runs. Tick then spends ticksLeft on the current
 * command, moving the unit, choosing its frame and setting dirty; CUnit's RegisterInLayers reads
 * dirty to report the screen area to redraw, then clears it. UpdateFog sets fogState, which holds
 * back that report while the unit is out of sight. Positions count 256 to a cell.
 */
#include "battle/clientunit.h"

#include <cmath>
#include <cstring>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/infowindow.h"
#include "battle/itemcontainer.h"
#include "battle/monsters.h"
#include "battle/unitlooks.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/draw.h"
#include "shell/shellglobals.h"

const CRuntimeClass CUnit::Class = {"CUnit", static_cast<int>(sizeof(CUnit)), 0xFFFF, nullptr,
                                    &CGameObject::Class};
const CRuntimeClass CAirUnit::Class = {"CAirUnit", static_cast<int>(sizeof(CAirUnit)), 0xFFFF,
                                       nullptr, &CUnit::Class};

namespace {

// Kinds of the other humans that cast.
constexpr int kCasterKindA = 23;
constexpr int kCasterKindB = 24;
// The monster kind whose information shows its own mark.
constexpr int kMarkedMonster = 73;
constexpr BYTE kMonsterMark = 2;
// Cells of a unit's fog test and its layer's reach.
constexpr int kRevealLimit = 3;

// The light level of minimap marks.
constexpr LONG kMinimapLevel = 8;
// Part of the difficulty scaling of a monster's shown values.
constexpr int kEasyBonus = 50;

int Truncate(double v) {
    return static_cast<int>(v);
}

} // namespace

CUnit* AsUnit(CGameObject* object) {
    return object && object->IsUnit() ? static_cast<CUnit*>(object) : nullptr;
}

CUnit::CUnit() {
    drawX = drawY = 0;
}

CUnit::~CUnit() {
    ForgetPortrait(id);
}

const CUnitDesc* CUnit::Desc() const {
    return GetUnitDesc(kind);
}

// The footprint is square. An entry with a tile size of 0 or less also counts as 1, so the unit
// covers at least one cell.
int CUnit::GetWidthCells() const {
    const CUnitDesc* e = Desc();
    return e && e->tileSize > 0 ? e->tileSize : 1;
}

int CUnit::GetHeightCells() const {
    return GetWidthCells();
}

std::string_view CUnit::Name() const {
    // A name that fills the whole array has no terminating zero; strnlen stops at the array's end
    // where strlen would read on.
    return std::string_view(name, strnlen(name, sizeof name));
}

void CUnit::InitUnit(WORD objectId, int objectKind, int x, int y, int h, int ownerIndex, int dir,
                     int frameNo, int valueA, int hp) {
    const short keepMax = maxHitPoints;
    Init(objectId, objectKind, x, y, h, dir, frameNo, valueA, hp);
    maxHitPoints = keepMax;
    variant = objectKind;
    owner = ownerIndex;
    // This clears UnitFlagHidden too, which ApplyKind carries over for humans.
    unitFlags = 0;
}

// --- The kind

void CUnit::ApplyKind(int v) {
    // For an equipped human this call replaces the host's kind with 1. A second call would then
    // take the branch for other humans, so kind must be set to the host's value again before each
    // call.
    const int k = kind;
    if (IsEquippedHumanKind(k)) {
        variant = v;
        // The host's kinds: 33 + j, the first bit of j female, the second mage (the heroes are
        // 33 and 34 fighters, 35 and 36 mages, male and female).
        const int j = k - FirstHumanKind;
        // The flags are rebuilt and UnitFlagHidden alone survives, so UnitFlagHero has to be set
        // after this call to last. Kind 36 gives j = 3: both bits are set, a female mage.
        unitFlags = (unitFlags & UnitFlagHidden) | UnitFlagComposedHuman | UnitFlagPortraitStale;
        if (j & 1)
            unitFlags |= UnitFlagFemale;
        if (j & 2)
            unitFlags |= UnitFlagMage;
        kind = 1;
        return;
    }
    if (k >= 0 && k <= LastOtherHumanKind) {
        // The low seven bits are the variant and the top bit the sex: 0x83 is variant 3, female.
        variant = v & 0x7F;
        unitFlags = (unitFlags & UnitFlagHidden) | UnitFlagHuman | UnitFlagPortraitStale;
        if (v & 0x80)
            unitFlags |= UnitFlagFemale;
        if (k == kCasterKindA || k == kCasterKindB)
            unitFlags |= UnitFlagMage;
        return;
    }
    variant = v;
    // Kinds 26 to 32 and negative ones end here with the variant set and their flags and values
    // untouched.
    if (k < FirstMonsterKind)
        return;
    // A kind or variant without a prototype keeps the values it has.
    const CMonsterValues* proto = MonsterPrototype(k, v);
    if (!proto)
        return;
    body = proto->body;
    reaction = proto->reaction;
    mind = proto->mind;
    spirit = proto->spirit;
    hitPoints = proto->hitPoints;
    maxHitPoints = proto->maxHitPoints;
    mana = proto->mana;
    maxMana = proto->maxMana;
    combatValueA = proto->combatValueA;
    combatValueB = proto->combatValueB;
    combatValueC = proto->combatValueC;
    damageMin = proto->damageMin;
    damageRange = proto->damageRange;
    infoValueA = proto->infoValueA;
    sight = proto->sight;
    skills = proto->skills;
    protections = proto->protections;
    monsterFlag = k == kMarkedMonster ? kMonsterMark : 0;
    if (SessionMode != SessionSinglePlayer)
        return;
    // Scaling starts from the maximum just copied from the prototype, so repeated calls do not add
    // up. A maximum of 40 becomes 60 at difficulty 0 and 26 (from 26.4) at difficulty 1, and the
    // current hit points are raised or lowered to match it.
    switch (ClientCampaign().Difficulty()) {
    case 0:
        combatValueA = static_cast<WORD>(combatValueA + kEasyBonus);
        combatValueC = static_cast<WORD>(combatValueC + kEasyBonus);
        hitPoints = maxHitPoints = static_cast<short>(Truncate(maxHitPoints * 1.5));
        break;
    case 1:
        hitPoints = maxHitPoints = static_cast<short>(Truncate(maxHitPoints * 0.66));
        break;
    default:
        break;
    }
}

// --- The tick

void CUnit::SetSelected(int on) {
    if (!on)
        if (CInfoWindow* info = FindInfoWindow(); info && info->ShownObject() == this)
            ReturnDraggedItem();
    CGameObject::SetSelected(on);
}

int CUnit::Tick() {
    UpdateEffects();
    const CUnitDesc* e = Desc();
    if (ticksLeft == 0) {
        const bool idlePhases = e && e->idlePhases > 0 && e->idleSequenceLength > 0;
        // shownAction still holds the last command on the first idle tick, so the unit is redrawn
        // once more after its action ends.
        if (shownAction != 0 || !effects.empty() || idlePhases)
            dirty = 1;
        shownAction = 0;
        if (idlePhases) {
            ++stepCounter;
            frame = stepCounter % e->idleSequenceLength;
        } else {
            frame = stepCounter = 0;
        }
        CheckReveal();
        drawX = posX;
        drawY = posY;
        return 1;
    }

    dirty = 1;
    // Without an entry the delays are -1, which a step count running up from 0 does not meet, so
    // no sound or launch is tied to them.
    const int attackDelay = e ? e->attackDelay : -1;
    const int shootDelay = e ? e->shootDelay : -1;
    switch (command) {
    case CommandWalk: {
        // In a walk, targetX and targetY hold the distance still to go, not a place. Dividing by
        // the ticks left spreads the rounding: 10 over 3 ticks moves 3, 3 and 4. The last tick
        // divides by 1 and leaves nothing over.
        const int sx = targetX / ticksLeft;
        const int sy = targetY / ticksLeft;
        targetX -= sx;
        targetY -= sy;
        posX += sx;
        posY += sy;
        direction = commandDirection;
        // While walking, the counter adds up distance instead of ticks, so the legs keep pace with
        // the ground covered. A step of 30 by 40 adds 50, which from 0 gives frame 3.
        stepCounter = Truncate(std::sqrt(double(sx) * sx + double(sy) * sy) + stepCounter);
        drawX = posX;
        drawY = posY;
        frame = stepCounter / 16;
        break;
    }
    case CommandStrike:
        // The test comes before the count goes up: with a delay of 3 and a count from 0, the sound
        // plays on the fourth tick.
        if (stepCounter == attackDelay)
            PlayAttackSound();
        direction = commandDirection;
        frame = stepCounter++;
        drawX = posX;
        drawY = posY;
        break;
    case CommandTurn: {
        // A full circle is 256, 16 to a direction, and the turn takes the shorter way. From
        // heading 16 to direction 15, d is 224 and becomes -32; over two ticks the heading goes to
        // 0, then to -16, which wraps to 240, direction 15. An exact half turn goes the positive
        // way.
        int d = commandDirection * 16 - heading;
        if (d <= -128)
            d += 256;
        else if (d > 128)
            d -= 256;
        heading += d / ticksLeft;
        if (heading < 0)
            heading += 256;
        direction = heading >> 4;
        ++stepCounter;
        drawX = posX;
        drawY = posY;
        break;
    }
    case CommandPlace:
        // Here the target is an absolute position, unlike in a walk, and the unit jumps to it on
        // the first tick.
        posX = drawX = targetX;
        posY = drawY = targetY;
        frame = stepCounter++;
        break;
    case CommandShoot:
        if (stepCounter == shootDelay && e && e->projectile != 0)
            LaunchMissile();
        if (stepCounter == attackDelay)
            PlayAttackSound();
        direction = commandDirection;
        frame = stepCounter++;
        drawX = posX;
        drawY = posY;
        break;
    case CommandCast:
        if (stepCounter == attackDelay)
            PlayCastSound();
        if (stepCounter == shootDelay || (spellId == SpellLaunchAtOnce && stepCounter == 0))
            LaunchSpell();
        frame = stepCounter++;
        drawX = posX;
        drawY = posY;
        break;
    default:
        break;
    }
    shownAction = command;
    --ticksLeft;
    CheckReveal();
    if (selected) {
        PassToPanel(BattlePanel::InfoWindow, MsgViewChanged);
        PassToPanel(BattlePanel::StructureInfo, MsgViewChanged);
    }
    return 1;
}

// --- Layers, fog and sight

namespace {

// The screen area a unit covers, whole cells wide.
RECT UnitArea(const CUnit& u, const CUnitDesc& e) {
    // The sides are widened to multiples of 32, also left of 0. A sprite from 70 to 120 gives 64
    // to 128. Top and bottom stay exact, raised by the ground height and the unit's own height.
    const int left = (u.centreScreenX - e.centerX) & ~31;
    const int right = ((u.centreScreenX - e.centerX + e.width) & ~31) + 32;
    const int top = u.centreScreenY - u.groundHeight - u.height - e.centerY;
    return RECT{left, top, right, top + e.height};
}

} // namespace

void CUnit::RegisterInLayers() {
    const bool fallen = lifeState >= LifeRemains || (unitFlags & UnitFlagHidden);
    RegisterInLayer(fallen ? LayerFallen : LayerWalking, this);
    if (!Animation && fogState == 0 && dirty && view)
        if (const CUnitDesc* e = Desc())
            view->MergeDirty(UnitArea(*this, *e));
    dirty = 0;
}

void CAirUnit::RegisterInLayers() {
    // Flyers neither test nor clear dirty here.
    RegisterInLayer(LayerFlying, this);
    if (!Animation && fogState == 0 && view)
        if (const CUnitDesc* e = Desc())
            view->MergeDirty(UnitArea(*this, *e));
}

void CUnit::CheckReveal() {
    // Life state 2 still passes, though the layers and the minimap already treat it as remains.
    if (lifeState < kRevealLimit)
        CGameObject::CheckReveal();
}

void CUnit::RevealAround() {
    if (lifeState < kRevealLimit)
        CGameObject::RevealAround();
}

void CUnit::DrawOnMinimap(int left, int top, int shift) {
    if (lifeState >= LifeRemains || (unitFlags & UnitFlagHidden))
        return;
    const int x = posX >> 8, y = posY >> 8;
    if (SightBitsAt(x, y) != TileSightBits)
        return;
    const CPlayer* entry = view ? view->PlayerAt(owner) : nullptr;
    const CGamePalette* palette = GetHumanPalette(entry ? entry->colour : 0);
    const WORD* row = palette ? palette->Row(kMinimapLevel) : nullptr;
    if (!row)
        return;
    const WORD colour = row[PlayerRampColour];
    const int cx = x - CBattleView::MapBorder, cy = y - CBattleView::MapBorder;
    // Any negative shift halves the scale: cell 12 past the border lands on pixel 6, shared by
    // four cells, and the unit drawn last gives the colour. With shift 1 the same cell starts at
    // pixel 24 and is 2 wide.
    if (shift < 0) {
        FillRect(left + (cx >> 1), top + (cy >> 1), left + (cx >> 1) + 1, top + (cy >> 1) + 1,
                 colour);
        return;
    }
    // Keeps the shift count within the 0 to 31 that a 32-bit shift allows.
    const int s = shift & 31;
    const int size = 1 << s;
    FillRect(left + (cx << s), top + (cy << s), left + (cx << s) + size, top + (cy << s) + size,
             colour);
}

int CUnit::UpdateFog() {
    // Being taken off the map is tested first, so it hides even units whose owner shares sight.
    if (unitFlags & UnitFlagHidden) {
        fogState = 1;
    } else if (OwnerSharesSight()) {
        fogState = 0;
        return 0;
    } else {
        fogState = SightBitsAt(cellX, cellY) == TileSightBits ? 0 : 1;
    }
    // The answer 1 tells the caller that the unit has just lost its selection; a mere change of
    // fogState gives 0.
    if (fogState != 0 && selected) {
        selected = 0;
        dirty = 1;
        return 1;
    }
    return 0;
}
