// Every game command of the main window's range, sent to the real main window as the program
// builds it (the game's parts installed, every screen and dialog made by the real makers, the
// game's own host, headless display and sound): what each command does from a given state,
// whether the front end's table or the campaign's carries it out.
// A command whose screen is not built yet says so in a message dialog; none does nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "battle/clientunit.h"
#include "battle/infowindow.h"
#include "campaign/commands/campaigncommands.h"
#include "campaign/globalmap/globalmap.h"
#include "campaign/inn/innscreen.h"
#include "campaign/school/schoolscreen.h"
#include "campaign/shop/shopscreen.h"
#include "campaign/state/campaign.h"
#include "campaign/state/partylist.h"
#include "campaign/talk/npctalk.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/cursor.h"
#include "foundation/sound/sfx.h"
#include "foundation/sound/sound.h"
#include "frontend/diplomacy.h"
#include "frontend/frontendcommands.h"
#include "frontend/heroscreens.h"
#include "frontend/heroselect.h"
#include "frontend/mapselect.h"
#include "frontend/menudialog.h"
#include "frontend/netdialogs.h"
#include "frontend/optionsdialog.h"
#include "frontend/savedialogs.h"
#include "frontend/sounddialog.h"
#include "frontend/textdialog.h"
#include "host/gameserver.h"
#include "host/requests.h"
#include "net/lldriver.h"
#include "platform/audio_null.h"
#include "platform/diskpath.h"
#include "platform/msgbox.h"
#include "program/gameparts.h"
#include "shell/appservices.h"
#include "shell/controls/textbox.h"
#include "shell/controls/tipspanel.h"
#include "shell/gamecommands.h"
#include "shell/label.h"
#include "shell/textbutton.h"
#include "shell/worldhost.h"
#include "tests/frontend/hostsession.h"
#include "world/objects/building.h"
#include "world/objects/humanoid.h"
#include "world/objects/multishop.h"
#include "world/objects/player.h"

using namespace frontend_test;
using namespace mainwindow_test;

namespace {

// The states a command is sent from.
enum class From {
    Free,       // the window as it starts, no game
    BattleFlag, // the battle screen's state, no game behind it
    WonBattle,  // the same after a won campaign mission
    Logos,      // the logo screen's state
    Client,     // a network client's session state, not connected
    Dedicated,  // a dedicated server's session state, no host yet
    Notice,     // a message dialog shown
    Game,       // a single-player game with its hero, outside a battle
    Battle,     // a single-player battle running
};

// What the command does.
enum class Outcome {
    NotThereYet, // the message dialog saying that the screen is not there yet
    Dialog,      // a dialog of the given kind on top
    Posted,      // a follow-up command posted
    Session,     // a session of the given mode with its host
    Battle,      // the battle runs
    Flags,       // the screen state becomes this
    Modal,       // a message run modally, then a follow-up command
    Custom,      // checked by the row's own check
};

class GameCommands;

struct Row;
void PrintTo(const Row& row, std::ostream* out);

struct Row {
    UINT command;
    WPARAM wParam;
    From before;
    Outcome effect;
    // NotThereYet: the screen's name; Dialog: the dialog's kind; Modal: the message.
    const char* what = nullptr;
    // Posted and Modal: the command; Session: the mode; Flags: the state.
    int value = 0;
    const char* commandLine = "";
    // What the state needs besides (files, a text, a switch), before the command.
    std::function<void(GameCommands&)> prepare = {};
    // What the row checks besides the effect.
    std::function<void(GameCommands&)> check = {};
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << "command " << row.command << " wParam " << row.wParam;
}

class GameCommands : public HostSession {
public:
    using MainWindowTest::Send;
    using MainWindowTest::window;
    void SetUp() override {
        HostSession::SetUp();
        m_services = AppServices();
        m_previousHost = SetWorldHostFactory(nullptr);
        SetWorldHostFactory(m_previousHost);
        // Saves are written to the scratch folder (the session's working folder) and read from
        // there.
        AddSearchPath(m_dir.Path().c_str());
        MountArchive("sfx.res");
        // The school's teachers' films, which the program always has.
        MountArchive("movies.res");
        platform::UseNullAudio();
        m_box = platform::SetMessageBoxHook([this](const char* text, const char*, UINT) {
            boxes.emplace_back(text);
            return IDOK;
        });
        // The campaign is the program's, kept for its whole run.
        m_campaign = TheCampaign().Block();
        m_screens = CampaignScreens();
        // As the program starts: the game's parts first.
        InstallGameParts();
        AppServices().currentMission = [] { return 1; };
        MoviesAvailable = 1;
    }
    void TearDown() override {
        if (window) {
            window->LeaveBattle();
            window->DestroyWorldHost();
        }
        window.reset();
        FreeInterfaceArt();
        FreeSfxCatalogue();
        ShutdownSound();
        FreeCursors();
        platform::SetAudioBackendFactory(nullptr);
        platform::SetMessageBoxHook(m_box);
        AppServices() = m_services;
        TheCampaign().ApplyBlock(m_campaign);
        TheCampaign().mapPictures.clear();
        CampaignScreens() = m_screens;
        SetWorldHostFactory(m_previousHost);
        MoviesAvailable = 1;
        HostSession::TearDown();
    }

