/*
 * Runs the hero creation screen, made of four child panels for statistics, full sheet, buttons and
 * skills. Activation takes the hero unit and the information window from the main window, loads
 * tips, pictures and sounds, and sets the panels from the hero list. While the screen is active,
 * draw messages either repaint it whole or only where the skill panel's animation moved. Face and
 * statistics choices are written to the shared hero list, and deactivation gives the window back
 * and frees what was loaded.
 */
#include "frontend/herocreate.h"

#include <cstdio>
#include <string>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "battle/infowindow.h"
#include "foundation/files/registry.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/pointer.h"
#include "frontend/herolist.h"
#include "frontend/herostats.h"
#include "frontend/lentinfo.h"
#include "frontend/screensound.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/winmsg.h"
#include "shell/controls/tipspanel.h"
#include "shell/controls/uisound.h"
#include "shell/mainwindow.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/stepareas.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr const char* kNpcFile = "scenario\\npc.reg";
constexpr const char* kFacesSection = "Multiplayer";
// A face travels in the low six bits of the hero choice byte.
constexpr WORD kFaceLimit = 64;
const RECT kTipsRect = {0, 280, 312, 480};
const char* const kSoundFiles[CHeroCreateScreen::SoundCount] = {
    "SFX\\ChrGen\\+_-.wav", "SFX\\Click_Ok.wav", "SFX\\Sbros.wav", "SFX\\Back.wav"};
constexpr WPARAM kEnter = 13;
constexpr UINT kPreviousFace = 1044;
constexpr UINT kNextFace = 1045;

void LogFaces(const std::string& text) {
    std::fprintf(stderr, "Hero faces: %s\n", text.c_str());
}

// Appends to the list, so the caller clears it first; a missing key adds nothing. Faces of 64 and
// up are logged and dropped because six bits can't hold them: 70 would arrive as 6.
void ReadFaces(const CRegistry& tree, const char* key, std::vector<WORD>* faces) {
    std::vector<WORD> words;
    if (!tree.GetWordArray(kFacesSection, key, words))
        return;
    for (WORD face : words) {
        if (face < kFaceLimit)
            faces->push_back(face);
        else
            LogFaces(std::string(kNpcFile) + " [" + kFacesSection + "] " + key + ": face " +
                     std::to_string(face) + " left out (faces are 0 to 63)");
    }
}

std::string ReadTip(const char* name) {
    std::string text;
    ReadGameText(name, &text);
    return text;
}

} // namespace

void ReadHeroFaceLists(const CRegistry& tree, CHeroFaceLists* lists) {
    lists->Clear();
    ReadFaces(tree, "FacesMM", &lists->maleMage);
    ReadFaces(tree, "FacesMF", &lists->maleFighter);
    ReadFaces(tree, "FacesFM", &lists->femaleMage);
    ReadFaces(tree, "FacesFF", &lists->femaleFighter);
}

// Success returns from inside the try block. Either exception falls through to the last Clear, so
// a read that broke off halfway leaves four empty lists and not a partial set.
void LoadHeroFaceLists(CHeroFaceLists* lists) {
    lists->Clear();
    try {
        CRegistry tree(kNpcFile);
        ReadHeroFaceLists(tree, lists);
        return;
    } catch (const CRegException& e) {
        LogFaces(std::string(kNpcFile) + " can't be read (" + e.what() + "); no faces to choose");
    } catch (const CFileException& e) {
        LogFaces(std::string(kNpcFile) + " can't be read (" + e.what() + "); no faces to choose");
    }
    lists->Clear();
}

// --- The screen

CHeroCreateScreen::CHeroCreateScreen(LONG id, const RECT& rect) : CPanel(id, rect) {
    // The panels share a 640 x 480 area: statistics above the sheet in the left 160 columns,
    // skills in the middle 320, buttons at the top right.
    m_stats = new CStatPointsPanel(StatsId, 0, 0, 160, 238, this);
    m_sheet = new CFullStatsPanel(SheetId, 0, 238, 160, 480, this);
    m_buttons = new CHeroCreateButtonBar(ButtonsId, 480, 0, 640, 238, this);
    m_skills = new CSkillPanel(SkillsId, 160, 0, 480, 480, this);
    AddChild(m_stats);
    AddChild(m_sheet);
    AddChild(m_buttons);
    AddChild(m_skills);
}

CHeroCreateScreen::~CHeroCreateScreen() {
    // The information window is the column's: it must not go with the children.
    if (m_info)
        RemoveChild(m_info);
    m_info = nullptr;
    for (auto& sound : m_sounds)
        StopUiSound(sound);
}

// Picks the list by the class and sex flags that Activate took from the unit; without a unit both
// are 0, which gives the male fighter's faces.
const std::vector<WORD>& CHeroCreateScreen::HeroFaces() const {
    if (m_mage)
        return m_female ? m_faces.femaleMage : m_faces.maleMage;
    return m_female ? m_faces.femaleFighter : m_faces.maleFighter;
}

