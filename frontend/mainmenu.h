// The main menu: one 640 x 480 picture with eight buttons painted on it. The buttons are no
// controls: the screen reads an 8-bit mask picture at the pointer (each button's area holds its
// own palette index), lights the button under the pointer with its picture, presses it with its
// pressed picture, and a release on it posts the button's game command to the main window and
// ends the screen (message 1100, sent before the command arrives). It never switches screens
// itself.
//
// The pictures and the click sound are loaded when the screen is activated and freed when it
// ends. At rest it draws nothing: the per-pass draw message redraws only what changed since the
// last draw (the whole menu after activation, else the rectangles of the picture lit before and
// the one lit now).
#pragma once

#include <array>
#include <memory>

#include "shell/panel.h"

class CBmp256;
class CBmp64k;
class CSound;

class CMainMenuScreen : public CPanel {
public:
    static constexpr int ButtonCount = 8;
    // The mask's value of button i is FirstMaskValue + i * MaskStep.
    static constexpr BYTE FirstMaskValue = 128;
    static constexpr BYTE MaskStep = 16;
    // The button of the disable flags that loading games is.
    static constexpr int LoadButton = 4;
    // The focus button: an empty, hidden control that only gives the panel a focusable child;
    // Enter posts its command, which nothing takes.
    static constexpr LONG FocusButtonId = 4;
    static constexpr UINT FocusButtonCommand = 32767;

    // rect: the centred 640 x 480 area of the screen.
    CMainMenuScreen(LONG id, const RECT& rect);
    ~CMainMenuScreen() override;

    // The button pictures' screen rectangles, the disable flags cleared, the focus button.
    void CreateChildren() override;
    // Loads the pictures and the click sound, clears the screen, takes capture and focus.
    void Activate() override;
    // Frees the pictures and the sound, ends the panel with the result and tells the main window
    // (1100, sent, not posted). Nothing when it isn't active.
    void Deactivate(UINT result) override;

    // The background and the lit picture; only while the main menu is the only screen shown.
    void Draw() override;
    // The screen has no background of its own.
    void DrawBackground(const RECT&) override {}
    // The per-pass draw message draws what changed; everything goes on to the panel.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMouseMove(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM keys, LONG x, LONG y) override;

    // Bit i disables button i: it still takes a press (and its sound), but never lights and
    // posts nothing.
    void SetDisableFlags(BYTE flags) { m_disabled = flags; }
    BYTE DisableFlags() const { return m_disabled; }
    // Ends the screen for a command chosen without its buttons (a start from the command line).
    void Choose(UINT command);
    // The menu's picture, no button lit, on a black screen in the back buffer, while the screen
    // is not shown: the cut-scene list stands over it, also after a cut-scene has played.
    void DrawBackdrop() const;

    // The game command of button i (WM_CLOSE for the last).
    static UINT CommandOf(int button);
    // The button a mask value stands for, or -1.
    static int ButtonOfMaskValue(BYTE value);

    int HoveredButton() const { return m_hovered; }
    int ShownButton() const { return m_shown; }
    int PressedButton() const { return m_pressed; }
    // The picture drawn over the background (null: none), and where.
    const CBmp64k* LitPicture() const { return m_lit; }
    const CRect& LitRect() const { return m_litRect; }
    const CBmp64k* NormalPicture(int i) const { return m_normal[size_t(i)].get(); }
    const CBmp64k* PressedPicture(int i) const { return m_pressedPictures[size_t(i)].get(); }
    CSound* ClickSound() const { return m_click.get(); }
    const CRect& NormalRect(int i) const { return m_normalRects[size_t(i)]; }
    const CRect& PressedRect(int i) const { return m_pressedRects[size_t(i)]; }
    bool Loaded() const { return m_background != nullptr; }
    // What the last draw message drew: 0 nothing, 1 the lit picture's area, 2 the whole menu.
    int LastDraw() const { return m_lastDraw; }

private:
    // Updates the hovered, shown and lit state for a mouse message at x, y (screen).
    void HitTest(WPARAM keys, LONG x, LONG y);
    void LoadPictures();
    void FreePictures();
    bool Drawable() const;
    // Draws the background and the lit picture inside the screen area.
    void DrawArea(const RECT& area);

    std::array<std::unique_ptr<CBmp64k>, ButtonCount> m_normal;
    std::array<std::unique_ptr<CBmp64k>, ButtonCount> m_pressedPictures;
    std::array<CRect, ButtonCount> m_normalRects;
    std::array<CRect, ButtonCount> m_pressedRects;
    std::unique_ptr<CBmp64k> m_background;
    std::unique_ptr<CBmp256> m_mask;
    std::unique_ptr<CSound> m_click;
    const CBmp64k* m_lit = nullptr;
    CRect m_litRect;
    int m_hovered = -1;
    int m_shown = -1;
    int m_pressed = -1;
    BYTE m_disabled = 0;

    // What the screen shows now: the lit picture and its rectangle when last drawn, and whether
    // the whole menu must be drawn again.
    const CBmp64k* m_drawnLit = nullptr;
    CRect m_drawnRect;
    bool m_wholeDue = true;
    int m_lastDraw = 0;
};

// Whether a saved game is there to load: a file named game0000.sav .. game9999.sav (in any
// case) in the current folder.
bool SaveGamesExist();