    // The window as the program makes it: every screen from the makers the game installed,
    // then the graphics and the sound.
    void OpenGame(const char* commandLine = "") {
        window = std::make_unique<CMainWindow>(commandLine);
        CScreenFactory factory;
        ASSERT_TRUE(AppServices().installScreens);
        AppServices().installScreens(factory);
        window->SetScreenFactory(factory);
        window->CreateScreens();
        platform::UseHeadlessVideo({});
        ASSERT_EQ(InitDisplay(), TRUE);
        window->SetUpGraphicsAndSound();
        // A message run modally is read and answered with its first button.
        window->SetInputPump([this] { AnswerModal(); });
        CTcpSettings tcp;
        tcp.gamePort = 0;
        tcp.pingPort = 0;
        window->Transport().SetTcpSettings(tcp);
    }
    void AnswerModal() {
        if (!window || !window->RootControl || window->RootControl->Children().empty())
            return;
        auto* dialog = dynamic_cast<CMessageDialog*>(window->RootControl->Children().back());
        if (dialog && dialog->IsActive()) {
            modal.push_back(dialog->Text());
            dialog->HandleMessage(CMD_OK, 0, 0);
        }
    }

    CBattleView& View() { return *static_cast<CBattleView*>(window->BattleView); }
    // A single-player game on the first campaign map with its hero accepted by the host.
    void StartGame() {
        window->StartFromCommandLine();
        AppServices().heroFromCommandLine();
        ASSERT_TRUE(View().ConnectToServer());
        ASSERT_TRUE(AppServices().waitForServer());
        ASSERT_NE(View().HeroUnit(), nullptr);
    }
    void StartBattle() {
        StartGame();
        ASSERT_EQ(window->StartBattle(0), 1);
        ASSERT_EQ(window->ScreenFlags, ScreenBattle);
        PostedCommands();
    }
    void Prepare(From before) {
        switch (before) {
        case From::Free:
            break;
        case From::BattleFlag:
            window->ScreenFlags = ScreenBattle;
            break;
        case From::WonBattle:
            window->ScreenFlags = ScreenBattle;
            window->MissionEndShown = 1;
            break;
        case From::Logos:
            window->ScreenFlags = ScreenLogo;
            break;
        case From::Client:
            SessionMode = SessionClient;
            break;
        case From::Dedicated:
            SessionMode = SessionDedicatedServer;
            break;
        case From::Notice:
            window->ShowMessage("Hello.");
            break;
        case From::Game:
            StartGame();
            break;
        case From::Battle:
            StartBattle();
            break;
        }
    }

