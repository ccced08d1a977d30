/*
 * Runs two full panels: credits that roll up one pixel row at a time, and a logo screen that shows
 * one picture for a set time. The credits load their text and logos on Activate; each frame
 * message then calls Draw, which steps when the period has passed. A step moves the pixels already
 * in the back buffer and draws just the rows that are new, or draws the area whole when the held
 * picture can't be reused. Changed rectangles collect in m_unshown until the frame message
 * presents them. The logo screen is driven by messages and posts CommandDone when its time is up
 * or on a key or click.
 */
#include "frontend/credits.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "frontend/screenfiles.h"
#include "platform/clock.h"
#include "shell/passdue.h"
#include "shell/shellglobals.h"
#include "shell/stepareas.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"

namespace {

const char* const kLogoFiles[CCreditsScreen::LogoCount] = {
    "graphics\\interface\\logo\\Orvenn.bmp",
    "graphics\\interface\\logo\\Drasta.bmp",
    nullptr, // the third logo's line leaves a gap
};
const char* const kLogoTexts[CCreditsScreen::LogoCount] = {"Orvenn", "Drasta", "Kestrion"};

// When the credits last stepped, for the whole run.
DWORD g_lastStep = 0;
// False until the first Draw, which then starts the clock, so the very first step comes a full
// period later.
bool g_stepped = false;

// In the order of the index that MessagePicture carries.
const char* const kLogoPictures[CLogoScreen::PictureCount] = {
    "graphics\\interface\\logo\\Lumo256.bmp",   "graphics\\interface\\logo\\Drasta256.bmp",
    "graphics\\interface\\logo\\Orvenn256.bmp", "graphics\\interface\\logo\\Tarvel.bmp",
    "graphics\\interface\\logo\\Intro.bmp",     "graphics\\interface\\logo\\Web.bmp",
    "graphics\\interface\\logo\\splash1.bmp",   "graphics\\interface\\logo\\splash2.bmp",
    "graphics\\interface\\logo\\splash3.bmp",   "graphics\\interface\\logo\\splash4.bmp",
};

// Does nothing when the panel already has the button, so CreateChildren may run more than once.
void AddEnterButton(CPanel& panel, LONG id) {
    if (panel.FindChild(id))
        return;
    auto* enter = new CTextButton(id, CRect(), " ", nullptr, 0, CMD_OK, 0);
    // Nothing to show: it only takes Enter.
    enter->SetFlags(VoHidden, TRUE);
    panel.AddChild(enter);
}

} // namespace

// --- CCreditsScreen

CCreditsScreen::CCreditsScreen(LONG id, const RECT& rect) : CPanel(id, rect) {
    // Named with its class because a virtual call in a constructor does not reach a derived class.
    CCreditsScreen::CreateChildren();
}

CCreditsScreen::~CCreditsScreen() {
    Free();
    // Deleted while rolling (the window closed): the pointer's showing is given back.
    if (m_pointerShown)
        MousePointer.Hide();
}

void CCreditsScreen::CreateChildren() {
    for (auto& logo : m_logos)
        logo.reset();
    AddEnterButton(*this, EnterButtonId);
}

bool CCreditsScreen::IsLogoText(const std::string& line) {
    for (const char* text : kLogoTexts)
        if (line == text)
            return true;
    return false;
}

void CCreditsScreen::ForgetStepTime() {
    g_stepped = false;
    g_lastStep = 0;
}

// Entry k of the files, pictures, texts and line numbers belongs to the same logo. A logo without
// a file keeps its line number but has no picture to draw.
void CCreditsScreen::Load() {
    Free();
    for (int k = 0; k < LogoCount; ++k)
        if (kLogoFiles[k])
            m_logos[size_t(k)] = ReadScreenPicture(kLogoFiles[k]);
    m_lines = ReadScreenText(TextFile);
    // The last line of each logo's text stands for it; a logo without one is not drawn.
    m_logoLines = {-1, -1, -1};
    for (size_t i = 0; i < m_lines.size(); ++i)
        for (int k = 0; k < LogoCount; ++k)
            if (m_lines[i] == kLogoTexts[k])
                m_logoLines[size_t(k)] = LONG(i);
}

void CCreditsScreen::Free() {
    for (auto& logo : m_logos)
        logo.reset();
    m_lines.clear();
    m_drawn.clear();
    m_headings.clear();
}

