// The small panel that asks how much gold to drop. It lives for the whole run; on OK the host is
// asked to drop that much gold on the hero's cell, and the player's money follows its answer.
#pragma once

#include <string>

#include "shell/panel.h"

class CEditField;

// The amount to drop for the text typed, with money gold held: a whole number of gold, the
// fraction of a decimal number cut off and anything above the money held brought down to it.
// 0 (drop nothing) for a text that is not a decimal number as a whole (spaces around it aside),
// for an amount of 0 or less, and when no money is held.
int ParseDropAmount(const std::string& text, int money);

class CAmountDialog : public CPanel {
public:
    enum ChildId {
        AmountId = 10000005,
        OkId = 10000001,
        CancelId = 10000002,
        FirstLabelId = 10000003,
        SecondLabelId = 10000004,
    };
    static constexpr LONG Width = 296;
    static constexpr LONG Height = 168;

    // Placed with its top left corner at (left, top); the controls are built at once.
    CAmountDialog(LONG id, LONG left, LONG top);

    // The controls; built once.
    void CreateChildren() override;
    // Enter confirms, Escape cancels; the rest as a panel.
    LRESULT OnKeyDown(WPARAM key) override;
    // The amount starts at "0", the typing in its field after it.
    void Activate() override;
    // OK asks the host to drop the amount; the money shown follows the host's answer.
    void Deactivate(UINT result) override;
    // MsgAmountCell sets the cell index; the rest as a panel.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The backpack cell the money is taken from (the backpack sets it before showing the panel;
    // the money of the player is taken when no backpack holds it).
    void SetCellIndex(int index) { m_cellIndex = index; }
    int CellIndex() const { return m_cellIndex; }
    // The amount the last OK sent (0: nothing was sent).
    int LastDropped() const { return m_dropped; }
    CEditField* Field() const { return m_field; }

private:
    void TakeMoney();

    int m_cellIndex = -1;
    std::string m_text;
    int m_dropped = 0;
    CEditField* m_field = nullptr;
    bool m_built = false;
};
