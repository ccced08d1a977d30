/*
 * Keeps a cursor, a tooltip and a selection frame on the screen by saving the pixels beneath each
 * before drawing and putting them back to erase it. Hide and Show bracket changes to the tooltip
 * and frame, because the cursor lies on top and its save-under includes them. Update polls the
 * pointer, the timers and the animation. For a present, DrawIntoBackBuffer draws the overlays into
 * the back buffer; RestoreBackBuffer then removes them and refreshes the screen's save-unders with
 * what was presented.
 */
#include "foundation/graphics/pointer.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "foundation/graphics/draw.h"
#include "foundation/text/font.h"
#include "platform/clock.h"
#include "platform/input.h"

CMousePointer MousePointer;

namespace {

// Ceiling of the tooltip clock: a long idle time can't wrap it round to a small value and set off
// the tooltip delay again.
constexpr DWORD kElapsedCap = 0x7FFFFFFF;

// The whole screen as the drawing target's clip rectangle, on the front or the back surface,
// for the life of the object; the caller's target and clip come back afterwards.
class ScreenTarget {
public:
    enum Surface { Front, Back };

    // The caller's description and clip are copied before the lock, so that the destructor can put
    // back exactly what was there.
    explicit ScreenTarget(Surface surface)
        : m_surface(surface), m_savedDesc(SurfaceDesc), m_savedClip(ClipRect) {
        if (surface == Front) {
            // Remembers a lock that was already held. The destructor then leaves it to the outer
            // ScreenTarget, which is how SetImage, MoveTo and Update join an erase and a draw.
            m_wasLocked = FrontLockCount != 0;
            m_ok = LockFrontBuffer() && PrimarySurface;
        } else {
            m_ok = LockBackBuffer() && BackBuffer;
        }
        // The clip is replaced even when the lock failed, so a caller must ask Ok before drawing.
        ClipRect = {0, 0, ScreenWidth, ScreenHeight};
    }
    ~ScreenTarget() {
        if (m_surface == Front) {
            if (!m_wasLocked)
                UnlockFrontBuffer();
        } else {
            UnlockBackBuffer();
        }
        // Put back after the unlock, so the caller's values are the last ones written.
        SurfaceDesc = m_savedDesc;
        ClipRect = m_savedClip;
    }
    // A copy would unlock and restore a second time.
    ScreenTarget(const ScreenTarget&) = delete;
    ScreenTarget& operator=(const ScreenTarget&) = delete;

