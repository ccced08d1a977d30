#include "frontend/frontendcommands.h"

#include <algorithm>
#include <array>

#include "foundation/core/gameglobals.h"
#include "foundation/sound/music.h"
#include "foundation/sound/sfx.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/amountdialog.h"
#include "frontend/credits.h"
#include "frontend/diplomacy.h"
#include "frontend/herolistscreen.h"
#include "frontend/heroscreens.h"
#include "frontend/mainmenu.h"
#include "frontend/mapselect.h"
#include "frontend/menudialog.h"
#include "frontend/netdialogs.h"
#include "frontend/optionsdialog.h"
#include "frontend/savedialogs.h"
#include "frontend/serverconsole.h"
#include "frontend/sounddialog.h"
#include "frontend/textdialog.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/battleviewbase.h"
#include "shell/controls/tipspanel.h"
#include "shell/gamecommands.h"
#include "shell/label.h"
#include "shell/mainwindow.h"
#include "shell/screenfactory.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"
#include "shell/worldhost.h"

namespace {

// The mission's end: the notices' main text lines and sound effects.
constexpr int kMissionWonLine = 140;
constexpr int kMissionLostLine = 141;
constexpr int kMissionWonSound = 14;
constexpr int kMissionLostSound = 16;
constexpr int kMissionSoundPriority = 220;
const RECT kMissionWonRect = {128, 200, 512, 380};
const RECT kMissionWonButtons = {48, 60, 336, 84};
const RECT kMissionLostRect = {32, 200, 608, 380};
const RECT kHelpRect = {32, 48, 608, 432};
const RECT kMissionRect = {32, 0, 608, 500};
const RECT kCutsceneRect = {100, 30, 540, 450};
const RECT kMapSelectRect = {0, -64, 640, 480};
const RECT kRelationsRect = {30, 0, 610, 480};
constexpr LONG kCutsceneDialogId = 17;
constexpr UINT kCutsceneList = 1083;
// The campaign's main missions are its multiples of 10.
constexpr int kMainMissionStep = 10;
// The logo pictures and how long each stays (ms).
constexpr DWORD kLogoTime = 4000;
constexpr DWORD kThirdLogoTime = 6000;
constexpr DWORD kLastLogoTime = 30000;
constexpr UINT kNewGame = 1061;
// The notices over the network exit menu's buttons (main text lines) and their ids.
constexpr int kLeaveNoticeLine = 211;
constexpr int kProgressNoticeLine = 212;
constexpr LONG kFirstNoticeId = 1097;
constexpr LONG kSecondNoticeId = 1098;
// The music player's state without a sound buffer.
constexpr WORD kMusicNoBuffer = 5;

void PlayEffect(int n) {
    if (CSound* sound = GetSfx(n))
        sound->Play(SoundSettings.SoundSfxPos, 0, 0, kMissionSoundPriority, 0);
}

// --- When a command acts

bool InBattle(const CMainWindow& w, WPARAM) {
    return w.ScreenFlags == ScreenBattle;
}
bool Free(const CMainWindow& w, WPARAM) {
    return w.ScreenFlags == 0;
}
bool InBattleOrFree(const CMainWindow& w, WPARAM) {
    return w.ScreenFlags == ScreenBattle || w.ScreenFlags == 0;
}
// The session dialog: in a battle, or outside one while a game runs.
bool InBattleOrGameRuns(const CMainWindow& w, WPARAM) {
    return w.ScreenFlags == ScreenBattle || (w.ScreenFlags == 0 && WorldHost);
}
bool MissionLostNotShown(const CMainWindow& w, WPARAM) {
    return w.MissionLostShown == 0;
}

// --- What the commands do

void OpenMission(CMainWindow& w, WPARAM) {
    w.ShowDialog(new CMissionDialog(1, kMissionRect, w.BriefingText.c_str()));
}

bool SavedGamesExist() {
    return AppServices().saveGamesExist ? AppServices().saveGamesExist() : SaveGamesExist();
}

void OpenGameMenu(CMainWindow& w, WPARAM) {
    const bool sound = w.MusicPlayer && w.MusicPlayer->GetState() != kMusicNoBuffer;
    w.ShowDialog(new CGameMenuDialog(1, CGameMenuDialog::WindowRect, CGameMenuDialog::FirstButton,
                                     SessionMode, SavedGamesExist(), sound));
}

void OpenTownMenu(CMainWindow& w, WPARAM) {
    w.ShowDialog(new CTownMenuDialog(1, CTownMenuDialog::WindowRect, CTownMenuDialog::FirstButton));
}

// In a battle the exit menu (in a network game with its notices); outside one the short form.
void OpenExitMenu(CMainWindow& w, WPARAM) {
    if (!w.BattleActive()) {
        w.ShowDialog(new CExitConfirmDialog(1, CExitConfirmDialog::WindowRect,
                                            CExitConfirmDialog::FirstButton));
        return;
    }
    const bool network = SessionMode == SessionClient || SessionMode == SessionHostAndPlay;
    auto* menu = new CExitMenuDialog(
        1, network ? CExitMenuDialog::NoticeRect : CExitMenuDialog::WindowRect,
        network ? CExitMenuDialog::NoticeFirstButton : CExitMenuDialog::FirstButton, SessionMode,
        w.MissionEndShown);
    if (network) {
        const LONG width = menu->Rect().Width();
        menu->AddChild(new CLabel(kFirstNoticeId, CRect(40, 50, width - 40, 70),
                                  TextLine(kLeaveNoticeLine), Font1, TextRampWhite, TextCentre));
        menu->AddChild(new CLabel(kSecondNoticeId, CRect(40, 70, width - 40, 90),
                                  TextLine(kProgressNoticeLine), Font1, TextRampWhite, TextCentre));
    }
    w.ShowDialog(menu);
}

// The load and save dialogs choose into the window's save slot, cleared first. One of each
// at a time.
void OpenLoadDialog(CMainWindow& w, WPARAM) {
    if (w.LoadGameDialog)
        return;
    w.SaveSlot.Clear();
    w.LoadGameDialog = new CLoadGameDialog(1, CSavedGamesDialog::WindowRect, &w.SaveSlot);
    w.ShowDialog(w.LoadGameDialog);
}

void OpenSaveDialog(CMainWindow& w, WPARAM) {
    if (w.SaveGameDialog)
        return;
    w.SaveSlot.Clear();
    w.SaveGameDialog = new CSaveGameDialog(1, CSavedGamesDialog::WindowRect, &w.SaveSlot);
    w.ShowDialog(w.SaveGameDialog);
}

void OpenOptions(CMainWindow& w, WPARAM) {
    w.ShowDialog(new COptionsScreen(1, 40, 0, 600, 480));
}

void OpenSoundSettings(CMainWindow& w, WPARAM) {
    w.ShowDialog(new CSoundDialog(1, 100, 30, 640, 450, &SoundSettings));
}

void ShowHelp(CMainWindow& w, WPARAM) {
    w.ShowDialog(new CMessageDialog(1, kHelpRect, HelpText.c_str(), nullptr, 0));
}

void ShowHeroListAsClient(CMainWindow& w, WPARAM) {
    w.ServerTime = 0;
    SessionMode = SessionClient;
    w.ShowHeroList();
}

void ShowLogos(CMainWindow& w, WPARAM) {
    w.ShowLogoScreen();
    w.LogoScreen->HandleMessage(MessageLogoPicture, 1, 0);
    w.LogoScreen->HandleMessage(MessageLogoTime, kLogoTime, 0);
    if (w.RootControl)
        w.RootControl->Redraw();
}

void ShowCredits(CMainWindow& w, WPARAM) {
    w.ShowCredits();
}

// The mission is won: the campaign's last main mission goes straight on; otherwise the notice
// asks whether to go on.
void MissionWon(CMainWindow& w, WPARAM) {
    w.MissionEndShown = 1;
    const bool finished = AppServices().campaignFinished && AppServices().campaignFinished();
    if (finished && CurrentCampaignMission() % kMainMissionStep == 0) {
        w.PostMessage(CommandAfterMission, 0, 0);
        return;
    }
    w.ServerMenuDialog = new CServerMenuDialog(1, kMissionWonRect, TextLine(kMissionWonLine),
                                               kMissionWonButtons);
    w.ShowDialog(w.ServerMenuDialog);
    PlayEffect(kMissionWonSound);
}

// The mission is lost: end the game, or load one.
void MissionLost(CMainWindow& w, WPARAM) {
    w.MissionLostShown = 1;
    w.ServerGameDialog = new CServerGameDialog(1, kMissionLostRect, TextLine(kMissionLostLine));
    w.ShowDialog(w.ServerGameDialog);
    PlayEffect(kMissionLostSound);
}

// The logo screen has shown picture n: the next one, or the end of the logos and what follows.
void NextLogo(CMainWindow& w, WPARAM n) {
    auto show = [&w](WPARAM picture, DWORD time) {
        if (w.LogoScreen) {
            w.LogoScreen->HandleMessage(MessageLogoPicture, picture, 0);
            w.LogoScreen->HandleMessage(MessageLogoTime, time, 0);
        }
        if (w.RootControl)
            w.RootControl->Redraw();
    };
    auto end = [&w](UINT next) {
        if (w.LogoScreen) {
            w.LogoScreen->Deactivate(CMD_OK);
            if (w.RootControl)
                w.RootControl->RemoveChild(w.LogoScreen);
        }
        w.ScreenFlags &= ~ScreenLogo;
        w.PostMessage(next, 0, 0);
    };
    switch (n) {
    case 0:
    case 1:
        show(n + 1, kLogoTime);
        break;
    case 2:
        show(3, kThirdLogoTime);
        w.SetUpGraphicsAndSound();
        break;
    case 3:
        show(4, kLastLogoTime);
        break;
    case 4:
        end(CommandMainMenu);
        break;
    case 5:
        end(WM_CLOSE);
        break;
    case 6:
    case 7:
    case 8:
    case 9:
        end(kNewGame);
        break;
    default:
        break;
    }
}

// The list of the cut-scenes reached so far, over the main menu's picture (a cut-scene that
// played left the screen black); without movies, the main menu again.
void CutsceneList(CMainWindow& w, WPARAM) {
    if (!MoviesAvailable) {
        w.PostMessage(CommandMainMenu, 0, 0);
        return;
    }
    if (const auto* menu = dynamic_cast<const CMainMenuScreen*>(w.MainMenuScreen))
        menu->DrawBackdrop();
    auto* dialog =
        new CCutsceneDialog(kCutsceneDialogId, kCutsceneRect,
                            CCutsceneDialog::ReachedRows(LastCutScene), w.PlayedCutScene);
    w.CutSceneDialog = dialog;
    w.ShowDialog(dialog);
}

// The cut-scene list has ended: OK plays the row chosen and opens the list again; anything else
// goes back to the main menu.
void CutsceneListEnded(CMainWindow& w, const CCutsceneDialog* dialog) {
    const LONG row = dialog ? dialog->Selection() : -1;
    if (!dialog || dialog->Result() != CMD_OK || row < 0) {
        w.PostMessage(CommandMainMenu, 0, 0);
        return;
    }
    w.PlayedCutScene = static_cast<int>(row);
    w.PlayCutScene(static_cast<int>(row));
    w.PostMessage(kCutsceneList, 0, 0);
}

void OpenProtocol(CMainWindow& w, WPARAM) {
    OpenProtocolDialog(w);
}
void OpenJoin(CMainWindow& w, WPARAM) {
    OpenJoinDialog(w);
}
void OpenAddress(CMainWindow& w, WPARAM) {
    OpenAddressDialog(w);
}
void OpenSerial(CMainWindow& w, WPARAM) {
    OpenSerialDialog(w);
}
void OpenModem(CMainWindow& w, WPARAM) {
    OpenModemDialog(w);
}

// The relations dialog of a network battle, on the relation list built again.
void OpenRelations(CMainWindow& w, WPARAM) {
    if (w.RelationsDialog || SessionMode == SessionSinglePlayer)
        return;
    w.RebuildPartyList();
    auto* dialog = new CDiplomacyDialog(1, kRelationsRect, &w.RelationList);
    w.RelationsDialog = dialog;
    w.ShowDialog(dialog);
}

// The lobby of a network game, over the screen (one at a time).
void OpenMapSelect(CMainWindow& w, WPARAM) {
    if (w.MapSelectDialog)
        return;
    auto* dialog = new CMapSelectDialog(1, kMapSelectRect, &w.MapFileName, w.BattleView);
    w.MapSelectDialog = dialog;
    w.ShowDialog(dialog);
}

void NewGame(CMainWindow& w, WPARAM) {
    StartNewGame(w);
}

// The hero screens' and the cut-scene list's ends go on from their screens.
void ScreenEnded(CMainWindow& w, WPARAM object) {
    auto* ended = reinterpret_cast<CVisualObject*>(object);
    if (HeroScreenEnded(w, ended))
        return;
    if (ended && ended == w.HeroCreateScreen)
        TellNotThereYet(w, "hero creation");
    else if (ended && ended == w.HeroSelectScreen)
        TellNotThereYet(w, "hero selection");
    else if (ended && ended == w.HeroListScreen)
        TellNotThereYet(w, "hero list");
    else if (ended && ended == w.CutSceneDialog)
        CutsceneListEnded(w, dynamic_cast<const CCutsceneDialog*>(ended));
}

using W = CMainWindow;

// Kept in the order of the command numbers.
const std::array kCommands = {
    FrontEndCommand{CommandGameMenu, InBattle, "game menu", nullptr, OpenGameMenu},
    FrontEndCommand{CommandLoadDialog, nullptr, "load game", nullptr, OpenLoadDialog},
    FrontEndCommand{CommandSaveDialog, InBattleOrFree, "save game", nullptr, OpenSaveDialog},
    FrontEndCommand{CommandOptions, InBattle, "options", nullptr, OpenOptions},
    FrontEndCommand{1052, nullptr, "exit menu", nullptr, OpenExitMenu},
    FrontEndCommand{CommandTownMenu, nullptr, "town menu", nullptr, OpenTownMenu},
    FrontEndCommand{1056, InBattle, "mission", nullptr, OpenMission},
    // Only the session dialog comes here; a free window without a game starts a server.
    FrontEndCommand{CommandSession, InBattleOrGameRuns, "sound settings", nullptr,
                    OpenSoundSettings},
    FrontEndCommand{kNewGame, nullptr, "hero selection", &W::HeroSelectScreen, NewGame},
    FrontEndCommand{CommandClientHeroList, nullptr, "hero list", &W::HeroListScreen,
                    ShowHeroListAsClient},
    FrontEndCommand{1063, nullptr, "logo", &W::LogoScreen, ShowLogos},
    FrontEndCommand{CommandCredits, nullptr, "credits", &W::CreditsScreen, ShowCredits},
    FrontEndCommand{1072, nullptr, "mission won", nullptr, MissionWon},
    FrontEndCommand{CommandMissionLost, MissionLostNotShown, "mission lost", nullptr,
                    MissionLost},
    FrontEndCommand{CommandHelp, InBattle, "help", nullptr, ShowHelp},
    FrontEndCommand{CommandLogoNext, nullptr, "logo", nullptr, NextLogo},
    FrontEndCommand{kCutsceneList, nullptr, "cut-scene list", nullptr, CutsceneList},
    FrontEndCommand{CommandRelations, InBattle, "relations", nullptr, OpenRelations},
    // The hero screens' and the cut-scene list's ends.
    FrontEndCommand{CMD_DIALOGDONE, nullptr, "hero", nullptr, ScreenEnded},
    // Only the protocol dialog comes here; a server-list game joins by itself.
    FrontEndCommand{CommandNetworkSetUp, Free, "protocol", nullptr, OpenProtocol},
    // Only the join dialog comes here; a dedicated server starts by itself.
    FrontEndCommand{CommandJoinOrServe, nullptr, "join game", nullptr, OpenJoin},
    FrontEndCommand{CommandAddress, nullptr, "address", nullptr, OpenAddress},
    FrontEndCommand{CommandSerial, nullptr, "serial cable", nullptr, OpenSerial},
    FrontEndCommand{CommandModem, nullptr, "modem", nullptr, OpenModem},
    // Only the map selection comes here; "-map" names the map by itself.
    FrontEndCommand{CommandMapSelect, nullptr, "map selection", nullptr, OpenMapSelect},
};

} // namespace

