// The host's messages about units: the changed-fields update that creates and refreshes them
// (108, 110, 111, 112), the walk, turn, strike and shot (107, 109, 113, 114), hit point changes
// with their damage numbers (115), removal (106) and the hidden flag (116).
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/text/font.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "shell/shellglobals.h"
#include "world/objects/tavern.h"
#include "world/objects/unit.h"

namespace {

// Milliseconds given to the message log with a trace line. The long time goes to a bad index, a
// bad owner and a refused new unit, the short one to the other traces.
constexpr DWORD kTraceLong = 30000;
constexpr DWORD kTraceShort = 5000;
// Screen flag of the campaign screens that re-kind the own units.
constexpr int kRekindScreens = 0x200;
// Hits at or below this play nothing.
constexpr int kSilentHitPoints = -10;
// Hurt sounds by severity.
constexpr int kHurtSame = 0;
// Light is for a unit left with at least half its maximum hit points, heavy for one below half.
constexpr int kHurtLight = 1;
constexpr int kHurtHeavy = 2;
constexpr int kHurtFalling = 3;
// Drift of a damage number per cell of the unit's width.
constexpr int kNumberDriftX = 16;
// Like the drift, this is multiplied by the unit's width: a unit two cells wide gets -96.
constexpr int kNumberRise = -48;

// The command bit of spell i on the command panel.
constexpr DWORD kSpellButtons[32] = {
    0x0,     0x1,   0x2,   0x4,     0x8,     0x10, 0x1000, 0x2000,   0x4000,   0x8000,   0x10000,
    0x0,     0x800, 0x400, 0x200,   0x100,   0x80, 0x0,    0x800000, 0x400000, 0x200000, 0x100000,
    0x80000, 0x20,  0x40,  0x20000, 0x40000, 0x0,  0x0,    0x0,      0x0,      0x0};

// A walk's step by direction, in cells; odd directions do not step.
constexpr int kStepX[16] = {0, 0, 1, 0, 1, 0, 1, 0, 0, 0, -1, 0, -1, 0, -1, 0};
// Read together with kStepX: direction 2 gives (1, -1), direction 4 gives (1, 0). The even
// directions cover the eight neighbouring cells.
constexpr int kStepY[16] = {-1, 0, -1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, -1, 0};

// The maker lives in a function static, so it is constructed on first use. It stays empty until
// SetUnitMaker fills it, and MakeUnit tests for that.
UnitMaker& Maker() {
    static UnitMaker maker;
    return maker;
}

// The quotes are part of the returned text. Null means the command has no name here, and
// ReportOverride then prints its number instead.
const char* CommandName(int command) {
    switch (command) {
    case CommandWalk:
        return "'Move'";
    case CommandStrike:
        return "'Attack'";
    case CommandShoot:
        return "'Shoot'";
    case CommandCast:
        return "'Cast'";
    default:
        return nullptr;
    }
}

// The fields of one unit update, read fresh from each message.
struct UpdateFields {
    // Only a reference to the message is kept, so this object must not outlive the message it was
    // made from.
    explicit UpdateFields(const CMsgUnitUpdate& m) : msg(m) {}
    bool Has(DWORD flag) const { return msg.Has(flag); }
    // An absent field reads as 0, which looks the same as a field that was sent as 0. Callers must
    // ask Has first wherever a 0 would overwrite a good value.
    BYTE Byte(DWORD flag, int at = 0) const {
        const BYTE* p = msg.Field(flag);
        return p ? p[at] : 0;
    }
    // Joins two bytes with the low one first, so 0x34 0x12 reads as 0x1234. The offset counts
    // bytes, not words: a second word is at 2.
    WORD Word(DWORD flag, int at = 0) const {
        const BYTE* p = msg.Field(flag);
        return p ? static_cast<WORD>(p[at] | p[at + 1] << 8) : 0;
    }
    DWORD Dword(DWORD flag) const { return msg.FieldDword(flag); }
    const CMsgUnitUpdate& msg;
};

} // namespace

// Hands back the previous maker so that the caller can restore it later.
UnitMaker SetUnitMaker(UnitMaker maker) {
    UnitMaker old = std::move(Maker());
    Maker() = std::move(maker);
    return old;
}

std::unique_ptr<CUnit> MakeUnit(bool air) {
    if (Maker())
        return Maker()(air);
    if (air)
        return std::make_unique<CAirUnit>();
    return std::make_unique<CUnit>();
}

// Equipped human kinds pass even without a catalogue entry, so code that runs after this check
// must still expect a null description.
bool IsKnownUnitKind(int kind) {
    return IsEquippedHumanKind(kind) || GetUnitDesc(kind) != nullptr;
}

