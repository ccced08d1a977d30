// The hall of fame: one picture with the campaign's best results (place, hero name, score) and
// an OK button painted on it. The main menu's button (1065) and the end of the credits after a
// won campaign open it; OK (a click released on it) or Enter ends it and the main window goes
// back to the main menu. The entries are the campaign's (read at start-up, extended when a
// campaign is won); the screen only shows them.
//
// The pictures and the click sound are loaded when the screen is activated and freed when it
// ends; a picture that is missing is left out (said in the screen log).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/panel.h"

class CBmp64k;
class CCampaign;
class CSound;
struct CScreenFactory;

class CFameHallScreen : public CPanel {
public:
    static constexpr LONG EnterButtonId = 4;
    // Where the OK button is painted, relative to the screen's corner.
    static constexpr RECT OkRect = {560, 416, 604, 448};

    CFameHallScreen(LONG id, const RECT& rect);
    ~CFameHallScreen() override;

    // The OK rectangle, no pictures, the hidden Enter button (command 1093).
    void CreateChildren() override;
    // The campaign's entries laid out, the pictures and the sound loaded.
    void Activate() override;
    void Deactivate(UINT result) override;

    const char* GetText() const override { return nullptr; }
    // The picture, the lit OK picture and the entries; only while shown.
    void Draw() override;
    void DrawBackground(const RECT&) override {}
    // The per-pass draw message redraws the screen when something changed.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Over OK: its lit picture, or its pressed one while the button is held.
    LRESULT OnMouseMove(WPARAM keys, LONG x, LONG y) override;
    // On OK: the click and the pressed picture.
    LRESULT OnLButtonDown(WPARAM keys, LONG x, LONG y) override;
    // Released on OK: the end.
    LRESULT OnLButtonUp(WPARAM keys, LONG x, LONG y) override;

    // The entry rows' rectangles, relative to the screen's corner: y of row i is
    // 145 + 1.5 x i x the font's line height.
    const std::vector<CRect>& PlaceRects() const { return m_places; }
    const std::vector<CRect>& NameRects() const { return m_names; }
    const std::vector<CRect>& ScoreRects() const { return m_scores; }
    // The OK picture drawn over the background (null: none).
    const CBmp64k* LitPicture() const { return m_lit; }
    const CBmp64k* UpPicture() const { return m_up.get(); }
    const CBmp64k* PressedPicture() const { return m_pressed.get(); }
    CSound* ClickSound() const { return m_click.get(); }
    bool Shown() const { return m_shown; }
    // A score as shown: thousands separated by commas.
    static std::string ScoreText(int score);

private:
    bool OnOk(LONG x, LONG y) const;
    void FreePictures();

    const CCampaign* m_campaign = nullptr;
    std::vector<CRect> m_places;
    std::vector<CRect> m_names;
    std::vector<CRect> m_scores;
    CRect m_ok;
    std::unique_ptr<CBmp64k> m_background;
    std::unique_ptr<CBmp64k> m_up;
    std::unique_ptr<CBmp64k> m_pressed;
    const CBmp64k* m_lit = nullptr;
    std::unique_ptr<CSound> m_click;
    bool m_shown = false;
    // What the screen shows now, and whether it must be drawn whole.
    const CBmp64k* m_drawnLit = nullptr;
    bool m_drawDue = false;
};

// The hall of fame's maker.
void InstallFameHallScreen(CScreenFactory& factory);
