// The training school: a hall with a mage teacher on the left, a fighter teacher on the right
// and a turning pillar between them whose five rings (fighter side) or five symbols (mage side)
// stand for the skills of the hero's class. Choosing a skill asks the host its price (64, the
// answer comes back as 1087); "teach" orders the training (61) when the money that would remain
// is not negative. The host charges and checks; the screen only shows what would remain.
//
// The screen borrows the battle interface's object information window, whose arrows (1044,
// 1045) step through the party's heroes, and ends itself towards the town (1070). The teachers
// turn, drill and comment on the skill taught; each remark is heard once per (skill, band,
// class) until ResetRemarkFlags (a loaded game). Laid out on 640 x 480 from the screen's
// corner. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "foundation/sound/sound.h"
#include "shell/controls/bitmapsequence.h"
#include "shell/panel.h"
#include "shell/redrawgate.h"

class CBattleView;
class CBmp256;
class CBmp64k;
class CInfoWindow;
class CSchoolScreen;
class CTipsPanel;
class CUnit;

struct CScreenFactory;

// The school's maker for the main window, and the campaign's word that every remark may be
// heard again (a loaded game).
void InstallSchoolScreen(CScreenFactory& factory);

// The conversation the school opens for a mission it hands over ("training\npc34m<n>"): the
// conversation window once the school's maker is installed; the mission is taken either way.
std::function<void(const std::string& talkName)>& SchoolTalk();

// The teacher panel: "teach" with the price, "leave" with the money that would remain.
class CTeacherPanel : public CVisualObject {
public:
    static constexpr LONG Id = 1021;
    static constexpr RECT PanelRect = {464, 0, 640, 238};
    // Relative to the school.
    static constexpr RECT TeachRect = {484, 71, 624, 117};
    static constexpr RECT LeaveRect = {484, 117, 624, 163};

    explicit CTeacherPanel(CSchoolScreen* school);
    ~CTeacherPanel() override;

    void LoadPictures();
    void FreePictures();
    // A remark of the teacher (its speech file), replacing one that is heard.
    void PlayRemark(const std::string& file);
    void StopRemark();

    void Draw() override;
    void DrawBackground(const RECT&) override {}
    const char* GetText() const override { return nullptr; }
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM flags, LONG x, LONG y) override;

    int Pressed() const { return m_pressed; }
    int Highlighted() const { return m_highlighted; }
    // The button (0 teach, 1 leave) under the screen point, -1 none.
    int HitTest(LONG x, LONG y) const;

private:
    CSchoolScreen* m_school;
    std::array<std::unique_ptr<CBmp64k>, 2> m_on;
    std::array<std::unique_ptr<CBmp64k>, 2> m_off;
    std::unique_ptr<CBmp64k> m_area;
    std::unique_ptr<CSound> m_remark;
    int m_pressed = -1;
    int m_highlighted = -1;
};

class CSchoolScreen : public CPanel {
public:
    static constexpr LONG TipsId = 1127;
    static constexpr RECT TipsRect = {0, 0, 456, 200};
    static constexpr int Columns = 5;
    // Pillar positions: 0 shows the fighter side, 15 the mage side.
    static constexpr int FighterSide = 0;
    static constexpr int MageSide = 15;
    static constexpr int MageTurnFrames = 23;
    static constexpr int FighterTurnFrames = 19;
    static constexpr int RemarkCount = 30;
    // Column states: -1 none, else bits.
    static constexpr int StateChosen = 1;
    static constexpr int StatePointed = 2;
    // Animation flags.
    static constexpr unsigned MageTurn = 1, MageIdle = 2, FighterTurn = 4, FighterIdle = 8;

    // The skill code the host knows for a column: 1, 2, 4, 3, 5.
    static int SkillCodeOfColumn(int column);
    // Remark band of a skill value: 0 up to 20, 1 up to 50, 2 above.
    static int RemarkBand(int value);
    // The remark's speech file for a code, band and class.
    static std::string RemarkFile(int code, int band, bool mage);

    CSchoolScreen(LONG id, const RECT& rect);
    ~CSchoolScreen() override;