void CBattleView::Trace(DWORD ms, const char* format, ...) {
    if (!TraceMessages)
        return;
    // Longer text is cut to 255 characters and the terminator.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    MessageLog.Add(text, TextRampLightGrey, ms);
}

// Takes a position in 1/256 cells. Without a terrain there is nothing to measure against and every
// position passes.
bool CBattleView::OnMap(int x, int y) const {
    if (!m_terrain)
        return true;
    // 2688 becomes cell 10, its remainder of half a cell dropped. The test below then excludes a
    // border of MapEdgeCells cells on all four sides.
    const int cx = x >> 8, cy = y >> 8;
    return cx >= MapEdgeCells && cy >= MapEdgeCells && cx <= m_terrain->width - 1 - MapEdgeCells &&
           cy <= m_terrain->height - 1 - MapEdgeCells;
}

// Works in three stages: every check that can refuse the message, then creation if the id is new,
// then copying the fields that are present and refreshing what depends on them. Refusals come
// before the first change, so a refused message leaves the unit as it was.
void CBattleView::OnUnitUpdate(const CMsgUnitUpdate& m) {
    const UpdateFields f(m);
    const WORD id = m.unitId;
    if (id == 0) {
        Trace(kTraceLong, "Invalid index id=%d", id);
        return;
    }
    // Without an owner field, player 0 is the one looked up here. The unit's stored owner is still
    // left alone, because it is written only when the field is present.
    const int ownerIndex = f.Has(UnitOwner) ? f.Byte(UnitOwner) : 0;
    if (!PlayerAt(ownerIndex)) {
        Trace(kTraceLong, "Invalid owner. Unit(ext) id=%d", id);
        return;
    }
    CUnit* unit = AsUnit(ObjectAt(id));
    const bool typed = f.Has(UnitTypeLevel);
    // An update without a type is checked against the kind the unit already has. With neither a
    // type nor a unit this is -1, the kind check is skipped, and the creation test below refuses
    // the message.
    const int type = typed ? f.Byte(UnitTypeLevel, 0) : (unit ? unit->kind : -1);
    const int kindIndex = f.Byte(UnitTypeLevel, 1);
    if ((typed || unit) && !IsKnownUnitKind(type)) {
        Trace(kTraceShort, "Invalid unit type %d.", type);
        return;
    }
    const int x = f.Word(UnitPosition, 0);
    const int y = f.Word(UnitPosition, 2);
    // The presence test matters: an absent position reads as 0, 0, which could fall in the
    // excluded border.
    if (f.Has(UnitPosition) && !OnMap(x, y)) {
        Trace(kTraceShort, "Invalid position %d, %d. Unit id=%d", x >> 8, y >> 8, id);
        return;
    }

    const bool created = unit == nullptr;
    if (created) {
        // A new unit needs both its type and its hit points. The id may also belong to an object
        // that is not a unit, and that object must not be replaced.
        if (ObjectAt(id) || !f.Has(UnitHitPoints) || !typed) {
            Trace(kTraceLong, "Invalid new unit. id=%d", id);
            return;
        }
        const CUnitDesc* e = GetUnitDesc(type);
        // A flying unit is one whose catalogue entry has a non-zero z. Equipped humans are made as
        // ground units whatever their entry says.
        std::unique_ptr<CUnit> made = MakeUnit(!IsEquippedHumanKind(type) && e && e->z != 0);
        made->id = id;
        // The view takes ownership here, and the pointer used from now on is only borrowed. The id
        // is set before the object is handed over.
        unit = static_cast<CUnit*>(AddObject(std::move(made)));
    }
    // Stored before the creation block, because the choice of the hero reads the owner.
    if (f.Has(UnitOwner))
        unit->owner = ownerIndex;
    if (created) {
        unit->kind = type;
        unit->ApplyKind(kindIndex);
        unit->ChooseSpriteSet();
        // The hero: the first unit of the own player since the object map was empty.
        if (!m_heroChosen && unit->owner >= 0 && unit->owner == m_ownPlayer) {
            m_heroChosen = true;
            m_heroId = id;
            unit->unitFlags |= UnitFlagHero;
        }
    }

    // Saved before the field overwrites it: ApplyLifeState acts on the change from old to new, not
    // on the new state alone.
    const int oldLife = unit->lifeState;
    // The word is taken as signed, so hit points can be below zero: 0xFFF6 becomes -10.
    if (f.Has(UnitHitPoints))
        unit->hitPoints = static_cast<short>(f.Word(UnitHitPoints));
    if (f.Has(UnitMana))
        unit->mana = f.Word(UnitMana);
    if (f.Has(UnitExperience))
        unit->infoValueC = static_cast<int>(f.Dword(UnitExperience));
    if (f.Has(UnitDecay))
        unit->lifeState = f.Byte(UnitDecay);
    if (f.Has(UnitFacing))
        unit->direction = f.Byte(UnitFacing);
    if (f.Has(UnitPosition)) {
        unit->posX = x;
        unit->posY = y;
    }
    // The drawn position is set to the real one on every update, even when the message carries no
    // position.
    unit->drawX = unit->posX;
    unit->drawY = unit->posY;
    if (f.Has(UnitAttack))
        unit->combatValueA = f.Word(UnitAttack);
    if (f.Has(UnitDamage)) {
        // The second byte is a span, not a maximum: 5 and 3 mean a damage of 5 to 8.
        unit->damageMin = f.Byte(UnitDamage, 0);
        unit->damageRange = f.Byte(UnitDamage, 1);
    }
    if (f.Has(UnitDefence))
        unit->combatValueC = f.Word(UnitDefence);
    if (f.Has(UnitAbsorption))
        unit->combatValueB = f.Byte(UnitAbsorption);
    if (f.Has(UnitMaxima)) {
        unit->maxHitPoints = static_cast<short>(f.Word(UnitMaxima, 0));
        unit->maxMana = f.Word(UnitMaxima, 2);
    }
    if (f.Has(UnitVision))
        unit->sight = static_cast<short>(f.Word(UnitVision));
    if (f.Has(UnitLoad))
        unit->infoValueB = static_cast<short>(f.Word(UnitLoad));
    // Relies on the five resistance flags being consecutive bits, and likewise the five skill
    // flags.
    for (int i = 0; i < 5; ++i) {
        if (f.Has(UnitResistance1 << i))
            unit->protections[static_cast<size_t>(i)] = f.Byte(UnitResistance1 << i);
        if (f.Has(UnitSkill1 << i))
            unit->skills[static_cast<size_t>(i)] = f.Byte(UnitSkill1 << i);
    }
    if (f.Has(UnitSpeed))
        unit->infoValueA = f.Byte(UnitSpeed);
    if (f.Has(UnitSpells))
        unit->spellMask = f.Dword(UnitSpells);
    if (f.Has(UnitStats)) {
        unit->body = f.Byte(UnitStats, 0);
        unit->reaction = f.Byte(UnitStats, 1);
        unit->mind = f.Byte(UnitStats, 2);
        unit->spirit = f.Byte(UnitStats, 3);
    }
    if (f.Has(UnitNpc)) {
        unit->npcId = f.Byte(UnitNpc, 0);
        unit->extraByteB = f.Byte(UnitNpc, 1);
        unit->extraByteA = f.Byte(UnitNpc, 2);
        // The price of one: the NPC's base and per-unit prices at the campaign's level.
        const int factor = LevelFactor(ClientCampaign().CurrentValue());
        // With bytes 3 and 2 and a factor of 4 the price is 20. The result is cut to 16 bits.
        unit->hirePrice = static_cast<WORD>((unit->extraByteA + unit->extraByteB) * factor);
    }
    // Copies the full size of the name array, so the field has to carry that many bytes.
    if (f.Has(UnitName))
        std::memcpy(unit->name, m.Field(UnitName), sizeof unit->name);

    if (!created && (BattleFlags() & kRekindScreens)) {
        if (typed)
            unit->variant = kindIndex;
        // The hero's portrait is marked stale whichever unit the update was about.
        if (CUnit* hero = AsUnit(HeroUnit()))
            hero->unitFlags |= UnitFlagPortraitStale;
    }

    if (f.Has(UnitSpells)) {
        // Rebuilt from nothing so that lost spells also lose their buttons. A mask of 0x6 has bits
        // 1 and 2 and gives 0x1 | 0x2 = 0x3. Units of other players end up with no buttons.
        unit->spellButtons = 0;
        if (unit->owner == m_ownPlayer && m_ownPlayer >= 0)
            for (int i = 0; i < 32; ++i)
                if (unit->spellMask & (DWORD{1} << i))
                    unit->spellButtons |= static_cast<int>(kSpellButtons[i]);
    }

    // Must follow the copying of the fields, since it reads the new life state, owner, direction
    // and position. When it returns false, the pointer must not be used again.
    if (!ApplyLifeState(*unit, oldLife))
        return; // the unit is gone
    if ((BattleFlags() & BattleShown) && m_terrain)
        unit->ComputeScreenPos();
    if (FirstSelected() == unit) {
        PassToPanel(BattlePanel::InfoWindow, MsgViewChanged);
        PassToPanel(BattlePanel::StructureInfo, MsgViewChanged);
    }
    if (unit->selected && (unit->unitFlags & UnitFlagMage))
        CountPlayerObjects();
    unit->dirty = 1;
}