    bool Ok() const { return m_ok; }
    // Names a changed rectangle of the primary surface.
    void Changed(const CRect& rect) const {
        // For the front surface, m_ok also means that PrimarySurface isn't null, which the lines
        // below need.
        if (m_surface != Front || !m_ok)
            return;
        CRect r;
        // The part outside the surface is cut off first; a rectangle wholly outside marks nothing.
        if (r.IntersectRect(
                rect, CRect(0, 0, LONG(PrimarySurface->Width()), LONG(PrimarySurface->Height()))))
            PrimarySurface->MarkDirty(r);
    }

private:
    Surface m_surface;
    DDSURFACEDESC m_savedDesc;
    RECT m_savedClip;
    bool m_wasLocked = false;
    bool m_ok = false;
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Rectangles that merely share an edge don't meet, since their intersection is empty.
bool Meets(const CRect& a, const RECT& b) {
    CRect r;
    return r.IntersectRect(a, b) != FALSE;
}

// A frame dragged up or to the left has its corners swapped: (50, 40, 10, 20) becomes (10, 20, 50,
// 40).
CRect Normalised(const RECT& r) {
    return CRect(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom));
}

// Saves the target's pixels of the rectangle into a block (bottom row first).
void Save(CBmp64k& block, const CRect& rect) {
    CopySurfaceToPixels(rect.left, rect.top, rect.Width(), rect.Height(), block.GetWidth(0),
                        block.GetHeight(0), block.Pixels());
}

void Restore(const CBmp64k& block, const CRect& rect) {
    block.DrawRect(rect.left, rect.top, 0, 0, rect.Width(), rect.Height());
}

// Copies the pixels of a block saved at rect that lie inside area into another block of the
// same size saved at the same place.
void CopyBlockPart(const CBmp64k& from, CBmp64k& to, const CRect& rect, const RECT& area) {
    CRect part;
    if (!part.IntersectRect(rect, area))
        return;
    const LONG stride = from.GetWidth(0), height = from.GetHeight(0);
    // Blocks of different sizes lay out their rows differently, so nothing is copied between them.
    if (to.GetWidth(0) != stride || to.GetHeight(0) != height)
        return;
    // Columns and rows count from the corner of rect and stop at the block's size, so the copy
    // stays within both pixel arrays.
    const LONG c0 = part.left - rect.left, c1 = std::min(part.right - rect.left, stride);
    const LONG r0 = part.top - rect.top, r1 = std::min(part.bottom - rect.top, height);
    for (LONG r = r0; r < r1; ++r) {
        // Rows are stored bottom first: in a block 32 high, row 0 from the top is stored row 31.
        // The block's full height counts here, so a rectangle shorter than its block sits at the
        // block's top.
        const size_t row = size_t(height - 1 - r) * size_t(stride);
        std::memcpy(to.Pixels() + row + c0, from.Pixels() + row + c0, size_t(c1 - c0) * 2);
    }
}

// The four edge segments of a frame that lie on the screen: top and bottom rows, the
// columns beside the left and right edges between them.
struct FrameEdges {
    CRect top, bottom, left, right;
};

// On a large enough screen a frame (10, 10, 50, 40) gives top (10, 10, 50, 11), bottom (10, 39,
// 50, 40), left (10, 11, 12, 39) and right (49, 11, 51, 39). The sides leave out the corner rows,
// which belong to top and bottom.
FrameEdges EdgesOf(const CRect& f) {
    const LONG x0 = std::max<LONG>(f.left, 0);
    // The length is held to the screen and to StripLength, the size of the save blocks. For a
    // frame wholly off one side the end falls before the start, and callers skip the empty
    // rectangle.
    const LONG x1 = std::min({f.right, ScreenWidth, x0 + CMousePointer::StripLength});
    const LONG y0 = std::max<LONG>(f.top + 1, 0);
    const LONG y1 = std::min({f.bottom - 1, ScreenHeight, y0 + CMousePointer::StripLength});
    FrameEdges e;
    e.top = CRect(x0, f.top, x1, f.top + 1);
    e.bottom = CRect(x0, f.bottom - 1, x1, f.bottom);
    // Up to two rows high, the frame consists of its top and bottom rows.
    if (f.Height() > 2) {
        e.left = CRect(f.left, y0, f.left + 2, y1);
        e.right = CRect(f.right - 1, y0, f.right + 1, y1);
    }
    return e;
}

} // namespace

// Finds a size that holds any frame, taking width and height separately: frames of 32 x 16 and 16
// x 32 give 32 x 32. Frames without pixels are passed over. If no frame has any, the result is
// true with 0 x 0, and SetImage then makes no save-unders.
bool CursorPictureSize(const CGameBitmap& sprite, LONG* width, LONG* height, std::string* why) {
    *width = *height = 0;
    // Looks at frame 0 even when the sprite reports no frames.
    for (LONG i = 0; i < std::max<LONG>(sprite.FrameCount(), 1); ++i) {
        const LONG w = sprite.GetWidth(i), h = sprite.GetHeight(i);
        if (w <= 0 || h <= 0)
            continue;
        if (w > CMousePointer::MaxCursorSide || h > CMousePointer::MaxCursorSide) {
            if (why)
                *why = "frame " + std::to_string(i) + " of " + std::to_string(w) + " x " +
                       std::to_string(h) + " pixels is larger than a cursor";
            *width = *height = 0;
            return false;
        }
        *width = std::max(*width, w);
        *height = std::max(*height, h);
    }
    return true;
}

