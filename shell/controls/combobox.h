// A drop-down choice: a field 24 pixels high showing the chosen text, an arrow button at its
// right end and a list that drops down below the field. While open the combo box holds the
// capture: a click elsewhere closes it and still reaches the control under the pointer. A row
// is taken by releasing the button on it or by Enter; the dialog reads the chosen text with
// SaveState (no notice is sent).
#pragma once

#include "shell/controls/combobutton.h"
#include "shell/controls/editfield.h"
#include "shell/controls/listbox.h"

// Messages of the combo box: its arrow button's command (opens or closes the list).
inline constexpr UINT CMD_COMBOTOGGLE = 1110;

// The field: an edit field that only shows its text, gold while the combo box has the focus.
class CComboField : public CEditField {
public:
    using CEditField::CEditField;
    void Draw() override;
};

// The list: Enter takes the selected row.
class CComboList : public CGameListBox {
public:
    using CGameListBox::CGameListBox;
    LRESULT OnKeyDown(WPARAM key) override;
};

class CGameComboBox : public CVisualObject {
public:
    enum ChildId { FieldId = 1, ListId = 2, ButtonId = 3 };

    // The list covers the given rectangle below the field; closed, the box is the field's
    // height. Text in Font1.
    CGameComboBox(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                  const char* helpText = nullptr);

    // The first text also becomes the field's.
    void AddString(const char* text);
    // The field shows row n; the list's selection becomes n.
    void SetCurSel(LONG n);
    // The text shown, as the field's state (the slot holds a pointer to the buffer); loading is
    // the children's in order: the field's text pointer, then the list's rows pointer.
    void SaveState(BYTE* slot) override;

    // Drops the list down (or closes it when open).
    void Open();
    // Closes without changing the text.
    void Close();
    // Closes and shows the list's selected row.
    void CloseWithSelection();

    // The combo box has no background: its parent's is drawn.
    void DrawBackground(const RECT& screenRect) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A click no child took is swallowed.
    LRESULT OnLButtonDown(WPARAM, LONG, LONG) override { return 1; }
    // Down opens the list.
    LRESULT OnKeyDown(WPARAM key) override;

    BOOL IsOpen() const { return m_open; }
    CComboField* Field() const { return m_field; }
    CComboList* List() const { return m_list; }
    CComboButton* Button() const { return m_button; }

private:
    void Shrink();

    CComboList* m_list;
    CComboField* m_field;
    CComboButton* m_button;
    BOOL m_firstString = TRUE;
    BOOL m_open = FALSE;
};