// Compares the life state before and after an update and carries out the change. The states are
// ordered, alive before falling, remains and gone, and the tests rely on that order. Returns false
// only when the unit was removed from the view.
bool CBattleView::ApplyLifeState(CUnit& unit, int old) {
    const int now = unit.lifeState;
    const CUnitDesc* e = unit.Desc();
    // The phases of the fall come from the entry named by the unit's dying field, not from the
    // unit's own entry. If there is none, the count is 0.
    const CUnitDesc* dying = e ? GetUnitDesc(e->dying) : nullptr;
    const int dyingPhases = dying && dying->dyingPhases > 0 ? dying->dyingPhases : 0;
    // A fall takes two ticks per phase. With 8 phases, a fresh fall gets 16 ticks from counter 0,
    // while a unit hit again as it lies falling gets 4 ticks from counter 12, the end of the same
    // sequence.
    auto startFall = [&](int ticks, int firstCounter) {
        unit.ticksLeft = ticks;
        unit.command = CommandPlace;
        unit.commandDirection = static_cast<signed char>(unit.direction);
        unit.stepCounter = firstCounter;
        unit.frame = 0;
        unit.targetX = unit.posX;
        unit.targetY = unit.posY;
    };
    // The group is cleared in any case, but the recount is needed only if the unit was selected.
    auto leaveSelection = [&] {
        unit.groupNumber = -1;
        if (unit.selected) {
            unit.SetSelected(0);
            CountPlayerObjects();
        }
    };
    if (now == LifeAlive) {
        if (old != LifeAlive) {
            unit.command = CommandNone;
            if (unit.unitFlags & UnitFlagComposedHuman)
                unit.ChooseSpriteSet();
        }
    } else if (now == LifeFalling) {
        if (old == LifeAlive) {
            startFall(2 * dyingPhases, 0);
            unit.PlayHitSound(kHurtFalling);
            unit.ChooseSpriteSet();
        } else if (old == LifeFalling) {
            startFall(4, 2 * dyingPhases - 4);
            unit.PlayHitSound(kHurtHeavy);
            unit.ChooseSpriteSet();
        }
    } else if (now < LifeGone) {
        const CPlayer* own = OwnPlayer();
        // The old state must lie before the remains, so later stages of decay do not count the
        // same kill again. Only owners hostile to the own player count, and the callback may be
        // unset.
        if (old < LifeRemains && own && unit.owner >= 0 &&
            (own->RelationTo(static_cast<size_t>(unit.owner)) & PlayerRelationHostile) &&
            ClientCampaign().countKill)
            ClientCampaign().countKill();
        leaveSelection();
    } else {
        // The unit leaves the view here, so nothing may touch the reference afterwards.
        RemoveObject(unit.id);
        return false;
    }
    return true;
}