    // The dialog on top of everything, or null.
    CVisualObject* Top() {
        const auto& children = window->RootControl->Children();
        return children.empty() ? nullptr : children.back();
    }
    CMessageDialog* Notice() { return dynamic_cast<CMessageDialog*>(Top()); }
    // What was posted to the window, taken out of the queue (console texts freed).
    std::vector<UINT> PostedCommands() {
        std::vector<UINT> out;
        MSG msg;
        while (PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE)) {
            if (msg.message == CommandConsoleText)
                delete[] reinterpret_cast<char*>(msg.wParam);
            out.push_back(msg.message);
        }
        return out;
    }
    bool Posted(const std::vector<UINT>& posted, UINT command) {
        return std::find(posted.begin(), posted.end(), command) != posted.end();
    }
    void ExpectNotThereYet(const char* screen) {
        CMessageDialog* notice = Notice();
        ASSERT_NE(notice, nullptr) << "no message dialog";
        EXPECT_EQ(notice->Text(), NotThereYetText(screen));
        EXPECT_TRUE(notice->IsActive());
        EXPECT_TRUE(window->ScreenFlags & ScreenModal);
    }
    // Runs what was posted, the way the message loop does.
    void RunPosted(int n = 20) {
        MSG msg;
        while (n-- > 0 && PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    void WriteGameFile(const std::string& name, const char* text) {
        const std::filesystem::path path = m_dir / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    // The row checks that need more than the effect.
    void ExpectNewMusicPlayer() {
        EXPECT_NE(window->MusicPlayer.get(), nullptr);
        EXPECT_NE(window->MusicPlayer.get(), musicBefore);
        EXPECT_NE(GetSfx(14), nullptr);
    }
    CTipsPanel* Tips() { return dynamic_cast<CTipsPanel*>(View().FindChild(16)); }
    void ShowTips() {
        WriteGameFile("main/text/battle/m1/tips03.txt", "Press F1 for help.");
        Send(CommandTips, 3);
    }
    std::vector<std::string> modal;
    std::vector<std::string> boxes;
    const void* musicBefore = nullptr;
    CVisualObject* notice = nullptr;

private:
    CAppServices m_services;
    CCampaignBlock m_campaign;
    CCampaignScreens m_screens;
    WorldHostFactory m_previousHost;
    MessageBoxHook m_box;
};

// One row per command and state; every listed command has at least one.
const std::vector<Row>& Rows() {
    using E = Outcome;
    using B = From;
    using T = GameCommands;
    static const std::vector<Row> rows = {
        {1046, 0, B::BattleFlag, E::Dialog, "game menu"},
        {1048, 0, B::Free, E::Dialog, "load game"},
        {1049, 0, B::Free, E::Modal, "The saved game could not be loaded.", CommandMainMenu, "",
         [](T& t) { t.window->SaveSlot.fileName = "missing.sav"; }},
        {1050, 0, B::BattleFlag, E::Dialog, "save game"},
        {1051, 0, B::BattleFlag, E::Dialog, "options"},
        {1052, 0, B::Free, E::Dialog, "short exit menu"},
        {1052, 0, B::BattleFlag, E::Dialog, "exit menu"},
        {1053, 0, B::WonBattle, E::Flags, nullptr, ScreenGlobalMap},
        {1053, 0, B::BattleFlag, E::Posted, nullptr, CommandMainMenu},
        {1054, 0, B::Game, E::Posted, nullptr, CommandMainMenu},
        {1055, 0, B::Free, E::Dialog, "town menu"},
        {1056, 0, B::BattleFlag, E::Dialog, "mission", 0, "",
         [](T& t) { t.window->BriefingText = "Take the glade."; },
         [](T& t) {
             auto* dialog = dynamic_cast<CMissionDialog*>(t.Top());
             ASSERT_NE(dialog, nullptr);
             EXPECT_EQ(dialog->Text(), "Take the glade.");
             EXPECT_EQ(dialog->Label(), DialogText(68));
         }},
        {1057, 0, B::Free, E::Flags, nullptr, ScreenMainMenu},
        {1058, 0, B::Free, E::Posted, nullptr, CommandNetworkSetUp, "",
         {},
         [](T&) { EXPECT_EQ(SessionMode, SessionDedicatedServer); }},
        {1058, 0, B::BattleFlag, E::Dialog, "sound settings"},
        {1058, 0, B::Game, E::Dialog, "sound settings"},
        {1061, 0, B::Free, E::Flags, nullptr, ScreenHeroSelect, "-nameBob", {},
         [](T& t) {
             EXPECT_EQ(SessionMode, SessionSinglePlayer);
             EXPECT_NE(WorldHost, nullptr);
             EXPECT_EQ(t.window->Level, 1);
             EXPECT_EQ(NewGameMission(), FirstCampaignMission);
             auto* screen = dynamic_cast<CHeroSelectScreen*>(t.window->HeroSelectScreen);
             ASSERT_NE(screen, nullptr);
             EXPECT_TRUE(screen->IsActive());
             EXPECT_EQ(screen->NameField()->GetName(), "Bob");
         }},
        {1062, 0, B::Free, E::Flags, nullptr, ScreenHeroList, "", {},
         [](T& t) {
             EXPECT_EQ(SessionMode, SessionClient);
             EXPECT_TRUE(t.window->HeroListScreen->IsActive());
         }},
        {1063, 0, B::Free, E::Flags, nullptr, ScreenLogo},
        {1064, 0, B::Free, E::Flags, nullptr, ScreenCredits},
        {1065, 0, B::Free, E::Flags, nullptr, ScreenFameHall},
        // The shop needs the player's hero in the party: none here, so it stays shut; the
        // town, which closed itself before it asked, comes back and says why.
        {1066, 0, B::Free, E::Custom, nullptr, 0, "", {},
         [](T& t) {
             EXPECT_FALSE(t.window->ShopScreen->IsActive());
             ASSERT_NE(t.window->TownScreen, nullptr);
             EXPECT_TRUE(t.window->TownScreen->IsActive());
             ASSERT_NE(t.Notice(), nullptr);
             EXPECT_EQ(t.Notice()->Text(), kShopWithoutHeroText);
             EXPECT_EQ(t.window->ScreenFlags, ScreenModal);
         }},
        // In a single player's battle the shop does not open from a command.
        {1066, 0, B::BattleFlag, E::Custom, nullptr, 0, "", {},
         [](T& t) {
             EXPECT_FALSE(t.window->ShopScreen->IsActive());
             EXPECT_EQ(t.window->ScreenFlags, ScreenBattle);
         }},
        {1067, 0, B::Free, E::Flags, nullptr, ScreenInn},
        {1068, 0, B::Free, E::Flags, nullptr, ScreenSchool},
        {1069, 0, B::Free, E::Flags, nullptr, ScreenGlobalMap},
        // Home is the town.
        {1070, 0, B::Free, E::Flags, nullptr, 0},
        {1071, 0, B::Game, E::Battle},
        {1072, 0, B::BattleFlag, E::Dialog, "mission won"},
        {1073, 0, B::BattleFlag, E::Dialog, "mission lost"},
        {1074, 0, B::Free, E::Posted, nullptr, CommandFinalMovie},
        {1075, 255, B::BattleFlag, E::Posted, nullptr, CommandMissionLost},
        {1075, 3, B::BattleFlag, E::Dialog, "conversation", 0, "",
         [](T& t) {
             t.WriteGameFile("main/text/battle/m1/event03.txt", "<part=1>\r\nWolves!");
         }},
        {1076, 0, B::BattleFlag, E::Dialog, "help"},
        {1077, 0, B::Free, E::Custom, nullptr, 0, "",
         [](T& t) { t.musicBefore = t.window->MusicPlayer.get(); },
         [](T& t) { t.ExpectNewMusicPlayer(); }},
        {1078, 0, B::Free, E::Posted, nullptr, WM_CLOSE},
        {1080, 4, B::Logos, E::Posted, nullptr, CommandMainMenu, "", {},
         [](T& t) { EXPECT_EQ(t.window->ScreenFlags, 0); }},
        {1083, 0, B::Free, E::Dialog, "cut-scene list"},
        {1083, 0, B::Free, E::Posted, nullptr, CommandMainMenu, "",
         [](T&) { MoviesAvailable = 0; }},
        {1084, 0, B::BattleFlag, E::Dialog, "relations", 0, "",
         [](T&) { SessionMode = SessionHostAndPlay; }},
        {1084, 0, B::BattleFlag, E::Custom, nullptr, 0, "", {},
         [](T& t) { EXPECT_EQ(t.window->RelationsDialog, nullptr) << "not in single player"; }},
        {1088, 0, B::Free, E::Session, nullptr, SessionDedicatedServer,
         "-internetserver -ip\"127.0.0.1\"", {},
         [](T& t) { EXPECT_TRUE(t.Posted(t.PostedCommands(), CommandMapSelect)); }},
        {1089, 0, B::Free, E::Modal, nullptr, WM_CLOSE, "",
         [](T& t) {
             // Nothing listens on the loopback port 1.
             CTcpSettings tcp;
             tcp.gamePort = 1;
             tcp.pingPort = 0;
             t.window->Transport().SetTcpSettings(tcp);
             t.window->ServerListEntry = {"", "", "127.0.0.1"};
         },
         [](T& t) { EXPECT_EQ(t.modal, std::vector<std::string>{PatchTextLine(3)}); }},
        {1090, 0, B::Battle, E::Custom, nullptr, 0, "", {},
         [](T&) { EXPECT_TRUE(std::filesystem::exists("game9999.sav")); }},
        {1091, 0, B::Free, E::Flags, nullptr, ScreenModal},
        {1100, 0, B::Notice, E::Flags, nullptr, 0, "",
         [](T& t) { t.notice = t.Top(); },
         [](T& t) {
             EXPECT_NE(t.Top(), t.notice);
             EXPECT_FALSE(t.window->OwnsDialog(t.notice));
         }},
        {1105, 0, B::Free, E::Dialog, "protocol"},
        {1106, 0, B::Free, E::Dialog, "join game"},
        {1106, 0, B::Dedicated, E::Session, nullptr, SessionDedicatedServer, "", {},
         [](T& t) { EXPECT_TRUE(t.Posted(t.PostedCommands(), CommandMapSelect)); }},
        {1107, 0, B::Free, E::Dialog, "address"},
        {1108, 0, B::Free, E::Dialog, "serial cable"},
        {1109, 0, B::Free, E::Dialog, "modem"},
        {1111, 0, B::Game, E::Battle},
        {1113, 0, B::Dedicated, E::Dialog, "map selection"},
        {1113, 0, B::Free, E::Posted, nullptr, CommandWaitAndBattle, "-map\"glade.tvm\"", {},
         [](T& t) { EXPECT_EQ(t.window->MapFileName, "glade.tvm"); }},
        {1114, 0, B::BattleFlag, E::Custom, nullptr, 0, "",
         [](T& t) {
             t.ShowTips();
             ASSERT_NE(t.Tips(), nullptr);
         },
         [](T& t) { EXPECT_EQ(t.Tips(), nullptr); }},
        {1115, 3, B::BattleFlag, E::Custom, nullptr, 0, "",
         [](T& t) { t.WriteGameFile("main/text/battle/m1/tips03.txt", "Press F1 for help."); },
         [](T& t) {
             ASSERT_NE(t.Tips(), nullptr);
             EXPECT_EQ(t.Tips()->TextBox()->FullText(), "Press F1 for help.");
         }},
        {1116, 0, B::Client, E::Posted, nullptr, CommandJoinOrServe},
        {1117, 0, B::Client, E::Posted, nullptr, CommandMapSelect},
        {1123, 0, B::BattleFlag, E::Flags, nullptr, ScreenBattle | ScreenDocuments},
        // The information window posts it where an item can be laid on it: in the shop too,
        // never in the town itself.
        {1123, 0, B::Free, E::Flags, nullptr, ScreenShop | ScreenDocuments, "",
         [](T& t) { t.window->ScreenFlags = ScreenShop; }},
        {1123, 0, B::Free, E::Flags, nullptr, 0},
        {1127, 0, B::Free, E::Flags, nullptr, 0},
        {1127, 1, B::Game, E::Battle},
        {1137, 0, B::Dedicated, E::Custom, nullptr, 0, "", {},
         [](T& t) {
             const CMessageLog& log = t.View().MessageLog;
             ASSERT_GT(log.Count(), 0u);
             EXPECT_EQ(log.Line(log.Count() - 1).find("Server up."), 0u);
         }},
        {1150, 0, B::Free, E::Session, nullptr, SessionHostAndPlay, "",
         [](T&) { AppServices().heroFromCommandLine(); },
         [](T& t) { EXPECT_TRUE(t.Posted(t.PostedCommands(), CommandMapSelect)); }},
        {1153, 0, B::Free, E::Session, nullptr, SessionHostAndPlay, "",
         [](T&) { AppServices().heroFromCommandLine(); },
         [](T& t) { EXPECT_TRUE(t.Posted(t.PostedCommands(), CommandMapSelect)); }},
        {1157, 0, B::Free, E::Posted, nullptr, WM_CLOSE},
    };
    return rows;
}

// The dialog kinds of the rows, by what the row names.
void ExpectDialog(GameCommands& t, const std::string& kind) {
    CVisualObject* top = t.Top();
    ASSERT_NE(top, nullptr);
    if (kind == "mission") {
        EXPECT_NE(dynamic_cast<CMissionDialog*>(top), nullptr);
    } else if (kind == "help") {
        auto* dialog = dynamic_cast<CMessageDialog*>(top);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Text(), HelpText);
        EXPECT_EQ(dialog->ButtonSet(), 0);
    } else if (kind == "cut-scene list") {
        auto* dialog = dynamic_cast<CCutsceneDialog*>(top);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(t.window->CutSceneDialog, dialog);
        EXPECT_EQ(dialog->Rows(), CCutsceneDialog::ReachedRows(LastCutScene));
    } else if (kind == "game menu") {
        EXPECT_NE(dynamic_cast<CGameMenuDialog*>(top), nullptr);
    } else if (kind == "conversation") {
        auto* talk = dynamic_cast<CNpcTalkWindow*>(top);
        ASSERT_NE(talk, nullptr);
        EXPECT_EQ(talk->TalkName(), "battle\\m1\\event03");
        EXPECT_EQ(talk->Page(), 1);
    } else if (kind == "town menu") {
        EXPECT_NE(dynamic_cast<CTownMenuDialog*>(top), nullptr);
    } else if (kind == "exit menu") {
        EXPECT_NE(dynamic_cast<CExitMenuDialog*>(top), nullptr);
    } else if (kind == "short exit menu") {
        EXPECT_NE(dynamic_cast<CExitConfirmDialog*>(top), nullptr);
    } else if (kind == "load game") {
        EXPECT_EQ(top, t.window->LoadGameDialog);
        EXPECT_NE(dynamic_cast<CLoadGameDialog*>(top), nullptr);
    } else if (kind == "save game") {
        EXPECT_EQ(top, t.window->SaveGameDialog);
        EXPECT_NE(dynamic_cast<CSaveGameDialog*>(top), nullptr);
    } else if (kind == "mission won") {
        EXPECT_EQ(top, t.window->ServerMenuDialog);
        EXPECT_NE(dynamic_cast<CServerMenuDialog*>(top), nullptr);
        EXPECT_EQ(t.window->MissionEndShown, 1);
    } else if (kind == "options") {
        EXPECT_NE(dynamic_cast<COptionsScreen*>(top), nullptr);
    } else if (kind == "sound settings") {
        auto* dialog = dynamic_cast<CSoundDialog*>(top);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Player(), t.window->MusicPlayer.get());
    } else if (kind == "relations") {
        EXPECT_EQ(top, t.window->RelationsDialog);
        EXPECT_NE(dynamic_cast<CDiplomacyDialog*>(top), nullptr);
    } else if (kind == "map selection") {
        EXPECT_EQ(top, t.window->MapSelectDialog);
        auto* lobby = dynamic_cast<CMapSelectDialog*>(top);
        ASSERT_NE(lobby, nullptr);
        EXPECT_TRUE(lobby->IsHost());
    } else if (kind == "mission lost") {
        EXPECT_EQ(top, t.window->ServerGameDialog);
        EXPECT_NE(dynamic_cast<CServerGameDialog*>(top), nullptr);
        EXPECT_EQ(t.window->MissionLostShown, 1);
    } else if (kind == "protocol") {
        EXPECT_EQ(top, t.window->ProtocolDialog);
        EXPECT_NE(dynamic_cast<CProtocolDialog*>(top), nullptr);
    } else if (kind == "join game") {
        EXPECT_EQ(top, t.window->JoinGameDialog);
        EXPECT_NE(dynamic_cast<CJoinGameDialog*>(top), nullptr);
    } else if (kind == "address") {
        EXPECT_NE(dynamic_cast<CAddressDialog*>(top), nullptr);
    } else if (kind == "serial cable") {
        EXPECT_NE(dynamic_cast<CSerialDialog*>(top), nullptr);
    } else if (kind == "modem") {
        EXPECT_NE(dynamic_cast<CModemDialog*>(top), nullptr);
    } else {
        ADD_FAILURE() << "no dialog kind " << kind;
    }
    EXPECT_TRUE(t.window->ScreenFlags & ScreenModal);
}

} // namespace

