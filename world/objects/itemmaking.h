// Items from the two forms that name them outside the world: an item text ("Iron Short Sword",
// "Leather Cap {defence=2}", "Potion Small Healing") in mission descriptions, chat commands,
// starting kits and scripts, and a 16-bit item code from the network, hero files, maps and
// scripts.
//
// Item code: bits 0-4 the row of the armour, weapon or shield table, bits 5-7 the shape row,
// bits 8-11 the kind (1 weapon, 2 shield, 3 to 13 armour, 14 a plain item whose Magic Items
// row is bits 0-7), bits 12-15 the material row. Codes come from outside: a field that names
// no row of its table (row 0, a row the table lacks or one no line filled) makes no item.
#pragma once

#include <memory>
#include <string_view>

#include "platform/wintypes.h"

class Item;
class World;

// The kinds of an item code.
enum ItemCodeKind : int {
    kCodeWeapon = 1,
    kCodeShield = 2,
    kCodeFirstArmour = 3,
    kCodeLastArmour = 13,
    kCodeMagicItem = 14,
};

// The kind field of a code.
constexpr int ItemCodeKindOf(WORD code) {
    return code >> 8 & 0xF;
}

// A weapon (kind 1), shield (2) or armour (3 to 13; its body part comes from its row) of the
// row in the shape and material, or the plain item of the Magic Items row (14; shape and
// material unused). Null for any other kind and for a row, shape or material that names no
// row of its table.
std::unique_ptr<Item> MakeItem(World& world, int kind, int shape, int material, int row);

// The item the code names, or null (kinds 0 and 15, and fields that name no row).
std::unique_ptr<Item> MakeItemFromCode(World& world, WORD code);

// The item of an item text: a name that may hold a shape word and a material word anywhere
// (cut out; shape 0 and material 15 without one), then optionally an effect text in braces.
// Looked up as armour, a weapon, a shield (the name before " Shield" when that word comes
// after the first character) with the material's prefix ("Soft " for leather, "Wooden " for
// wood), then as a plain item without it. Braced effects are added to equipment and replace a
// plain item's own. Null, after "Invalid item " + text on the console, when nothing matches.
std::unique_ptr<Item> FindItem(World& world, std::string_view text);
