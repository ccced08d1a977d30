// The hero selection screen, where a new hero begins: one of four premade heroes (male or female,
// fighter or mage), one of three levels and a typed name. The screen is one painted picture whose
// portraits, level shields, amulet (cancel) and OK plate are regions of an 8-bit mask; the only
// control is the name field. OK and cancel end the screen (1093, 1094); the main window then
// builds the hero's starting values and opens the creation screen, or goes back.
//
// The screen is built once and shown again and again; what it keeps between showings (the
// attract cycle's clocks) lasts for the run. Laid out on 640 x 480 from the screen's corner.
// Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/sound/sound.h"
#include "shell/panel.h"
#include "shell/redrawgate.h"

class CA16;
class CBmp256;
class CBmp64k;
class CHeroSelectScreen;
class CTipsPanel;

// The name field: the typed name with a blinking caret, at most 10 characters.
class CHeroSelectPanel : public CVisualObject {
public:
    static constexpr size_t MaxNameLength = 10;
    static constexpr DWORD CaretPeriod = 500;

    CHeroSelectPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                     CHeroSelectScreen* screen);

    std::string GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    bool CaretShown() const { return m_caret; }
    // When the caret next blinks.
    DWORD NextCaretAt() const { return m_caretTime + CaretPeriod + 1; }
    // The caret's blinks due at `now`; the field's drawing takes them unless its screen has.
    void StepCaret(DWORD now);
    // Where the name and its caret are drawn (more than their glyphs take).
    RECT TextArea() const;
    // Where the caret is drawn after the name (more than its glyph takes): a blink changes
    // nothing else.
    RECT CaretArea() const;

    // Refused (0) at 10 characters; a character below 32 changes nothing but shows the caret.
    LRESULT OnChar(WPARAM character) override;
    // Backspace removes the last character.
    LRESULT OnKeyDown(WPARAM key) override;
    // A click inside takes the focus.
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    void Draw() override;
    const char* GetText() const override;

private:
    // Shows the caret and starts its period again.
    void RestartCaret();

    CHeroSelectScreen* m_screen;
    std::string m_name;
    bool m_caret = false;
    DWORD m_caretTime = 0;
};

class CHeroSelectScreen : public CPanel {
public:
    static constexpr LONG NameFieldId = 1124;
    static constexpr LONG TipsId = 1127;
    static constexpr int HeroCount = 4;
    static constexpr int LevelCount = 3;
    // Mask values of the regions.
    static constexpr int RegionNone = 0;
    static constexpr int RegionLevel0 = 20;
    static constexpr int RegionHero0 = 80;
    static constexpr int RegionAmulet = 160;
    static constexpr int RegionOk = 180;
    static constexpr int RegionStep = 20;
    // State bits of a hero or level.
    static constexpr unsigned StateSelected = 1;
    static constexpr unsigned StatePointed = 2;
    // The name a new hero has before it is given one.
    static constexpr const char* UnnamedHero = "Unnamed";

    CHeroSelectScreen(LONG id, const RECT& rect);
    ~CHeroSelectScreen() override;

    // What the main window hands over before each activation: the hero's name, the current
    // level (0 to 2) and the hero choice (the record's hero flags / 64).
    void SetChoice(const std::string& name, int level, int hero);
    // The name as the screen keeps it (the field's text after deactivation).
    std::string GetName() const { return m_name; }
    int HeroChoice() const { return m_heroChoice; }
    int LevelChoice() const { return m_levelChoice; }
    int NameHero() const { return m_nameHero; }
    int TipPhase() const { return m_tipPhase; }
    // The attract light's next place and the glint's next frame (0 between glints).
    int AttractCursor() const { return m_cursor; }
    int GlintFrame() const { return m_glintFrame; }
    bool IsShown() const { return m_shown != 0; }
    unsigned HeroState(int hero) const;
    unsigned LevelState(int level) const;
    CHeroSelectPanel* NameField() const { return m_nameField; }
    CTipsPanel* Tips() const { return m_tips; }

    // Line 20, 21, 23 or 22 of the NPC name table for heroes 0 to 3 (empty when missing).
    static std::string PremadeName(int hero);
    // The hero flags of each premade hero: 0x00 male fighter, 0x80 female fighter, 0xC0 female
    // mage, 0x40 male mage.
    static DWORD HeroFlags(int hero);
    // The mask value at a screen point: a region's value, or RegionNone.
    int RegionAt(LONG x, LONG y) const;

