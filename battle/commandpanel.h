// CCommandPanel: the eight command buttons of the right-hand column, between the minimap and
// the information window. It shows the commands the selection allows, lights the chosen one
// and tells the battle view when the player picks one (message 1036); with nothing of the
// player's own selected it shows the heads picture instead.
//
// Main thread only.
#pragma once

#include "shell/panel.h"

class CCommandPanel : public CPanel {
public:
    static constexpr LONG PanelId = 6;
    static constexpr int ButtonCount = 8;
    static constexpr int ButtonSide = 34;

    CCommandPanel(LONG id, const RECT& rect);

    // The tooltip: text line i of the enabled button under the pointer; null while the heads
    // are shown, over a shop or school, while an item is dragged and beside the buttons.
    const char* GetText() const override;
    // Draws while the battle is shown.
    void Draw() override;
    // The strips' looks: all up, disabled buttons empty, the chosen one down; or the heads.
    void DrawButtons() const;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDblClk(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnRButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnRButtonUp(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnRButtonDblClk(WPARAM flags, LONG x, LONG y) override;

    // Button i's square on the screen.
    RECT ButtonRect(int i) const;
    // The enabled button whose square holds the screen point, or -1.
    int EnabledButtonAt(LONG x, LONG y) const;
    // Picks the cursor while the pointer lies over the panel (a dragged item's own, the scroll
    // arrows at the screen's right edge, else the default) and selects it unless the pointer
    // shows it already.
    void UpdateCursor() const;

    CVisualObject* view = nullptr;
    int chosenButton = -1;
    DWORD enableMask = 0;
    int buttonsShown = 0;
    int needsRedraw = 0;
};