CMousePointer::CMousePointer()
    : m_frontTip(std::make_unique<CBmp64k>(TooltipMaxWidth, TooltipMaxHeight)),
      m_backTip(std::make_unique<CBmp64k>(TooltipMaxWidth, TooltipMaxHeight)) {
    // The strips are made once at full length, two pixels thick to take the two-column sides from
    // EdgesOf. The cursor's blocks depend on its picture, so SetImage makes those.
    for (Strips* s : {&m_frontStrips, &m_backStrips}) {
        s->top = std::make_unique<CBmp64k>(StripLength, 2);
        s->bottom = std::make_unique<CBmp64k>(StripLength, 2);
        s->left = std::make_unique<CBmp64k>(2, StripLength);
        s->right = std::make_unique<CBmp64k>(2, StripLength);
    }
}

CMousePointer::~CMousePointer() = default;

// The hot spot lies on the pointer position: at (100, 80) with hot spot (4, 2) the picture starts
// at (96, 78). The size is that of the save-under, so without one the rectangle is empty.
CRect CMousePointer::CursorRect() const {
    if (!m_frontSave)
        return CRect();
    const LONG left = m_x - m_hotX, top = m_y - m_hotY;
    return CRect(left, top, left + m_frontSave->GetWidth(0), top + m_frontSave->GetHeight(0));
}

// --- The cursor on the screen

void CMousePointer::DrawCursorOnScreen() {
    // Drawing while already on the screen would save the cursor's own pixels as background.
    if (!m_sprite || !m_frontSave || m_onScreen)
        return;
    ScreenTarget target(ScreenTarget::Front);
    if (!target.Ok())
        return;
    const CRect rect = CursorRect();
    // Must come before the drawing, or the block would hold the cursor instead of what is beneath
    // it.
    Save(*m_frontSave, rect);
    m_sprite->DrawOwn(rect.left, rect.top, m_frame, 0, FALSE);
    target.Changed(rect);
    m_onScreen = true;
    // The erase uses this rectangle, because position and hot spot may have changed by then.
    m_screenCursor = rect;
    m_frameUnshown = false;
}

void CMousePointer::EraseCursorFromScreen() {
    if (!m_onScreen)
        return;
    // Cleared before the lock is tried: if that fails, the cursor still counts as gone, and the
    // next draw saves a fresh background.
    m_onScreen = false;
    ScreenTarget target(ScreenTarget::Front);
    if (!target.Ok())
        return;
    Restore(*m_frontSave, m_screenCursor);
    target.Changed(m_screenCursor);
}

void CMousePointer::Show() {
    // Calls nest: the step from 0 to 1 draws and the step from 1 to 0 in Hide erases. At a count
    // of 2, a Hide and Show pair leaves the screen alone.
    if (++m_showCount == 1)
        DrawCursorOnScreen();
}

void CMousePointer::Hide() {
    if (m_showCount-- == 1)
        EraseCursorFromScreen();
}

void CMousePointer::SetImage(const CGameBitmap* sprite, LONG hotX, LONG hotY, LONG frameCount,
                             LONG frameTime) {
    // The old picture goes and the new one comes under one lock of the screen: one present.
    std::optional<ScreenTarget> together;
    if (m_onScreen)
        together.emplace(ScreenTarget::Front);
    Hide();
    // Whatever the count, the old picture leaves the screen before its save-under goes.
    EraseCursorFromScreen();
    m_frontSave.reset();
    m_backSave.reset();
    m_sprite = nullptr;
    LONG width = 0, height = 0;
    // A picture with too large a frame is refused; the count goes on working, but nothing is
    // drawn.
    if (sprite && CursorPictureSize(*sprite, &width, &height))
        m_sprite = sprite;
    m_hotX = hotX;
    m_hotY = hotY;
    m_frameCount = frameCount;
    m_frameTime = frameTime;
    m_frame = 0;
    // With 0 as the last change, the first StepFrame normally moves on at once, without waiting
    // for the frame time.
    m_lastFrameChange = 0;
    if (m_sprite && width > 0 && height > 0) {
        m_frontSave = std::make_unique<CBmp64k>(width, height);
        m_backSave = std::make_unique<CBmp64k>(width, height);
    }
    Show();
    // Show draws on the step to 1. At a higher count it doesn't, so the new picture is drawn here;
    // if it is already there, the call returns at once.
    if (m_showCount > 0)
        DrawCursorOnScreen();
}