void CCreditsScreen::Activate() {
    // The first line starts just below the area and enters at its bottom with the first step.
    m_offset = Height;
    m_firstVisible = 0;
    m_unshown.clear();
    Load();
    m_running = true;
    // The flag pairs each Show with one Hide, even when Activate runs twice or the panel is
    // deleted while active.
    if (!m_pointerShown) {
        MousePointer.Show();
        m_pointerShown = true;
    }
    LockBackBuffer();
    FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
    UnlockBackBuffer();
    // The first step draws the area whole.
    m_areaHeld = false;
    PresentScreen();
    CPanel::Activate();
}

void CCreditsScreen::Deactivate(UINT result) {
    Free();
    if (m_pointerShown) {
        MousePointer.Hide();
        m_pointerShown = false;
    }
    m_running = false;
    m_areaHeld = false;
    CPanel::Deactivate(result);
}

// Makes one step at most. A late frame does not catch up on missed periods, because the clock is
// set to now and not moved on by StepPeriod. The unsigned difference stays right when the tick
// count wraps to 0.
void CCreditsScreen::Draw() {
    if (!m_running || !IsActive() || TestFlags(VoHidden))
        return;
    const DWORD now = GetTickCount();
    if (!g_stepped) {
        g_stepped = true;
        g_lastStep = now;
    }
    if (now - g_lastStep < StepPeriod)
        return;
    Step();
    g_lastStep = now;
}

// ScreenRect() is the panel's place on the screen and ::ScreenRect the screen itself; what lies
// outside the screen must not be touched in the back buffer.
CRect CCreditsScreen::AreaClip() const {
    CRect clip;
    clip.IntersectRect(ScreenRect(), ::ScreenRect);
    return clip;
}

void CCreditsScreen::Step() {
    const LONG h = Font1 ? Font1->LineHeight() : 0;
    const LONG count = LONG(m_lines.size());
    --m_offset;
    m_firstVisible = m_offset < 0 && h > 0 ? -m_offset / h : 0;
    m_drawn.clear();
    m_headings.clear();
    if (Font1 && h > 0) {
        const LONG last = LinesEnd();
        for (LONG i = m_firstVisible; i < last; ++i) {
            if (IsLogoText(m_lines[size_t(i)]))
                continue;
            m_drawn.push_back(i);
            // A heading is the first line of the text or a line that follows an empty one;
            // DrawRows uses the same rule for the colour.
            if (i == 0 || m_lines[size_t(i - 1)].empty())
                m_headings.push_back(i);
        }
    }
    const CRect clip = AreaClip();
    LockBackBuffer();
    // Moving pixels is right only when the buffer holds the picture of the step before, one row
    // lower, under the same clip. Anything else is drawn whole.
    if (m_areaHeld && m_areaOffset == m_offset + 1 && m_areaClip == clip)
        Scroll(clip);
    else {
        DrawWhole();
        AddUnshown(clip);
    }
    UnlockBackBuffer();
    // The roll ends when the last line has left the top: 3 lines of 16 rows are gone at offset
    // -48, as 48 / 16 = 3. A text without lines ends at the first step.
    if (m_firstVisible >= count)
        HandleMessage(CMD_OK, 0, 0);
}

LONG CCreditsScreen::LinesEnd() const {
    const LONG h = Font1 ? Font1->LineHeight() : 0;
    return h > 0 ? std::min(LONG(m_lines.size()), Height / h + m_firstVisible + 1) : 0;
}

// Rows are counted from the top of the area, bottom excluded. Logos and lines that only touch the
// range are drawn in full, so the caller sets the clip rectangle to keep them inside it.
void CCreditsScreen::DrawRows(LONG top, LONG bottom) const {
    const CRect screen = ScreenRect();
    const LONG h = Font1 ? Font1->LineHeight() : 0;
    for (int k = 0; k < LogoCount; ++k) {
        const CBmp64k* logo = m_logos[size_t(k)].get();
        const LONG line = m_logoLines[size_t(k)];
        if (!logo || line < 0)
            continue;
        const LONG y = line * h + m_offset;
        if (y + logo->GetHeight(0) > top && y < bottom)
            logo->DrawOwn(screen.left + Width / 2 - logo->GetWidth(0) / 2, screen.top + y, 0, 0,
                          FALSE);
    }
    // The text starts at m_offset, so rows that end above it hold no line. Leaving here also keeps
    // the division for the last line from working on a negative number.
    if (!Font1 || h <= 0 || bottom <= m_offset)
        return;
    // The lines whose rows (line x h + offset, h of them) meet top to bottom, from the first on
    // the area up to LinesEnd.
    const LONG first = std::max({LONG(0), m_firstVisible, (top - m_offset) / h});
    const LONG last = std::min(LinesEnd(), (bottom - m_offset + h - 1) / h);
    for (LONG i = first; i < last; ++i) {
        const std::string& line = m_lines[size_t(i)];
        if (IsLogoText(line))
            continue;
        const bool heading = i == 0 || m_lines[size_t(i - 1)].empty();
        Font1->DrawText(screen.left + Width / 2, screen.top + i * h + m_offset, line.c_str(),
                        TextCentre, heading ? TextRampGold : TextRampLightGrey);
    }
}

