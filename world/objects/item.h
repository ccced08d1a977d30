// Item: a token carried in a unit's bag, worn, held, lying in a sack or standing in a shop.
// Weapon and Shield: the equipment a unit holds in its hands.
//
// Here: their data, weapons and shields made from an item text (row, shape, material and the
// values these give), and putting one into a unit's hand. Effects, prices, armour, and what a
// piece changes on the unit that holds it come with the items' rules.
#pragma once

#include <memory>
#include <string_view>

#include "host/staticdata/tableline.h"
#include "platform/wintypes.h"
#include "world/objects/spell.h"
#include "world/objects/token.h"
#include "world/objects/unitrecords.h"

class ItemLine;
class Unit;

// What an item is.
enum ItemKind : BYTE {
    kItemOther = 0,
    kItemArmour = 1, // armour or shield
    kItemWeapon = 2,
    kItemPotion = 3,
    kItemScroll = 4,
    kItemBook = 5,
};

// The class in bits 8-11 of a type id.
enum ItemClass : int {
    kItemClassWeapon = 1,
    kItemClassShield = 2,
    kItemClassNamed = 14, // potions, scrolls, books and the other items made by name
};

// (material << 12) | (class << 8) | (shape << 5) | row, cut to 16 bits.
inline constexpr WORD MakeItemTypeId(int material, int itemClass, int shape, int row) {
    return static_cast<WORD>((material << 12) | (itemClass << 8) | (shape << 5) | row);
}

class Item : public Token {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    Item() = default;
    explicit Item(World& world) : Token(world) {}
    ~Item() override { DropReferences(); }

    bool IsItem() const override { return true; }

    // Puts the item (self) on the unit. Returns what the unit gives back: a displaced item,
    // or the item itself when the unit can't take it. An item of no particular kind is given
    // back.
    virtual std::unique_ptr<Item> PutOn(Unit& unit, std::unique_ptr<Item> self);

    int ItemClassOf() const { return (typeId >> 8) & 0xF; }
    bool IsScroll() const { return itemKind == kItemScroll; }

    const TableLine* staticRow = nullptr;
    // Items of equal type ids stack.
    WORD typeId = 0;
    WORD count = 1;
    BYTE itemKind = kItemOther;
    BYTE shape = 0;
    BYTE material = 0;
    BYTE spare = 0;
    // What item generation may still spend on the item.
    WORD magicCapacity = 0;
    short weight = 1;
    // The number of shop customers' shelves that show the item.
    BYTE shelfRefs = 0;

protected:
    // A piece of equipment of a row (the token's kind byte) in a shape and material.
    Item(World& world, int shape, int material, int row);
    // Shape, material and row of the equipment an item text names in the table; false when
    // no row has the name left after the shape and material words (and, for shields, the
    // word " Shield").
    bool FindEquipment(std::string_view text, const StaticTable<ItemLine>& table, bool shield);
    // A value of the material table's columns for this shape and material: the product of
    // the two rows' factors; 0 when either row is missing.
    double Factor(int column) const;
    // An integer column of the static row.
    int Column(int column) const;
};

class Shield : public Item {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    Shield() = default;
    // A shield of no row.
    explicit Shield(World& world);
    // A shield named by an item text ("Wood Round Shield"): shape, material and row from the
    // text, values from the row scaled by the shape's and material's factors. A text that
    // names no shield says so on the console and leaves an empty shield (type id 0).
    Shield(World& world, std::string_view text);
    // A shield of a row in a shape and material, as item generation makes it.
    Shield(World& world, int shape, int material, int row);

    // Into the unit's shield hand; the shield held before is given back.
    std::unique_ptr<Item> PutOn(Unit& unit, std::unique_ptr<Item> self) override;

    DefenceRecord defence;

private:
    void SetUp();
};

class Weapon : public Item {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    Weapon() = default;
    // A weapon of no row.
    explicit Weapon(World& world);
    // A weapon named by an item text ("Bronze Short Sword"), as a shield is.
    Weapon(World& world, std::string_view text);
    Weapon(World& world, int shape, int material, int row);
    ~Weapon() override { DropReferences(); }

    // Into the unit's weapon hand; the weapon held before is given back.
    std::unique_ptr<Item> PutOn(Unit& unit, std::unique_ptr<Item> self) override;

    // Added to the unit's reach, less 1.
    BYTE reachBonus = 1;
    DamageRecord damage;
    DefenceRecord defence;
    // The spell the weapon casts, or null.
    std::unique_ptr<Spell> spell;

private:
    void SetUp();
};