std::span<const FrontEndCommand> FrontEndCommands() {
    return kCommands;
}

bool RunTableCommand(std::span<const FrontEndCommand> table, UINT command, WPARAM wParam) {
    const auto entry = std::find_if(table.begin(), table.end(),
                                    [&](const FrontEndCommand& e) { return e.command == command; });
    if (entry == table.end())
        return false;
    CMainWindow* w = GetMainWindow();
    if (!w || (entry->when && !entry->when(*w, wParam)))
        return true;
    if (!entry->run || (entry->member && !(w->*entry->member)))
        TellNotThereYet(*w, entry->screen);
    else
        entry->run(*w, wParam);
    return true;
}

std::string NotThereYetText(const char* screen) {
    return std::string("The ") + (screen ? screen : "") + " screen is not available yet.";
}

void TellNotThereYet(CMainWindow& w, const char* screen) {
    w.ShowMessage(NotThereYetText(screen).c_str());
}

int CurrentCampaignMission() {
    return AppServices().currentMission ? AppServices().currentMission() : 0;
}

void RunFrontEndCommand(UINT command, WPARAM wParam, LPARAM) {
    RunTableCommand(kCommands, command, wParam);
}

void InstallFrontEndScreens(CScreenFactory& factory) {
    factory.mainMenu = [](LONG id, const RECT& rect) -> CPanel* {
        return new CMainMenuScreen(id, rect);
    };
    factory.credits = [](LONG id, const RECT& rect) -> CPanel* {
        return new CCreditsScreen(id, rect);
    };
    factory.logo = [](LONG id, const RECT& rect) -> CPanel* { return new CLogoScreen(id, rect); };
    // The message box: a's label is never given; b is the button set.
    factory.messageDialog = [](LONG id, const RECT& rect, const char* text, int,
                               int buttons) -> CPanel* {
        return new CMessageDialog(id, rect, text, nullptr, buttons);
    };
    factory.amountDialog = [](LONG id, LONG x, LONG y) -> CPanel* {
        return new CAmountDialog(id, x, y);
    };
    factory.tipsPanel = [](LONG id, const RECT& rect, const char* text) -> CVisualObject* {
        return new CTipsPanel(id, rect, text);
    };
    // The dedicated server's console draws the battle view's log.
    factory.serverConsole = [](LONG id, const RECT& rect) -> CPanel* {
        CMainWindow* w = GetMainWindow();
        return new CServerConsolePanel(id, rect,
                                       w && w->BattleView ? &w->BattleView->MessageLog : nullptr);
    };
    InstallHeroScreens(factory);
}

void InstallFrontEnd() {
    CAppServices& services = AppServices();
    auto before = services.installScreens;
    services.installScreens = [before](CScreenFactory& factory) {
        if (before)
            before(factory);
        InstallFrontEndScreens(factory);
    };
    services.gameCommands = RunFrontEndCommand;
    // The main menu's part of its showing: the load button follows the saved games, and a start
    // from the command line ends the menu as its button would.
    services.saveGamesExist = SaveGamesExist;
    services.setMenuButtons = [](CPanel* menu, int mask) {
        if (auto* screen = dynamic_cast<CMainMenuScreen*>(menu))
            screen->SetDisableFlags(static_cast<BYTE>(mask));
    };
    services.menuChosen = [](CPanel* menu, int command) {
        if (auto* screen = dynamic_cast<CMainMenuScreen*>(menu))
            screen->Choose(static_cast<UINT>(command));
    };
    InstallHeroServices();
}
