// The relations dialog of a multiplayer battle: one row per human player, the own one included,
// with three switches (enemy, alliance, silence). The rows come from the main window's relation
// list, whose entries lie at their players' indexes; on OK the switches go back into those
// entries, and the main window writes them into the own player's relation words (the own word
// stays the own side's mark) and sends them to the host.
// A player who comes or goes while the dialog is open moves no row onto another player.
#pragma once

#include <memory>
#include <vector>

#include "frontend/textdialog.h"
#include "shell/controls/relationlist.h"

struct CRelationEntry;
class CHelpContextList;

class CDiplomacyDialog : public CTextDialog {
public:
    // entries: the main window's relation list, by player index (null where no row is shown).
    CDiplomacyDialog(LONG id, const RECT& rect,
                     std::vector<std::unique_ptr<CRelationEntry>>* entries);

    CHelpContextList* List() const { return m_list; }
    const std::vector<RelationRow>& Rows() const { return m_rows; }
    // The player index of each row.
    const std::vector<size_t>& RowIndexes() const { return m_indexes; }

protected:
    CVisualObject* CreateBody(const RECT& rect) override;
    // OK: each row's switches into its player's entry.
    void OnCommand(UINT command) override;

private:
    std::vector<std::unique_ptr<CRelationEntry>>* m_entries;
    std::vector<RelationRow> m_rows;
    std::vector<size_t> m_indexes;
    CHelpContextList* m_list = nullptr;
};
