// The relations list of the multiplayer relations dialog: one row per player, each with three
// one-option check lists (enemy, alliance, silence). A row is never enemy and ally at once:
// switching one of the two on switches the other off. The dialog hands the list its rows and
// takes the switches' values back into them with SaveStates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/controls/listbox.h"

class CChoiceSwitch;

// One row of the relations dialog. The states are non-zero when on.
struct RelationRow {
    std::string name;
    std::int32_t enemy = 0;
    std::int32_t alliance = 0;
    std::int32_t silence = 0;
};

class CHelpContextList : public CGameListBox {
public:
    enum Column { Enemy, Alliance, Silence, ColumnCount };

    // Rows are 32 pixels high for a line height (0: the font's height) below 25, else the line
    // height + 8. The switches of row i have the ids i, n + i and 2n + i for n rows.
    CHelpContextList(LONG id, const RECT& rect, std::vector<RelationRow>* records,
                     const CGameFont* font, const WORD* colour, const WORD* colour2,
                     LONG lineHeight);

    // A scroll bar beside the list when the rows do not fit (once; later calls move it).
    void Layout();
    // Writes every row's switch values into its record; the records become one per row.
    void SaveStates();
    // Shows the switches of the visible rows, placed on their rows, and hides the others.
    void PlaceRows(LONG top);
    // Shows rows from n on, held so that the last rows fill the list.
    void ScrollTo(LONG n);
    void Select(LONG n) override { ScrollTo(n); }

    // The name, then the row's switches.
    void DrawRow(LONG n, LONG x, LONG y, const WORD* colour) override;
    void DrawSelectionMark(LONG, LONG, const RECT&) override {}
    // The parent's background and the row frames: what lies behind a switch.
    void DrawBackground(const RECT& screenRect) override;
    LRESULT OnLButtonDown(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnKeyDown(WPARAM) override { return 0; }
    // The switches' TN_CHANGED: enemy and alliance of a row exclude each other.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    CChoiceSwitch* Switch(LONG row, Column column) const;

private:
    std::vector<RelationRow>* m_records;
    std::vector<CChoiceSwitch*> m_switches[ColumnCount];
};
