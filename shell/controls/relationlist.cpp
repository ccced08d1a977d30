/*
 * Shows one row per record, a name with three switches, and carries the switch values in from the
 * records and back out. The constructor builds the switches as children whose ids encode column
 * and row, and HandleMessage decodes the same ids to keep enemy and alliance apart. The switches
 * have rectangles of their own, so ScrollTo must place them again before it redraws. Between
 * construction and SaveStates the switches hold the current values and the records stay as they
 * were.
 */
#include "shell/controls/relationlist.h"

#include <algorithm>

#include "foundation/graphics/display.h"
#include "foundation/text/font.h"
#include "shell/controls/choicegroup.h"
#include "shell/controls/controlkit.h"
#include "shell/controls/slider.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr LONG kBarWidth = 24;
constexpr LONG kBarRoom = 26;
// Switch j of a row lies at x 200 + 70 j, 50 wide and 24 high.
constexpr LONG kSwitchLeft = 200;
constexpr LONG kSwitchStep = 70;
constexpr LONG kSwitchWidth = 50;
constexpr LONG kSwitchHeight = 24;

const char* const kHelp[CHelpContextList::ColumnCount] = {
    "Enemy help context", "alliance help context", "silence help context"};

// The result is at least 32, so a 24-pixel switch fits in its row and the divisions by the line
// height never meet 0. A given 24 yields 32, a given 30 yields 38.
LONG RelationLineHeight(const CGameFont* font, LONG lineHeight) {
    const LONG given = lineHeight ? lineHeight : (font ? font->LineHeight() : 0);
    return given < 25 ? 32 : given + 8;
}

// The array must follow the order of the Column enum. The pointer leads into the row itself, so it
// is good only while the records vector does not move its elements.
std::int32_t* Field(RelationRow& row, int column) {
    std::int32_t* fields[CHelpContextList::ColumnCount] = {&row.enemy, &row.alliance, &row.silence};
    return fields[column];
}

} // namespace

CHelpContextList::CHelpContextList(LONG id, const RECT& rect, std::vector<RelationRow>* records,
                                   const CGameFont* font, const WORD* colour, const WORD* colour2,
                                   LONG lineHeight)
    : CGameListBox(id, rect, font, colour, colour2, -1, nullptr,
                   RelationLineHeight(font, lineHeight)),
      m_records(records) {
    const LONG n = records ? static_cast<LONG>(records->size()) : 0;
    for (LONG i = 0; i < n; ++i) {
        RelationRow& record = (*records)[size_t(i)];
        m_rows.push_back(record.name);
        for (int column = 0; column < ColumnCount; ++column) {
            // The id packs column and row: with 4 rows, the alliance switch of row 1 is 1 * 4 + 1
            // = 5. HandleMessage unpacks it with GetCount(), so the number of rows must not change
            // afterwards.
            auto* box = new CChoiceSwitch(column * n + i, 0, 0, 0, 0, font, colour, kHelp[column]);
            box->AddString(" ");
            box->LoadState(reinterpret_cast<const BYTE*>(Field(record, column)));
            AddChild(box);
            m_switches[column].push_back(box);
        }
    }
    // The switches were made with empty rectangles; this gives them their places.
    PlaceRows(0);
}

CChoiceSwitch* CHelpContextList::Switch(LONG row, Column column) const {
    if (row < 0 || row >= static_cast<LONG>(m_switches[column].size()))
        return nullptr;
    return m_switches[column][size_t(row)];
}

void CHelpContextList::PlaceRows(LONG top) {
    for (int column = 0; column < ColumnCount; ++column) {
        const LONG left = kSwitchLeft + kSwitchStep * column;
        for (size_t i = 0; i < m_switches[column].size(); ++i) {
            CChoiceSwitch* box = m_switches[column][i];
            // With top 2 and 32-pixel rows, row 3 becomes visible row 1 and its switches start at
            // y 32.
            const LONG row = static_cast<LONG>(i) - top;
            box->SetFlags(VoHidden, row < 0 || row >= m_visibleRows);
            box->SetRect(left, row * m_lineHeight, left + kSwitchWidth,
                         row * m_lineHeight + kSwitchHeight);
        }
    }
}

