// The hero creation screen, where the player finishes a hero before playing: moves points
// between the four statistics and the pool, picks the main skill and, in a network game, a face.
// By the time it shows, the main window has filled the current hero record (name, class, sex and
// the starting values of its kind) and rebuilt the hero's display unit; the screen edits both in
// place and switches no screens: it ends with OK (1093) or cancel (1094).
//
// It is built from the four controls of herostats.h and a tips panel, and borrows the battle
// interface's information window (the hero's portrait and the face arrows, whose 1044 and 1045
// come back through the root) while it is active. Laid out on 640 x 480 from the screen's corner.
// Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/sound/sound.h"
#include "shell/panel.h"
#include "shell/redrawgate.h"

class CBattleView;
class CFullStatsPanel;
class CHeroCreateButtonBar;
class CInfoWindow;
class CRegistry;
class CSkillPanel;
class CStatPointsPanel;
class CTipsPanel;
class CUnit;

// The faces a network hero may choose from, by class and sex.
struct CHeroFaceLists {
    std::vector<WORD> maleMage;
    std::vector<WORD> maleFighter;
    std::vector<WORD> femaleMage;
    std::vector<WORD> femaleFighter;
    void Clear() { *this = CHeroFaceLists(); }
};
// Section "Multiplayer", keys "FacesMM", "FacesMF", "FacesFM", "FacesFF" of the tree. Face
// numbers of 64 and more are left out: the hero choice message carries a face in the low six
// bits of the byte whose two high bits are the class and the sex. A key of the wrong type
// raises CRegException.
void ReadHeroFaceLists(const CRegistry& tree, CHeroFaceLists* lists);
// The same from "scenario\npc.reg". A file that is missing or can't be read leaves the lists
// empty and says why in the log (the error output); the game goes on.
void LoadHeroFaceLists(CHeroFaceLists* lists);

class CHeroCreateScreen : public CPanel {
public:
    static constexpr LONG StatsId = 1111;
    static constexpr LONG SheetId = 1112;
    static constexpr LONG ButtonsId = 1113;
    static constexpr LONG SkillsId = 1114;
    static constexpr LONG TipsId = 1127;
    // What reset gives: every statistic 25 and a pool of 100.
    static constexpr int ResetStatistic = 25;
    static constexpr int ResetPool = 100;
    // The screen's flags of the hero.
    static constexpr int MageFlag = 0x40;
    static constexpr int FemaleFlag = 0x100;
    // The buttons' sounds, and the statistics' step.
    enum Sound { SoundStep, SoundOk, SoundReset, SoundCancel, SoundCount };

    CHeroCreateScreen(LONG id, const RECT& rect);
    ~CHeroCreateScreen() override;

    // Every statistic 25, the pool 100, written into the record.
    void ResetStatistics();
    // The skill panel's first click: the second tip, once per showing, while tips are on.
    void ShowSecondTip();
    // Writes the four statistics of the statistics panel into the hero record with the skill
    // (0 keeps the record's); the record rebuilds the display unit.
    void StoreStatistics(int skill);
    void PlaySound(Sound sound, bool restart);

    bool IsShown() const { return m_shown != 0; }
    // The hero's display unit while the screen is active, else null.
    CUnit* HeroUnit() const { return m_unit; }
    int MageFlags() const { return m_mage; }
    int FemaleFlags() const { return m_female; }
    int FaceCursor() const { return m_faceCursor; }
    int SecondTipCount() const { return m_secondTips; }
    const CHeroFaceLists& FaceLists() const { return m_faces; }
    // The list of the hero's class and sex.
    const std::vector<WORD>& HeroFaces() const;
    CStatPointsPanel* Stats() const { return m_stats; }
    CFullStatsPanel* Sheet() const { return m_sheet; }
    CHeroCreateButtonBar* Buttons() const { return m_buttons; }
    CSkillPanel* Skills() const { return m_skills; }
    CTipsPanel* Tips() const { return m_tips; }
    CInfoWindow* BorrowedInfoWindow() const { return m_info; }
    // While the screen draws only what the attract light's step changed, having taken the
    // step: its skill panel draws what the light shows and takes none itself.
    bool StepsTaken() const { return m_stepsTaken; }

    // The pointer's cursor, then the children.
    void Draw() override;
    void DrawBackground(const RECT&) override {}
    // 1026 redraws, 1044 and 1045 the previous and next face, 1114 closes the tips panel; OK and
    // cancel end the screen.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    // The control under the point had the press already: it is not given it a second time.
    LRESULT OnLButtonDown(WPARAM, LONG, LONG) override { return 0; }
    LRESULT OnLButtonUp(WPARAM, LONG, LONG) override { return 0; }
    // Enter is OK.
    LRESULT OnKeyDown(WPARAM key) override;
    void Activate() override;
    void Deactivate(UINT result) override;

private:
    void ChangeFace(int step);
    // A draw at rest with nothing new but the attract light's step: only the slots it left and
    // lights are drawn and presented.
    void DrawSteps();
    void DeleteTips();
    // Gives the borrowed information window back to the battle's column.
    void ReturnInfoWindow();

    CStatPointsPanel* m_stats = nullptr;
    CFullStatsPanel* m_sheet = nullptr;
    CHeroCreateButtonBar* m_buttons = nullptr;
    CSkillPanel* m_skills = nullptr;
    CTipsPanel* m_tips = nullptr;
    std::array<std::unique_ptr<CSound>, SoundCount> m_sounds;
    CUnit* m_unit = nullptr;
    CInfoWindow* m_info = nullptr;
    CBattleView* m_view = nullptr;
    CHeroFaceLists m_faces;
    int m_mage = 0;
    int m_female = 0;
    int m_faceCursor = 0;
    int m_secondTips = 0;
    int m_shown = 0;
    bool m_stepsTaken = false;
    // At rest the screen draws when the skills' attract light may step.
    CRedrawGate m_redraw;
};