// Serves three message types; whatever is neither a move nor a turn is treated as a strike.
void CBattleView::OnUnitCommand(const CMsgUnitCommand& m) {
    const char* names[] = {"Move", "Turn", "Attack"};
    const int which = m.type == MsgUnitMove ? 0 : m.type == MsgUnitTurn ? 1 : 2;
    CUnit* unit = AsUnit(ObjectAt(m.unitId));
    if (!unit) {
        Trace(kTraceShort, "Invalid unit #%d. Command %s.", m.unitId, names[which]);
        return;
    }
    // Has to come before the switch, which overwrites the command and ticks it reports.
    ReportOverride(*unit, names[which]);
    const int dir = m.value1;
    switch (which) {
    case 0:
        unit->ticksLeft = m.value2;
        unit->command = CommandWalk;
        unit->commandDirection = static_cast<signed char>(dir);
        // For a walk the target is an offset in 1/256 cells, not a map position: direction 2 gives
        // 256, -256. The bound keeps the index inside the 16-entry tables.
        unit->targetX = dir < 16 ? kStepX[dir] * 256 : 0;
        unit->targetY = dir < 16 ? kStepY[dir] * 256 : 0;
        break;
    case 1:
        unit->ticksLeft = m.value2;
        unit->command = CommandTurn;
        unit->commandDirection = static_cast<signed char>(dir);
        // The heading is kept in sixteenths of a direction, so a turn from direction 4 starts at
        // 64.
        unit->heading = unit->direction * 16;
        unit->stepCounter = unit->frame = 0;
        break;
    default:
        StartStrike(*unit, CommandStrike, dir);
        break;
    }
}