    void CreateChildren() override;
    void Activate() override;
    void Deactivate(UINT result) override;

    const char* GetText() const override;
    void Draw() override;
    void DrawBackground(const RECT&) override {}
    // 1026 redraws (not under a dialog), 1044 and 1045 the previous and next hero, 1087 the
    // host's price, 1114 closes the tips.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    // Escape leaves.
    LRESULT OnKeyDown(WPARAM key) override;

    // Every remark may be heard once more.
    void ResetRemarkFlags();
    // The first chosen column of the hero's class: its code is asked of the host when forced
    // or changed; none chosen clears the code and the cost.
    void SendSelection(bool force);
    // "teach": with a price and enough money, the order, the remark and a new price request.
    // True when the order was sent.
    bool Teach();
    // Back to the town.
    void Leave();
    // The previous (-1) or next (+1) hero of the party.
    void SwitchHero(int step);
    // Recomputes the money and the money after the cost.
    void UpdateMoney();

    bool IsShown() const { return m_drawing; }
    int ChosenCode() const { return m_chosenCode; }
    int Cost() const { return m_cost; }
    int Money() const { return m_money; }
    int MoneyAfter() const { return m_moneyAfter; }
    const std::string& CostText() const { return m_costText; }
    const std::string& MoneyAfterText() const { return m_moneyAfterText; }
    int PillarPosition() const { return m_pillar; }
    int PillarDirection() const { return m_pillarDirection; }
    bool Busy() const { return m_busy; }
    bool HeroIsMage() const { return m_heroMage; }
    int ColumnState(bool mage, int column) const {
        return (mage ? m_mageStates : m_fighterStates)[size_t(column)];
    }
    int HeroIndex() const { return m_heroIndex; }
    bool RemarkPending(int index) const { return m_remarks[size_t(index)] != 0; }
    unsigned Animations() const { return m_animations; }
    // The teacher's frame drawn now: its turn's, or 100 and over its idle's.
    int TeacherFrame(bool mage) const;
    int FlashIndex() const { return m_flashStep ? m_flashIndex : -1; }
    // The column the hint lights next.
    int HintPosition() const { return m_hintPosition; }
    // The column the hint lights now, -1 none.
    int HintColumn() const { return m_hintShown ? m_hintColumn : -1; }
    CTeacherPanel* Teacher() const { return m_teacher; }
    CTipsPanel* Tips() const { return m_tips; }
    CInfoWindow* BorrowedInfoWindow() const { return m_info; }
    // The hero trained now (looked up by its id), or null.
    CUnit* Hero() const;
    // Plays a hall sound (file name below SFX\Town\School or SFX) once unless it is heard.
    void PlayHallSound(int index, bool loop = false);
    void StopHallSound(int index);

    enum HallSound {
        Command1,
        Command2,
        Command3,
        Fight1,
        Fight2,
        Enter,
        Out,
        Teach_,
        Rotate,
        HallSounds
    };

private:
    struct TeacherArt {
        std::array<std::unique_ptr<CBmp64k>, MageTurnFrames> turn;
        int turnFrames = 0;
        int turnIndex = 0;
        CBitmapSequence idle;
        int idleState = 0; // 0 none, 1 forward, -n waiting, 2 backward
        int idleWait = 0;
        DWORD freeSince = 0;
        DWORD idleDelay = 0;
        std::unique_ptr<CBmp256> mask;
    };
    struct ColumnArt {
        std::unique_ptr<CBmp64k> on, shine, shineOn;
    };

