/*
 * Turns characters and keys into finished rows plus one row being typed, and draws them upwards
 * from the bottom edge. Characters pass through OnChar to Insert, which wraps a full row; the
 * window around the input line clears it on Activate and copies its rows to the history on Enter.
 * ChatText sees finished rows only, so Enter must reach the input line before the window ends with
 * OK. Changes made by typing are shown by asking the battle view for a full redraw.
 */
#include "shell/chatline.h"

#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/text/font.h"
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "shell/battleviewbase.h"
#include "shell/mainwindow.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr DWORD kCaretPeriod = 500;
// A row that fills breaks at its last blank when that lies at least this far in.
constexpr size_t kMinBreak = 10;
constexpr size_t kMaxFinishedRows = 2;
constexpr LONG kInputLineId = 4;

CBattleViewBase* TheBattleView() {
    CMainWindow* window = GetMainWindow();
    return window ? window->BattleView : nullptr;
}

void RequestFullRedraw() {
    if (CBattleViewBase* view = TheBattleView())
        view->FullRedraw = 1;
}

void TrimLeadingBlanks(std::string& s) {
    // For a string of blanks the search gives npos, and erasing npos characters from 0 empties it.
    s.erase(0, s.find_first_not_of(' '));
}

std::string Trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    // Without this exit npos would reach substr as the start, which throws.
    if (first == std::string::npos)
        return std::string();
    // For "  Bob " the first letter is at 2 and the last at 4, so 3 characters are kept.
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

} // namespace

// --- CInputLine

CInputLine::CInputLine(LONG id, LONG left, LONG top, LONG right, LONG bottom, const CGameFont* font,
                       const WORD* colours, const char* text)
    : CVisualObject(id, left, top, right, bottom, text), m_font(font), m_colours(colours) {
    SetFlags(VoFocusable, TRUE);
}

void CInputLine::Reset() {
    m_target = -1;
    m_rows.clear();
    m_current.clear();
}

void CInputLine::SaveState(BYTE* slot) {
    if (!slot)
        return;
    // The slot must point at a live std::string, while LoadState reads its slot as plain
    // characters. Rows are appended to what the string already holds, and the row being typed is
    // left out.
    std::string& out = *reinterpret_cast<std::string*>(slot);
    for (const std::string& row : m_rows)
        out += row;
}

void CInputLine::LoadState(const BYTE* slot) {
    m_current = slot ? reinterpret_cast<const char*>(slot) : "";
}

LRESULT CInputLine::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWFRAME) {
        const DWORD now = timeGetTime();
        // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFF00 to
        // 0x00000100 it gives 512, and the caret flips.
        if (now - m_caretTime > kCaretPeriod) {
            m_caretTime = now;
            m_caretOn = !m_caretOn;
        }
        RequestFullRedraw();
    }
    return CVisualObject::HandleMessage(message, wParam, lParam);
}

LRESULT CInputLine::OnChar(WPARAM character) {
    // Backspace, Tab, Enter and Escape also arrive as character codes (8, 9, 13, 27); OnKeyDown
    // deals with the keys, so the codes must not be typed as text.
    if (character < 32)
        return 0;
    return Insert(ToCodePage866(static_cast<char>(character)));
}

LRESULT CInputLine::Insert(char c) {
    // Each pass either types the character or finishes a row, so this ends.
    for (;;) {
        // Room for the caret is counted even while it is blinked off, so the wrapping point does
        // not depend on the blink. Without a font the width counts as 0.
        const LONG used = m_font ? m_font->GetTextWidth("_") + m_font->GetTextWidth(m_current) : 0;
        if (used < m_rect.Width()) {
            m_current += c;
            RequestFullRedraw();
            return 1;
        }
        // With two finished rows the typed row is the third and last, so it cannot wrap and the
        // character is refused.
        if (m_rows.size() >= kMaxFinishedRows)
            return 0;
        const size_t blank = m_current.rfind(' ');
        // "hello there my" has its last blank at 11, so "hello there " is finished and "my" stays
        // in the typed row. The blank stays at the end of the finished row because SaveState joins
        // rows without a separator. A row with no blank from index 10 on is finished whole, even
        // in the middle of a word.
        if (blank != std::string::npos && blank >= kMinBreak) {
            m_rows.push_back(m_current.substr(0, blank + 1));
            m_current.erase(0, blank + 1);
        } else {
            m_rows.push_back(m_current);
            m_current.clear();
        }
        TrimLeadingBlanks(m_current);
    }
}

