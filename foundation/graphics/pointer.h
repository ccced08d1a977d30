// The software mouse pointer: an animated sprite drawn straight onto the primary surface with
// save-under, so that it moves between frames without a present, and drawn into the back buffer
// for the instant of every present. With the same technique it draws the selection frame (a
// white rectangle from an anchor to the pointer) and a tooltip box with the help text of the
// control under the pointer. Its update, called once a frame and from long loops, also repeats
// held mouse buttons and calls the main window's tick slot (the streamed music).
//
// Input (position, buttons) comes from platform/input.h, the time from platform/clock.h and
// the main window's side from the display's window hooks (CDisplayWindowHooks). Every block
// of saved pixels is a CBmp64k stored bottom row first. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "platform/wintypes.h"

class CMousePointer : public CDisplayPointerHooks {
public:
    // Size of the tooltip save-unders: at most 8 lines of 14 pixels and 640 pixels across.
    static constexpr LONG TooltipMaxWidth = 640;
    static constexpr LONG TooltipMaxHeight = 117;
    static constexpr int TooltipMaxLines = 8;
    static constexpr LONG TooltipLineHeight = 14;
    // Length of the selection frame's edge strips (the widest screen).
    static constexpr LONG StripLength = 1600;
    // Milliseconds of stillness before the tooltip shows, and until it goes.
    static constexpr DWORD TooltipDelay = 500;
    static constexpr DWORD TooltipLife = 25500;
    // A held button repeats after FirstRepeat, then every NextRepeat milliseconds.
    static constexpr DWORD FirstRepeat = 150;
    static constexpr DWORD NextRepeat = 66;
    // The repeat message (WM_USER), wParam 1, lParam x | y << 16.
    static constexpr UINT RepeatMessage = 1024;

    CMousePointer();
    ~CMousePointer() override;
    CMousePointer(const CMousePointer&) = delete;
    CMousePointer& operator=(const CMousePointer&) = delete;

    // The largest cursor picture, either side.
    static constexpr LONG MaxCursorSide = 256;

    // The cursor's picture (not owned; null shows nothing) with its hot spot and animation.
    // The save-unders take the widest and the tallest of the frames that hold pixels (both
    // sides above 0); a picture with such a frame larger than MaxCursorSide shows nothing.
    void SetImage(const CGameBitmap* sprite, LONG hotX, LONG hotY, LONG frameCount, LONG frameTime);
    // Nesting: the cursor appears when the count goes from 0 to 1 and goes at 1 to 0.
    void Show();
    void Hide();
    void MoveTo(LONG x, LONG y);
    void Update();
    // The cursor's next frame when it is due, without drawing it on the screen: a present before
    // the next update shows it (the cursor is drawn into the back buffer for every present), and
    // that update draws it only where no present has. True when the frame changed.
    bool StepFrame();
    // Whether the cursor's current frame has yet to be shown (a present over the cursor shows it).
    bool IsFrameUnshown() const { return m_frameUnshown; }
    // Whether the cursor's picture changes of its own accord (more than one frame, a frame time).
    bool IsAnimated() const { return m_sprite && m_frameCount > 1 && m_frameTime > 0; }
    // Milliseconds from now until an update has something to do of its own accord: a held
    // button's repeat, the cursor's next frame, a tooltip that appears or goes (0 when that is
    // due, NothingDue when none is coming). Moves come with input.
    DWORD NextDue(DWORD now) const;
    static constexpr DWORD NothingDue = 0xFFFFFFFF;

    // Around every present (CDisplayPointerHooks).
    void DrawIntoBackBuffer(const RECT* rects, size_t count) override;
    void RestoreBackBuffer(const RECT* rects, size_t count) override;

    // The selection frame from p to the pointer.
    void BeginFrame(const POINT* p);
    void EndFrame();

    void ResetHoverTimer();
    // Erases a shown tooltip.
    void DropTooltip();
    void EraseTooltip();

    // Draws the current frame into the current drawing target.
    void DrawIntoTarget() const;