class EveryCommand : public GameCommands, public ::testing::WithParamInterface<Row> {};

TEST_P(EveryCommand, DoesWhatTheTableSays) {
    const Row& row = GetParam();
    OpenGame(row.commandLine);
    Prepare(row.before);
    if (row.prepare)
        row.prepare(*this);
    if (HasFatalFailure())
        return;
    PostedCommands();
    modal.clear();

    WPARAM wParam = row.wParam;
    if (row.command == CommandConsoleText) {
        // The console's text comes on the heap; the window frees it.
        char* text = new char[16];
        std::snprintf(text, 16, "%s", "Server up.");
        wParam = reinterpret_cast<WPARAM>(text);
    } else if (row.command == CMD_DIALOGDONE) {
        wParam = reinterpret_cast<WPARAM>(notice);
        static_cast<CPanel*>(notice)->Deactivate(CMD_OK);
    }
    Send(row.command, wParam);

    switch (row.effect) {
    case Outcome::NotThereYet:
        ExpectNotThereYet(row.what);
        break;
    case Outcome::Dialog:
        ExpectDialog(*this, row.what);
        break;
    case Outcome::Posted: {
        EXPECT_TRUE(Posted(PostedCommands(), static_cast<UINT>(row.value))) << "not posted";
        break;
    }
    case Outcome::Session:
        EXPECT_EQ(SessionMode, row.value);
        EXPECT_NE(WorldHost, nullptr);
        break;
    case Outcome::Battle:
        EXPECT_EQ(window->ScreenFlags, ScreenBattle);
        EXPECT_EQ(View().Ready, 1);
        break;
    case Outcome::Flags:
        EXPECT_EQ(window->ScreenFlags, row.value);
        break;
    case Outcome::Modal: {
        if (row.what)
            EXPECT_EQ(modal, std::vector<std::string>{row.what});
        else
            EXPECT_EQ(modal.size(), 1u);
        EXPECT_TRUE(Posted(PostedCommands(), static_cast<UINT>(row.value))) << "not posted";
        break;
    }
    case Outcome::Custom:
        break;
    }
    if (row.check)
        row.check(*this);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

INSTANTIATE_TEST_SUITE_P(GameCommands, EveryCommand, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::to_string(info.param.command) + "_" +
                                    std::to_string(info.index);
                         });

