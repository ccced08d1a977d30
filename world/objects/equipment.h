// Armour, shields and weapons: items made from a row of their table in a shape and a material,
// whose factors scale the row's defence, damage, weight and price. Putting one on changes the
// unit's records; taking it off gives back exactly what putting it on changed.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "world/objects/item.h"
#include "world/objects/spell.h"
#include "world/objects/unitrecords.h"
#include "world/staticdata/columns.h"
#include "world/staticdata/tableline.h"

class CStaticData;
class ItemLine;

// The body parts armour is worn on are 1..12.
inline constexpr int kBodyParts = 13;

class Armor : public Item {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    Armor() = default;
    // A piece of no row.
    explicit Armor(World& world);
    // A piece named by an item text ("Iron Helmet {defence=2}"): shape, material and row from
    // the text, values from the row scaled by the factors, the braced effects added. A text
    // that names no piece says so on the console and leaves it empty (type id 0).
    Armor(World& world, std::string_view text);
    // A row in a shape and material, as item generation makes it.
    Armor(World& world, int shape, int material, int row);
    Armor(const Armor&) = default;

    // Worn on its body part by a humanoid; the piece worn there before is given back.
    std::unique_ptr<Item> PutOn(Unit& unit, std::unique_ptr<Item> self) override;
    std::unique_ptr<Item> TakeOff(Unit& unit) override;
    std::unique_ptr<Item> Clone() const override;
    int UpdatePrice() override;
    void WriteDetails(CMsgItemList& message, int record) const override;

    // 1..12; 0 is not a body part.
    BYTE bodyPart = 0;
    DefenceRecord defence;

private:
    void SetUp(const std::string& effects);
};

class Shield : public Item {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    Shield() = default;
    // A shield of no row.
    explicit Shield(World& world);
    // A shield named by an item text ("Wood Round Shield"), as armour is.
    Shield(World& world, std::string_view text);
    Shield(World& world, int shape, int material, int row);
    Shield(const Shield&) = default;

    // Into the unit's shield hand (a two-handed weapon goes into the bag first); the shield
    // held before is given back. A shield of no row is refused.
    std::unique_ptr<Item> PutOn(Unit& unit, std::unique_ptr<Item> self) override;
    std::unique_ptr<Item> TakeOff(Unit& unit) override;
    std::unique_ptr<Item> Clone() const override;
    int UpdatePrice() override;
    void WriteDetails(CMsgItemList& message, int record) const override;

    DefenceRecord defence;

private:
    void SetUp(const std::string& effects);
};

class Weapon : public Item {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    Weapon() = default;
    // A weapon of no row.
    explicit Weapon(World& world);
    // A weapon named by an item text ("Wood Staff {castSpell=Fire_Arrow:20}"), as armour is.
    Weapon(World& world, std::string_view text);
    Weapon(World& world, int shape, int material, int row);
    // The copy casts a spell of the same id.
    Weapon(const Weapon& other);
    ~Weapon() override { DropReferences(); }

    // Into the unit's weapon hand (a two-handed one sends the shield into the bag); the
    // weapon held before is given back.
    std::unique_ptr<Item> PutOn(Unit& unit, std::unique_ptr<Item> self) override;
    std::unique_ptr<Item> TakeOff(Unit& unit) override;
    std::unique_ptr<Item> Clone() const override;
    int UpdatePrice() override;
    void WriteDetails(CMsgItemList& message, int record) const override;

    // The damage kind word of the row: 1..5 the physical kinds, 11..15 the elements.
    int WeaponClass() const { return Column(ItemColumn::WeaponClass); }
    bool IsTwoHanded() const { return Column(ItemColumn::Hands) == 2; }
    // A mage's weapon (class 10 and above): it gives the holder's first skill as attack.
    bool IsMagesWeapon() const { return WeaponClass() >= kFirstMagicWeaponClass; }
    static constexpr int kFirstMagicWeaponClass = 10;

    // Added to the unit's reach, less 1.
    BYTE reachBonus = 1;
    DamageRecord damage;
    DefenceRecord defence;
    // The spell the weapon casts, or null.
    std::unique_ptr<Spell> spell;
    // What a mage's weapon (class 10 and above) added to the attack of the unit holding it.
    // Not saved: a loaded one takes the holder's first skill.
    short attackGiven = 0;

private:
    void SetUp(const std::string& effects);
};

// The shape, material and row an item text names in an equipment table, and its braced
// effect text; row 0 when no row has the name left after the shape and material words (and,
// for shields, the word " Shield"). base is that name, without the material's prefix.
struct EquipmentName {
    int shape = 0;
    int material = 0;
    int row = 0;
    std::string effects;
    std::string base;
};
EquipmentName FindEquipmentName(const CStaticData& tables, std::string_view text,
                                const StaticTable<ItemLine>& table, bool shield);
