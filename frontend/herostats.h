// The four controls of the hero creation screen: the statistics with their plus and minus
// buttons and the pool of free points, the hero's statistics sheet, the OK / reset / cancel
// buttons, and the five main skills of the hero's class. Each reads two things of its screen:
// whether it is shown (before its activation has finished and from the start of its deactivation
// the controls draw nothing, give no tooltips and hit no skill) and the hero's display unit.
// Their pictures and sounds exist only while the screen is active. Every change goes at once
// into the current hero record, which rebuilds the display unit, so that the sheet always
// shows the values that follow from the statistics as they stand.
//
// Coordinates are the screen's (laid out on 640 x 480 from the screen's corner) unless they are
// called panel coordinates. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "foundation/sound/sound.h"
#include "shell/visualobject.h"

class CBmp256;
class CBmp64k;
class CHeroCreateScreen;

// The statistics' range on the creation screen.
inline constexpr int MinStatistic = 15;
inline constexpr int MaxStatistic = 45;
// What raising a statistic from v costs, and what lowering it from v gives back: differences
// of the host's point value (LevelScale), so that one undoes the other.
int StatRaiseCost(int v);
int StatLowerRefund(int v);

// The four statistics (Body, Reaction, Mind, Spirit) and the pool of free points.
class CStatPointsPanel : public CVisualObject {
public:
    static constexpr int Rows = 4;
    // Parts of a hit: the value box, the plus and the minus button.
    enum Part { PartValue = 0, PartPlus = 1, PartMinus = 2 };
    // The pictures of a button by role.
    enum Look {
        LookPressed = 0,
        LookPointed = 1,
        LookLoaded = 2,
        LookNormal = 3,
        LookDisabled = 4
    };

    CStatPointsPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                     CHeroCreateScreen* screen);
    ~CStatPointsPanel() override;

    void LoadPictures();
    void FreePictures();
    // The four values from the hero's display unit.
    void LoadStatistics();
    // row * 256 + part of the screen point, rows 0..3 and in each row value, plus, minus; -1.
    int HitTest(LONG x, LONG y) const;
    // The buttons' pictures for the key flags and the pointer; the hit code.
    int UpdateButtons(WPARAM keyFlags, LONG x, LONG y);
    // 1 when the value changed; 0 refused (nothing changes, no sound).
    int Raise(int row);
    int Lower(int row);

    int Value(int row) const { return m_values[size_t(row)]; }
    int Pool() const { return m_pool; }
    // The statistics and the pool as the screen sets them (activation, reset).
    void SetValues(const std::array<int, Rows>& values, int pool);
    const std::array<int, Rows>& Values() const { return m_values; }
    // The picture each button shows now (a Look), for tests.
    int PlusLook(int row) const { return m_plusLook[size_t(row)]; }
    int MinusLook(int row) const { return m_minusLook[size_t(row)]; }
    // The name areas, in screen coordinates (sized by font 4 once the fonts exist).
    CRect NameArea(int row) const;

    const char* GetText() const override;
    void Draw() override;
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    // The held button's repeat: one more press while the left button is held.
    LRESULT OnMouseRepeat(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDblClk(WPARAM flags, LONG x, LONG y) override;

private:
    // The panel point of a screen point.
    POINT ToPanel(LONG x, LONG y) const;
    void Changed();

    CHeroCreateScreen* m_screen;
    std::unique_ptr<CBmp64k> m_background;
    std::array<std::unique_ptr<CBmp64k>, 5> m_plus;
    std::array<std::unique_ptr<CBmp64k>, 5> m_minus;
    std::array<std::string, Rows> m_names;
    std::array<std::array<CRect, 3>, Rows> m_buttons;
    std::array<int, Rows> m_values{};
    int m_pool = 0;
    std::array<int, Rows> m_plusLook{};
    std::array<int, Rows> m_minusLook{};
    mutable std::string m_tooltip;
};

// The hero's statistics sheet, drawn by the hero's display unit.
class CFullStatsPanel : public CVisualObject {
public:
    CFullStatsPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                    CHeroCreateScreen* screen);
    ~CFullStatsPanel() override;

    void LoadPicture();
    void FreePicture();
    void Draw() override;
    const char* GetText() const override;

