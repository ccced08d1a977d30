// The makers of the screens, panels and dialogs the main window creates. The screens live in
// the folders above the shell (battle view, front end, campaign); each installs its maker here
// before the main window builds its screens. A missing maker leaves its member null.
#pragma once

#include <functional>

#include "platform/wintypes.h"

class CBattleViewBase;
class CPanel;
class CVisualObject;

struct CScreenFactory {
    using Panel = std::function<CPanel*(LONG id, const RECT& rect)>;

    std::function<CBattleViewBase*(const RECT& rect)> battleView;
    // The right column and its four panels, and the battle view's two bottom panels.
    Panel rightColumn;
    Panel miniMap;
    Panel commandPanel;
    Panel infoWindow;
    Panel structureInfo;
    Panel backpackPanel;
    Panel quickItemBar;
    // The full screens.
    Panel shop;
    Panel globalMap;
    Panel mainMenu;
    Panel inn;
    Panel school;
    Panel town;
    Panel credits;
    Panel logo;
    Panel heroCreate;
    Panel heroList;
    Panel heroSelect;
    Panel fameHall;
    Panel documents;
    // The amount panel, placed at (x, y).
    std::function<CPanel*(LONG id, LONG x, LONG y)> amountDialog;
    // A text with its buttons (a and b choose them).
    std::function<CPanel*(LONG id, const RECT& rect, const char* text, int a, int b)> messageDialog;
    // The battle's tips panel with its text.
    std::function<CVisualObject*(LONG id, const RECT& rect, const char* text)> tipsPanel;
    // The dedicated server's console over the whole screen, drawing the battle view's log.
    Panel serverConsole;
};