LRESULT CInputLine::OnKeyDown(WPARAM key) {
    switch (key) {
    case VK_BACK:
        if (!m_current.empty())
            m_current.pop_back();
        TrimLeadingBlanks(m_current);
        // Deleting the last character of a row brings the row above back for editing within the
        // same key press.
        if (m_current.empty() && !m_rows.empty()) {
            m_current = m_rows.back();
            m_rows.pop_back();
            TrimLeadingBlanks(m_current);
        }
        RequestFullRedraw();
        return 1;
    case VK_TAB:
        return 1;
    case VK_RETURN:
        // An empty row is not added. After two wrapped rows this makes a third finished one, which
        // the limit in Insert does not count against.
        if (!m_current.empty()) {
            m_rows.push_back(m_current);
            m_current.clear();
        }
        return 0;
    default:
        return 0;
    }
}

// The name colours are set before any exit, so a caller can draw with them even when the result is
// -1. The name must match exactly once its outer blanks are gone, and the first matching player
// wins.
int CInputLine::TargetOf(const std::string& row, const WORD** nameColours) const {
    *nameColours = m_colours;
    const size_t colon = row.find(':');
    if (colon == std::string::npos)
        return -1;
    const std::string name = Trimmed(row.substr(0, colon));
    const CBattleViewBase* view = TheBattleView();
    if (!view)
        return -1;
    const int count = view->PlayerCount();
    for (int i = 0; i < count; ++i) {
        const char* player = view->PlayerName(i);
        if (!player || name != player)
            continue;
        const int colour = view->PlayerColour(i);
        // A colour outside the palette keeps the default ramp, but the player is still the target.
        if (colour >= 0 && colour < HumanPaletteCount)
            *nameColours = PlayerColourRamps[colour];
        return i;
    }
    return -1;
}

int CInputLine::UpdateTarget() {
    const WORD* unused = nullptr;
    // Until a row has been finished, the row being typed is the first row.
    m_target = TargetOf(m_rows.empty() ? m_current : m_rows.front(), &unused);
    return m_target;
}

void CInputLine::DrawFirstRow(LONG x, LONG y, const std::string& row) {
    const WORD* nameColours = nullptr;
    // Drawing refreshes the target too, so it follows the text as it is edited. A caret at the end
    // of the row comes after any colon and so cannot change the name.
    m_target = TargetOf(row, &nameColours);
    const size_t colon = row.find(':');
    if (colon == std::string::npos) {
        m_font->DrawText(x, y, row.c_str(), 0, m_colours);
        return;
    }
    const std::string name = row.substr(0, colon);
    // The colon goes with the rest: "Bob: hi" is drawn as "Bob" in the name colours and ": hi" in
    // the normal ones.
    const std::string rest = row.substr(colon);
    m_font->DrawText(x, y, name.c_str(), 0, nameColours);
    m_font->DrawText(x + m_font->GetTextWidth(name), y, rest.c_str(), 0, m_colours);
}

void CInputLine::Draw() {
    if (TestFlags(VoHidden) || !m_font)
        return;
    const CRect screen = ScreenRect();
    const LONG left = screen.left, bottom = screen.bottom;
    const LONG h = m_font->LineHeight();
    const LONG n = static_cast<LONG>(m_rows.size());
    for (LONG i = 0; i < n; ++i) {
        // With two finished rows, a line height of 10 and bottom at 100, the rows start at 70 and
        // 80 and the typed row at 90.
        const LONG y = bottom - (n - i + 1) * h;
        if (i == 0)
            DrawFirstRow(left, y, m_rows[0]);
        else
            m_font->DrawText(left, y, m_rows[size_t(i)].c_str(), 0, m_colours);
    }
    const std::string shown = m_caretOn ? m_current + "_" : m_current;
    if (n > 0)
        m_font->DrawText(left, bottom - h, shown.c_str(), 0, m_colours);
    else
        DrawFirstRow(left, bottom - h, shown);
}

