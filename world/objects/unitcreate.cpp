// A unit made from its kind: the row of the units table that a template names.
#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "world/lists/itemlist.h"
#include "world/objects/equipment.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/services/ai.h"
#include "world/services/console.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

// Rows of the units table that template names find: these two, then 63 upward.
constexpr int kFirstTemplateRows[] = {26, 27};
constexpr int kTemplateRowsFrom = 63;

// Damage kinds of the units table.
enum UnitDamageKind : int {
    kDamagePhysical = 0,
    kDamageSecond = 1,         // "Poison"
    kDamageMagic = 2,          // "Cold": written as negative numbers
    kDamageArmourPiercing = 3, // "AP": physical, ignoring defence and armour
};

// A percentage on the scale of one draw of the random generator (0..32767).
constexpr int ChanceOfDraw(int percent) {
    // 100 percent becomes 32700, so even a full chance stays a little below the top of the draw,
    // 32767. 25 percent gives 8175.
    return percent * 327;
}

// Returns the first row whose name matches, or 0 when there is none, so row 0 can never stand for
// a template. Names in rows 1 to 25 and 28 to 62 are not looked at and count as not found.
int FindTemplateRow(const StaticTable<UnitLine>& units, std::string_view name) {
    for (int row : kFirstTemplateRows)
        if (row < units.Count() && units[row].name == name)
            return row;
    for (int row = kTemplateRowsFrom; row < units.Count(); ++row)
        if (units[row].name == name)
            return row;
    return 0;
}

// The spells and skills of the two spell-casting kinds.
struct CasterKind {
    int typeCode;
    int level;                             // 0: every level
    std::array<int, 6> spells;             // 0 ends the list
    std::array<short, kSkillCount> skills; // -1 leaves the skill
};
constexpr short kKeep = -1;
// Create applies each line whose type code and level fit the unit. Type 71 has lines for levels 1
// to 4 only; at another level it still becomes a mana caster with a spellbook but takes no spells
// or skills from here. Places left out of a spell list are 0 and are skipped.
constexpr CasterKind kCasterKinds[] = {
    {71,
     1,
     {kSpellFireBall, kSpellWallOfFire, kSpellLightning},
     {kKeep, 30, kKeep, 30, kKeep, kKeep}},
    {71,
     2,
     {kSpellFireBall, kSpellWallOfFire, kSpellLightning, kSpellDrainLife, kSpellCurse},
     {kKeep, 50, 60, 50, kKeep, 20}},
    {71,
     3,
     {kSpellFireBall, kSpellPoisonCloud, kSpellDrainLife, kSpellPrismaticSpray, kSpellCurse},
     {kKeep, 50, 50, 50, kKeep, 50}},
    {71,
     4,
     {kSpellFireBall, kSpellPoisonCloud, kSpellDrainLife, kSpellPrismaticSpray, kSpellDarkness,
      kSpellStoneCurse},
     {kKeep, 90, 90, 90, 0, kKeep}},
    {72,
     0,
     {kSpellFireBall, kSpellPoisonCloud, kSpellDrainLife, kSpellPrismaticSpray, kSpellDarkness,
      kSpellStoneCurse},
     {kKeep, 99, 99, 99, 20, kKeep}},
};
constexpr int kCasterTypeCodes[] = {71, 72};

} // namespace

// The cursor walks the row from the Body column onward, so the reads and skips must stay in the
// table's column order: one dropped or added would shift every field after it. The damage columns
// are the exception and are fetched by name.
void Unit::InitFromTableLine(const TableLine& row) {
    TableLineCursor c(row, UnitColumn::Body);
    c.Read(body).Read(reaction).Read(mind).Read(spirit);
    c.Read(maxHitPoints);
    hitPoints = maxHitPoints;
    c.Read(hitPointPeriod).Read(maxMana);
    mana = manaReserve = maxMana;
    c.Read(manaPeriod).Read(speed).Read(moveState.turnRate);
    // Only the high byte of vision comes from the row; the low byte is kept as it was.
    BYTE scanRange = static_cast<BYTE>(vision >> 8);
    c.Read(scanRange);
    vision = static_cast<short>(scanRange << 8 | (vision & 0xFF));

    // The damage: -1 counts as 0 here.
    const auto given = [&row](int column) {
        const int v = row.Value(column);
        return v == -1 ? 0 : v;
    };
    // The record holds a minimum and a span, not a maximum: 4 to 10 is stored as 4 and 6.
    const int damageMin = given(UnitColumn::DamageMin);
    const int damageSpan = given(UnitColumn::DamageMax) - damageMin;
    switch (row.Value(UnitColumn::DamageKind)) {
    case kDamageSecond:
        damage.secondMin = static_cast<BYTE>(damageMin);
        damage.secondSpan = static_cast<BYTE>(damageSpan);
        break;
    case kDamageMagic:
        // Both numbers are negated because the row has them below zero: -4 and -10 give a span of
        // -6, stored as 4 and 6.
        damage.magicMin = static_cast<BYTE>(-damageMin);
        damage.magicSpan = static_cast<BYTE>(-damageSpan);
        break;
    case kDamageArmourPiercing:
        // TakeDamage tests this flag on the attacker to pass the defence check and leave out
        // absorption; the target's protections still reduce the blow. The numbers themselves are
        // stored as ordinary physical damage.
        flags |= kUnitIgnoresArmour;
        [[fallthrough]];
    default:
        damage.physicalMin = static_cast<BYTE>(damageMin);
        damage.physicalSpan = static_cast<BYTE>(damageSpan);
        break;
    }
    // Moves the cursor past the damage columns already read by name above.
    c.Skip(3);

    c.Read(damage.attack);
    if (const int attack = row.Value(UnitColumn::Attack); attack != -1)
        damage.skills[0] = static_cast<short>(attack);
    c.Read(defence.defence).Read(defence.absorption);
    c.Read(preparationTime).Read(recoveryTime);
    // Index 0 of the resistances, and of the protections below, is not filled from the row.
    for (int element = kElementFire; element <= kElementAstral; ++element)
        c.Read(defence.resistances[element]);
    for (int kind = 1; kind <= 5; ++kind)
        c.Read(defence.protections[kind]);
    c.Read(typeCode).Read(level).Read(size).Read(moveKind);
    c.Skip(); // the death delay, read when the unit falls
    c.Read(ai->retreatThreshold).Read(ai->fleeThreshold).Read(ai->detectionRange);
    c.Read(value);
}

