// The campaign's NPCs in the client's world: the living unit that answers an NPC's catalogue
// record, a display-only unit made from the record when there is none, the NPC's portrait for
// the conversation window, and the join message that makes an NPC hero a unit of the party.
//
// A record's words say what its unit must be (the Flags of "scenario\npc.reg"): "Me" the
// player's own hero, "Mage", "Female", "Hero", "Human", "MySex" and "MyClass" (beside the
// player's hero), each with its "!" form; "Platoon" carries the NPC's number, "Face" the
// record's face, "Picture" the record's picture as its unit type. "Start" takes a display
// unit's face from the class sections of the catalogue file.
#pragma once

#include <memory>

#include "platform/wintypes.h"

class CBattleView;
class CBmp64k;
class CUnit;

// Flags of a unit made for display only (never in the world's object map).
inline constexpr DWORD UnitFlagDisplayOnly = 0x40;
// The portrait's size and the picture the figure is drawn into.
inline constexpr LONG NpcPortraitWidth = 88;
inline constexpr LONG NpcPortraitHeight = 108;
inline constexpr LONG NpcFigureWidth = 160;
inline constexpr LONG NpcFigureHeight = 240;

// The first living unit of the view's objects (in their order) that every word of the NPC's
// record holds for; null when none does or the catalogue has no such NPC.
CUnit* FindNpcUnit(const CBattleView& view, int npc);
// A unit of nobody's world made from the NPC's record: owner the view's own player, id
// 65535 - npc, flags 0x48 and those the words give. Null without a record.
std::unique_ptr<CUnit> MakeNpcUnit(const CBattleView& view, int npc);

// The NPC's unit: the one in the world, else a display unit held here.
struct NpcUnit {
    CUnit* unit = nullptr;
    std::unique_ptr<CUnit> made;
};
NpcUnit GetNpcUnit(const CBattleView& view, int npc);

// The NPC's 88 x 108 portrait: its figure (a human's with its equipment, another unit's
// information picture) cropped by the record's portrait corner over the portrait background,
// in its frame. Blank (black) without a unit.
std::unique_ptr<CBmp64k> BuildNpcPortrait(const CBattleView& view, int npc);

// The join message (73) of an NPC hero: its kind row and name, for the companions 21 to 24
// those of the look that follows the player's hero. False, nothing sent, for an NPC the
// catalogue lacks.
bool SendNpcText(CBattleView& view, int npc);
