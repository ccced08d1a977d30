// The options dialog of a battle: the game speed, the display switches, the hit-point displays,
// the tips, and the three behaviours of the player's units. Its controls are loaded from the
// option table when it is built; only OK writes them back, and then the three behaviours go to
// the host as client parameters.
#pragma once

#include "shell/panel.h"

class COptionsScreen : public CDialogBase {
public:
    enum ChildId {
        TitleId = -1,
        SpeedLabelId = 1,
        SpeedId = 2,
        SmoothingId = 3,
        AllHitPointsId = 4,
        FlyingHitPointsId = 5,
        FormationLabelId = 6,
        FormationId = 7,
        WimpyLabelId = 8,
        WimpyId = 9,
        OkId = 10,
        CancelId = 11,
        TimeFlowId = 12,
        TipsId = 13,
        AutoCastingId = 14,
        AutoCastingLabelId = 15,
        ShadowsId = 31,
        LightingId = 32,
        AnimationId = 33,
    };
    // The speed slider's last position.
    static constexpr LONG SpeedRange = 8;

    COptionsScreen(LONG id, LONG left, LONG top, LONG right, LONG bottom);

    // The controls, each loaded from its option; built once.
    void CreateChildren() override;
    // OK stores the options and sends the behaviours to the host; then OK and cancel end the
    // dialog.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void StoreOptions();
    bool m_built = false;
};