void CHelpContextList::ScrollTo(LONG n) {
    // The selection follows the top row here. PlaceRows comes before Scrolled because the redraw
    // draws each switch where its rectangle says.
    m_top = m_selection = ClampTop(n);
    PlaceRows(m_top);
    Scrolled();
}

void CHelpContextList::Layout() {
    CVisualObject* parent = Parent();
    if (!parent)
        return;
    const LONG n = GetCount();
    m_visibleRows = m_rect.Height() / m_lineHeight;
    // In a list 200 high with rows of 32, 6 rows fit; a seventh needs 224 and brings the bar.
    if (m_lineHeight * n <= m_rect.Height())
        return;
    if (CSlider* bar = ScrollBar()) {
        bar->SetPos(m_selection, n);
        return;
    }
    // The list is narrowed only when no bar is found, so later calls do not shrink it again. The
    // bar starts at the new right edge.
    m_rect.right -= kBarRoom;
    // An id of its own among its siblings.
    m_scrollBarId = FreeChildId(parent, static_cast<LONG>(parent->Children().size()) + 1);
    parent->AddChild(new CSlider(m_scrollBarId, m_rect.right, m_rect.top, m_rect.right + kBarWidth,
                                 m_rect.bottom));
}

void CHelpContextList::SaveStates() {
    if (!m_records)
        return;
    const size_t n = m_switches[Enemy].size();
    // The resize comes before any Field pointer is taken, since it may move the records. Only the
    // three states are written, not the names.
    m_records->resize(n);
    for (size_t i = 0; i < n; ++i)
        for (int column = 0; column < ColumnCount; ++column)
            m_switches[column][i]->SaveState(
                reinterpret_cast<BYTE*>(Field((*m_records)[i], column)));
}

void CHelpContextList::DrawRow(LONG n, LONG x, LONG y, const WORD* colour) {
    if (!IsValidRow(n))
        return;
    if (m_font)
        m_font->DrawTextShadow(x, y + (m_lineHeight - m_glyphHeight) / 2, m_rows[size_t(n)].c_str(),
                               0, colour, 1);
    // The switches draw at their own rectangles; x and y place only the name.
    for (const auto& column : m_switches)
        column[size_t(n)]->Draw();
}

void CHelpContextList::DrawBackground(const RECT& screenRect) {
    CVisualObject* parent = Parent();
    if (!parent)
        return;
    RECT saved;
    GetClipRect(&saved);
    CRect area;
    // The clip is narrowed to the part asked for, because the frames are drawn for the whole list,
    // and is put back afterwards.
    if (area.IntersectRect(screenRect, saved)) {
        SetClipRect(&area);
        LockBackBuffer();
        parent->DrawBackground(screenRect);
        DrawRowFrames(ScreenRect());
        UnlockBackBuffer();
        SetClipRect(&saved);
    }
}

LRESULT CHelpContextList::OnLButtonDown(WPARAM, LONG, LONG y) {
    if (!Parent())
        return 0;
    const LONG row = RowAtY(y);
    if (row < m_visibleRows)
        m_selection = std::min(m_top + row, GetCount() - 1);
    Redraw();
    if (CSlider* bar = ScrollBar())
        bar->SetPos(m_selection, GetCount());
    NotifyParent(this, TN_CHANGED, m_selection);
    return 1;
}

LRESULT CHelpContextList::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const LONG n = GetCount();
    const LONG sender = static_cast<LONG>(wParam);
    // With no rows no id is in range, so the divisions by n below never see 0.
    if (message != TN_CHANGED || sender < 0 || sender >= ColumnCount * n)
        return CGameListBox::HandleMessage(message, wParam, lParam);
    if (sender >= 2 * n)
        return 0; // silence stands alone
    CChoiceSwitch* own = m_switches[sender / n][size_t(sender % n)];
    // Adding n modulo 2n swaps the two columns within a row: for 4 rows, 1 leads to 5 and 5 back
    // to 1.
    const LONG partnerId = (sender + n) % (2 * n);
    CChoiceSwitch* partner = m_switches[partnerId / n][size_t(partnerId % n)];
    // The switch that sent the notice wins; its partner goes off only when both are on.
    if (own->Value() && partner->Value()) {
        const std::int32_t off = 0;
        partner->LoadState(reinterpret_cast<const BYTE*>(&off));
        partner->Redraw();
    }
    return 1;
}