    // Screens that want tooltips switch them on.
    void SetTooltipsEnabled(bool on) { m_tooltipsEnabled = on; }
    bool TooltipsEnabled() const { return m_tooltipsEnabled; }
    // The picture whose 4 x 4 top-left corner rounds the tooltip's corners (drawn with pixels
    // of 0 left out); null draws none.
    void SetTooltipCorner(const CBmp64k* picture) { m_corner = picture; }

    LONG X() const { return m_x; }
    LONG Y() const { return m_y; }
    LONG ShowCount() const { return m_showCount; }
    const CGameBitmap* Image() const { return m_sprite; }
    LONG CurrentFrame() const { return m_frame; }
    // Where the cursor's picture lies: its top-left corner at (x - hotX, y - hotY).
    CRect CursorRect() const;
    bool IsOnScreen() const { return m_onScreen; }

    bool IsFrameActive() const { return m_frameActive; }
    // Anchor (left, top) and the pointer's end (right, bottom), not normalised.
    const RECT& FrameRect() const { return m_frameRect; }

    bool IsTooltipShown() const { return m_tipShown; }
    const RECT& TooltipRect() const { return m_tipRect; }
    // The lines shown, cut to the box's limits.
    const std::vector<std::string>& TooltipLines() const { return m_tipLines; }

private:
    struct Strips {
        std::unique_ptr<CBmp64k> top, bottom, left, right;
    };

    void DrawCursorOnScreen();
    void EraseCursorFromScreen();
    void SaveStrips(Strips& strips, const CRect& frame) const;
    void RestoreStrips(const Strips& strips, const CRect& frame) const;
    void DrawFrameOnScreen();
    void EraseFrameFromScreen();
    void MeasureTooltip(const std::string& text);
    void ShowTooltip();
    void DrawTooltip(const CRect& box) const;
    void RestartTooltipTimer();

    const CGameBitmap* m_sprite = nullptr;
    std::unique_ptr<CBmp64k> m_frontSave;
    std::unique_ptr<CBmp64k> m_backSave;
    LONG m_x = 0;
    LONG m_y = 0;
    LONG m_hotX = 0;
    LONG m_hotY = 0;
    LONG m_showCount = 0;
    LONG m_frame = 0;
    LONG m_frameCount = 0;
    LONG m_frameTime = 0;
    DWORD m_lastFrameChange = 0;
    // The frame changed and the screen shows the one before.
    bool m_frameUnshown = false;

    DWORD m_hoverStart = 0;
    DWORD m_hoverDelay = FirstRepeat;

    std::vector<std::string> m_tipLines;
    LONG m_tipWidest = 0;
    CRect m_tipRect;
    DWORD m_tipElapsed = 0;
    DWORD m_tipLastUpdate = 0;
    // The tooltip clock starts with the first update or move.
    bool m_tipClockStarted = false;
    bool m_tipShown = false;
    std::unique_ptr<CBmp64k> m_frontTip;
    std::unique_ptr<CBmp64k> m_backTip;

    RECT m_frameRect = {0, 0, 0, 0};
    Strips m_frontStrips;
    Strips m_backStrips;
    bool m_frameActive = false;
    bool m_tooltipsEnabled = false;
    const CBmp64k* m_corner = nullptr;

    // What is drawn where: on the screen, and in the back buffer during a present.
    bool m_onScreen = false;
    CRect m_screenCursor;
    bool m_tipOnScreen = false;
    bool m_frameOnScreen = false;
    CRect m_screenFrame;
    bool m_backCursorDrawn = false;
    CRect m_backCursorRect;
    bool m_backTipDrawn = false;
    bool m_backFrameDrawn = false;
    CRect m_backFrameRect;
};

// The size a cursor picture takes on the screen: the widest and the tallest of its frames that
// hold pixels (an empty frame draws nothing, whatever its other side says); 0 x 0 when none
// does. False, with the reason, when such a frame is larger than
// CMousePointer::MaxCursorSide either way.
bool CursorPictureSize(const CGameBitmap& sprite, LONG* width, LONG* height,
                       std::string* why = nullptr);

// The one pointer of the game.
extern CMousePointer MousePointer;