    void TrackPointer(LONG x, LONG y, bool click);
    void UpdateColumn(std::array<int, Columns>& states, int column, int click);
    void UpdateAmbience(DWORD now);
    void StepAnimations(DWORD now);
    void StepIdle(TeacherArt& t, bool mage, unsigned idleFlag, unsigned turnFlag);
    // One step of the teachers' clock: their frames, the turns' sounds, the pillar.
    void StepTeachers();
    // How many of the teachers' next steps change nothing shown (both standing still, or one
    // waiting in its idle): 0 when the next one does, a very large number when none will
    // before another clock acts.
    int QuietStepsAhead() const;
    // Takes the quiet steps due before `now`.
    void TakeQuietSteps(DWORD now);
    // The hint's steps due at `now`: the column it lights at this draw, and its step after it
    // (shown at the next draw). `lastDraw` is the time of the draw before, `hinted` whether it
    // lit the hint.
    void StepHint(DWORD now, DWORD lastDraw, bool hinted);
    // The school's clocks and animations taken at a draw.
    void StepAll();
    // A draw at rest with nothing new but the animations' steps: only the teachers', the
    // pillar's, the hint's and the flash's rectangles that changed are drawn and presented (the
    // whole screen when the columns or the prices come or go).
    void DrawSteps();
    // What the animated parts show: the pictures and where they stand.
    struct Shown {
        const CBmp64k* mage = nullptr;
        const CBmp64k* fighter = nullptr;
        const CBmp64k* pillar = nullptr;
        const CBmp64k* hint = nullptr;
        RECT hintRect = {0, 0, 0, 0};
        const CBmp64k* flash = nullptr;
        // What a partial draw does not follow: the columns, the strip beside the information
        // window, the price and the money after it.
        bool columns = false;
        const CBmp64k* strip = nullptr;
        int cost = 0;
        int moneyAfter = 0;
    };
    Shown ShownNow() const;
    // When the next of the school's clocks falls due, after the last draw.
    DWORD NextStepAt() const;
    void DeleteTips();
    void ReturnInfoWindow();
    void SelectHero();
    void FreeArt();
    void StartDrill(DWORD now);
    void StopDrill(DWORD now);

    CTeacherPanel* m_teacher = nullptr;
    CTipsPanel* m_tips = nullptr;
    CInfoWindow* m_info = nullptr;
    CBattleView* m_view = nullptr;
    std::unique_ptr<CBmp64k> m_hall;
    std::unique_ptr<CBmp64k> m_border;
    std::array<std::unique_ptr<CSound>, 10> m_skillSounds;
    std::array<std::unique_ptr<CSound>, HallSounds> m_hallSounds;
    TeacherArt m_mage;
    TeacherArt m_fighter;
    std::array<std::unique_ptr<CBmp64k>, 9> m_flash;
    int m_flashIndex = 0;
    int m_flashStep = 0;
    std::array<ColumnArt, Columns> m_fighterArt;
    std::array<ColumnArt, Columns> m_mageArt;
    std::array<int, Columns> m_fighterStates{};
    std::array<int, Columns> m_mageStates{};
    std::array<std::unique_ptr<CBmp64k>, 16> m_pillarFrames;
    int m_pillar = 0;
    int m_pillarDirection = 0;
    unsigned m_animations = 0;
    bool m_busy = false;
    bool m_drawing = false;
    int m_heroIndex = -1;
    WORD m_heroId = 0;
    DWORD m_turnStamp = 0;
    DWORD m_lastStep = 0;
    bool m_heroMage = false;
    bool m_classCheck = false;
    int m_chosenCode = -1;
    int m_cost = 0;
    int m_money = 0;
    int m_moneyAfter = 0;
    std::string m_costText = "0";
    std::string m_moneyAfterText = "0";
    std::array<int, RemarkCount> m_remarks{};
    // Drill timing.
    DWORD m_drillStart = 0, m_pauseStart = 0, m_pauseLength = 0, m_drillLength = 0;
    bool m_drilling = false, m_firstCommand = false;
    // The hint's walk.
    DWORD m_lastPointed = 0, m_lastHintStep = 0;
    int m_hintPosition = 0;
    bool m_hintStepped = false;
    // The hint's picture at this draw (null none) and its rectangle on the screen.
    const CBmp64k* m_hintShown = nullptr;
    int m_hintColumn = 0;
    RECT m_hintRect = {0, 0, 0, 0};
    // While the screen draws with its steps taken (a partial draw): its drawing takes none.
    bool m_stepsTaken = false;
    DWORD m_drawnAt = 0;
    // Under a dialog since the last draw: the next takes no quiet steps.
    bool m_covered = false;
    CRedrawGate m_redraw;
};
