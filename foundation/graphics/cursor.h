// The cursors: the pictures of the software pointer, each a sprite set with a hot spot and a
// frame time, loaded at start-up from graphics\cursors\ and chosen with CGameCursor::Select.
#pragma once

#include <memory>

#include "foundation/graphics/gamebitmap.h"
#include "platform/wintypes.h"

// The frame time of a picture that does not animate.
inline constexpr LONG CursorStill = 2000000000;

class CGameCursor {
public:
    // No picture, hot spot 0, 0, still.
    CGameCursor();
    // A name holding "16a" is a CA16 set (colour table of 16 levels, mode 4); anything else a
    // CSprite256 (1 level, mode 1). A missing or bad file ends the program, as does a frame
    // larger than the pointer shows (CursorPictureSize).
    CGameCursor(const char* file, LONG hotX, LONG hotY, LONG frameTime);
    // A cursor still selected leaves the pointer without a picture.
    ~CGameCursor();
    CGameCursor(const CGameCursor&) = delete;
    CGameCursor& operator=(const CGameCursor&) = delete;

    // Makes this the mouse pointer's picture (the pointer refers to the sprite set).
    void Select() const;
    // Select, unless the pointer shows this cursor's picture already (its animation goes on).
    void SelectUnlessShown() const;

    const CGameBitmap* Sprite() const { return m_sprite.get(); }
    LONG HotX() const { return m_hotX; }
    LONG HotY() const { return m_hotY; }
    LONG FrameCount() const { return m_frameCount; }
    LONG FrameTime() const { return m_frameTime; }

private:
    std::unique_ptr<CGameBitmap> m_sprite;
    LONG m_hotX = 0;
    LONG m_hotY = 0;
    LONG m_frameCount = 0;
    LONG m_frameTime = CursorStill;
};

// The cursor set in loading order. The scroll arrows are numbered clockwise from north.
enum CursorId : int {
    CursorDefault,
    CursorMove,
    CursorSwarm,
    CursorAttack,
    CursorDefend,
    CursorSelect,
    CursorPatrol,
    CursorCast,
    CursorPickup,
    CursorArrow0,
    CursorArrow4,
    CursorArrow6,
    CursorArrow2,
    CursorArrow7,
    CursorArrow5,
    CursorArrow1,
    CursorArrow3,
    CursorSDefault,
    CursorSMove,
    CursorSAttack,
    CursorSDefend,
    CursorSPatrol,
    CursorSCast,
    CursorCantPut,
    CursorTown,
    CursorDice,
    CursorWait,
    CursorBackpack,
    CursorCount
};

struct CursorFile {
    const char* file;
    LONG hotX;
    LONG hotY;
    LONG frameTime;
};
extern const CursorFile CursorFiles[CursorCount];

// Null before LoadCursors and after FreeCursors.
extern CGameCursor* GameCursors[CursorCount];

// Updates the mouse pointer once, then loads the 28 cursors in order.
void LoadCursors();
void FreeCursors();
