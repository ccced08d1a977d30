/*
 * Builds one row of switches for each non-null relation entry and remembers the entry's index
 * beside it. The list control edits the rows, and OK copies them back through those indexes.
 */
#include "frontend/diplomacy.h"

#include "foundation/text/font.h"
#include "shell/mainwindow.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr int kLabelText = 79;
constexpr int kHeaderText = 145;
constexpr LONG kListId = 2;
constexpr LONG kBodyTop = 80;

} // namespace

CDiplomacyDialog::CDiplomacyDialog(LONG id, const RECT& rect,
                                   std::vector<std::unique_ptr<CRelationEntry>>* entries)
    : CTextDialog(id, rect, DialogText(kLabelText), 1, DialogText(kHeaderText)),
      m_entries(entries) {
    if (!m_entries)
        return;
    for (size_t i = 0; i < m_entries->size(); ++i)
        if (const CRelationEntry* entry = (*m_entries)[i].get()) {
            // Both vectors grow together, so row k belongs to entry m_indexes[k]. Entries {A,
            // null, C} give indexes 0 and 2, and row 1 goes back to entry 2.
            m_rows.push_back({entry->name, entry->flags[0], entry->flags[1], entry->flags[2]});
            m_indexes.push_back(i);
        }
}

CVisualObject* CDiplomacyDialog::CreateBody(const RECT& rect) {
    CRect body(rect);
    body.top = kBodyTop;
    m_list =
        new CHelpContextList(kListId, body, &m_rows, Font1, TextRampLightGrey, TextRampWhite, 0);
    return m_list;
}

void CDiplomacyDialog::OnCommand(UINT command) {
    if (command != CMD_OK || !m_list || !m_entries)
        return;
    // Must come before the loop, which reads the switches from m_rows.
    m_list->SaveStates();
    for (size_t k = 0; k < m_rows.size() && k < m_indexes.size(); ++k) {
        const size_t index = m_indexes[k];
        // An entry that has gone while the dialog was open is skipped.
        if (index >= m_entries->size() || !(*m_entries)[index])
            continue;
        CRelationEntry& entry = *(*m_entries)[index];
        const RelationRow& row = m_rows[k];
        entry.flags = {row.enemy ? 1 : 0, row.alliance ? 1 : 0, row.silence ? 1 : 0};
    }
}