private:
    CHeroCreateScreen* m_screen;
    std::unique_ptr<CBmp64k> m_sheet;
    mutable std::string m_tooltip;
};

// OK, reset and cancel.
class CHeroCreateButtonBar : public CVisualObject {
public:
    static constexpr int Buttons = 3;

    CHeroCreateButtonBar(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                         CHeroCreateScreen* screen);
    ~CHeroCreateButtonBar() override;

    void LoadPictures();
    void FreePictures();
    // The button 0..2 under the screen point, else -1.
    int HitTest(LONG x, LONG y) const;
    void ClearHover() { m_pressed = m_hovered = -1; }
    int Pressed() const { return m_pressed; }
    int Hovered() const { return m_hovered; }

    void Draw() override;
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM flags, LONG x, LONG y) override;

private:
    void UpdateHover(WPARAM flags, LONG x, LONG y);

    CHeroCreateScreen* m_screen;
    std::array<std::unique_ptr<CBmp64k>, Buttons> m_pressedPictures;
    std::array<std::unique_ptr<CBmp64k>, Buttons> m_normalPictures;
    std::unique_ptr<CBmp64k> m_background;
    int m_pressed = -1;
    int m_hovered = -1;
};

// The five main skills of the hero's class, as regions of a mask.
class CSkillPanel : public CVisualObject {
public:
    static constexpr int Slots = 5;
    static constexpr unsigned StateSelected = 1;
    static constexpr unsigned StatePointed = 2;
    // The attract light's step over the slots, ms.
    static constexpr DWORD AttractStep = 300;
    // When the attract light next changes, after the last draw.
    DWORD NextAttractAt() const;
    // The attract light's steps due now: the slot it lights at this draw, and its step after
    // it (shown at the next draw). The panel's drawing takes them unless its screen has.
    void StepAttract();
    // Where the attract light shines at this draw (empty when it shines nowhere).
    CRect AttractArea() const;

    CSkillPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom, CHeroCreateScreen* screen);
    ~CSkillPanel() override;

    // The pictures and sounds of the class (mage: non-zero).
    void LoadPictures(int mage);
    void LoadSounds(int mage);
    void FreePictures();
    void FreeSounds();
    // The slot 0..4 under the screen point, or -1 (also while the screen is not shown).
    int HitTest(LONG x, LONG y) const;

    // The screen sets these when it activates.
    std::array<unsigned, Slots> states{};
    int selected = -1;

    // Where each slot's pictures stand (screen coordinates) and its mask value, by class.
    static CRect SlotRect(int mage, int slot);
    static int SlotMaskValue(int mage, int slot);

    const char* GetText() const override;
    void Draw() override;
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM flags, LONG x, LONG y) override;

private:
    struct Slot {
        std::unique_ptr<CBmp64k> on;
        std::unique_ptr<CBmp64k> shineOff;
        std::unique_ptr<CBmp64k> shineOn;
        std::unique_ptr<CSound> sound;
    };
    void DrawSlot(int slot, const CBmp64k* picture, LONG x0, LONG y0) const;
    void TakeAttractSteps(DWORD now);

    CHeroCreateScreen* m_screen;
    int m_mage = 0;
    std::unique_ptr<CBmp64k> m_column;
    std::unique_ptr<CBmp256> m_mask;
    std::unique_ptr<CBmp64k> m_rollStats;
    std::unique_ptr<CBmp64k> m_fullStats;
    std::unique_ptr<CBmp64k> m_over;
    std::array<Slot, Slots> m_slots;
    // The attract cycle: its clocks start at its first run and last for the run.
    bool m_attractStarted = false;
    DWORD m_lastPointed = 0;
    DWORD m_lastStep = 0;
    DWORD m_attractDrawn = 0;
    bool m_attractStepped = false;
    // The slot the attract light shows at this draw, or -1.
    int m_attractShown = -1;
    int m_lastSlot = -1;
    int m_cursor = 0;
};
