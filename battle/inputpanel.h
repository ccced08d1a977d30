// CInputPanel: the right-hand column of the battle screen, 160 pixels wide and as tall as the
// screen, holding the four battle panels (rectangles in the column):
//
//   id 5  the minimap               (0,   0, 160, 158)  CMiniMap, battle/minimap.h
//   id 6  the command panel         (0, 158, 160, 238)  CCommandPanel, battle/commandpanel.h
//   id 7  the information window    (0, 238, 160, 480)  made by CScreenFactory::infoWindow
//   id 8  the structure panel       (0, 480, 160, H)    made by CScreenFactory::structureInfo
//
// The main window makes the column and the panels once with its screens, from the screen
// factory's makers, and puts the panels into the column for a battle (SetUpBattleLayout). The
// column adds nothing of its own: it passes every numbered message it gets on to its panels in
// that order (the toolkit's routing: the first panel that answers non-zero ends the round) and
// the mouse messages to the panel under the pointer.
//
// A panel plugs in by being a CPanel made by its factory slot, (id, rect) -> CPanel*, set in
// InstallBattleView next to the command panel's. What each panel hears through the column:
//   1027 (wParam the CBattleView*)  the view: keep it, answer 0;
//   1026                             draw: redraw what changed while BattleFlags() is 1, answer 0;
//   1032                             the view moved or what lies under the pointer changed;
//   1033 (mask), 1034                the command panel's (it answers 1);
//   1040                             the selection or the hovered object changed.
// A panel answers 0 to what it does not take, so that the panels after it hear it too.
//
// Main thread only.
#pragma once

#include "shell/panel.h"

struct CScreenFactory;

class CInputPanel : public CPanel {
public:
    static constexpr LONG ColumnId = 4;
    static constexpr LONG Width = 160;

    CInputPanel(LONG id, const RECT& rect);

    // The panels over nothing of its own: the toolkit's drawing of its children.
    void Draw() override;
    // A mouse move closes the pointer's selection box first; then the toolkit's routing.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Installs the makers of the column and the minimap in the screen factory.
void InstallRightColumn(CScreenFactory& factory);