void CMousePointer::DrawIntoTarget() const {
    if (!m_sprite)
        return;
    // Nothing beneath is saved here, so the caller has to redraw what the cursor covers.
    const CRect rect = CursorRect();
    m_sprite->DrawOwn(rect.left, rect.top, m_frame, 0, FALSE);
}

// --- Moving, the update

void CMousePointer::RestartTooltipTimer() {
    m_tipElapsed = 0;
    m_tipLastUpdate = timeGetTime();
    m_tipClockStarted = true;
}

// Moving counts as activity: the tooltip clock starts again and a shown tooltip goes away.
void CMousePointer::MoveTo(LONG x, LONG y) {
    RestartTooltipTimer();
    if (m_tipShown)
        EraseTooltip();
    // A cursor moved onto part of where it was is erased and drawn again under one lock of the
    // screen, so that one present shows both.
    std::optional<ScreenTarget> together;
    // Where the cursor will be drawn, found by shifting the drawn rectangle by the move.
    CRect next = m_screenCursor;
    next.OffsetRect(x - m_x, y - m_y);
    // With a count of 1, Hide and Show below really erase and draw. If the old and new places
    // don't meet, there is no overlap to present together.
    if (m_onScreen && m_showCount == 1 && !m_frameActive && Meets(next, m_screenCursor))
        together.emplace(ScreenTarget::Front);
    // The cursor comes off first and goes back last. Otherwise its save-under would bring back
    // pieces of the old frame.
    Hide();
    if (m_frameActive)
        EraseFrameFromScreen();
    m_x = x;
    m_y = y;
    // The far corner follows the pointer even without an active frame; BeginFrame sets all four
    // sides anew.
    m_frameRect.right = x;
    m_frameRect.bottom = y;
    if (m_frameActive)
        DrawFrameOnScreen();
    Show();
}

void CMousePointer::ResetHoverTimer() {
    // The first repeat waits for FirstRepeat; after it, Update switches to NextRepeat.
    m_hoverStart = timeGetTime();
    m_hoverDelay = FirstRepeat;
}

void CMousePointer::Update() {
    // While the back buffer is locked the whole update is put off, the window's tick function
    // included.
    if (GetBackBufferLockCount() != 0)
        return;
    const DWORD now = timeGetTime();
    CDisplayWindowHooks& window = DisplayWindow();

    // The pointer stays where it is while the right button is held.
    if (!(GetAsyncKeyState(VK_RBUTTON) & 0x8000) && window.IsDrawingEnabled()) {
        POINT p;
        // Without a picture the stored position stays as it is.
        if (GetCursorPos(&p) && (p.x != m_x || p.y != m_y) && m_sprite)
            MoveTo(p.x, p.y);
    }

    // Unsigned subtraction gives the right span even when the millisecond clock wraps: from
    // 0xFFFFFFF0 to 0x10 is 32.
    if (now - m_hoverStart > m_hoverDelay && window.IsMouseButtonHeld()) {
        // Packs x into the low and y into the high 16 bits, as mouse messages do: (300, 200)
        // becomes 13,107,500.
        const LONG position = LONG((DWORD(m_x) & 0xFFFF) | (DWORD(m_y) << 16));
        window.PostMessage(RepeatMessage, 1, position);
        m_hoverStart = now;
        m_hoverDelay = NextRepeat;
    }

    StepFrame();
    // If a present has already shown the new frame, RestoreBackBuffer has cleared this flag and
    // the redraw is saved.
    if (m_frameUnshown) {
        m_frameUnshown = false;
        if (m_onScreen) {
            // Erased and drawn again under one lock of the screen: one present shows both.
            ScreenTarget together(ScreenTarget::Front);
            EraseCursorFromScreen();
            DrawCursorOnScreen();
        }
    }

    // Without a start, the first difference would be measured from a time at which nothing was
    // recorded.
    if (!m_tipClockStarted)
        RestartTooltipTimer();
    const DWORD before = m_tipElapsed;
    m_tipElapsed =
        DWORD(std::min<ULONGLONG>(ULONGLONG(m_tipElapsed) + (now - m_tipLastUpdate), kElapsedCap));
    m_tipLastUpdate = now;
    // True just for the update in which the clock crosses TooltipDelay, so the text is asked for
    // once per rest of the pointer. An update so late that it also passes TooltipLife shows
    // nothing.
    if (before < TooltipDelay && m_tipElapsed >= TooltipDelay && m_tipElapsed < TooltipLife &&
        !m_frameActive && m_tooltipsEnabled) {
        std::string text;
        if (window.TooltipTextAt(m_x, m_y, &text) && !text.empty()) {
            // Says that a tooltip is wanted; m_tipOnScreen says that its pixels are on the screen.
            // They differ when the lock fails, and DrawIntoBackBuffer goes by this one.
            m_tipShown = true;
            MeasureTooltip(text);
            ShowTooltip();
        }
    }
    if (m_tipElapsed >= TooltipLife && m_tipShown)
        EraseTooltip();

    // Runs last, when position, frame and tooltip are up to date.
    if (WindowTickFunction tick = window.TickSlot())
        tick();
}

