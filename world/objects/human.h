// Human: a humanoid built from a row of the humans table: the players' heroes, mercenaries
// hired at taverns and the people that missions and scripts place.
#pragma once

#include <string>
#include <string_view>

#include "world/objects/humanoid.h"

class HumanLine;

// The first hero kinds: fighters 33 (male) and 34 (female), mana casters 35 and 36.
inline constexpr int kHeroFighterKind = 33;
inline constexpr int kHeroManaCasterKind = 35;

// How a human is made, named so that the two flags can't change places: a hero (the hero
// kinds and a diary), and one without its row's equipment.
struct HumanMaking {
    bool hero = false;
    bool noEquipment = false;
};

class Human : public Humanoid {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    // For a class's factory: no world, the humanoid's defaults.
    Human() = default;
    // "Man_Unarmed", no hero.
    explicit Human(World& world);
    // Built from the template (Build).
    Human(World& world, const CLocation& location, std::string_view templateText,
          HumanMaking making = {}, Player* owner = nullptr);

    // The template names a humans row, "Name.f3" a female of number 3 (a male for any letter
    // but 'f'): a hero's number picks its name, anyone else's is its level. A template that
    // begins with "Hero" makes a hero of the row "Man_" + the rest after its first five
    // characters (the rest alone when it begins with "Man"), without the row's equipment.
    // The row gives the values, the equipment (unless noEquipment), and a mana caster's
    // spells. A template no row has says so on the console and keeps the defaults.
    void Build(std::string_view templateText, bool hero, bool noEquipment);
    // The row's values in column order; a value of -1 keeps the field.
    void InitFromHumanRow(const HumanLine& row);
    // A new hero's start: the held weapon goes, the one skill is at the level (the others 0)
    // and the hero gets the weapon of its kind, skill and level.
    void GiveStartingEquipment(int skill, int level);
    // A human's loot: one random item priced up to its worth (and from a tenth of it when the
    // worth is above 1000) into the bag.
    void RollLoot() override;
};

// The name of a hero of the number: "Unknown" outside the lists (0..9 male, 0..6 female).
std::string HeroName(int number, bool female);
// The humans row a premade hero of the class and sex is made from ("PC_" and a premade hero's
// name): the host's new heroes and the client's picture of a new hero alike.
const char* PremadeHeroTemplate(bool mage, bool female);
// The starting weapon's item text of a hero of the kind (a fighter's skill 1..5), or empty.
std::string StartingWeaponText(bool manaCaster, int typeCode, int skill, int level);
