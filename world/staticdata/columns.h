// Column numbers of the static tables, in one place so that no code uses a bare number.
//
// Column 0 of every row is its name; the values are columns 1 to n (the value of column k
// lies at position k - 1 of the row's value list). Code written against "column k" counted
// from 0 after the name uses k + 1 here. A column that a line leaves empty holds -1.
// "Spare" columns are carried and stored but read by nothing.
#pragma once

#include <cstddef>

// Materials and Shapes: nine factors, read as doubles.
namespace MaterialColumn {
inline constexpr int Spare1 = 1;
inline constexpr int Spare2 = 2;
inline constexpr int Price = 3;
inline constexpr int Weight = 4;
inline constexpr int Damage = 5;
inline constexpr int Attack = 6;
inline constexpr int Defence = 7;
inline constexpr int Absorption = 8;
inline constexpr int Capacity = 9; // magic capacity
inline constexpr int Count = 9;
} // namespace MaterialColumn

// Armors, Shields and Weapons.
namespace ItemColumn {
// Texts of '1' and '0': which shape rows, and which material rows, the piece is made in
// (they give the row's material masks; their values are always 0).
inline constexpr int Shapes = 1;
inline constexpr int Materials = 2;
inline constexpr int Price = 3;
inline constexpr int Weight = 4;
inline constexpr int BodyPart = 5;    // armour: the equipment slot, 3 to 12
inline constexpr int WeaponClass = 6; // weapon: damage kind word ("blade" 1 .. "astral" 15)
inline constexpr int DamageMin = 7;
inline constexpr int DamageMax = 8;
inline constexpr int Attack = 9;
inline constexpr int Defence = 10;
inline constexpr int Absorption = 11;
inline constexpr int Reach = 12;
inline constexpr int PreparationTime = 13;
inline constexpr int RecoveryTime = 14;
inline constexpr int Hands = 15; // 2: two-handed
inline constexpr int Users = 16; // bit 0: fighters (a physical item), bit 1: mages
inline constexpr int Spare17 = 17;
inline constexpr int Count = 17;
} // namespace ItemColumn

// Magic Items (potions, books, scrolls, documents); the effect text follows the values.
namespace MagicItemColumn {
inline constexpr int Price = 1; // -1: not for sale
inline constexpr int Spare2 = 2;
inline constexpr int Count = 2;
} // namespace MagicItemColumn

// Magic: one row per effect modifier id.
namespace MagicColumn {
inline constexpr int Worth = 1; // worth of one point of power
inline constexpr int MinPower = 2;
inline constexpr int MaxPower = 3;
inline constexpr int GroupMask = 4; // 3: goes with every other modifier
// Draw weights, running totals over the rows: for an item of class c (bits 8-11 of its
// code) column c + 4 when the item is physical, c + 16 otherwise.
inline constexpr int FirstWeight = 5;
inline constexpr int LastWeight = 28;
inline constexpr int Count = 28;
constexpr int PhysicalWeight(int itemClass) {
    return itemClass + 4;
}
constexpr int OtherWeight(int itemClass) {
    return itemClass + 16;
}
} // namespace MagicColumn

// Units: monsters, summoned creatures and machines. Rows 26, 27 and 63 upward are the ones
// a unit template name finds.
namespace UnitColumn {
inline constexpr int Body = 1;
inline constexpr int Reaction = 2;
inline constexpr int Mind = 3;
inline constexpr int Spirit = 4;
inline constexpr int MaxHitPoints = 5;
inline constexpr int HitPointPeriod = 6;
inline constexpr int MaxMana = 7;
inline constexpr int ManaPeriod = 8;
inline constexpr int Speed = 9;
inline constexpr int TurnRate = 10;
inline constexpr int ScanRange = 11;
inline constexpr int DamageMin = 12;
inline constexpr int DamageMax = 13;
inline constexpr int DamageKind = 14; // "Poison" 1, "Cold" 2, "AP" 3
inline constexpr int Attack = 15;
inline constexpr int Defence = 16;
inline constexpr int Absorption = 17;
inline constexpr int PreparationTime = 18;
inline constexpr int RecoveryTime = 19;
inline constexpr int ResistFire = 20; // then water, air, earth, astral
inline constexpr int ResistAstral = 24;
inline constexpr int ProtectBlade = 25; // then axe, bludgeon, pike, shooting
inline constexpr int ProtectShooting = 29;
inline constexpr int TypeCode = 30;
inline constexpr int SubCode = 31; // the level
inline constexpr int Size = 32;
inline constexpr int MoveKind = 33; // 1 walks, 2 ignores terrain, 3 flies
inline constexpr int DeathDelay = 34;
inline constexpr int AiValue1 = 35;
inline constexpr int AiValue2 = 36;
inline constexpr int AiValue3 = 37;
inline constexpr int Value = 38;
inline constexpr int MoneyChance = 39;
inline constexpr int MoneyBase = 40;
inline constexpr int MoneyRandom = 41;
inline constexpr int Loot1Chance = 42;
inline constexpr int Loot1MinPrice = 43;
inline constexpr int Loot1MaxPrice = 44;
inline constexpr int Loot2Chance = 45;
inline constexpr int Loot2MinPrice = 46;
inline constexpr int Loot2MaxPrice = 47;
inline constexpr int Spare48 = 48;
// Spell names in the file, Spells row numbers in the row.
inline constexpr int Spell1 = 49;
inline constexpr int Spell1Chance = 50;
inline constexpr int Spell2 = 51;
inline constexpr int Spell2Chance = 52;
inline constexpr int Spell3 = 53;
inline constexpr int Spell3Chance = 54;
inline constexpr int Spare55 = 55;
inline constexpr int Count = 55;
inline constexpr std::size_t ItemTexts = 2;
} // namespace UnitColumn