// Order matters here: the row's numbers come first, then its items, spells and skills, and the
// modifiers and the value last, since they build on what was set before.
void Unit::Create(std::string_view name) {
    World& world = GetWorld();
    // Cleared first so that the check after the row is read sees 0 when no row was found, whatever
    // the unit held before.
    typeCode = 0;
    const StaticTable<UnitLine>& units = world.Tables().units;
    const int rowIndex = FindTemplateRow(units, name);
    const UnitLine* const kindRow = rowIndex != 0 ? &units[rowIndex] : nullptr;
    if (kindRow) {
        kind = static_cast<BYTE>(rowIndex);
        staticRow = kindRow;
        InitFromTableLine(*kindRow);
        for (const std::string& text : kindRow->items) {
            if (text.empty())
                continue;
            // The item's class is chosen by its text alone: "Shield" anywhere in it makes a
            // shield, and any other text that is not empty makes a weapon.
            if (text.find("Shield") != std::string::npos)
                PutOnToBag(std::make_unique<Shield>(world, text));
            else
                PutOnToBag(std::make_unique<Weapon>(world, text));
        }
    }
    // A row that leaves the type code at 0 is refused as well, but by then its numbers and items
    // have already been applied to the unit.
    if (!kindRow || typeCode == 0) {
        world.Console().Post("Invalid unit " + std::string(name) + " created");
        return;
    }

    const UnitLine& row = *kindRow;
    // The first spell column decides for all three: without a spell there, the second and third
    // are not read.
    if (row.Value(UnitColumn::Spell1) > 0) {
        flags |= kUnitHasSpellbook;
        if (!spellbook)
            spellbook = std::make_unique<Spellbook>(world);
        const std::array<std::array<int, 2>, 3> pairs{{
            {UnitColumn::Spell1, UnitColumn::Spell1Chance},
            {UnitColumn::Spell2, UnitColumn::Spell2Chance},
            {UnitColumn::Spell3, UnitColumn::Spell3Chance},
        }};
        for (size_t i = 0; i < pairs.size(); ++i) {
            const int spellId = row.Value(pairs[i][0]);
            if (spellId <= 0)
                continue;
            spellbook->SetSpell(spellId, std::make_unique<Spell>(world, spellId));
            // The slot follows the column pair, not the count of spells found, so an empty second
            // pair leaves slot 1 untouched and the third spell still goes to slot 2.
            ai->spells[i] = {spellId, ChanceOfDraw(row.Value(pairs[i][1]))};
        }
    }

    // Must come before the caster table, which overrides it. A type 71 unit of level 4 first gets
    // 30 in skills 1 to 5, then 90, 90, 90 and 0 in skills 1 to 4, and keeps 30 in skill 5.
    if (level == 4)
        for (int skill = kElementFire; skill <= kElementAstral; ++skill)
            damage.skills[skill] = 30;

    if (std::find(std::begin(kCasterTypeCodes), std::end(kCasterTypeCodes), typeCode) !=
        std::end(kCasterTypeCodes)) {
        flags |= kUnitHasSpellbook | kUnitManaCaster;
        // The book may already exist from the row's spell columns; it is then added to, not
        // replaced.
        if (!spellbook)
            spellbook = std::make_unique<Spellbook>(world);
        for (const CasterKind& caster : kCasterKinds) {
            if (caster.typeCode != typeCode || (caster.level != 0 && caster.level != level))
                continue;
            for (int spellId : caster.spells)
                if (spellId != 0)
                    spellbook->SetSpell(spellId, std::make_unique<Spell>(world, spellId));
            for (int skill = 0; skill < kSkillCount; ++skill)
                if (caster.skills[skill] != kKeep)
                    damage.skills[skill] = caster.skills[skill];
        }
        // Runs after the loop so that the book is brought up to date with the final skills.
        spellbook->UpdateSkills(*this);
    }

    ApplyModifiers();
    UpdateValue();
    // Comes after UpdateValue so that a positive worth in the row has the last word; with 0 or
    // less the result of UpdateValue stands.
    if (const int worth = row.Value(UnitColumn::Value); worth > 0)
        value = worth;

    // A move kind other than 1, 2 or 3 leaves the block mask the record already had.
    moveState.SetMaskForKind(moveKind);
    if (CWorldAi* controller = world.Ai())
        controller->SetUpHumanoid(*this);
}