    const char* GetText() const override;
    void Draw() override;
    // 1026 redraws, 1114 closes the tips panel; OK and cancel end the screen.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    // Enter is OK, Escape cancel.
    LRESULT OnKeyDown(WPARAM key) override;
    void Activate() override;
    void Deactivate(UINT result) override;

    // The letter sound of the name field, unless it plays.
    void PlayLetterSound();
    // While the screen draws, having taken its animations' steps (the caret's too): its parts
    // draw what the steps show and take none themselves.
    bool StepsTaken() const { return m_stepsTaken; }
    // Draws the screen (within the clipping rectangle) as its last steps left it, taking none:
    // what a step drew in parts is what this draws whole.
    void DrawAll();

private:
    struct Pictures {
        std::array<std::unique_ptr<CBmp64k>, 3> looks; // "on", "l", "lon"
    };

    void LoadArt();
    void FreeArt();
    // The state update of a move or press; the region's value.
    int UpdateStates(LONG x, LONG y, bool held);
    void TipsProgress(int region);
    void Ok();
    void Cancel();
    // The attract cycle's and the glint's steps due at `now`: what they show at this draw, and
    // the step after it (shown at the next draw).
    void StepAttract(int region, DWORD now);
    void StepGlint(DWORD now);
    // The steps due now, then the screen drawn whole.
    void StepAll();
    // The controls (the name field, the tips panel) that meet the clipping rectangle: a step's
    // area leaves out those it does not reach.
    void DrawControls();
    // Where the name field's label is drawn (more than its glyphs take).
    RECT LabelArea() const;
    // A draw at rest with nothing new but the animations' steps: only the rectangles the steps
    // changed are drawn and presented.
    void DrawSteps();
    // When the next of the screen's animations (the glint, the attract cycle, the caret)
    // changes, after the last draw.
    DWORD NextStepAt() const;
    static bool IsPremadeOrUnnamed(const std::string& name);

    std::unique_ptr<CBmp64k> m_background;
    std::unique_ptr<CBmp256> m_mask;
    std::unique_ptr<CA16> m_glint;
    // The drawn rectangle of each of the glint's frames, read at loading.
    std::vector<RECT> m_glintBounds;
    int m_glintFrame = 0;
    POINT m_glintAt = {0, 0};
    // What the glint and the attract cycle show (taken by the steps, drawn by DrawAll): the
    // glint's frame (0 none) and place, the attract light's picture (null none) and place.
    int m_glintShown = 0;
    POINT m_glintShownAt = {0, 0};
    const CBmp64k* m_attractShown = nullptr;
    RECT m_attractShownRect = {0, 0, 0, 0};
    bool m_stepsTaken = false;
    DWORD m_glintChanged = 0;
    DWORD m_glintPause = 0;
    std::array<Pictures, HeroCount> m_heroPictures;
    std::array<Pictures, LevelCount> m_levelPictures;
    std::array<unsigned, HeroCount> m_heroStates{};
    std::array<unsigned, LevelCount> m_levelStates{};
    std::unique_ptr<CBmp64k> m_amulet;
    std::unique_ptr<CBmp64k> m_okPlate;
    const CBmp64k* m_amuletLit = nullptr;
    const CBmp64k* m_okLit = nullptr;
    std::array<std::unique_ptr<CSound>, LevelCount> m_levelSounds;
    std::unique_ptr<CSound> m_heroSound;
    std::unique_ptr<CSound> m_okSound;
    std::unique_ptr<CSound> m_cancelSound;
    std::array<std::unique_ptr<CSound>, 3> m_letterSounds;
    int m_letterSound = 0;
    CHeroSelectPanel* m_nameField = nullptr;
    CTipsPanel* m_tips = nullptr;
    std::string m_name;
    int m_heroChoice = 0;
    int m_levelChoice = 0;
    int m_nameHero = 0;
    int m_tipPhase = 0;
    int m_shown = 0;
    // The attract cycle: its clocks start at its first run and last for the run.
    bool m_attractStarted = false;
    DWORD m_lastPointed = 0;
    DWORD m_lastStep = 0;
    int m_lastRegion = RegionNone;
    int m_cursor = 0;
    // What the last draw did: when, and whether the glint or the attract cycle stepped after
    // drawing (the step shows at the next draw).
    DWORD m_drawnAt = 0;
    bool m_glintStepped = false;
    bool m_attractStepped = false;
    CRedrawGate m_redraw;
};