void CBattleView::OnUnitShoot(const CMsgRangedAttack& m) {
    CUnit* unit = AsUnit(ObjectAt(m.unitId));
    if (!unit) {
        Trace(kTraceShort, "Invalid unit #%d. Command Ranged Attack.", m.unitId);
        return;
    }
    ReportOverride(*unit, "Shoot");
    // The target is stored only if the shot really started; otherwise the running command keeps
    // its own.
    if (StartStrike(*unit, CommandShoot, m.facing))
        unit->targetId = m.target;
}

void CBattleView::ReportOverride(const CUnit& unit, const char* next) {
    // An idle unit has nothing to lose, and an interrupted turn is not worth a trace.
    if (unit.ticksLeft == 0 || unit.command == CommandTurn)
        return;
    if (const char* old = CommandName(unit.command))
        Trace(kTraceShort, "Overriding %s by '%s'. %d segments lost.", old, next, unit.ticksLeft);
    else
        Trace(kTraceShort, "Overriding <Command %d> by '%s'. %d segments lost.", unit.command, next,
              unit.ticksLeft);
}

// Unlike a walk or a turn, a strike does not replace a running command. It also needs a
// description with attack phases; otherwise the unit is unchanged and false is returned.
bool CBattleView::StartStrike(CUnit& unit, int command, int dir) {
    const CUnitDesc* e = unit.Desc();
    if (unit.ticksLeft != 0 || !e || e->attackPhases <= 0)
        return false;
    unit.ticksLeft = e->attackSequenceLength;
    unit.command = static_cast<signed char>(command);
    unit.commandDirection = static_cast<signed char>(dir);
    unit.stepCounter = unit.frame = 0;
    return true;
}

void CBattleView::OnUnitDamage(const CMsgDamage& m) {
    CUnit* unit = AsUnit(ObjectAt(m.unitId));
    if (!unit) {
        Trace(kTraceShort, "Invalid unit #%d. Command Take damage.", m.unitId);
        return;
    }
    const int now = static_cast<short>(m.hitPoints);
    const int old = unit->hitPoints;
    // Only a loss shows a number: from 30 to 22 hit points it is 8. The old value is still in the
    // unit at this point and is replaced further down.
    if (ShowFlyingHP && now < old) {
        // Without an own player every unit counts as foreign. Numbers of foreign and own units
        // drift to opposite sides, -16 and 16 for a unit one cell wide.
        const bool foreign = unit->owner != m_ownPlayer || m_ownPlayer < 0;
        const int w = unit->GetWidthCells();
        const CPlayer* owner = PlayerAt(unit->owner);
        const WORD* ramp = owner ? PlayerRamp(owner->colour) : TextRampWhite;
        AddDamageNumber(damageNumbers,
                        CDamageNumber(old - now, ramp, foreign ? 1 : 0,
                                      foreign ? -kNumberDriftX * w : kNumberDriftX * w,
                                      kNumberRise * w, unit->id, GameTime()));
    }
    // With a maximum of 50, a unit left with 24 plays the heavy sound and one left with 25 the
    // light one.
    if (now == old)
        unit->PlayHitSound(kHurtSame);
    else if (now > kSilentHitPoints)
        unit->PlayHitSound(now < unit->maxHitPoints / 2 ? kHurtHeavy : kHurtLight);
    unit->hitPoints = static_cast<short>(now);
    if (FirstSelected() == unit) {
        PassToPanel(BattlePanel::InfoWindow, MsgViewChanged);
        PassToPanel(BattlePanel::StructureInfo, MsgViewChanged);
    }
    unit->dirty = 1;
}

void CBattleView::OnUnitDie(const CMsgObjectPlace& m) {
    // Tests for an object of any sort, not just a unit, so this message can remove other objects
    // too.
    if (!ObjectAt(m.objectId)) {
        Trace(kTraceShort, "Invalid unit #%d. Command Die.", m.objectId);
        return;
    }
    RemoveObject(m.objectId);
}

void CBattleView::OnObjectRemove(const CMsgEvent& m) {
    CUnit* unit = AsUnit(ObjectAt(static_cast<WORD>(m.value1)));
    // The lookup above narrows the value to 16 bits, so 65537 would find object 1; the range test
    // rejects such a match.
    if (!unit || m.value1 < 0 || m.value1 > 0xFFFF)
        return;
    // Non-zero hides the unit and zero shows it again. The object itself stays in the view.
    if (m.value2 != 0)
        unit->unitFlags |= UnitFlagHidden;
    else
        unit->unitFlags &= ~UnitFlagHidden;
}