// The rows reach every command the window takes as a game command.
TEST(GameCommandTable, EveryListedCommandHasARow) {
    std::set<UINT> covered;
    for (const Row& row : Rows())
        covered.insert(row.command);
    for (UINT command = CommandFirst; command <= CommandLast; ++command)
        if (IsListedGameCommand(command)) {
            EXPECT_TRUE(covered.count(command)) << command << " has no row";
        }
    // And every entry of the front end's and the campaign's tables is a listed command, held by
    // one entry of one table (the campaign's handler would hide the front end's).
    std::set<UINT> entered;
    for (const std::span<const FrontEndCommand> table : {FrontEndCommands(), CampaignCommands()})
        for (const FrontEndCommand& entry : table) {
            EXPECT_TRUE(IsListedGameCommand(entry.command)) << entry.command;
            EXPECT_TRUE(entered.insert(entry.command).second) << entry.command << " twice";
        }
}

// The notice of a won mission: its text and sound, and its two ways on. Going on leaves the
// battle for the campaign's way over its map; staying gives the battle back.
TEST_F(GameCommands, AWonMissionAsksWhetherToGoOn) {
    OpenGame();
    StartBattle();
    Send(1072);
    auto* dialog = dynamic_cast<CServerMenuDialog*>(window->ServerMenuDialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Top(), dialog);
    auto* label = dynamic_cast<CLabel*>(dialog->FindChild(CServerMenuDialog::LabelId));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Caption(), TextLine(140));
    EXPECT_NE(GetSfx(14)->IsPlaying(), nullptr);
    auto* goOn = dynamic_cast<CTextButton*>(dialog->FindChild(CServerMenuDialog::GoOnId));
    auto* stay = dynamic_cast<CTextButton*>(dialog->FindChild(CServerMenuDialog::StayId));
    ASSERT_NE(goOn, nullptr);
    ASSERT_NE(stay, nullptr);
    EXPECT_EQ(goOn->Command(), CommandAfterMission);
    EXPECT_EQ(stay->Command(), CMD_CANCEL);
    EXPECT_EQ(window->ScreenFlags, ScreenBattle | ScreenModal);

    // Staying: the dialog goes and the battle runs on.
    window->PostMessage(CMD_MENUCHOICE, CMD_CANCEL, 0);
    RunPosted();
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    EXPECT_EQ(window->ServerMenuDialog, nullptr);
    EXPECT_EQ(window->MissionEndShown, 1);

    // Going on, chosen as its button chooses it: the campaign's way on over its map.
    Send(1072);
    ASSERT_NE(window->ServerMenuDialog, nullptr);
    window->PostMessage(CMD_MENUCHOICE, CommandAfterMission, 0);
    RunPosted();
    EXPECT_EQ(window->ScreenFlags, ScreenGlobalMap);
    ASSERT_NE(window->GlobalMapScreen, nullptr);
    EXPECT_TRUE(window->GlobalMapScreen->IsActive());
}

