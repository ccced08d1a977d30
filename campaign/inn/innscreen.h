// The inn: between missions the player hires squads of mercenaries for the coming mission and
// talks to the guests, some of whom offer missions. Three panels stand side by side: on the left
// the picture and statistics of the chosen row, in the middle a bar (bartender, candle,
// cauldron) above 18 figure cells (the mercenary squads, then the guests), on the right the
// hire or dismiss, talk and leave buttons with the squad's price and the money that would be
// left. The battle interface's object information window is borrowed at the lower right.
//
// Before the inn opens the battle view asks the host for the offer (55); the host answers with
// one unit per mercenary kind and its prices. Hiring only marks the kind in the campaign; on
// leaving, the hired counts go to the host (56), which checks and charges them, and the hired
// squads join the player's next battle. Rows hold the ids of their units and look them up on
// every use: a unit the host removes while the inn is open is skipped. Composed figures of the
// left panel are kept in memory by unit id. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/sound/sound.h"
#include "frontend/panelcover.h"
#include "shell/controls/bitmapsequence.h"
#include "shell/panel.h"
#include "shell/redrawgate.h"

class CA16;
class CBattleView;
class CBmp256;
class CBmp64k;
class CInfoWindow;
class CInnScreen;
class CStepAreas;
class CTipsPanel;
class CUnit;
struct CPortrait;
struct CScreenFactory;

// The inn's maker for the main window.
void InstallInnScreen(CScreenFactory& factory);

// The conversation the inn opens for a row ("inn\mercenary\npc05", "inn\NPC\npc12m30"): the
// conversation window once the inn's maker is installed.
std::function<void(const std::string& talkName)>& InnTalk();

// The left panel: the chosen row's statistics and figure.
class CInnPicturePanel : public CVisualObject {
public:
    static constexpr LONG Id = 1101;
    explicit CInnPicturePanel(CInnScreen* inn);
    ~CInnPicturePanel() override;
    void LoadPictures();
    void FreePictures();
    void Draw() override;
    void DrawBackground(const RECT&) override {}
    const char* GetText() const override;

private:
    CInnScreen* m_inn;
    std::unique_ptr<CBmp64k> m_stats;
    std::unique_ptr<CBmp64k> m_picture;
    mutable std::string m_tip;
};

// The right panel: hire or dismiss, talk, leave.
class CMercenaryListPanel : public CVisualObject {
public:
    static constexpr LONG Id = 1102;
    static constexpr RECT Buttons[3] = {
        {484, 44, 624, 90}, {484, 91, 624, 137}, {484, 138, 624, 184}};
    explicit CMercenaryListPanel(CInnScreen* inn);
    ~CMercenaryListPanel() override;
    void LoadPictures();
    void FreePictures();
    void Draw() override;
    void DrawBackground(const RECT&) override {}
    const char* GetText() const override { return nullptr; }
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDblClk(WPARAM flags, LONG x, LONG y) override;
    int HitTest(LONG x, LONG y) const;
    void ClearHover() { m_pressed = m_hovered = -1; }

private:
    CInnScreen* m_inn;
    std::array<std::unique_ptr<CBmp64k>, 3> m_on;
    std::array<std::unique_ptr<CBmp64k>, 3> m_off;
    std::unique_ptr<CBmp64k> m_area;
    int m_pressed = -1;
    int m_hovered = -1;
};

// The middle panel: the bar and the figure cells.
class CInnFigurePanel : public CVisualObject {
public:
    static constexpr LONG Id = 1104;
    explicit CInnFigurePanel(CInnScreen* inn);
    ~CInnFigurePanel() override;
    void LoadPictures();
    void FreePictures();
    void Draw() override;
    void DrawBackground(const RECT&) override {}
    const char* GetText() const override { return nullptr; }
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDblClk(WPARAM flags, LONG x, LONG y) override;
    // The row whose cell holds the screen point, -1 none.
    int HitTest(LONG x, LONG y) const;
    // A new wait of the idle bartender before he drinks (an odd wait) or breathes: 3000 ms and a
    // sixteenth of a draw of the run-time generator, so 3000 to 5047 ms.
    static DWORD BartenderWait();
    // When the bar or the chosen figure next changes, after the last draw.
    DWORD NextStepAt() const;
    // The frame the row's figure shows, and how many it has (0 without a figure).
    int FigureFrame(int row) const;
    int FigureFrames(int row) const;
    // A step at rest: the clocks taken as a draw takes them, and only the places whose picture
    // changed since the panel last drew (the candle, the cauldron, the bartender, the chosen
    // figure's cell; the whole panel when it has not drawn since its pictures were loaded)
    // drawn, by the panel's whole drawing clipped to each, and presented in one present.
    void DrawStep();
    // The tips panel over the bar, made or gone: where it covers the bar (a step there shows
    // nothing) is found again at the next whole draw.
    void SetTips(CVisualObject* tips);

private:
    // What the panel shows that its clocks change: the bar's three pictures (a frame of their
    // sequences, null for none) and the frame of each row's figure (-1 for no cells).
    struct Shown {
        const CBmp64k* candle = nullptr;
        const CBmp64k* cauldron = nullptr;
        const CBmp64k* tender = nullptr;
        std::vector<int> frames;
        bool operator==(const Shown&) const = default;
    };
    Shown Showing() const;
    void AddChangedAreas(CStepAreas& areas) const;
    // A draw's three parts: the clocks and sounds due before its picture (the bartender's
    // start, the steam, the chosen figure's steps), the picture of the panel as it is, and the
    // steps it shows at the next draw (the candle's, the cauldron's, the bartender's).
    void StepBeforeDrawing(DWORD now);
    void Paint();
    void StepAfterDrawing(DWORD now);
    // The screen rectangle of a sequence's current frame drawn at (x, y) of the panel.
    RECT FrameRect(const CBmp64k* frame, LONG x, LONG y) const;
    RECT CellArea(int row, int frame) const;
    CInnScreen* m_inn;
    std::unique_ptr<CBmp64k> m_background, m_manBack, m_talkBack;
    std::array<std::unique_ptr<CBmp64k>, 3> m_edges;
    CBitmapSequence m_candle, m_cauldron, m_breath, m_drink;
    std::vector<std::unique_ptr<CA16>> m_figures; // one per row, null when missing
    std::vector<int> m_frames;
    // The bartender: 0 idle, 1 breathing, 2 drinking on, 3 drinking back.
    int m_tender = 0;
    DWORD m_wait = 0, m_tenderClock = 0, m_cycleClock = 0, m_steamClock = 0, m_cellClock = 0;
    DWORD m_drawn = 0;
    bool m_stepped = false;
    bool m_clocksStarted = false;
    Shown m_shown;
    bool m_shownValid = false;
    CTipsCover m_tipsCover;
};

