// CStructureInfo: the bottom of the right-hand column, below the information window. It fills
// its height (none at 480 lines, 120 at 600, 288 at 768) with a picture and, when it is at
// least as tall as the information window, shows the described object's texts in its lower
// 242 pixels, so that on tall screens the information window keeps its picture.
//
// Main thread only.
#pragma once

#include <string>

#include "shell/panel.h"

class CStructureInfo : public CPanel {
public:
    static constexpr LONG PanelId = 8;

    CStructureInfo(LONG id, const RECT& rect);

    // The explanation of the selected unit's value under the pointer, in the text area; null
    // without a text area, while an item is dragged and for anything but one selected unit.
    const char* GetText() const override;
    // The texts (in the text area) and the filling picture at the top; only in the battle.
    void Draw() override;
    // 1026 redraws in the battle only when there is a text area; 1027, 1032 and 1040 ask for it.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The lower 242 pixels on the screen when the panel is that tall; false when it is not.
    bool TextArea(RECT* area) const;

    int needsRedraw = 0;

private:
    mutable std::string m_tooltip;
};
