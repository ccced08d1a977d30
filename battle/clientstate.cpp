/*
 * Reads the main window afresh on each lookup and keeps no panel pointer between calls, so a panel
 * that comes or goes is noticed at the next call. A message goes through FindBattlePanel to one
 * panel, or straight to the root control, and has been handled when the call returns. Without a
 * window, lookups give null and state reads give 0.
 */
#include "battle/clientstate.h"

#include "shell/mainwindow.h"
#include "shell/panel.h"

int RevealMap = 0;

CClientCampaign& ClientCampaign() {
    // Built on the first call, so code in another source file can install its answers even during
    // static initialisation.
    static CClientCampaign campaign;
    return campaign;
}

CVisualObject* FindBattlePanel(BattlePanel panel) {
    const CMainWindow* window = GetMainWindow();
    if (!window)
        return nullptr;
    switch (panel) {
    case BattlePanel::RightColumn:
        return window->RightColumn;
    case BattlePanel::MiniMap:
        return window->MiniMap;
    case BattlePanel::CommandPanel:
        return window->CommandPanel;
    case BattlePanel::InfoWindow:
        return window->InfoWindow;
    case BattlePanel::StructureInfo:
        return window->StructureInfo;
    case BattlePanel::SidePanel:
        return window->BackpackPanel;
    case BattlePanel::BottomBar:
        return window->QuickItemBar;
    case BattlePanel::ShopScreen:
        return window->ShopScreen;
    }
    return nullptr;
}

LRESULT PassToPanel(BattlePanel panel, UINT message, WPARAM wParam, LPARAM lParam) {
    CVisualObject* target = FindBattlePanel(panel);
    // A panel may itself answer 0, so the result does not tell whether the panel was there.
    return target ? target->HandleMessage(message, wParam, lParam) : 0;
}

LRESULT PassToRoot(UINT message, WPARAM wParam, LPARAM lParam) {
    const CMainWindow* window = GetMainWindow();
    return window && window->RootControl
               ? window->RootControl->HandleMessage(message, wParam, lParam)
               : 0;
}

int BattleFlags() {
    const CMainWindow* window = GetMainWindow();
    return window ? window->ScreenFlags : 0;
}

int GameTime() {
    const CMainWindow* window = GetMainWindow();
    return window ? window->ServerTime : 0;
}