void CCreditsScreen::DrawWhole() {
    const CRect clip = AreaClip();
    RECT saved;
    GetClipRect(&saved);
    SetClipRect(&clip);
    LockBackBuffer();
    FillRect(clip.left, clip.top, clip.right, clip.bottom, 0);
    DrawRows(clip.top - ScreenRect().top, clip.bottom - ScreenRect().top);
    // Measured after the drawing and under the same lock, since the columns are read back from the
    // pixels. Scroll relies on them for its next move.
    for (LONG y = 0; y < clip.Height(); ++y)
        MeasureRow(clip, y);
    UnlockBackBuffer();
    SetClipRect(&saved);
    // An empty clip is not counted as held, so Scroll has at least one row to work on.
    m_areaHeld = !clip.IsRectEmpty();
    m_areaOffset = m_offset;
    m_areaLinesEnd = LinesEnd();
    m_areaClip = clip;
}

namespace {

// The columns of two rows that hold pixels (left == right: none), joined.
void JoinColumns(LONG& left, LONG& right, LONG otherLeft, LONG otherRight) {
    if (otherLeft >= otherRight)
        return;
    if (left >= right) {
        left = otherLeft;
        right = otherRight;
        return;
    }
    left = std::min(left, otherLeft);
    right = std::max(right, otherRight);
}

// The rows of a step's change, top to bottom, joined into rectangles: a row joins the rectangle
// above it when the rectangle round both is at most 64 x 64 pixels more than the two.
class RowRects {
public:
    explicit RowRects(std::vector<RECT>& out) : m_out(out) {}
    // The last rectangle is still open when the rows end, and it reaches the list here.
    ~RowRects() {
        if (!m_rect.IsRectEmpty())
            m_out.push_back(m_rect);
    }
    // Rows have to come from top to bottom, since a joined rectangle ends at the row just added.
    // Rows without a change are skipped, and the gap they leave counts as waste.
    void Add(LONG y, LONG left, LONG right) {
        if (left >= right)
            return;
        if (!m_rect.IsRectEmpty()) {
            const CRect joined(std::min(m_rect.left, left), m_rect.top,
                               std::max(m_rect.right, right), y + 1);
            // Take a rectangle of 100 x 10 at row 0 and a row as wide as it. At row 20 the waste
            // is 2100 - 1000 - 100 = 1000 and they join; at row 60 it is 6100 - 1000 - 100 = 5000,
            // above 4096, and a new rectangle starts.
            const LONGLONG waste = LONGLONG(joined.Width()) * joined.Height() -
                                   LONGLONG(m_rect.Width()) * m_rect.Height() - (right - left);
            if (waste <= 64 * 64) {
                m_rect = joined;
                return;
            }
            m_out.push_back(m_rect);
        }
        m_rect = CRect(left, y, right, y + 1);
    }

private:
    std::vector<RECT>& m_out;
    CRect m_rect;
};

} // namespace