bool CMousePointer::StepFrame() {
    if (GetBackBufferLockCount() != 0)
        return false;
    const DWORD now = timeGetTime();
    // A single picture has nothing to step, and a negative frame time counts as 0.
    if (m_frameCount <= 1 || now - m_lastFrameChange <= DWORD(std::max<LONG>(m_frameTime, 0)))
        return false;
    m_frame = (m_frame + 1) % m_frameCount;
    m_lastFrameChange = now;
    // The step itself draws nothing. It leaves a note for Update or the next present, needed when
    // the cursor is on the screen.
    m_frameUnshown = m_onScreen;
    return true;
}

// Milliseconds until Update next has something to do by the clock, or NothingDue. Its conditions
// mirror those in Update and StepFrame, so a change there must be made here too.
DWORD CMousePointer::NextDue(DWORD now) const {
    // Updates act once more than `after` ms have passed since start.
    const auto after = [now](DWORD start, DWORD wait) {
        const DWORD passed = now - start;
        // The extra 1 matches the strict comparison in Update: of a wait of 100 with 40 passed, 61
        // remain, since at exactly 100 nothing happens yet.
        return passed > wait ? 0 : wait - passed + 1;
    };
    DWORD due = NothingDue;
    if (DisplayWindow().IsMouseButtonHeld())
        due = std::min(due, after(m_hoverStart, m_hoverDelay));
    if (m_frameCount > 1)
        due = std::min(due, after(m_lastFrameChange, DWORD(std::max<LONG>(m_frameTime, 0))));
    if (m_tipClockStarted) {
        // The tooltip appears when the clock passes TooltipDelay and goes at TooltipLife.
        const ULONGLONG elapsed =
            std::min<ULONGLONG>(ULONGLONG(m_tipElapsed) + (now - m_tipLastUpdate), kElapsedCap);
        // The tooltip marks are tested with >=, so no extra millisecond is added.
        const auto at = [elapsed](DWORD mark) {
            return elapsed >= mark ? 0 : DWORD(mark - elapsed);
        };
        // Uses the clock as Update last stored it: if that is still below the delay, the crossing
        // has yet to be handled, even when the time has already come.
        if (m_tipElapsed < TooltipDelay && !m_frameActive && m_tooltipsEnabled)
            due = std::min(due, at(TooltipDelay));
        else if (m_tipElapsed < TooltipLife && m_tipShown)
            due = std::min(due, at(TooltipLife));
    }
    return due;
}

// --- Tooltips

