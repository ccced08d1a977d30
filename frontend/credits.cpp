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
bool g_stepped = false;

const char* const kLogoPictures[CLogoScreen::PictureCount] = {
    "graphics\\interface\\logo\\Lumo256.bmp",   "graphics\\interface\\logo\\Drasta256.bmp",
    "graphics\\interface\\logo\\Orvenn256.bmp", "graphics\\interface\\logo\\Tarvel.bmp",
    "graphics\\interface\\logo\\Intro.bmp",     "graphics\\interface\\logo\\Web.bmp",
    "graphics\\interface\\logo\\splash1.bmp",   "graphics\\interface\\logo\\splash2.bmp",
    "graphics\\interface\\logo\\splash3.bmp",   "graphics\\interface\\logo\\splash4.bmp",
};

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
    m_offset = Height;
    m_firstVisible = 0;
    m_band = m_changed = CRect(0, 0, 0, 0);
    Load();
    m_running = true;
    if (!m_pointerShown) {
        MousePointer.Show();
        m_pointerShown = true;
    }
    LockBackBuffer();
    FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
    UnlockBackBuffer();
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
    CPanel::Deactivate(result);
}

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

void CCreditsScreen::Step() {
    const LONG h = Font1 ? Font1->LineHeight() : 0;
    const LONG count = LONG(m_lines.size());
    --m_offset;
    m_firstVisible = m_offset < 0 && h > 0 ? -m_offset / h : 0;

    const CRect screen = ScreenRect();
    RECT saved;
    GetClipRect(&saved);
    CRect clip;
    clip.IntersectRect(screen, ::ScreenRect);
    SetClipRect(&clip);
    LockBackBuffer();
    // Only the band that held the last step's text is black again: the rest of the area is.
    if (!m_band.IsRectEmpty())
        FillRect(m_band.left, m_band.top, m_band.right, m_band.bottom, 0);
    for (int k = 0; k < LogoCount; ++k) {
        const CBmp64k* logo = m_logos[size_t(k)].get();
        const LONG line = m_logoLines[size_t(k)];
        if (!logo || line < 0)
            continue;
        const LONG y = line * h + m_offset;
        if (y + logo->GetHeight(0) > 0 && y < Height)
            logo->DrawOwn(screen.left + Width / 2 - logo->GetWidth(0) / 2, screen.top + y, 0, 0,
                          FALSE);
    }
    m_drawn.clear();
    m_headings.clear();
    if (Font1 && h > 0) {
        const LONG last = std::min(count, Height / h + m_firstVisible + 1);
        for (LONG i = m_firstVisible; i < last; ++i) {
            const std::string& line = m_lines[size_t(i)];
            if (IsLogoText(line))
                continue;
            const bool heading = i == 0 || m_lines[size_t(i - 1)].empty();
            Font1->DrawText(screen.left + Width / 2, screen.top + i * h + m_offset, line.c_str(),
                            TextCentre, heading ? TextRampGold : TextRampLightGrey);
            m_drawn.push_back(i);
            if (heading)
                m_headings.push_back(i);
        }
    }
    // What changed: the last step's band and this one's, the pixels that are not black.
    const CRect band = DrawnBand(clip);
    m_changed.UnionRect(m_changed, m_band);
    m_changed.UnionRect(m_changed, band);
    m_band = band;
    UnlockBackBuffer();
    SetClipRect(&saved);
    if (m_firstVisible >= count)
        HandleMessage(CMD_OK, 0, 0);
}

CRect CCreditsScreen::DrawnBand(const CRect& area) {
    // The back buffer is the drawing target. Each row is looked at only outside the columns
    // already found, first whole (a comparison with black), so that a step costs about the
    // band's margins; the present leaves out the rows at the top and the bottom that did not
    // change.
    static const std::array<WORD, 4096> kBlack{};
    const auto* base = static_cast<const BYTE*>(SurfaceDesc.lpSurface);
    CRect r(area);
    r.right = std::min({r.right, LONG(SurfaceDesc.dwWidth), r.left + LONG(kBlack.size())});
    r.bottom = std::min(r.bottom, LONG(SurfaceDesc.dwHeight));
    if (!base || r.IsRectEmpty())
        return CRect(0, 0, 0, 0);
    const auto black = [](const WORD* from, LONG n) {
        return n <= 0 || std::memcmp(from, kBlack.data(), size_t(n) * 2) == 0;
    };
    LONG left = r.right, right = r.left;
    for (LONG y = r.top; y < r.bottom; ++y) {
        const auto* row = reinterpret_cast<const WORD*>(base + ptrdiff_t(y) * SurfaceDesc.lPitch);
        if (!black(row + r.left, left - r.left))
            for (LONG x = r.left; x < left; ++x)
                if (row[x] != 0) {
                    left = x;
                    break;
                }
        const LONG from = std::max(right, left);
        if (!black(row + from, r.right - from))
            for (LONG x = r.right - 1; x >= from; --x)
                if (row[x] != 0) {
                    right = x + 1;
                    break;
                }
    }
    return left < right ? CRect(left, r.top, right, r.bottom) : CRect(0, 0, 0, 0);
}

LRESULT CCreditsScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWFRAME && m_running && IsActive() && !TestFlags(VoHidden)) {
        // A step draws the band it changed, and that alone is presented.
        LockBackBuffer();
        Draw();
        UnlockBackBuffer();
        // The next pixel row's pass.
        WantPassBy(g_lastStep + StepPeriod);
        if (!m_changed.IsRectEmpty()) {
            const CRect changed = m_changed;
            m_changed = CRect(0, 0, 0, 0);
            ::PresentRect(&changed);
        }
    }
    return CPanel::HandleMessage(message, wParam, lParam);
}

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
    m_duration = Untimed;
}

LRESULT CLogoScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case MessagePicture:
        m_index = int(wParam);
        m_picture.reset();
        if (const char* file = PictureFile(m_index))
            m_picture = ReadScreenPicture256(file);
        else
            ScreenLog("Logo picture " + std::to_string(m_index) + " is not in the table");
        return 1;
    case MessageTime:
        m_duration = DWORD(wParam);
        m_start = GetTickCount();
        return 1;
    case MessageDrawOnce:
        m_drawRequested = true;
        return 1;
    case WM_DRAWFRAME:
        if (m_drawRequested)
            Redraw();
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