// Moves the held picture up one row and completes it at the bottom. It needs the back buffer
// locked, the pixels and row columns of the step before, and a clip no taller than Height. Row
// numbers count from the clip's top, while columns count from the left edge of the surface.
void CCreditsScreen::Scroll(const CRect& clip) {
    auto* const base = static_cast<BYTE*>(SurfaceDesc.lpSurface);
    const LONG pitch = SurfaceDesc.lPitch;
    const auto row = [&](LONG y) {
        return reinterpret_cast<WORD*>(base + ptrdiff_t(clip.top + y) * pitch);
    };
    const LONG rows = clip.Height();
    const LONG areaTop = ScreenRect().top;
    // What each row changed: the columns of what it held and of what it holds.
    std::array<LONG, Height> changedLeft, changedRight;
    // Each row takes the next one's pixels, in the columns either of them holds (elsewhere both
    // are black).
    for (LONG y = 0; y + 1 < rows; ++y) {
        LONG left = m_rowLeft[size_t(y)], right = m_rowRight[size_t(y)];
        // Both ranges are needed because the row's old pixels have to go as well. If it held
        // columns 100 to 200 and the next holds 120 to 150, copying 100 to 200 brings black over
        // the rest.
        JoinColumns(left, right, m_rowLeft[size_t(y + 1)], m_rowRight[size_t(y + 1)]);
        if (left < right)
            std::memcpy(row(y) + left, row(y + 1) + left, size_t(right - left) * 2);
        changedLeft[size_t(y)] = left;
        changedRight[size_t(y)] = right;
        m_rowLeft[size_t(y)] = m_rowLeft[size_t(y + 1)];
        m_rowRight[size_t(y)] = m_rowRight[size_t(y + 1)];
    }
    // No row below feeds the bottom one, so it still has its old columns here; the new ones are
    // joined after it is drawn.
    changedLeft[size_t(rows - 1)] = m_rowLeft[size_t(rows - 1)];
    changedRight[size_t(rows - 1)] = m_rowRight[size_t(rows - 1)];
    // Drawn anew: the bottom row, and from the top of a line that joins the lines drawn (the
    // lines end at LinesEnd, which may leave out the top of one coming up from the bottom).
    LONG fresh = rows - 1;
    const LONG h = Font1 ? Font1->LineHeight() : 0;
    const LONG linesEnd = LinesEnd();
    for (LONG i = m_areaLinesEnd; i < linesEnd; ++i)
        fresh = std::clamp(i * h + m_offset - (clip.top - areaTop), LONG(0), fresh);
    // These rows still hold moved or old pixels, which would show through the text drawn next.
    for (LONG y = fresh; y < rows; ++y)
        if (m_rowLeft[size_t(y)] < m_rowRight[size_t(y)])
            std::fill(row(y) + m_rowLeft[size_t(y)], row(y) + m_rowRight[size_t(y)], WORD{0});
    RECT saved;
    GetClipRect(&saved);
    // Keeps a line that reaches above the fresh rows from being drawn a second time over its moved
    // pixels.
    const CRect drawn(clip.left, clip.top + fresh, clip.right, clip.bottom);
    SetClipRect(&drawn);
    DrawRows(drawn.top - areaTop, drawn.bottom - areaTop);
    SetClipRect(&saved);
    for (LONG y = fresh; y < rows; ++y) {
        MeasureRow(clip, y);
        JoinColumns(changedLeft[size_t(y)], changedRight[size_t(y)], m_rowLeft[size_t(y)],
                    m_rowRight[size_t(y)]);
    }
    // Steps not presented (drawn outside the draw message) leave one rectangle round theirs.
    if (m_unshown.size() > 64) {
        CRect round;
        for (const RECT& r : m_unshown)
            round.UnionRect(round, r);
        m_unshown.assign(1, round);
    }
    // Its destructor adds the last rectangle to m_unshown when the function returns.
    RowRects changed(m_unshown);
    for (LONG y = 0; y < rows; ++y)
        changed.Add(clip.top + y, changedLeft[size_t(y)], changedRight[size_t(y)]);
    // The next step compares against these values; left as they were, it would draw the area
    // whole.
    m_areaOffset = m_offset;
    m_areaLinesEnd = linesEnd;
}

// Finds the first column that holds a pixel other than 0 and the one after the last. A black row
// ends with both equal, which JoinColumns and RowRects take as empty.
void CCreditsScreen::MeasureRow(const CRect& clip, LONG y) {
    const auto* row =
        reinterpret_cast<const WORD*>(static_cast<const BYTE*>(SurfaceDesc.lpSurface) +
                                      ptrdiff_t(clip.top + y) * SurfaceDesc.lPitch);
    LONG left = clip.left, right = clip.right;
    // Most rows are black: a comparison with black first.
    static const std::array<WORD, 4096> kBlack{};
    // A row wider than the black one is not compared and goes straight to the loops.
    if (right - left <= LONG(kBlack.size()) &&
        std::memcmp(row + left, kBlack.data(), size_t(right - left) * 2) == 0)
        left = right;
    while (left < right && row[left] == 0)
        ++left;
    while (right > left && row[right - 1] == 0)
        --right;
    m_rowLeft[size_t(y)] = left;
    m_rowRight[size_t(y)] = right;
}

