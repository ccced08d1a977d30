// The choice of the battle view's mouse cursor from what the frame knows: where the pointer is,
// what lies under it (the pointer flags), the selection, the command mode, the quick-item
// bar's choice and the modifier keys. A pure decision, so that it can be read as a table.
#pragma once

#include "platform/wintypes.h"

// Pointer flags: what lies under the pointer.
inline constexpr DWORD PointerUnit = 0x01;
inline constexpr DWORD PointerFlyer = 0x02;
inline constexpr DWORD PointerHostile = 0x04;
inline constexpr DWORD PointerStructure = 0x20; // a destructible structure
inline constexpr DWORD PointerSack = 0x40;      // a sack in sight on the cell
inline constexpr DWORD PointerUnseen = 0x400;   // the cell is not in sight
inline constexpr DWORD PointerUsable = 0x800;   // a usable structure

struct MapCursorInputs {
    LONG x = 0, y = 0;
    LONG screenWidth = 640, screenHeight = 480;
    bool insideView = true;
    bool overPanel = false; // the side panel or the bottom bar
    int commandMode = 0;
    int selectedCount = 0;
    DWORD selectionFlags = 0;
    DWORD pointer = 0;
    bool ctrl = false, alt = false, shift = false;
    bool boxOpen = false; // the selection box is open and not empty
    bool bottomBarShown = false;
    int barChoice = -1; // the quick-item bar's item spell, else its slot
    bool barNeedsUnit = false;
    // Exactly one hero-like unit selected, and a sack under the pointer (pick-up) or a usable
    // structure (town).
    bool pickUpTest = false;
    bool townTest = false;
    bool dragging = false;
    // Dragging next to the one selected hero-like unit, over a unit.
    bool backpackTest = false;
};

// A CursorId, MapCursorKeep to leave the cursor as it is, MapCursorDrag for the drag's own.
inline constexpr int MapCursorKeep = -1;
inline constexpr int MapCursorDrag = -2;
int ChooseMapCursor(const MapCursorInputs& in);
// The scroll arrow at the screen's edges; MapCursorKeep away from them.
int MapEdgeCursor(const MapCursorInputs& in);