// The skill is counted from 1 here, with 0 for none chosen, while the skill panel counts slots
// from 0 with -1 for none. Slot 2 is stored as 3, and Activate subtracts the 1 again.
void CHeroCreateScreen::StoreStatistics(int skill) {
    TheHeroList().SetStatistics(m_stats->Value(0), m_stats->Value(1), m_stats->Value(2),
                                m_stats->Value(3), skill);
}

void CHeroCreateScreen::PlaySound(Sound sound, bool restart) {
    if (restart)
        RestartScreenSound(m_sounds[size_t(sound)]);
    else
        PlayScreenSound(m_sounds[size_t(sound)]);
}

// Only the four statistics and the pool go back to their starting values; the selected skill is
// stored again as it stands.
void CHeroCreateScreen::ResetStatistics() {
    m_stats->SetValues({ResetStatistic, ResetStatistic, ResetStatistic, ResetStatistic}, ResetPool);
    StoreStatistics(m_skills->selected + 1);
    m_stats->UpdateButtons(0, 0, 0);
}

// Replaces the text of the open tips panel, at most once per activation, since Activate sets the
// counter back to 0. If the player has closed the panel, nothing is shown or counted.
void CHeroCreateScreen::ShowSecondTip() {
    if (!GameOptions.TipsMode || m_secondTips != 0 || !m_tips)
        return;
    m_tips->SetText(ReadTip("main\\text\\tips\\chrgen2.txt").c_str());
    ++m_secondTips;
}

// Does nothing in single player or when the list for this hero is empty, which also keeps the
// remainder below from dividing by zero.
void CHeroCreateScreen::ChangeFace(int step) {
    if (SessionMode == SessionSinglePlayer)
        return;
    const std::vector<WORD>& faces = HeroFaces();
    const int count = static_cast<int>(faces.size());
    if (count == 0)
        return;
    // Adding count keeps the dividend from going negative, so the cursor wraps both ways. With 5
    // faces, cursor 0 and step -1 give (0 + 5 - 1) % 5 = 4, and cursor 4 and step 1 give 10 % 5 =
    // 0.
    m_faceCursor = ((m_faceCursor % count) + count + step) % count;
    const WORD face = faces[size_t(m_faceCursor)];
    if (m_unit) {
        m_unit->variant = face;
        m_unit->unitFlags |= UnitFlagPortraitStale;
    }
    // Stored even when there is no unit to show the face on.
    TheHeroList().face = face;
}

// The panel is a child of the skill panel, so it is removed there before it is deleted. The member
// is cleared first, so it never points at a deleted panel, and a call with no tip open does
// nothing.
void CHeroCreateScreen::DeleteTips() {
    if (!m_tips)
        return;
    CTipsPanel* tips = m_tips;
    m_tips = nullptr;
    m_skills->RemoveChild(tips);
    delete tips;
}

// The leading :: is needed to reach the free function, as the plain name would find this method.
void CHeroCreateScreen::ReturnInfoWindow() {
    if (!m_info)
        return;
    ::ReturnInfoWindow(*this, m_info);
    m_view = nullptr;
}

void CHeroCreateScreen::Draw() {
    const CGameBitmap* shown = MousePointer.Image();
    const CGameCursor* normal = GameCursors[CursorDefault];
    const CGameCursor* dice = GameCursors[CursorDice];
    // Puts the default pointer back if some other one is showing, but leaves the dice pointer
    // alone.
    if (normal && shown != normal->Sprite() && !(dice && shown == dice->Sprite()))
        normal->Select();
    CPanel::Draw();
}

// Takes one animation step and repaints both the area it covered before and the one it covers now,
// so no trace of the old position stays behind. If the area has not changed, none is added.
void CHeroCreateScreen::DrawSteps() {
    const CRect before = m_skills->AttractArea();
    m_skills->StepAttract();
    const CRect after = m_skills->AttractArea();
    CStepAreas areas;
    if (before != after) {
        areas.Add(before);
        areas.Add(after);
    }
    // Set only for the length of this drawing, to mark that its step has already been taken.
    m_stepsTaken = true;
    areas.DrawAndPresent([this] { Draw(); });
    m_stepsTaken = false;
}