void CCreditsScreen::AddUnshown(const CRect& r) {
    if (!r.IsRectEmpty())
        m_unshown.push_back(r);
}

LRESULT CCreditsScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Steps drawn by a Draw call from elsewhere wait in m_unshown and are presented here too, even
    // when this pass makes no step.
    if (message == WM_DRAWFRAME && m_running && IsActive() && !TestFlags(VoHidden)) {
        // A step moves the picture and draws its new row; the rows it changed, in the columns
        // that hold text, are presented.
        LockBackBuffer();
        Draw();
        UnlockBackBuffer();
        // The next pixel row's pass.
        WantPassBy(g_lastStep + StepPeriod);
        // One present carries the pointer's new frame too, wherever the cursor stands.
        if (!m_unshown.empty()) {
            CStepAreas presented;
            for (const RECT& r : m_unshown)
                presented.Add(r);
            presented.Present();
            m_unshown.clear();
        }
    }
    return CPanel::HandleMessage(message, wParam, lParam);
}

// Any key ends the roll with the command that the end of the text sends. The panel still gets the
// key, but its answer is dropped and the key counts as handled.
LRESULT CCreditsScreen::OnKeyDown(WPARAM key) {
    HandleMessage(CMD_OK, 0, 0);
    CPanel::OnKeyDown(key);
    return 1;
}

LRESULT CCreditsScreen::OnLButtonDown(WPARAM, LONG, LONG) {
    HandleMessage(CMD_OK, 0, 0);
    return 1;
}

// --- CLogoScreen

CLogoScreen::CLogoScreen(LONG id, const RECT& rect) : CPanel(id, rect) {
    CLogoScreen::CreateChildren();
}

CLogoScreen::~CLogoScreen() = default;

void CLogoScreen::CreateChildren() {
    AddEnterButton(*this, EnterButtonId);
}

const char* CLogoScreen::PictureFile(int index) {
    return index >= 0 && index < PictureCount ? kLogoPictures[index] : nullptr;
}

void CLogoScreen::Deactivate(UINT result) {
    m_picture.reset();
    CPanel::Deactivate(result);
}

void CLogoScreen::Draw() {
    // Cleared before the tests, so a request made while no picture is held is dropped and does not
    // wait for one.
    m_drawRequested = false;
    if (!m_picture || TestFlags(VoHidden))
        return;
    const CRect screen = ScreenRect();
    LockBackBuffer();
    m_picture->DrawOwn(screen.left, screen.top, 0, 0, FALSE);
    UnlockBackBuffer();
}

void CLogoScreen::Done() {
    PostToMainWindow(CommandDone, WPARAM(m_index), 0);
    // Stops the clock, or each later frame message would post CommandDone again.
    m_duration = Untimed;
}

// The picture, its time and the request to draw it come as separate messages, and the frame
// message acts on them.
LRESULT CLogoScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case MessagePicture:
        // Kept even when the table has no such picture, since Done reports it as the one that
        // finished.
        m_index = int(wParam);
        m_picture.reset();
        if (const char* file = PictureFile(m_index))
            m_picture = ReadScreenPicture256(file);
        else
            ScreenLog("Logo picture " + std::to_string(m_index) + " is not in the table");
        return 1;
    case MessageTime:
        m_duration = DWORD(wParam);
        // The time runs from this message and not from the first drawing.
        m_start = GetTickCount();
        return 1;
    case MessageDrawOnce:
        m_drawRequested = true;
        return 1;
    case WM_DRAWFRAME:
        if (m_drawRequested)
            Redraw();
        // Ends on the first frame after more than m_duration has passed; the unsigned difference
        // holds when the tick count wraps.
        if (m_duration != Untimed && GetTickCount() - m_start > m_duration)
            Done();
        break;
    default:
        break;
    }
    return CPanel::HandleMessage(message, wParam, lParam);
}

LRESULT CLogoScreen::OnKeyDown(WPARAM) {
    Done();
    return 1;
}

LRESULT CLogoScreen::OnLButtonDown(WPARAM, LONG, LONG) {
    Done();
    return 1;
}
