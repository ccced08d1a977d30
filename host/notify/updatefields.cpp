/*
 * Turns the state of units, sacks, areas and items into the fields of outgoing messages. For a
 * unit update, FilterUpdateFlags first cuts the requested flags to what the player may know and
 * the unit has, then FillUnitUpdate writes a value for each flag left. FillAreaCells and
 * WriteItemRecordOrBlank likewise write into a message owned by the caller. Nothing is sent from
 * here and no state is kept between calls.
 */
#include "host/notify/updatefields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "world/map/location.h"
#include "world/objects/item.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"

namespace {

// The creatures whose maxima any player may know.
bool ShowsMaxima(int typeCode) {
    return typeCode == 26 || typeCode == 27 || typeCode == 69;
}

// The sum is capped before it is narrowed: 200 + 40 + 30 gives 255, where a bare cast would wrap
// 270 to 14.
BYTE SumToByte(int a, int b, int c) {
    return static_cast<BYTE>(std::min(a + b + c, 255));
}

// A cell spans 256 fine units, so cell 3 becomes 768 + kCellCentre.
WORD CellCentre(int cell) {
    return static_cast<WORD>(cell * 256 + kCellCentre);
}

} // namespace

// Only clears bits, so the result may be 0. The player may matter only through owning the unit:
// CHostNotifier::UpdateOne keeps one result for the owner and one for all others, and any further
// test on the player would make that reuse wrong.
DWORD FilterUpdateFlags(const Unit& unit, const Player& player, DWORD flags,
                        bool multiplayerMission) {
    if (unit.Owner() != &player) {
        if (!unit.IsHumanoid()) {
            flags &= kForeignCreatureFlags;
            if (!ShowsMaxima(unit.typeCode))
                flags &= ~UnitMaxima;
        } else if (!IsHumanKind(unit.typeCode)) {
            flags &= kForeignHumanoidFlags;
        }
    }
    // From here on the cuts hold for the owner too: they drop fields for which the unit has
    // nothing to tell.
    if (unit.maxMana <= 0)
        flags &= ~UnitMana;
    if (!unit.spellbook)
        flags &= ~UnitSpells;
    if (multiplayerMission || unit.npcIndex == 0)
        flags &= ~UnitNpc;
    if (unit.templateName.empty())
        flags &= ~UnitName;
    return flags;
}