// The notice of a lost mission: its text and sound, once; its load button waits for a saved
// game; ending the game (its first button, as a click posts it) goes back to the main menu.
TEST_F(GameCommands, ALostMissionEndsTheGameOrLoadsOne) {
    OpenGame();
    StartBattle();
    Send(CommandMissionLost);
    auto* dialog = dynamic_cast<CServerGameDialog*>(window->ServerGameDialog);
    ASSERT_NE(dialog, nullptr);
    auto* label = dynamic_cast<CLabel*>(dialog->FindChild(CServerGameDialog::LabelId));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Caption(), TextLine(141));
    EXPECT_NE(GetSfx(16)->IsPlaying(), nullptr);
    auto* load = dialog->FindChild(CServerGameDialog::LoadGameId);
    ASSERT_NE(load, nullptr);
    EXPECT_FALSE(load->TestFlags(VoEnabled)) << "no saved game yet";
    // Shown once until the next battle.
    Send(CommandMissionLost);
    EXPECT_EQ(window->ServerGameDialog, dialog);
    EXPECT_EQ(Top(), dialog);

    window->PostMessage(CMD_OK, 0, 0);
    RunPosted(1);
    EXPECT_FALSE(dialog->IsActive()) << "the button's command did not reach the dialog";
    RunPosted(1);
    EXPECT_EQ(window->ServerGameDialog, nullptr);
    EXPECT_EQ(PostedCommands(), std::vector<UINT>{CommandEndGame});
    Send(CommandEndGame);
    EXPECT_EQ(window->ScreenFlags & ScreenBattle, 0);
    EXPECT_TRUE(Posted(PostedCommands(), CommandMainMenu));

    // With a saved game the load button is there; cancelling asks for the load dialog.
    AppServices().saveGamesExist = [] { return true; };
    window->MissionLostShown = 0;
    Send(CommandMissionLost);
    dialog = dynamic_cast<CServerGameDialog*>(window->ServerGameDialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->FindChild(CServerGameDialog::LoadGameId)->TestFlags(VoEnabled));
    window->PostMessage(CMD_CANCEL, 0, 0);
    RunPosted(2);
    EXPECT_EQ(PostedCommands(), std::vector<UINT>{CommandLoadDialog});
}

// A game saved between battles loads and goes to the town, with the hero at home: the host
// sends the party again once the client knows its own player.
TEST_F(GameCommands, ASaveMadeOutsideABattleLoadsIntoTheTown) {
    OpenGame("-nameBob");
    StartBattle();
    window->LeaveBattle();
    WorldHost->PrepareLocalGame();
    View().HandleServerMessages(0);
    window->ScreenFlags = 0;
    window->SaveSlot.description = "In town";
    window->SaveSlot.fileName = "town.sav";
    window->SaveBattleState();
    window->DestroyWorldHost();

    Send(CommandLoadGame);
    EXPECT_TRUE(modal.empty());
    ASSERT_NE(WorldHost, nullptr);
    EXPECT_EQ(SessionMode, SessionSinglePlayer);
    EXPECT_EQ(window->Hero.name, "Bob");
    RunPosted();
    EXPECT_EQ(window->ScreenFlags, 0u);
    ASSERT_NE(window->TownScreen, nullptr);
    EXPECT_TRUE(window->TownScreen->IsActive());
    ASSERT_NE(CampaignScreens().markerAtHome, nullptr);
    EXPECT_TRUE(CampaignScreens().markerAtHome());
    // The party is home with it: the host sends the hero first, and the hero is that unit.
    ASSERT_NE(View().HeroUnit(), nullptr);
    auto* host = dynamic_cast<CGameServerHost*>(WorldHost);
    ASSERT_NE(host, nullptr);
    const Player* player =
        host->Server().GetWorld().Players().FindById(WORD(View().OwnPlayerIndex()));
    ASSERT_TRUE(player && player->hero.Get());
    EXPECT_EQ(View().HeroUnit()->id, player->hero.Get()->Id());
}