// Humans: heroes, mercenaries and the people of the missions.
namespace HumanColumn {
inline constexpr int Body = 1;
inline constexpr int Reaction = 2;
inline constexpr int Mind = 3;
inline constexpr int Spirit = 4;
inline constexpr int MaxHitPoints = 5;
inline constexpr int MaxMana = 6;
inline constexpr int Speed = 7;
inline constexpr int TurnRate = 8;
inline constexpr int ScanRange = 9;
inline constexpr int Defence = 10;
inline constexpr int Skill0 = 11; // also the attack value
inline constexpr int Skill1 = 12; // blade or fire; then 13 .. 16 for skills 2 .. 5
inline constexpr int Skill5 = 16;
inline constexpr int TypeCode = 17;
inline constexpr int Level = 18;
inline constexpr int Sex = 19; // 1: female
inline constexpr int PreparationTime = 20;
inline constexpr int RecoveryTime = 21;
inline constexpr int Size = 22;
inline constexpr int MoveKind = 23;
inline constexpr int DeathDelay = 24;
inline constexpr int Kind = 25; // the kind number that maps and the NPC catalogue name
// Known spells: upper-case letters at positions 1 to 31 of a text of 20 or more characters.
inline constexpr int SpellMask = 26;
inline constexpr int Count = 26;
inline constexpr std::size_t ItemTexts = 10; // weapon, shield, then eight pieces of armour
} // namespace HumanColumn

// Buildings.
namespace BuildingColumn {
inline constexpr int Width = 1;
inline constexpr int Height = 2;
inline constexpr int Extra = 3; // a byte the building keeps and saves
inline constexpr int HitPoints = 4;
// Texts of '1' and '0' over the footprint cells, bit r x width + c for column c of row r.
inline constexpr int BlockMask = 5;
inline constexpr int CellMask = 6;
inline constexpr int Count = 6;
} // namespace BuildingColumn

// Spells: the row number is the spell id; the effect text follows the values.
namespace SpellColumn {
inline constexpr int Recovery = 1;
inline constexpr int ManaCost = 2;
inline constexpr int School = 3; // first letter F, W, A, G, I: 1 to 5
inline constexpr int Spare4 = 4;
inline constexpr int Targeting = 5; // "Unit" 1, else 2
inline constexpr int Delivery = 6;  // "Spell Effect" 2 (a missile), else 1
inline constexpr int BaseLevel = 7;
inline constexpr int MissileSpeed = 8;
inline constexpr int Shape = 9; // "Point" 1, "... Round" 3, "... Long" 4, "... Phase" 5, else 2
inline constexpr int Radius = 10;
inline constexpr int Spare11 = 11;
inline constexpr int AreaLifetime = 12;
inline constexpr int Spare13 = 13;
inline constexpr int Hangs = 14; // "Hang On Unit" 2, else 1
inline constexpr int Duration = 15;
inline constexpr int Spare16 = 16;
inline constexpr int DamageMinFactor = 17;
inline constexpr int DamageMaxFactor = 18;
inline constexpr int Friendly = 19; // 1: a friendly spell
inline constexpr int Spare20 = 20;
inline constexpr int ScrollPrice = 21;
inline constexpr int BookPrice = 22;
inline constexpr int Count = 22;
} // namespace SpellColumn
