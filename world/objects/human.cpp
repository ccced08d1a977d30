/*
 * Turns a template text and a row of the humans table into a finished unit, and also picks a new
 * hero's first weapon and rolls loot. Both constructors that take a world hand over to Build,
 * which splits the text, finds the row and lets InitFromHumanRow copy its values. Spells, skill
 * counters, equipment, level and kind follow, and Recalc then derives the final values. The order
 * matters: the mana pool decides whether the unit casts, and the counters must come from skills
 * that no equipment has changed yet.
 */
#include "world/objects/human.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <string>

#include "world/core/saturate.h"
#include "world/lists/itemlist.h"
#include "world/objects/equipment.h"
#include "world/objects/itemgen.h"
#include "world/objects/spell.h"
#include "world/services/ai.h"
#include "world/services/console.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

const CRuntimeClass Human::Class = RuntimeClassOf<Human, Humanoid>("Human");

namespace {

// Heroes' names by number; entry 0 of each list is empty.
constexpr std::array<const char*, 10> kMaleNames{"",        "Rider",     "Petka",   "Baron Slayer",
                                                 "Amos",    "Korvath",   "Elandir", "Stout Tom",
                                                 "Hrodmar", "Sir Aldous"};
constexpr std::array<const char*, 7> kFemaleNames{"",         "Lady Osra", "Mirelle", "Tansy",
                                                  "Grey Cap", "Edda",      "Vorsheen"};

// A fighter's first weapon by skill 1..5, below level 11 and from it.
constexpr std::array<std::array<const char*, 2>, 5> kFighterWeapons{{
    {"Iron Short Sword", "Uncommon Steel Two Handed Sword"},
    {"Uncommon Bronze Axe", "Uncommon Steel Axe"},
    {"Uncommon Bronze Mace", "Uncommon Steel Mace"},
    {"Bronze Pike", "Uncommon Steel Pike"},
    {"Uncommon Wood Short Bow", "Uncommon Magic Wood Short Bow"},
}};
constexpr std::array<const char*, 2> kMageStaves{"Uncommon Wood Staff {castSpell=Fire_Arrow:10}",
                                                 "Uncommon Wood Staff {castSpell=Fire_Arrow:20}"};
constexpr std::array<const char*, 2> kSorceressStaves{"Wood Staff {castSpell=Fire_Arrow:10}",
                                                      "Wood Staff {castSpell=Fire_Arrow:20}"};
constexpr int kStrongStart = 11;
// Loot of a human worth more than this costs at least a tenth of its worth.
constexpr int kLootFloorFrom = 1000;

constexpr std::string_view kHeroPrefix = "Hero";
constexpr size_t kHeroPrefixLength = 5; // "Hero" and the character after it
constexpr std::string_view kManPrefix = "Man";
constexpr std::string_view kHeroRowPrefix = "Man_";
// The highest spell id a humans row's spell letters name.
constexpr int kLastMaskSpell = 28;
// Bit 7 of a non-hero's level byte: a woman.
constexpr BYTE kFemaleLevelBit = 0x80;

// The number the digits at the start of the text give; 0 without digits.
int LeadingDigits(std::string_view text) {
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        // Capping at each digit keeps n within INT_MAX before the next multiplication, so long
        // long can't overflow however long the text is. "12a" gives 12.
        n = std::min<long long>(n * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(n);
}

} // namespace

// Number 0 is inside both lists and gives an empty name; "Unknown" is for a negative number or one
// past the end. Build passes -1 when the template has no dot.
std::string HeroName(int number, bool female) {
    if (female)
        return number >= 0 && number < static_cast<int>(kFemaleNames.size())
                   ? kFemaleNames[static_cast<size_t>(number)]
                   : "Unknown";
    return number >= 0 && number < static_cast<int>(kMaleNames.size())
               ? kMaleNames[static_cast<size_t>(number)]
               : "Unknown";
}

const char* PremadeHeroTemplate(bool mage, bool female) {
    static constexpr const char* kTemplates[2][2] = {{"PC_Aldric", "PC_Brenna"},
                                                     {"PC_Corvin", "PC_Delia"}};
    return kTemplates[mage ? 1 : 0][female ? 1 : 0];
}

std::string StartingWeaponText(bool manaCaster, int typeCode, int skill, int level) {
    // Level 10 still gets the first text of a pair and level 11 the second.
    const size_t strong = level >= kStrongStart ? 1 : 0;
    if (manaCaster) {
        const bool female = typeCode == kHeroFighterKind + 1 || typeCode == kHeroManaCasterKind + 1;
        return (female ? kSorceressStaves : kMageStaves)[strong];
    }
    // Guards the index skill - 1 below. An empty text tells GiveStartingEquipment to hand out no
    // weapon.
    if (skill < kElementFire || skill > kElementAstral)
        return {};
    return kFighterWeapons[static_cast<size_t>(skill - 1)][strong];
}

Human::Human(World& world) : Humanoid(world) {
    Build("Man_Unarmed", false, false);
}

Human::Human(World& world, const CLocation& at, std::string_view text, HumanMaking making,
             Player* unitOwner)
    : Humanoid(world, at, unitOwner) {
    Build(text, making.hero, making.noEquipment);
}

// Relies on the defaults that the Humanoid constructor has already set: whatever neither the text
// nor the row gives keeps them.
void Human::Build(std::string_view text, bool hero, bool noEquipment) {
    World& world = GetWorld();
    // Cleared so that the check at the end can tell whether the row or the hero branch gave a
    // kind.
    typeCode = 0;
    bool equip = !noEquipment;
    int number = -1;
    bool female = true;
    templateName = text;

    std::string wanted(text);
    // Without a dot the number stays -1 and the sex female. "Name.f3" gives female and 3, "Name.m"
    // male and 0. The length tests matter for a text that ends at its dot, where substr would
    // throw.
    if (const size_t dot = wanted.find('.'); dot != std::string::npos) {
        female = dot + 1 < wanted.size() && wanted[dot + 1] == 'f';
        number =
            dot + 2 < wanted.size() ? LeadingDigits(std::string_view(wanted).substr(dot + 2)) : 0;
        wanted.resize(dot);
    }
    // "Hero_Plate.f3" becomes the row name "Man_Plate" and takes the name "Tansy", entry 3 of the
    // female list.
    if (wanted.starts_with(kHeroPrefix)) {
        hero = true;
        equip = false;
        // "Hero" alone has nothing after its prefix.
        wanted.erase(0, std::min(kHeroPrefixLength, wanted.size()));
        if (!wanted.starts_with(kManPrefix))
            wanted.insert(0, kHeroRowPrefix);
        templateName = HeroName(number, female);
    }

    const StaticTable<HumanLine>& humans = world.Tables().humans;
    const HumanLine* row = nullptr;
    // Row 0 is passed over and the first match wins. An empty name skips the search, so it can't
    // match a row whose name is empty.
    for (int i = 1; i < humans.Count() && !wanted.empty(); ++i)
        if (humans[i].name == wanted) {
            row = &humans[i];
            kind = static_cast<BYTE>(i);
            break;
        }
    if (row) {
        staticRow = row;
        InitFromHumanRow(*row);
        // The row's sex overrides the letter in the text: 1 is female, another value male, and -1
        // leaves the letter's choice.
        if (const int sex = row->Value(HumanColumn::Sex); sex != -1)
            female = sex == 1;
    }

    // A mana caster before it dresses: its pieces' magic of schools and mana is a mana
    // caster's, and taking them off later takes it back as one.
    if (maxMana > 0) {
        flags |= kUnitHasSpellbook | kUnitManaCaster;
        spellbook = std::make_unique<Spellbook>(world);
        // Bit n of the mask stands for spell n, so a mask of 6 gives spells 1 and 2. Bit 0 is not
        // looked at, and -1, which has all bits set, means no spells.
        const int mask = row ? row->Value(HumanColumn::SpellMask) : -1;
        // Also held to the table's last row, so no spell is made for an id beyond the table.
        const int lastSpell = std::min(kLastMaskSpell, world.Tables().spells.Count() - 1);
        for (int id = 1; mask != -1 && id <= lastSpell; ++id)
            if ((static_cast<unsigned>(mask) >> id & 1) != 0)
                spellbook->SetSpell(id, std::make_unique<Spell>(world, id));
    }
    // The counters from the row's own skills, before the pieces add to the skills.
    SyncExperience();

    // The position in the row decides the class of the piece: 0 a weapon, 1 a shield, the rest
    // armor. Empty texts are skipped but still count as positions.
    for (size_t i = 0; row && equip && i < row->items.size(); ++i) {
        const std::string& item = row->items[i];
        if (item.empty())
            continue;
        if (i == 0)
            PutOnToBag(std::make_unique<Weapon>(world, item));
        else if (i == 1)
            PutOnToBag(std::make_unique<Shield>(world, item));
        else
            PutOnToBag(std::make_unique<Armor>(world, item));
    }

    // A number in the text replaces the row's level; 0 or no number keeps it. Numbers above 255
    // are held to 255.
    if (number > 0)
        level = Saturate<BYTE>(number);
    // A non-hero carries its sex in the level byte, so a woman of level 3 has 0x83. A hero carries
    // it in the type code instead: a female mana caster is 35 + 1 = 36.
    if (!hero) {
        level = static_cast<BYTE>((level & ~kFemaleLevelBit) | (female ? kFemaleLevelBit : 0));
    } else {
        typeCode = static_cast<WORD>((IsManaCaster() ? kHeroManaCasterKind : kHeroFighterKind) +
                                     (female ? 1 : 0));
        diary = std::make_unique<Diary>(world, nullptr);
    }

    Recalc();
    // Recalc lowers hit points and mana to their maximum but doesn't raise them, so both are
    // filled here, once the maxima are final.
    hitPoints = maxHitPoints;
    mana = maxMana;
    UpdateValue();
    // The AI gives a humanoid its retreat class by what it is now made of.
    if (CWorldAi* controller = world.Ai())
        controller->SetUpHumanoid(*this);

    // The unit stays in existence after this message. The name shown is the one searched for,
    // without the dot part and with any "Man_" put in front.
    if (!row || typeCode == 0)
        world.Console().Post("Invalid human " + wanted + " created");
}

// Some of these values are starting points: Recalc later derives hit points, speed and defence
// anew from the statistics. A mana maximum above 0 still matters, because Build takes it as the
// sign of a mana caster. The reads follow the column order, so a read added or dropped shifts
// those after it.
void Human::InitFromHumanRow(const HumanLine& row) {
    TableLineCursor c(row, HumanColumn::Body);
    // Filled with the present values first, because a column of -1 leaves its variable untouched.
    std::array<short, kStatisticCount> own{};
    for (int i = 0; i < kStatisticCount; ++i) {
        own[static_cast<size_t>(i)] = OwnStatistic(i);
        c.Read(own[static_cast<size_t>(i)]);
    }
    SetOwnStatistics(own[0], own[1], own[2], own[3]);
    c.Read(maxHitPoints);
    hitPoints = maxHitPoints;
    c.Read(maxMana);
    mana = maxMana;
    c.Read(speed).Read(moveState.turnRate);
    BYTE scanRange = ScanRange();
    c.Read(scanRange);
    // The scan range is the high byte of the vision and the low byte is kept: range 6 with vision
    // 0x0480 gives 0x0680.
    vision = static_cast<short>(scanRange << 8 | (vision & 0xFF));
    c.Read(defence.defence);
    for (short& skill : damage.skills)
        c.Read(skill);
    if (const int attack = row.Value(HumanColumn::Skill0); attack != -1)
        damage.attack = static_cast<short>(attack);
    // Recalc rebuilds skills 1..5 from the base skills, so the row's skills would be lost without
    // this copy.
    KeepSkillsAsBase();
    c.Read(typeCode).Read(level);
    c.Skip(); // the sex, read by Build
    c.Read(preparationTime).Read(recoveryTime).Read(size);
    BYTE kindOfMove = moveKind;
    c.Read(kindOfMove);
    SetMoveKind(kindOfMove);
    // The death delay is read when the human falls, the spell letters by Build.
}

void Human::GiveStartingEquipment(int skill, int startLevel) {
    // The returned piece is not kept, so the old weapon is destroyed here rather than moved to the
    // bag.
    if (weapon)
        TakeOff(weapon.get());
    for (int i = kElementFire; i <= kElementAstral; ++i)
        damage.skills[static_cast<size_t>(i)] = 0;
    if (skill >= kElementFire && skill <= kElementAstral)
        damage.skills[static_cast<size_t>(skill)] = Saturate<short>(startLevel);
    // Has to come before Recalc: it stores the new skills as the base, from which Recalc would
    // otherwise bring back the old ones.
    SyncExperience();
    const std::string text = StartingWeaponText(IsManaCaster(), typeCode, skill, startLevel);
    if (!text.empty())
        PutOnToBag(std::make_unique<Weapon>(GetWorld(), text));
    Recalc();
}

void Human::RollLoot() {
    // A worth of 1000 gives a floor of 0, and 5000 gives 500. The item's price is rolled from the
    // worth last stored by UpdateValue. When no item comes back, the bag stays as it is.
    const int floor = value > kLootFloorFrom ? value / 10 : 0;
    if (std::unique_ptr<Item> loot = MakeRandomItem(GetWorld(), floor, value))
        Bag().Add(std::move(loot));
}