// The hero screens as they are shown: the information window shows the hero's picture, the
// creation screen selects the hero, the selection screen starts from the current hero.
TEST_F(GameCommands, TheHeroScreensSetWhatTheyShow) {
    struct Choice {
        std::string name;
        int level = -1;
        int choice = -1;
    } given;
    CPanel* chosenFor = nullptr;
    AppServices().setHeroChoice = [&](CPanel* screen, const std::string& name, int level,
                                      int choice) {
        chosenFor = screen;
        given = {name, level, choice};
    };
    // Screens that stand in for the hero screens, which are not built yet.
    const auto installed = AppServices().installScreens;
    AppServices().installScreens = [installed](CScreenFactory& factory) {
        installed(factory);
        auto panel = [](LONG id, const RECT& rect) -> CPanel* { return new CPanel(id, rect); };
        factory.heroCreate = panel;
        factory.heroList = panel;
        factory.heroSelect = panel;
    };
    OpenGame("-nameBob -mage -female");
    StartGame();
    CInfoWindow* info = FindInfoWindow();
    ASSERT_NE(info, nullptr);
    auto* hero = dynamic_cast<CUnit*>(View().HeroUnit());
    ASSERT_NE(hero, nullptr);

    info->pictureMode = 0;
    window->ShowHeroList();
    EXPECT_EQ(info->pictureMode, 1);
    EXPECT_EQ(window->ScreenFlags, ScreenHeroList);

    info->pictureMode = 0;
    hero->SetSelected(0);
    window->ScreenFlags = 0;
    window->ShowHeroCreate();
    EXPECT_EQ(info->pictureMode, 1);
    EXPECT_EQ(hero->selected, 1);
    EXPECT_EQ(window->ScreenFlags, ScreenHeroCreate);

    window->ScreenFlags = 0;
    EXPECT_EQ(window->Level, 1);
    window->Level = 2;
    window->ShowHeroSelect();
    EXPECT_EQ(chosenFor, window->HeroSelectScreen);
    EXPECT_EQ(given.name, "Bob");
    EXPECT_EQ(given.level, 2);
    EXPECT_EQ(given.choice, (HeroFlagMage | HeroFlagFemale) >> 6);
    EXPECT_EQ(window->ScreenFlags, ScreenHeroSelect);
}

// The message box: its buttons by set, their places, the result of each, and Escape.
TEST_F(GameCommands, TheMessageDialogsButtonsEndItWithTheirCommand) {
    OpenGame();
    struct Case {
        int set;
        std::vector<UINT> commands;
    };
    const std::vector<Case> cases = {{0, {CMD_OK}},
                                     {1, {CMD_OK, CMD_CANCEL}},
                                     {2, {1097, 1098, 1099}},
                                     {3, {CMD_THIRD, 1096, CMD_CANCEL}},
                                     {4, {CMD_THIRD, 1096}},
                                     {5, {1098, CMD_CANCEL}}};
    for (const Case& c : cases) {
        for (size_t pressed = 0; pressed < c.commands.size(); ++pressed) {
            SCOPED_TRACE("set " + std::to_string(c.set) + " button " + std::to_string(pressed));
            CPanel* dialog = window->ScreenFactory().messageDialog(1, CRect(64, 100, 594, 380),
                                                                   "Go on?", 0, c.set);
            window->ShowDialog(dialog);
            std::vector<CTextButton*> buttons;
            for (LONG id = CTextDialog::FirstButtonId; id <= CTextDialog::ThirdButtonId; ++id)
                if (auto* b = dynamic_cast<CTextButton*>(dialog->FindChild(id)))
                    buttons.push_back(b);
            ASSERT_EQ(buttons.size(), c.commands.size());
            for (size_t i = 0; i < buttons.size(); ++i) {
                EXPECT_EQ(buttons[i]->Command(), c.commands[i]);
                // Left to right on one row near the bottom.
                EXPECT_EQ(buttons[i]->Rect().bottom, dialog->Rect().Height() - 36);
                if (i > 0) {
                    EXPECT_GT(buttons[i]->Rect().left, buttons[i - 1]->Rect().right);
                }
            }
            // The command comes as the button posts it, through the window.
            window->PostMessage(c.commands[pressed], 0, 0);
            RunPosted(1);
            EXPECT_FALSE(dialog->IsActive());
            EXPECT_EQ(dialog->Result(), c.commands[pressed]);
            RunPosted(1);
            EXPECT_FALSE(window->OwnsDialog(dialog));
            EXPECT_EQ(window->ScreenFlags, 0);
        }
    }
    // Escape cancels.
    CPanel* dialog = window->ScreenFactory().messageDialog(1, CRect(64, 100, 594, 380), "Go on?",
                                                           0, 4);
    window->ShowDialog(dialog);
    Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(dialog->Result(), CMD_CANCEL);
    RunPosted();
}