// --- CConsoleWindow

CConsoleWindow::CConsoleWindow() {
    // A virtual call in a constructor reaches this class's version at most, which the qualified
    // name spells out; an override in a derived class would not run here.
    CConsoleWindow::CreateChildren();
}

CConsoleWindow::CConsoleWindow(LONG id, const RECT& rect) : CPanel(id, rect) {
    CConsoleWindow::CreateChildren();
}

CConsoleWindow::CConsoleWindow(LONG id, LONG left, LONG top, LONG right, LONG bottom)
    : CConsoleWindow(id, CRect(left, top, right, bottom)) {}

void CConsoleWindow::CreateChildren() {
    const LONG h1 = Font1 ? Font1->LineHeight() : 0;
    InputLine = new CInputLine(kInputLineId, 0, 0, m_rect.Width(), 3 * h1, Font1, TextRampWhite);
    // Three rows of 12 pixels give a height of 40. The top edge stays put here; UpdateLayout later
    // moves the window as a whole.
    m_rect.bottom = m_rect.top + 3 * h1 + 4;
    AddChild(InputLine);
    Open = FALSE;
}

void CConsoleWindow::Draw() {
    if (Open)
        CPanel::Draw();
}

void CConsoleWindow::Activate() {
    if (CMainWindow* window = GetMainWindow())
        window->ChatLineOpen = 1;
    InputLine->Reset();
    CPanel::Activate();
    Open = TRUE;
    // The blink period starts afresh, so the caret does not flip at once because of the time spent
    // closed.
    InputLine->SetCaretTime(timeGetTime());
}

void CConsoleWindow::Deactivate(UINT result) {
    if (CMainWindow* window = GetMainWindow())
        window->ChatLineOpen = 0;
    Open = FALSE;
    CPanel::Deactivate(result);
}

LRESULT CConsoleWindow::OnKeyDown(WPARAM key) {
    switch (key) {
    case VK_RETURN:
        // The rows are copied before CMD_OK is handled, as closing the window may lead to code
        // that changes them.
        InputLine->m_history = InputLine->m_rows;
        HandleMessage(CMD_OK, 0, 0);
        return 1;
    case VK_ESCAPE:
        HandleMessage(CMD_CANCEL, 0, 0);
        return 1;
    case VK_UP:
        // Replaces whatever was typed. The last row of the history becomes the typed row again, so
        // it can be edited and Enter can finish it once more.
        InputLine->m_rows = InputLine->m_history;
        InputLine->m_current.clear();
        if (!InputLine->m_rows.empty()) {
            InputLine->m_current = InputLine->m_rows.back();
            InputLine->m_rows.pop_back();
        }
        RequestFullRedraw();
        return CPanel::OnKeyDown(key);
    default:
        return CPanel::OnKeyDown(key);
    }
}

void CConsoleWindow::UpdateLayout() {
    CMainWindow* window = GetMainWindow();
    CBattleViewBase* view = window ? window->BattleView : nullptr;
    const CVisualObject* parent = Parent() ? Parent() : view;
    if (!parent)
        return;
    const LONG h = m_rect.Height();
    // Counts the space needed from the parent's bottom edge upwards. With a parent 480 high, a
    // window of 40 and shown bars of 50 and 90, d is 180 and the window spans 300 to 340.
    LONG d = h;
    if (view && view->IsBottomBarShown() && window->QuickItemBar)
        d += window->QuickItemBar->Rect().Height();
    if (view && view->IsSidePanelShown() && window->BackpackPanel)
        d += window->BackpackPanel->Rect().Height();
    const LONG top = parent->Rect().Height() - d;
    SetRect(0, top, m_rect.Width(), top + h);
}

std::string CConsoleWindow::ChatText() {
    std::string text;
    // The address of the string travels as a byte slot, the form CInputLine::SaveState casts back.
    SaveState(reinterpret_cast<BYTE*>(&text));
    return text;
}
