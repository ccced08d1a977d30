/*
 * Turns a fixed table of sprite files into cursor objects and hands the chosen one to the software
 * mouse pointer. LoadCursors walks CursorFiles and stores one object per row in GameCursors, so a
 * CursorId indexes both arrays. Select passes the pointer a raw address of the sprite set, which
 * the cursor object goes on owning. That is why a cursor takes its picture off the pointer when it
 * is destroyed.
 */
#include "foundation/graphics/cursor.h"

#include <cstring>
#include <string>

#include "foundation/graphics/pointer.h"
#include "platform/msgbox.h"

// Rows follow CursorId order, so a new cursor needs its row and its enum value at the same
// position. Row 10, for instance, holds arrow4 because CursorArrow4 is 10.
const CursorFile CursorFiles[CursorCount] = {
    {"graphics\\cursors\\default\\sprites.16a", 5, 5, CursorStill},
    {"graphics\\cursors\\move\\sprites.16a", 15, 15, 100},
    {"graphics\\cursors\\swarm\\sprites.16a", 21, 21, 100},
    {"graphics\\cursors\\attack\\sprites.16a", 3, 3, 100},
    {"graphics\\cursors\\defend\\sprites.16a", 15, 13, 100},
    {"graphics\\cursors\\select\\sprites.16a", 3, 4, 100},
    {"graphics\\cursors\\patrol\\sprites.16a", 8, 25, 100},
    {"graphics\\cursors\\cast\\sprites.16a", 15, 15, 100},
    {"graphics\\cursors\\pickup\\sprites.16a", 12, 13, 66},
    {"graphics\\cursors\\arrow0\\sprites.16a", 15, 5, CursorStill},
    {"graphics\\cursors\\arrow4\\sprites.16a", 16, 25, CursorStill},
    {"graphics\\cursors\\arrow6\\sprites.16a", 6, 16, CursorStill},
    {"graphics\\cursors\\arrow2\\sprites.16a", 25, 15, CursorStill},
    {"graphics\\cursors\\arrow7\\sprites.16a", 8, 9, CursorStill},
    {"graphics\\cursors\\arrow5\\sprites.16a", 8, 23, CursorStill},
    {"graphics\\cursors\\arrow1\\sprites.16a", 22, 8, CursorStill},
    {"graphics\\cursors\\arrow3\\sprites.16a", 23, 22, CursorStill},
    {"graphics\\cursors\\sdefault\\sprites.16a", 2, 2, CursorStill},
    {"graphics\\cursors\\smove.256", 0, 0, CursorStill},
    {"graphics\\cursors\\sattack.256", 0, 0, CursorStill},
    {"graphics\\cursors\\sdefend.256", 0, 0, CursorStill},
    {"graphics\\cursors\\spatrol.256", 0, 0, CursorStill},
    {"graphics\\cursors\\scast.256", 0, 0, CursorStill},
    {"graphics\\cursors\\cantput\\sprites.16a", 38, 36, CursorStill},
    {"graphics\\cursors\\town\\sprites.16a", 16, 16, CursorStill},
    {"graphics\\cursors\\dice\\sprites.16a", 16, 16, 100},
    {"graphics\\cursors\\wait\\sprites.16a", 16, 16, 100},
    {"graphics\\cursors\\backpack\\sprites.16a", 16, 16, 100},
};

CGameCursor* GameCursors[CursorCount] = {};

CGameCursor::CGameCursor() = default;

CGameCursor::CGameCursor(const char* file, LONG hotX, LONG hotY, LONG frameTime)
    : m_hotX(hotX), m_hotY(hotY), m_frameTime(frameTime) {
    // The whole path is searched, not just the extension; smove.256 holds no "16a" and becomes a
    // CSprite256.
    if (std::strstr(file, "16a")) {
        auto sprite = std::make_unique<CA16>(file);
        sprite->BuildPalette(16, CGamePalette::Opacity, FALSE);
        m_sprite = std::move(sprite);
    } else {
        auto sprite = std::make_unique<CSprite256>(file);
        sprite->BuildPalette(1, CGamePalette::Plain, FALSE);
        m_sprite = std::move(sprite);
    }
    m_frameCount = m_sprite->FrameCount();
    LONG width = 0, height = 0;
    std::string why;
    if (!CursorPictureSize(*m_sprite, &width, &height, &why))
        FatalExit((std::string("FATAL ERROR: can't load ") + file + ": " + why).c_str());
}

CGameCursor::~CGameCursor() {
    // This runs before m_sprite is released, while the address can still be compared; otherwise
    // the pointer would keep the address of freed sprites.
    if (m_sprite && MousePointer.Image() == m_sprite.get())
        MousePointer.SetImage(nullptr, 0, 0, 0, CursorStill);
}

void CGameCursor::Select() const {
    MousePointer.SetImage(m_sprite.get(), m_hotX, m_hotY, m_frameCount, m_frameTime);
}

void CGameCursor::SelectUnlessShown() const {
    if (m_sprite.get() != MousePointer.Image())
        Select();
}

void LoadCursors() {
    MousePointer.Update();
    // A repeated load frees the previous set first; on the first call the entries are null and
    // delete does nothing.
    FreeCursors();
    for (int i = 0; i < CursorCount; ++i) {
        const CursorFile& c = CursorFiles[i];
        GameCursors[i] = new CGameCursor(c.file, c.hotX, c.hotY, c.frameTime);
    }
}

void FreeCursors() {
    // The loop variable is a reference, so the null lands in the array itself and a second call
    // finds nothing to delete.
    for (CGameCursor*& cursor : GameCursors) {
        delete cursor;
        cursor = nullptr;
    }
}
