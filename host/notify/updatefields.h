// The contents of the host's messages that depend on who receives them or on arithmetic of
// their own: which unit-update fields a player may know, the field values, a sack's pose and
// the cell mask of an area.
#pragma once

#include <functional>

#include "net/netmsg.h"
#include "platform/wintypes.h"
#include "world/services/host.h"

class Item;
class Player;
class Unit;

// Flags that carry no value: the equipment and the bag follow in messages of their own.
inline constexpr DWORD kFlagsWithoutValues = UnitEquipment | UnitBag;
// What a player learns of another player's creature, and of a humanoid of another player
// that is not of a human kind.
inline constexpr DWORD kForeignCreatureFlags = 0x507B;
inline constexpr DWORD kForeignHumanoidFlags = 0x50FB;
// The largest area radius whose square fits the 96 bits of an area-cells mask.
inline constexpr int kMaxMaskedRadius = 4;

// The flags cut down to what the player may know of the unit: the player's own units, and
// units of the human kinds, keep every flag; another player's creature keeps hit points,
// mana, decay, facing, position, owner and type, with the maxima only for type codes 26, 27
// and 69; another player's humanoid of another kind keeps those and its equipment. Flags whose
// field the unit lacks go: mana without maximum mana, spells without a spellbook, the NPC
// record in multiplayer missions or without an NPC index, the name without a template name.
DWORD FilterUpdateFlags(const Unit& unit, const Player& player, DWORD flags,
                        bool multiplayerMission);

// Starts the update of the unit and adds the value of every flag, in ascending order. npc:
// the catalogue prices for the NPC record.
void FillUnitUpdate(CMsgUnitUpdate& message, const Unit& unit, DWORD flags, const NpcPrices& npc);

// The pose byte of a sack of the value: the whole part of its base-10 logarithm, 0 for a value
// below 1.
BYTE SackPose(int value);

// The square of cells of the radius around (x, y), cut at cell 0 (and 255), with the bit of
// each cell (column + row x width, least significant first) set where covered(x, y) equals on.
// False, with the message untouched, when the square holds more cells than the mask.
bool FillAreaCells(CMsgMapBlock& message, int x, int y, int radius, bool on,
                   const std::function<bool(int x, int y)>& covered);

// The item's network record, or for null the record of an empty place (type id 0, count 1).
void WriteItemRecordOrBlank(CMsgItemList& list, Item* item);
