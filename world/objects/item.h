// Item: a token that lies in a unit's bag, in a sack on the map or on a shop shelf, or is
// worn or held by a unit. Plain items (potions, scrolls, books and the other things of the
// Magic Items table) act through their effects when used; armour, shields and weapons
// (equipment.h) are made from a row of their table in a shape and a material. An item's
// magic is its list of effects; its price is the token's value.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/wintypes.h"
#include "world/objects/token.h"

class CMsgItemList;
class Effect;
class TableLine;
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

// The class in bits 8-11 of a type id; armour uses its body part (1..12).
enum ItemClass : int {
    kItemClassWeapon = 1,
    kItemClassShield = 2,
    kItemClassNamed = 14, // potions, scrolls, books and the other items made by name
};

// (material << 12) | (class << 8) | (shape << 5) | row, cut to 16 bits.
inline constexpr WORD MakeItemTypeId(int material, int itemClass, int shape, int row) {
    return static_cast<WORD>((material << 12) | (itemClass << 8) | (shape << 5) | row);
}

// Prices stop here.
inline constexpr int kPriceCap = 9999999;
// The price of a plain item that is not for sale.
inline constexpr int kNotForSale = -1;

// Bits of the flags byte of an item's network record.
enum ItemRecordFlag : BYTE {
    kItemRecordNotForSale = 0x01,
    kItemRecordFighters = 0x02,
    kItemRecordMages = 0x04,
    kItemRecordCasts = 0x10,
    kItemRecordMagic = 0x20,
    kItemRecordNew = 0x40,
    kItemRecordOwned = 0x80,
};

class Item : public Token {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    // For a class's factory and for loading: the defaults.
    Item() = default;
    explicit Item(World& world) : Token(world) {}
    // The row of the Magic Items table, as SetFromRow(itemClass) makes it.
    Item(World& world, int itemClass, int row);
    // The first row from 1 of the Magic Items table with exactly this name, in class 14; a
    // name no row has says so on the console and leaves the item on row 0 (type id 0).
    Item(World& world, std::string_view name);
    // A deep copy: every field and a copy of every effect; its id is 0.
    Item(const Item& other);
    ~Item() override { DropReferences(); }

    bool IsItem() const override { return true; }

    // Puts the item (self, moved in and not used after) on the unit. Returns what the unit
    // gives back: a displaced item, or the item itself when the unit can't take it. A plain
    // item is used: its effects act on the unit and it is used up (null); a unit with no hit
    // points left gives it back.
    virtual std::unique_ptr<Item> PutOn(Unit& unit, std::unique_ptr<Item> self);
    // Takes the item off the unit, undoing what putting it on changed, and hands it back;
    // null when the unit does not wear or hold it (a plain item says so on the console).
    virtual std::unique_ptr<Item> TakeOff(Unit& unit);
    // One of the stack: the count falls by 1 and the copy returned has count 1.
    std::unique_ptr<Item> SplitOne();
    virtual std::unique_ptr<Item> Clone() const;
    // The price from the row and the magic, at most kPriceCap, kept as the token's value.
    virtual int UpdatePrice();
    // Potions, and items without effects, stack.
    bool IsStackable() const;
    // The record's attributes and flags (see WriteNetRecord).
    virtual void WriteDetails(CMsgItemList& message, int record) const;

    // Appends the network record: type id, count, flags and the attributes WriteDetails
    // gives; flag 0x80 while the item has an owner, 0x40 while it is new (the new mark is
    // cleared). False when the message has no room.
    bool WriteNetRecord(CMsgItemList& message);

    // The row of the Magic Items table at the item's row index: its kind from the name
    // ("Potion", "Book", "Scroll"), its type id in the class, its effect text and price.
    void SetFromRow(int itemClass);
    // The effects the text lists join the item's; then the price is updated.
    void AddEffectsFromText(std::string_view text);
    // Equal type ids, and either both stackable or both not with effects that are equal
    // pair by pair.
    bool IsSameAs(const Item& other) const;
    // The first effect that casts a spell, or null.
    Effect* FindCastSpellEffect() const;
    // For equipment: the row allows the item's material in its shape.
    bool IsValidCombination() const;

    // An integer column of the static row; 0 without one.
    int Column(int column) const;
    // A factor of the shape and material tables for this shape and material: the product of
    // the two rows' factors; 0 when either row is missing.
    double Factor(int column) const;
    // The attributes of the effects: flag 0x20 and attribute 51, then one attribute per
    // effect (a cast adds its power and flag 0x10, a damage range its span).
    void WriteEffectAttributes(CMsgItemList& message, int record, BYTE& flags) const;

    int ItemClassOf() const { return (typeId >> 8) & 0xF; }
    int Row() const { return kind; }
    int Price() const { return value; }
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
    // Stores the price, held to the cap, and returns it.
    int SetPrice(std::int64_t price);
    // Equipment: the row's price scaled by the factors, and the price of what the magic is
    // worth; casts are priced by their spell instead when castsByPrice is set.
    int UpdateEquipmentPrice(bool castsByPrice);
};