class CInnScreen : public CPanel {
public:
    static constexpr LONG TipsId = 1127;
    static constexpr int Cells = 18;
    static constexpr int MercenaryKinds = 15;
    enum Sound {
        Drink,
        Gulp,
        Steam,
        Water,
        Chair,
        HireSound,
        DismissSound,
        TooDear,
        Enter,
        Select,
        Breath,
        LeaveSound,
        TalkSound,
        Sounds
    };
    // Main text lines.
    static constexpr int HireLine = 258, DismissLine = 259, HiredLine = 257, TalkLine = 242,
                         LeaveLine = 232, NothingLine = 47, SelectedLine = 48;

    struct Row {
        WORD unitId = 0;
        int npc = 0; // the mercenary kind (1..15), or the guest's NPC number
        bool guest = false;
        int guestIndex = -1; // index in the mission's inn NPCs
    };

    // The price step of hiring at a mission: by tens 30..159 from 10 to 10000, else 0.
    static int PriceStep(int mission);

    CInnScreen(LONG id, const RECT& rect);
    ~CInnScreen() override;

    void CreateChildren() override;
    void Activate() override;
    void Deactivate(UINT result) override;
    void Draw() override;
    void DrawBackground(const RECT&) override {}
    // 1026 redraws when only the inn is shown, 1044 and 1045 the previous and next hero, 1114
    // closes the tips.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    // Escape leaves.
    LRESULT OnKeyDown(WPARAM key) override;

    // The rows' unit looked up now; null when it is gone (the row is then skipped).
    CUnit* UnitOfRow(int row) const;
    const std::vector<Row>& Rows() const { return m_rows; }
    int MercenaryRows() const { return m_mercenaryRows; }
    int SelectedRow() const { return m_selected; }
    // Chooses a row (its caption, the select sound); -1 none.
    void SelectRow(int row);
    // The squad of a mercenary row: how many now, the most there are, and its price. False for
    // a row that is not a mercenary row with a unit.
    bool RowPrice(int row, int* count, int* maximum, int* price) const;
    bool IsHired(int row) const;
    // Hire (when the money left suffices) or dismiss the selected mercenary row.
    bool Hire();
    bool Dismiss();
    void HireOrDismiss();
    // Talks to the selected row; a guest's mission is queued (taken on leaving).
    void Talk();
    void Leave();
    void UpdateMoney();
    int Price() const { return m_price; }
    int MoneyLeft() const { return m_moneyLeft; }
    const std::string& ButtonCaption() const { return m_caption; }
    const std::vector<int>& QueuedMissions() const { return m_queued; }
    bool IsShown() const { return m_shown; }
    void NextHero(int step);
    int SelectedHero() const { return m_selectedHero; }
    CTipsPanel* Tips() const { return m_tips; }
    CBattleView* View() const { return m_view; }
    CInfoWindow* BorrowedInfoWindow() const { return m_info; }
    CMercenaryListPanel* Buttons() const { return m_buttons; }
    CInnFigurePanel* Figures() const { return m_figures; }

    // The composed figure of a hero or human unit (its worn items) and the item mask under it:
    // the battle client's portrait, kept in memory by unit id and composed anew when the unit's
    // looks change.
    const CPortrait* FigureOf(CUnit& unit);
    bool HasFigure(WORD unitId) const { return m_figureIds.count(unitId) != 0; }
    // The picture of any other unit (its info picture), kept by name.
    const CBmp64k* InfoPictureOf(const CUnit& unit);

    void PlaySound(Sound s, bool loop = false);

private:
    void UpdateCaption();
    void DeleteTips();
    void ReturnInfoWindow();
    void BuildRows();

    CInnPicturePanel* m_picturePanel = nullptr;
    CMercenaryListPanel* m_buttons = nullptr;
    CInnFigurePanel* m_figures = nullptr;
    CTipsPanel* m_tips = nullptr;
    CInfoWindow* m_info = nullptr;
    CBattleView* m_view = nullptr;
    std::array<std::unique_ptr<CSound>, Sounds> m_sounds;
    std::vector<Row> m_rows;
    int m_mercenaryRows = 0;
    int m_selected = -1;
    std::vector<WORD> m_heroes;
    int m_selectedHero = -1;
    // Guests made for display (none of the world's units answers them), by NPC number.
    std::map<int, std::unique_ptr<CUnit>> m_guestUnits;
    std::set<WORD> m_figureIds;
    std::map<std::string, std::unique_ptr<CBmp64k>> m_infoPictures;
    std::vector<int> m_queued;
    int m_price = 0;
    int m_moneyLeft = 0;
    std::string m_caption;
    bool m_shown = false;
    CRedrawGate m_redraw;
};