LRESULT CHeroCreateScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT handled = 0;
    switch (message) {
    case WM_DRAWFRAME:
        if (IsActive()) {
            // Asked before Take, while what is due is still pending. Only a pure animation step on
            // a visible screen gets the partial repaint.
            const bool onlySteps = m_redraw.OnlyClocksDue();
            if (m_redraw.Take(timeGetTime())) {
                if (onlySteps && !TestFlags(VoHidden))
                    DrawSteps();
                else
                    Redraw();
                // Sets the time of the next animation step after each repaint, which keeps the
                // animation going without other input.
                m_redraw.DueAt(m_skills->NextAttractAt());
            }
        }
        break;
    case kPreviousFace:
        ChangeFace(-1);
        // Reported as handled whenever the screen is active, even if ChangeFace had nothing to
        // change.
        handled = IsActive();
        break;
    case kNextFace:
        ChangeFace(1);
        handled = IsActive();
        break;
    case CMD_CLOSETIPS:
        DeleteTips();
        break;
    default:
        break;
    }
    m_redraw.Note(message);
    const LRESULT result = CPanel::HandleMessage(message, wParam, lParam);
    // The base panel's answer wins; the face commands' own answer counts only when that is 0.
    return result ? result : handled;
}

LRESULT CHeroCreateScreen::OnMouseMove(WPARAM, LONG x, LONG y) {
    if (!m_buttons->ScreenRect().PtInRect(CPoint(x, y)))
        m_buttons->ClearHover();
    return 0;
}

// Enter takes the same path as the OK command; other keys go to the base panel.
LRESULT CHeroCreateScreen::OnKeyDown(WPARAM key) {
    if (key == kEnter) {
        HandleMessage(CMD_OK, 0, 0);
        return 1;
    }
    return CPanel::OnKeyDown(key);
}

// The order matters: the unit comes from the view, the class and sex flags from the unit, and the
// tip, skill pictures and skill sounds from the class flag. Tooltips stay off until everything is
// loaded and the base panel is active.
void CHeroCreateScreen::Activate() {
    MousePointer.SetTooltipsEnabled(false);
    CMainWindow* window = GetMainWindow();
    m_view = window ? dynamic_cast<CBattleView*>(window->BattleView) : nullptr;
    m_info = window ? dynamic_cast<CInfoWindow*>(window->InfoWindow) : nullptr;
    m_unit = m_view ? AsUnit(m_view->HeroUnit()) : nullptr;
    m_stats->LoadStatistics();
    m_mage = m_unit && (m_unit->unitFlags & UnitFlagMage) ? MageFlag : 0;
    m_female = m_unit && (m_unit->unitFlags & UnitFlagFemale) ? FemaleFlag : 0;
    LendInfoWindow(*this, m_info, m_view);
    // Only a network client reads the face lists here; in other modes they stay as they were.
    if (SessionMode == SessionClient)
        LoadHeroFaceLists(&m_faces);
    DeleteTips();
    if (GameOptions.TipsMode) {
        // The tip depends on the class alone, so the second file serves every hero who is not a
        // mage.
        const std::string tip =
            ReadTip(m_mage ? "main\\text\\tips\\chrgen1m.txt" : "main\\text\\tips\\chrgen1f.txt");
        m_tips = new CTipsPanel(TipsId, kTipsRect, tip.c_str());
        m_skills->AddChild(m_tips);
    }
    m_secondTips = 0;
    m_stats->LoadPictures();
    m_sheet->LoadPicture();
    m_buttons->LoadPictures();
    m_skills->LoadPictures(m_mage);
    m_skills->LoadSounds(m_mage);
    for (int i = 0; i < SoundCount; ++i)
        LoadUiSound(m_sounds[size_t(i)], kSoundFiles[i]);
    m_stats->SetValues(m_stats->Values(), 0);
    m_stats->UpdateButtons(0, 0, 0);
    m_skills->states.fill(0);
    const int slot = TheHeroList().skill - 1;
    // A stored skill of 0 gives slot -1, and any slot outside the panel's range also counts as no
    // selection, so the states index below stays in bounds.
    m_skills->selected = slot >= 0 && slot < CSkillPanel::Slots ? slot : -1;
    if (m_skills->selected >= 0)
        m_skills->states[size_t(slot)] = CSkillPanel::StateSelected;
    m_faceCursor = 0;
    m_shown = 1;
    m_redraw.Invalidate();
    // Blackens the whole screen before the panels first draw, and is left out if the display is
    // not ready or the back buffer can't be locked.
    if (IsDisplayReady() && LockBackBuffer()) {
        FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
        UnlockBackBuffer();
        PresentScreen();
    }
    CPanel::Activate();
    SelectGameCursor(CursorDefault);
    MousePointer.SetTooltipsEnabled(true);
}

// A second call does nothing, so the window is returned and the pictures are freed once per
// activation. The Redraw comes first, while the pictures it needs are still loaded.
void CHeroCreateScreen::Deactivate(UINT result) {
    if (!IsActive())
        return;
    Redraw();
    m_shown = 0;
    ReturnInfoWindow();
    DeleteTips();
    m_stats->FreePictures();
    m_sheet->FreePicture();
    m_buttons->FreePictures();
    m_skills->FreePictures();
    m_skills->FreeSounds();
    for (auto& sound : m_sounds)
        StopUiSound(sound);
    m_unit = nullptr;
    CPanel::Deactivate(result);
}
