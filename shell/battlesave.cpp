// Saving and loading the client's part of a single-player game: the host writes its part,
// the window appends the client block; loading reads the block back after the host's part.
#include <cstdio>
#include <string>

#include "foundation/files/filesystem.h"
#include "platform/diskpath.h"
#include "platform/file.h"
#include "shell/appservices.h"
#include "shell/battlestate.h"
#include "shell/battleviewbase.h"
#include "shell/mainwindow.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/worldhost.h"

namespace {

const RECT kReportRect = {64, 100, 594, 380};

// A save is written beside its final name and renamed over it once whole, so a failed save
// leaves the one before it as it was.
std::string AsideName(const std::string& name) {
    return name + ".new";
}

// The host writes the players' logins beside the file it saves (name + ".own"); they go with
// the save to its final name, and an older list never speaks for the new save.
std::string OwnerName(const std::string& name) {
    return name + ".own";
}

void MoveOwnerFile(const std::string& aside, const std::string& name) {
    const std::string from = platform::ToDiskPath(OwnerName(aside));
    const std::string to = platform::ToDiskPath(OwnerName(name));
    if (std::rename(from.c_str(), to.c_str()) != 0)
        std::remove(to.c_str());
}

} // namespace

namespace {

void FillFromWindow(const CMainWindow& w, CBattleState& st) {
    st.inBattle = (w.ScreenFlags & ScreenBattle) ? 1 : 0;
    st.name = w.Hero.name;
    st.speed = w.GameSpeed;
    st.showTimeFlow = GameOptions.ShowTimeFlow;
    if (const CBattleViewBase* view = w.BattleView) {
        st.wimpy = view->WimpyMode;
        st.showHP = view->ShowAllHitPoints;
        st.flyingHP = view->ShowFlyingHP;
        st.formation = view->FormationMode;
        st.quickBarOpen = view->IsBottomBarShown() ? 1 : 0;
        st.backpackOpen = view->IsSidePanelShown() ? 1 : 0;
        view->FillBattleState(st);
    }
}

} // namespace

void CMainWindow::SaveBattleState() {
    if (SessionMode != SessionSinglePlayer) {
        if (BattleView)
            BattleView->SendText7(SaveSlot.fileName.c_str());
        return;
    }
    if (!WorldHost)
        return;
    const std::string& name = SaveSlot.fileName;
    if (!platform::IsSafeRelativePath(name)) {
        ShowMessage("The game could not be saved: the file name is not valid.");
        return;
    }
    const std::string aside = AsideName(name);
    // Whatever a save that broke off left there is not this one's.
    std::remove(platform::ToDiskPath(aside).c_str());
    std::remove(platform::ToDiskPath(OwnerName(aside)).c_str());
    const bool hostSaved = WorldHost->SaveGame(aside.c_str()) == 0;
    Ticks.Restart();

    CBattleState state;
    FillFromWindow(*this, state);
    bool saved = false;
    try {
        CFile file;
        if (hostSaved && file.Open(aside.c_str(), CFile::modeReadWrite)) {
            AppendClientBlock(file, SaveSlot.description, state, AppServices().saveCampaign);
            file.Close();
            saved = std::rename(platform::ToDiskPath(aside).c_str(),
                                platform::ToDiskPath(name).c_str()) == 0;
            if (saved)
                MoveOwnerFile(aside, name);
        }
    } catch (const CFileException&) {
    }
    if (!saved) {
        std::remove(platform::ToDiskPath(aside).c_str());
        std::remove(platform::ToDiskPath(OwnerName(aside)).c_str());
        ShowMessage("The game could not be saved.");
    }
}

namespace {

// Reads the block of the save named by the slot over the state; false with the reason.
bool ReadSave(const std::string& fileName, CBattleState& state, std::string* error,
              bool withCampaign) {
    try {
        CResFile file;
        if (!file.Open(fileName.c_str(), CFile::modeRead)) {
            *error = "the saved game can't be opened";
            return false;
        }
        return ReadClientBlock(file, state, error,
                               withCampaign ? AppServices().loadCampaign
                                            : std::function<bool(CFile&)>());
    } catch (const CFileException&) {
        *error = "the saved game can't be read";
        return false;
    }
}

} // namespace

int CMainWindow::IsSavedInBattle() {
    CBattleState state;
    state.inBattle = 1;
    std::string error;
    // A save that can't be read goes the battle's way, whose load reports it.
    if (!ReadSave(SaveSlot.fileName, state, &error, false))
        return 1;
    return state.inBattle;
}

namespace {

void ApplyToWindow(CMainWindow& w, const CBattleState& st) {
    w.Hero.name = st.name;
    w.GameSpeed = st.speed;
    GameOptions.ShowTimeFlow = st.showTimeFlow;
    if (CBattleViewBase* view = w.BattleView) {
        view->WimpyMode = st.wimpy;
        view->ShowAllHitPoints = st.showHP;
        view->ShowFlyingHP = st.flyingHP;
        view->FormationMode = st.formation;
    }
}

} // namespace

int CMainWindow::LoadClientState() {
    CBattleState state;
    FillFromWindow(*this, state);
    std::string error;
    if (!ReadSave(SaveSlot.fileName, state, &error, true)) {
        RunMessageDialog(kReportRect, ("The saved game is damaged: " + error + ".").c_str(), 0, 0);
        return 0;
    }
    if (WorldHost)
        WorldHost->CampaignValue = Level + 1;
    ApplyToWindow(*this, state);
    if (BattleView) {
        BattleView->ApplyBattleState(state, false);
        BattleView->CountPlayerObjects();
    }
    MissionEndShown = 0;
    MissionLostShown = 0;
    LastEventNumber = -1;
    SetGameSpeed(GameSpeed);
    return 1;
}

int CMainWindow::LoadBattleState() {
    CBattleState state;
    FillFromWindow(*this, state);
    std::string error;
    bool ok = ReadSave(SaveSlot.fileName, state, &error, true);
    if (ok && BattleView && !BattleView->ApplyBattleState(state, true)) {
        ok = false;
        error = "its fog does not fit the map";
    }
    if (!ok) {
        RunMessageDialog(kReportRect, ("The saved game is damaged: " + error + ".").c_str(), 0, 0);
        return 0;
    }
    ApplyToWindow(*this, state);
    if (BattleView) {
        if (state.quickBarOpen && !BattleView->IsBottomBarShown())
            BattleView->ShowBottomBar();
        else if (!state.quickBarOpen && BattleView->IsBottomBarShown())
            BattleView->HideBottomBar();
        if (state.backpackOpen && !BattleView->IsSidePanelShown())
            BattleView->ShowSidePanel();
        else if (!state.backpackOpen && BattleView->IsSidePanelShown())
            BattleView->HideSidePanel();
        BattleView->CountPlayerObjects();
    }
    return 1;
}
