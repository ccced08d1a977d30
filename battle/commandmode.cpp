// The command modes of the battle view: chosen on the command panel or by key; hold, stop and
// the group action are sent at once.
#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/quickitembar.h"

namespace {
constexpr int kModeCast = 5;
constexpr int kModeHold = 3;
constexpr int kModeStop = 7;
constexpr int kModeGroupAction = 8;
// Requests for the cast mode: from an F key, and one that need not be allowed.
constexpr int kCastByKey = 9;
constexpr int kCastAlways = 10;
} // namespace

void CBattleView::EndQuickItemChoice() {
    if (CQuickItemBar* bar = FindQuickItemBar())
        bar->CancelItemChoice();
}

void CBattleView::SetCommandMode(int n) {
    // A press beside the panel's buttons (n 0) ends the mode.
    if (n <= 0) {
        if (commandMode == kModeCast && IsBottomBarShown()) {
            HideBottomBar();
            EndQuickItemChoice();
        }
        commandMode = 0;
        PassToPanel(BattlePanel::CommandPanel, MsgReleaseButton);
        return;
    }
    const int m = (n == kCastByKey || n == kCastAlways) ? kModeCast : n;
    if (commandMode == kModeCast && m != kModeCast && IsBottomBarShown()) {
        HideBottomBar();
        EndQuickItemChoice();
    }
    const bool allowed = m <= 32 && (CommandEnableMask() >> (m - 1) & 1) != 0;
    if (!allowed && n != kCastAlways)
        return;
    commandMode = m;
    PassToPanel(BattlePanel::CommandPanel, MsgPressButton, static_cast<WPARAM>(m - 1));
    switch (n) {
    case kModeHold:
        SendOrder23();
        break;
    case kModeStop:
        SendOrder24();
        break;
    case kModeGroupAction:
        SendOrder20();
        break;
    case kModeCast:
        if (!IsBottomBarShown())
            ShowBottomBar();
        return;
    default:
        return;
    }
    commandMode = 0;
    PassToPanel(BattlePanel::CommandPanel, MsgReleaseButton);
}
