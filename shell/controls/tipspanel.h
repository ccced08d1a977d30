// The small framed window with a hint on the character-generation, inn, shop, town and school
// screens: a scrolling text, a close button (CMD_CLOSETIPS, posted to the main window) and a
// switch that turns the hints off at once (GameOptions.TipsMode). Only its close button ends it:
// keys, OK and cancel do nothing while it receives them.
#pragma once

#include "shell/panel.h"

class CTextBox;
class CTextButton;
class CToggleSwitch;

class CTipsPanel : public CPanel {
public:
    enum ChildId { TextId = 13, CloseId = 14, SwitchId = 15 };

    CTipsPanel();
    CTipsPanel(LONG id, const RECT& rect, const char* text);
    CTipsPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom, const char* text);

    // The tip's text (rewrapped; the box is not laid out again).
    void SetText(const char* text) override;
    // The small frame (not cut to the screen).
    void DrawBackground(const RECT& screenRect) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyDown(WPARAM) override { return 0; }

    // The small frame over a screen rectangle whose last 8 columns and rows are the shadow
    // margin, drawn from the frame sprites (InterfaceArt.lm); nothing without them.
    static void DrawSmallFrame(const RECT& screen);

    CTextBox* TextBox() const;
    CTextButton* CloseButton() const;
    CToggleSwitch* TipsSwitch() const;

private:
    void CreateControls(const char* text);
};