void CMousePointer::MeasureTooltip(const std::string& text) {
    m_tipLines.clear();
    size_t start = 0;
    while (true) {
        const size_t end = text.find('#', start);
        // The character # separates lines: "One#Two" gives two, and a text without it gives one.
        m_tipLines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The box can't outgrow its save-unders: lines beyond the eighth are left out, and long
    // lines lose characters from their end.
    if (m_tipLines.size() > size_t(TooltipMaxLines))
        m_tipLines.resize(TooltipMaxLines);
    // ShowTooltip adds the same 11 pixels to the widest line, so the box is at most
    // TooltipMaxWidth wide.
    const LONG maxText = TooltipMaxWidth - 11;
    m_tipWidest = 0;
    for (std::string& line : m_tipLines) {
        if (!Font2)
            continue;
        while (!line.empty() && Font2->GetTextWidth(line) > maxText)
            line.pop_back();
        m_tipWidest = std::max(m_tipWidest, Font2->GetTextWidth(line));
    }
}

void CMousePointer::ShowTooltip() {
    const LONG lines = LONG(m_tipLines.size());
    // The box stands above the pointer with its bottom at the pointer's row. At the right and top
    // edges of the screen it is shifted back in, not cut.
    CRect box(m_x, m_y - TooltipLineHeight * lines - 5, m_x + m_tipWidest + 11, m_y);
    if (box.right > ScreenWidth)
        box.OffsetRect(ScreenWidth - box.right, 0);
    if (box.top < 0)
        box.OffsetRect(0, -box.top);
    // Kept even if the lock below fails, because the back buffer drawing and the erase use it.
    m_tipRect = box;
    // With the cursor gone, the tooltip's save-under holds clean background; Show then draws the
    // cursor over the tooltip and saves tooltip pixels beneath it.
    Hide();
    {
        ScreenTarget target(ScreenTarget::Front);
        if (target.Ok()) {
            Save(*m_frontTip, box);
            DrawTooltip(box);
            target.Changed(box);
            m_tipOnScreen = true;
        }
    }
    Show();
}

// Draws on the current target, so the screen and the back buffer share it. The lines must have
// been prepared by MeasureTooltip.
void CMousePointer::DrawTooltip(const CRect& box) const {
    // Nothing may land outside the box: the save-unders hold only the box.
    const RECT savedClip = ClipRect;
    CRect clip;
    clip.IntersectRect(ClipRect, box);
    ClipRect = clip;
    const LONG L = box.left, T = box.top, R = box.right, B = box.bottom;
    FillRect(L + 1, T + 1, R - 1, B - 2, PixelFormat.MakePixel(36, 44, 39));
    if (m_corner) {
        // A corner four pixels wide placed at R - 3 reaches one column past the box; the clip set
        // above cuts that off.
        for (const POINT p : {POINT{L, T}, POINT{R - 3, T}, POINT{L, B - 4}, POINT{R - 3, B - 4}})
            m_corner->DrawRectTransparent(p.x, p.y, 0, 0, 4, 4);
    }
    const WORD light = PixelFormat.MakePixel(160, 120, 50);
    const WORD dark = PixelFormat.MakePixel(80, 60, 24);
    DrawLine(L + 3, T + 1, R - 3, T + 1, light);
    DrawLine(L + 3, T + 2, R - 3, T + 2, dark);
    DrawLine(L + 3, B - 3, R - 3, B - 3, light);
    DrawLine(L + 3, B - 2, R - 3, B - 2, dark);
    DrawLine(L + 1, T + 3, L + 1, B - 4, light);
    DrawLine(L + 2, T + 3, L + 2, B - 4, dark);
    DrawLine(R - 2, T + 3, R - 2, B - 4, light);
    DrawLine(R - 1, T + 3, R - 1, B - 4, dark);
    if (Font2) {
        for (size_t i = 0; i < m_tipLines.size(); ++i)
            Font2->DrawTextShadow(L + 5, T + 4 + TooltipLineHeight * LONG(i), m_tipLines[i].c_str(),
                                  0, TextRampTan, 1);
    }
    ClipRect = savedClip;
}

void CMousePointer::EraseTooltip() {
    // The cursor may lie over the box, so it leaves first; otherwise its own later erase would
    // bring back tooltip pixels.
    Hide();
    if (m_tipOnScreen) {
        ScreenTarget target(ScreenTarget::Front);
        if (target.Ok()) {
            Restore(*m_frontTip, m_tipRect);
            target.Changed(m_tipRect);
        }
    }
    // Cleared whether or not the pixels could be put back, so that a later tooltip starts afresh.
    m_tipOnScreen = false;
    m_tipShown = false;
    Show();
}

void CMousePointer::DropTooltip() {
    if (m_tipShown)
        EraseTooltip();
}

// --- The selection frame

void CMousePointer::SaveStrips(Strips& strips, const CRect& frame) const {
    const FrameEdges e = EdgesOf(frame);
    for (const auto& [rect, block] :
         {std::pair{e.top, strips.top.get()}, std::pair{e.bottom, strips.bottom.get()},
          std::pair{e.left, strips.left.get()}, std::pair{e.right, strips.right.get()}})
        if (!rect.IsRectEmpty())
            Save(*block, rect);
}

void CMousePointer::RestoreStrips(const Strips& strips, const CRect& frame) const {
    // The frame must be the one given to SaveStrips, since the edges are worked out again from it
    // and not stored.
    const FrameEdges e = EdgesOf(frame);
    if (!e.top.IsRectEmpty())
        Restore(*strips.top, e.top);
    if (!e.bottom.IsRectEmpty())
        Restore(*strips.bottom, e.bottom);
    // One column each: the frame's left edge and its right edge (right - 1).
    if (!e.left.IsRectEmpty())
        strips.left->DrawRect(e.left.left, e.left.top, 0, 0, 1, e.left.Height());
    if (!e.right.IsRectEmpty())
        strips.right->DrawRect(e.right.left, e.right.top, 0, 0, 1, e.right.Height());
}

void CMousePointer::DrawFrameOnScreen() {
    const CRect frame = Normalised(m_frameRect);
    // A frame without width or height isn't drawn, so a press without a drag shows nothing.
    if (frame.Width() == 0 || frame.Height() == 0 || m_frameOnScreen)
        return;
    ScreenTarget target(ScreenTarget::Front);
    if (!target.Ok())
        return;
    SaveStrips(m_frontStrips, frame);
    // The last two corners are inclusive here, hence the - 1; they match the bottom row and right
    // column from EdgesOf.
    DrawFrameRect(frame.left, frame.top, frame.right - 1, frame.bottom - 1,
                  PixelFormat.MakePixel(255, 255, 255));
    target.Changed(frame);
    m_frameOnScreen = true;
    // m_frameRect follows the pointer, so the erase needs its own record of what was drawn.
    m_screenFrame = frame;
}

void CMousePointer::EraseFrameFromScreen() {
    if (!m_frameOnScreen)
        return;
    m_frameOnScreen = false;
    ScreenTarget target(ScreenTarget::Front);
    if (!target.Ok())
        return;
    RestoreStrips(m_frontStrips, m_screenFrame);
    target.Changed(m_screenFrame);
}

void CMousePointer::BeginFrame(const POINT* p) {
    if (!p)
        return;
    m_frameActive = true;
    // Both corners start at the same point. The frame is empty until MoveTo shifts the far corner.
    m_frameRect = {p->x, p->y, p->x, p->y};
    if (m_tipShown)
        EraseTooltip();
    Hide();
    DrawFrameOnScreen();
    Show();
}

void CMousePointer::EndFrame() {
    Hide();
    EraseFrameFromScreen();
    Show();
    m_frameActive = false;
    // The tooltip delay counts from the end of the drag, not from the last move.
    RestartTooltipTimer();
}

// --- Presents

void CMousePointer::DrawIntoBackBuffer(const RECT* rects, size_t count) {
    // Does nothing while the cursor is hidden, and that includes the tooltip and the frame.
    if (!rects || !m_sprite || m_showCount <= 0)
        return;
    const auto meets = [rects, count](const CRect& r) {
        return std::any_of(rects, rects + count, [&r](const RECT& a) { return Meets(r, a); });
    };
    const CRect cursor = CursorRect();
    const CRect frame = Normalised(m_frameRect);
    // An overlay that meets none of the presented rectangles is left out. A tooltip takes
    // precedence over the frame.
    const bool tip = m_tipShown && meets(m_tipRect);
    const bool edges =
        !tip && m_frameActive && frame.Width() > 0 && frame.Height() > 0 && meets(frame);
    const bool sprite = m_backSave && meets(cursor);
    if (!tip && !edges && !sprite)
        return;
    ScreenTarget target(ScreenTarget::Back);
    if (!target.Ok())
        return;
    if (tip) {
        Save(*m_backTip, m_tipRect);
        DrawTooltip(m_tipRect);
        m_backTipDrawn = true;
    } else if (edges) {
        SaveStrips(m_backStrips, frame);
        DrawFrameRect(frame.left, frame.top, frame.right - 1, frame.bottom - 1,
                      PixelFormat.MakePixel(255, 255, 255));
        m_backFrameDrawn = true;
        m_backFrameRect = frame;
    }
    // The cursor goes last, over the tooltip or frame, so its save-under contains them.
    // RestoreBackBuffer therefore undoes it first.
    if (sprite) {
        Save(*m_backSave, cursor);
        m_sprite->DrawOwn(cursor.left, cursor.top, m_frame, 0, FALSE);
        m_backCursorDrawn = true;
        // Kept because the pointer may have moved by the time the back buffer is restored.
        m_backCursorRect = cursor;
    }
}

void CMousePointer::RestoreBackBuffer(const RECT* rects, size_t count) {
    if (!m_backCursorDrawn && !m_backTipDrawn && !m_backFrameDrawn)
        return;
    // With null rectangles the loops below run zero times: the back buffer is cleaned, and the
    // screen's save-unders stay as they are.
    const RECT* const end = rects ? rects + count : rects;
    ScreenTarget target(ScreenTarget::Back);
    // The clean background goes back into the back buffer, and where the present showed it,
    // into the screen's save-under, so that the next erase on the screen puts it back.
    if (m_backCursorDrawn) {
        Restore(*m_backSave, m_backCursorRect);
        // The two save-unders match pixel for pixel only if the cursor on the screen is in the
        // same place.
        if (m_onScreen && SameRect(m_screenCursor, m_backCursorRect)) {
            // What of the cursor lies on the screen.
            CRect onScreen;
            const bool some =
                onScreen.IntersectRect(m_backCursorRect, CRect(0, 0, ScreenWidth, ScreenHeight));
            for (const RECT* area = rects; area != end; ++area) {
                CopyBlockPart(*m_backSave, *m_frontSave, m_backCursorRect, *area);
                // A present over the whole cursor showed its current frame.
                CRect shown;
                // One presented rectangle must contain the whole visible cursor; two that cover
                // half each leave the flag set, and Update draws the frame again.
                if (some && shown.IntersectRect(onScreen, *area) && SameRect(shown, onScreen))
                    m_frameUnshown = false;
            }
        }
        m_backCursorDrawn = false;
    }
    if (m_backTipDrawn) {
        Restore(*m_backTip, m_tipRect);
        // Both copies of the tooltip use m_tipRect, so unlike the cursor and the frame no
        // comparison of places is needed.
        if (m_tipOnScreen)
            for (const RECT* area = rects; area != end; ++area)
                CopyBlockPart(*m_backTip, *m_frontTip, m_tipRect, *area);
        m_backTipDrawn = false;
    }
    if (m_backFrameDrawn) {
        RestoreStrips(m_backStrips, m_backFrameRect);
        // If the frame on the screen has other edges, its strips belong to other pixels and are
        // left alone.
        if (m_frameOnScreen && SameRect(m_screenFrame, m_backFrameRect)) {
            const FrameEdges e = EdgesOf(m_backFrameRect);
            for (const RECT* area = rects; area != end; ++area) {
                CopyBlockPart(*m_backStrips.top, *m_frontStrips.top, e.top, *area);
                CopyBlockPart(*m_backStrips.bottom, *m_frontStrips.bottom, e.bottom, *area);
                CopyBlockPart(*m_backStrips.left, *m_frontStrips.left, e.left, *area);
                CopyBlockPart(*m_backStrips.right, *m_frontStrips.right, e.right, *area);
            }
        }
        m_backFrameDrawn = false;
    }
}