// Takes flags already cut by FilterUpdateFlags and checks no rights itself. The player is not a
// parameter because the same encoded bytes may go to several players. The npc prices are read only
// under UnitNpc.
void FillUnitUpdate(CMsgUnitUpdate& m, const Unit& unit, DWORD flags, const NpcPrices& npc) {
    m.Reset(unit.Id());
    const DamageRecord& damage = unit.damage;
    const DefenceRecord& defence = unit.defence;
    // Takes the lowest set bit each time, so values are added in rising order of their flags: from
    // binary 1100 it handles 0100, then 1000.
    for (DWORD rest = flags; rest != 0; rest &= rest - 1) {
        const DWORD flag = rest & (~rest + 1);
        switch (flag) {
        case UnitHitPoints:
            m.AddWord(flag, static_cast<WORD>(unit.hitPoints));
            break;
        case UnitMana:
            m.AddWord(flag, static_cast<WORD>(unit.mana));
            break;
        case UnitExperience:
            m.AddDword(flag, static_cast<DWORD>(unit.experience));
            break;
        case UnitDecay:
            m.AddByte(flag, unit.decayStage);
            break;
        case UnitFacing:
            m.AddByte(flag, static_cast<BYTE>(Direction16(unit.moveState.facing)));
            break;
        case UnitPosition: {
            // A unit between cells is shown where its step leads.
            const WORD cell = unit.moveState.nextCell;
            // The cell holds x in its low byte and y in its high byte: 0x0503 is x 3, y 5. A next
            // cell of 0 counts as none, and the exact location is sent instead.
            const bool stepping = !unit.location.IsCentred() && cell != 0;
            const WORD x = stepping ? CellCentre(cell & 0xFF) : unit.location.FineX();
            const WORD y = stepping ? CellCentre(cell >> 8) : unit.location.FineY();
            m.AddDword(flag, static_cast<DWORD>(x) | static_cast<DWORD>(y) << 16);
            break;
        }
        case UnitOwner: {
            const Player* owner = unit.Owner();
            // A unit without an owner is sent as belonging to player 1.
            m.AddByte(flag, owner ? static_cast<BYTE>(owner->id) : 1);
            break;
        }
        case UnitAttack:
            m.AddWord(flag, static_cast<WORD>(damage.attack));
            break;
        case UnitDamage: {
            const BYTE bytes[2] = {
                SumToByte(damage.physicalMin, damage.secondMin, damage.magicMin),
                SumToByte(damage.physicalSpan, damage.secondSpan, damage.magicSpan)};
            m.AddBytes(flag, bytes, 2);
            break;
        }
        case UnitDefence:
            m.AddWord(flag, static_cast<WORD>(defence.defence));
            break;
        case UnitAbsorption:
            m.AddByte(flag, static_cast<BYTE>(defence.absorption));
            break;
        case UnitMaxima:
            // Each maximum is narrowed to a WORD before widening, so that sign bits of the hit
            // points cannot spill into the mana half.
            m.AddDword(flag, static_cast<DWORD>(static_cast<WORD>(unit.maxHitPoints)) |
                                 static_cast<DWORD>(static_cast<WORD>(unit.maxMana)) << 16);
            break;
        case UnitVision:
            m.AddWord(flag, static_cast<WORD>(unit.vision));
            break;
        case UnitTypeLevel:
            m.AddWord(flag, static_cast<WORD>((unit.typeCode & 0xFF) | unit.level << 8));
            break;
        case UnitLoad:
            m.AddWord(flag, static_cast<WORD>(unit.load));
            break;
        case UnitSpeed:
            m.AddByte(flag, static_cast<BYTE>(unit.speed));
            break;
        case UnitSpells:
            m.AddDword(flag, unit.spellbook ? unit.spellbook->SpellMask() : 0);
            break;
        case UnitEquipment:
        case UnitBag:
            // Only the flag goes into the update; UpdateOne sends the contents afterwards in
            // messages of their own, the bag to the owner alone.
            m.AddFlag(flag);
            break;
        case UnitStats: {
            const BYTE bytes[4] = {static_cast<BYTE>(unit.body), static_cast<BYTE>(unit.reaction),
                                   static_cast<BYTE>(unit.mind), static_cast<BYTE>(unit.spirit)};
            m.AddBytes(flag, bytes, 4);
            break;
        }
        case UnitNpc: {
            const BYTE bytes[3] = {unit.npcIndex, static_cast<BYTE>(npc.base),
                                   static_cast<BYTE>(npc.perUnit)};
            m.AddBytes(flag, bytes, 3);
            break;
        }
        case UnitName: {
            // At most 11 characters are copied into 12 zeroed bytes, so the name always ends in a
            // zero; longer names are cut.
            std::array<BYTE, 12> name{};
            std::memcpy(name.data(), unit.templateName.data(),
                        std::min<size_t>(unit.templateName.size(), 11));
            m.AddBytes(flag, name.data(), static_cast<int>(name.size()));
            break;
        }
        default: {
            // The resistances of the five elements and the five skills, a byte each.
            const int bit = std::countr_zero(flag);
            // The distance from the first flag of the group picks the array element, so the flags
            // of a group must stay consecutive and in array order. UnitSkill1 reads skills[1]. A
            // flag in neither group adds nothing.
            if (flag >= UnitResistance1 && flag < UnitSpeed)
                m.AddByte(flag, static_cast<BYTE>(defence.resistances[static_cast<size_t>(
                                    kElementFire + bit - std::countr_zero(UnitResistance1))]));
            else if (flag >= UnitSkill1 && flag < UnitStats)
                m.AddByte(flag, static_cast<BYTE>(damage.skills[static_cast<size_t>(
                                    1 + bit - std::countr_zero(UnitSkill1))]));
            break;
        }
        }
    }
}

// The pose is the number of decimal digits less one: 9 gives 0, 10 gives 1 and 250 gives 2. Zero
// and negative values give 0.
BYTE SackPose(int value) {
    BYTE pose = 0;
    for (int v = value; v >= 10; v /= 10)
        ++pose;
    return pose;
}

// Clips the square around the centre to the grid and marks its cells in a bit mask, row by row. On
// false the message is left untouched and the caller sends nothing.
bool FillAreaCells(CMsgMapBlock& m, int x, int y, int radius, bool on,
                   const std::function<bool(int x, int y)>& covered) {
    if (radius < 0)
        return false;
    // At x 2 with radius 4 the columns run from 0 to 6, a width of 7.
    const int left = std::clamp(x - radius, 0, kGridSize - 1);
    const int top = std::clamp(y - radius, 0, kGridSize - 1);
    const int right = std::clamp(x + radius, 0, kGridSize - 1);
    const int bottom = std::clamp(y + radius, 0, kGridSize - 1);
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    // One bit is needed per cell; checked before any field is written, it also keeps the mask
    // index below in range.
    if (width * height > static_cast<int>(m.mask.size()) * 8)
        return false;
    m.left = static_cast<BYTE>(left);
    m.top = static_cast<BYTE>(top);
    m.width = static_cast<BYTE>(width);
    m.height = static_cast<BYTE>(height);
    m.on = on ? 1 : 0;
    m.mask.fill(0);
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            // When switching on, the cells the caller reports as covered are marked; when
            // switching off, those it reports as not covered.
            if (covered(left + i, top + j) == on) {
                // With width 7, column 2 of row 1 is k = 9: bit 1 of byte 1.
                const int k = i + j * width;
                m.mask[static_cast<size_t>(k / 8)] |= static_cast<BYTE>(1 << (k % 8));
            }
        }
    }
    return true;
}

// Gives an empty slot an entry too, since senders of shelves and worn equipment write slots in a
// fixed order and later records would otherwise move up.
void WriteItemRecordOrBlank(CMsgItemList& list, Item* item) {
    if (item) {
        item->WriteNetRecord(list);
        return;
    }
    const int record = list.AddEntry();
    // A negative index from AddEntry means there is no entry to fill, so the blank is dropped.
    if (record >= 0)
        list.SetEntry(record, 0, 1);
}