// A won mission's way home keeps the party in the client as the host keeps it (the hero and its
// people, under the same ids): at home the school finds the hero and the host prices and
// teaches its lesson, the shop opens with the hero as the customer and its backpack, and the
// next mission starts with that same hero, once, and the squad hired at the inn.
TEST_F(GameCommands, ThePartyComesHomeAfterAWonMissionAndGoesOnToTheNext) {
    OpenGame("-nameBob");
    TheCampaign().ReadGeneral();
    StartBattle();
    const WORD heroId = View().HeroUnit()->id;
    CGameServer& host = static_cast<CGameServerHost*>(WorldHost)->Server();
    Player* player = host.GetWorld().Players().FindById(WORD(View().OwnPlayerIndex()));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->hero.Get()->Id(), heroId);
    const auto exchange = [&] {
        for (int i = 0; i < 2; ++i) {
            WorldHost->ProcessAndFlush();
            View().HandleServerMessages(0);
        }
    };
    player->AddMoney(100000 - player->money, 0);
    exchange();

    // The won mission's notice, and its "go on": the global map, where a key makes the walk
    // home arrive, and home is the town.
    Send(1072);
    window->PostMessage(CMD_MENUCHOICE, CommandAfterMission, 0);
    RunPosted();
    ASSERT_EQ(window->ScreenFlags, ScreenGlobalMap);
    window->GlobalMapScreen->Draw();
    Send(WM_KEYDOWN, VK_SPACE);
    window->GlobalMapScreen->Draw();
    RunPosted();
    ASSERT_EQ(window->ScreenFlags, 0u);
    ASSERT_NE(window->TownScreen, nullptr);
    ASSERT_TRUE(window->TownScreen->IsActive());

    // The party is home: the hero alone, under its id, and nothing of the mission.
    ASSERT_NE(View().HeroUnit(), nullptr) << "the hero did not come home";
    EXPECT_EQ(View().HeroUnit()->id, heroId);
    View().Objects().ForEach([&](WORD, const std::unique_ptr<CGameObject>& o) {
        const CUnit* unit = AsUnit(o.get());
        ASSERT_NE(unit, nullptr) << "an object of the mission stayed";
        EXPECT_EQ(unit->owner, View().OwnPlayerIndex());
    });
    CPartyList party;
    party.Rebuild(View());
    ASSERT_GE(party.FindMainHero(), 0);
    EXPECT_EQ(party.heroes[size_t(party.FindMainHero())]->id, heroId);

    // The school: the sword's ring is priced by the host and taught for its price.
    auto click = [&](const CVisualObject& screen, POINT p) {
        const CRect r = screen.Rect();
        input.SetCursorPos(r.left + p.x, r.top + p.y);
        const LPARAM at = MAKELPARAM(r.left + p.x, r.top + p.y);
        Send(WM_MOUSEMOVE, 0, at);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
        Send(WM_LBUTTONUP, 0, at);
    };
    Send(1068);
    auto* school = dynamic_cast<CSchoolScreen*>(window->SchoolScreen);
    ASSERT_NE(school, nullptr);
    ASSERT_TRUE(school->IsActive()) << "the school found no hero";
    EXPECT_EQ(window->ScreenFlags, ScreenSchool);
    ASSERT_NE(school->Hero(), nullptr);
    EXPECT_EQ(school->Hero()->id, heroId);
    auto& hostHero = dynamic_cast<Humanoid&>(*player->hero.Get());
    const short blade = hostHero.damage.skills[kSkillBlade];
    click(*school, {240, 205});
    ASSERT_EQ(school->ChosenCode(), 1);
    exchange();
    EXPECT_EQ(school->Cost(), TrainingPrice(blade));
    // The won mission's payment came on top of the gold.
    const LONG beforeLesson = player->money;
    ASSERT_TRUE(school->Teach());
    exchange();
    EXPECT_EQ(hostHero.damage.skills[kSkillBlade], blade + 1);
    EXPECT_EQ(player->money, beforeLesson - TrainingPrice(blade));
    school->UpdateMoney();
    EXPECT_EQ(school->Money(), beforeLesson - TrainingPrice(blade));
    Send(WM_KEYDOWN, VK_ESCAPE);
    RunPosted();
    EXPECT_FALSE(school->IsActive());
    ASSERT_EQ(window->ScreenFlags, 0u);

    // The shop: the hero enters the host's shop as the customer, with its backpack.
    Send(1066);
    CShopScreen* shop = TheShopScreen();
    ASSERT_NE(shop, nullptr);
    ASSERT_TRUE(shop->IsShown()) << "the shop did not open";
    exchange();
    ASSERT_NE(shop->Customer(), nullptr);
    EXPECT_EQ(shop->Customer()->id, heroId);
    EXPECT_NE(host.CampaignShop()->Trade().FindInstance(*player->hero.Get()), nullptr);
    EXPECT_FALSE(shop->Customer()->items.empty()) << "no backpack in the shop";
    shop->Close();
    RunPosted();
    window->ScreenFlags = 0;

    // The inn at a level that hires (mission 30's, where kind 5 is on offer): a squad of kind
    // 5 hired, paid, and made by the host on leaving.
    TheCampaign().SetMission(30);
    TheCampaign().EnableMercenary(5);
    Send(1067);
    auto* inn = dynamic_cast<CInnScreen*>(window->InnScreen);
    ASSERT_NE(inn, nullptr);
    ASSERT_TRUE(inn->IsActive());
    int row = -1;
    for (int r = 0; r < inn->MercenaryRows(); ++r)
        if (inn->Rows()[size_t(r)].npc == 5)
            row = r;
    ASSERT_GE(row, 0);
    int count = 0, maximum = 0, price = 0;
    ASSERT_TRUE(inn->RowPrice(row, &count, &maximum, &price));
    ASSERT_GT(count, 0);
    inn->SelectRow(row);
    ASSERT_TRUE(inn->Hire());
    const LONG beforeHire = player->money;
    Send(WM_KEYDOWN, VK_ESCAPE);
    exchange();
    RunPosted();
    EXPECT_EQ(player->money, beforeHire - price);
    EXPECT_EQ(window->ScreenFlags, 0u);

    // The next mission: the same hero, one of it, and the hired squad under the player.
    Send(CommandMapBattle, 2);
    ASSERT_EQ(window->ScreenFlags & ScreenBattle, ScreenBattle);
    for (int i = 0; i < 4; ++i) {
        WorldHost->Tick();
        View().HandleServerMessages(0);
    }
    ASSERT_NE(View().HeroUnit(), nullptr);
    EXPECT_EQ(View().HeroUnit()->id, heroId);
    int heroes = 0, squad = 0;
    View().Objects().ForEach([&](WORD, const std::unique_ptr<CGameObject>& o) {
        const CUnit* unit = AsUnit(o.get());
        if (!unit || unit->owner != View().OwnPlayerIndex())
            return;
        heroes += (unit->unitFlags & UnitFlagHero) != 0;
        squad += unit->npcId == 5 && unit->lifeState == LifeAlive;
    });
    EXPECT_EQ(heroes, 1);
    EXPECT_EQ(squad, count);
    EXPECT_TRUE(View().HeroUnit()->hitPoints > 0);
}
