// Showing the full screens outside a battle, their music, and the main menu with the session
// starts of the command line.
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/core/gameglobals.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/pointer.h"
#include "foundation/sound/music.h"
#include "platform/diskpath.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/battleviewbase.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/panel.h"
#include "shell/shellglobals.h"
#include "shell/startup.h"
#include "shell/toolkitmsg.h"
#include "shell/worldhost.h"

namespace {

constexpr LONG kTownOrSchoolId = 1020;
// Stays in force when the command line gives no usable -serverid.
constexpr int kDefaultServerId = 28;
const RECT kMessageRect = {224, 160, 424, 328};

// The steps every show shares; the screen's own work runs between attaching and activating.
struct ShowSteps {
    bool dropTooltip = false;
    bool hideBottomBar = false;
    bool waitCursor = true;
    bool redraw = true;
};

} // namespace

// With keep set, a list that starts with the same track as the current one is left alone and
// merely resumed, so the tune isn't cut when a screen is shown again. Only the first tracks are
// compared, not the rest of the lists. An empty current list is always replaced.
void CMainWindow::PlayMusic(const std::vector<std::string>& playlist, bool keep) {
    if (!SoundSettings.MusicAvailable || !MusicPlayer || playlist.empty())
        return;
    const std::vector<std::string>& current = MusicPlayer->GetPlaylist();
    if (!(keep && !current.empty() && current.front() == playlist.front()))
        MusicPlayer->SetPlaylist(playlist);
    MusicPlayer->Resume();
}

// The twelve tracks run from B00 to B11. The list is set anew even when it is already playing.
void CMainWindow::PlayBattleMusic() {
    std::vector<std::string> list;
    for (int i = 0; i < 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "music\\B%02d.wav", i);
        list.emplace_back(name);
    }
    PlayMusic(list, false);
}

namespace {

// The order matters: the screen is attached first because Activate takes its parent's capture and
// focus, and own runs in between to prepare what the screen starts from. The flag is set last, so
// neither own nor Activate sees it unless own sets it. A null screen skips attaching and
// activating, but own, the redraw and the flag still happen.
void Show(CMainWindow& w, CPanel* screen, int flag, const ShowSteps& steps,
          const std::function<void()>& own = {}) {
    if (steps.dropTooltip && MousePointer.IsTooltipShown()) {
        MousePointer.EraseTooltip();
        w.RestoreCursorClip();
    }
    if (steps.hideBottomBar && w.BattleView && w.BattleView->IsBottomBarShown())
        w.BattleView->HideBottomBar();
    if (steps.waitCursor)
        SelectGameCursor(CursorWait);
    if (screen && w.RootControl)
        w.RootControl->AddChild(screen);
    if (own)
        own();
    if (screen)
        screen->Activate();
    if (steps.redraw && w.RootControl)
        w.RootControl->Redraw();
    w.ScreenFlags |= flag;
}

} // namespace

// Follows its own order instead of Show's: the shop's flag is already set when the screen
// activates, and SendWord50 goes out after the activation but before the redraw.
void CMainWindow::ShowShop() {
    if (MousePointer.IsTooltipShown()) {
        MousePointer.EraseTooltip();
        RestoreCursorClip();
    }
    if (BattleView && BattleView->IsBottomBarShown())
        BattleView->HideBottomBar();
    SelectGameCursor(CursorWait);
    if (ShopScreen && RootControl)
        RootControl->AddChild(ShopScreen);
    ScreenFlags |= ScreenShop;
    if (ShopScreen)
        ShopScreen->Activate();
    if (BattleView)
        BattleView->SendWord50();
    if (RootControl)
        RootControl->Redraw();
    PlayMusic({"music\\shop.wav"}, false);
    SelectGameCursor(CursorDefault);
}

void CMainWindow::ShowHeroList() {
    if (BattleView)
        BattleView->ShowInfoPicture();
    Show(*this, HeroListScreen, ScreenHeroList, {});
    SelectGameCursor(CursorDefault);
}

void CMainWindow::ShowFameHall() {
    Show(*this, FameHallScreen, ScreenFameHall, {});
    SelectGameCursor(CursorDefault);
}

void CMainWindow::ShowDocuments() {
    Show(*this, DocumentsScreen, ScreenDocuments, {.dropTooltip = true});
    SelectGameCursor(CursorDefault);
}

void CMainWindow::ShowGlobalMap() {
    Show(*this, GlobalMapScreen, ScreenGlobalMap, {});
    PlayMusic({"music\\map.wav"}, false);
    SelectGameCursor(CursorDefault);
}

void CMainWindow::ShowInn() {
    // The talk starts once the inn is attached but before it is activated.
    Show(*this, InnScreen, ScreenInn, {.hideBottomBar = true}, [this] {
        if (BattleView)
            BattleView->TalkToNpc("MOCKBA");
    });
    PlayMusic({"music\\inn.wav"}, false);
    SelectGameCursor(CursorDefault);
}

void CMainWindow::ShowSchool() {
    // The flag is set in the own step too, so that it is already there when the school activates;
    // Show setting it again changes nothing.
    Show(*this, SchoolScreen, ScreenSchool, {}, [this] { ScreenFlags |= ScreenSchool; });
    // A mage hears the master's tune first.
    const bool master = (Hero.flags & HeroFlagMage) != 0;
    // Both lists hold the same two tracks, and only their order depends on the class. With keep
    // false, each visit starts from the first of them.
    PlayMusic(master ? std::vector<std::string>{"music\\schoolm.wav", "music\\schoolw.wav"}
                     : std::vector<std::string>{"music\\schoolw.wav", "music\\schoolm.wav"},
              false);
    SelectGameCursor(CursorDefault);
}

// The town passes no flag, so ScreenFlags stays as it was. With keep true, coming back while the
// town's list is current goes on with the tune.
void CMainWindow::ShowTown() {
    ResetBattleLayout();
    Show(*this, TownScreen, 0, {});
    PlayMusic({"music\\Town.wav"}, true);
    SelectGameCursor(CursorDefault);
}

void CMainWindow::ShowCredits() {
    // No wait cursor is set, so none has to be replaced afterwards: the cursor stays as the caller
    // left it.
    Show(*this, CreditsScreen, ScreenCredits, {.waitCursor = false});
    PlayMusic({"music\\inn_ssi.wav"}, false);
}

void CMainWindow::ShowLogoScreen() {
    Show(*this, LogoScreen, ScreenLogo, {.waitCursor = false, .redraw = false});
}

void CMainWindow::ShowHeroCreate() {
    if (BattleView)
        BattleView->ShowInfoPicture();
    // The column is handed the view before the hero is selected and the screen is attached;
    // without a battle view it gets 0.
    if (RightColumn)
        RightColumn->HandleMessage(MessageViewReady, reinterpret_cast<WPARAM>(BattleView), 0);
    // The hero the screen builds is the one the column shows.
    if (BattleView) {
        BattleView->SelectHero(1);
        BattleView->CountPlayerObjects();
    }
    Show(*this, HeroCreateScreen, ScreenHeroCreate, {});
    SelectGameCursor(CursorDefault);
}

void CMainWindow::ShowHeroSelect() {
    if (RightColumn)
        RightColumn->HandleMessage(MessageViewReady, reinterpret_cast<WPARAM>(BattleView), 0);
    // The choice is handed over before Activate, so the screen comes up already filled. The shift
    // drops the lowest six flag bits: flags of 0xC0 are passed as 3.
    Show(*this, HeroSelectScreen, ScreenHeroSelect, {}, [this] {
        // The screen starts from the current hero: its name, the current level and its class
        // and sex.
        if (HeroSelectScreen && AppServices().setHeroChoice)
            AppServices().setHeroChoice(HeroSelectScreen, Hero.name, Level, Hero.flags >> 6);
    });
    PlayMusic({"music\\chrgen.wav"}, true);
    SelectGameCursor(CursorDefault);
}

// A null text is shown as an empty one. Without a dialog maker installed, the system's message box
// stands in.
void CMainWindow::ShowMessage(const char* text) {
    if (m_factory.messageDialog)
        ShowDialog(m_factory.messageDialog(1, kMessageRect, text ? text : "", 0, 0));
    else
        ::MessageBox(m_window, text ? text : "", "Tarvel", MB_OK);
}

// The entry is cleared first and filled only after a full parse, so a failed read leaves it blank
// rather than half filled or holding older lines.
bool CMainWindow::ReadServerList(const std::string& fileName) {
    ServerListEntry = {};
    std::ifstream in(platform::ToDiskPath(fileName), std::ios::binary);
    if (fileName.empty() || !in)
        return false;
    // Only the first three lines count; what lies past the longest they may be is not read.
    std::string bytes(ServerListReadLimit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the limit ends the read early; gcount tells how much arrived, and the
    // cut drops the unused zero bytes before parsing.
    bytes.resize(static_cast<size_t>(in.gcount()));
    std::array<std::string, 3> entry;
    if (!ParseServerList(bytes, &entry))
        return false;
    ServerListEntry = entry;
    return true;
}

// Puts the program back into its state outside a session, shows the menu, then acts on the command
// line's switches. This runs each time the menu is shown, not just at the start. The switches are
// tested one after another, and each one found posts its own command to the queue instead of
// running it here.
void CMainWindow::ShowMainMenu() {
    if (AppServices().readGeneralScenario)
        AppServices().readGeneralScenario();
    if (AppServices().loadStaticData)
        AppServices().loadStaticData();
    if (BattleView)
        BattleView->ForgetObjects();
    SelectGameCursor(CursorWait);
    // A town still attached is ended through its own message handler, before the layout is reset
    // and the menu takes its place.
    if (RootControl && RootControl->FindChild(kTownOrSchoolId) && TownScreen)
        TownScreen->HandleMessage(CMD_OK, 0, 0);
    ResetBattleLayout();
    // A missing service counts as no saves, and the menu then gets 0x10 instead of 0.
    const bool saves = AppServices().saveGamesExist && AppServices().saveGamesExist();
    if (MainMenuScreen && AppServices().setMenuButtons)
        AppServices().setMenuButtons(MainMenuScreen, saves ? 0 : 0x10);
    Show(*this, MainMenuScreen, ScreenMainMenu, {.waitCursor = false});
    DestroyWorldHost();
    SelectGameCursor(CursorSelect);
    PlayMusic({"music\\menu.wav"}, true);

    // Tells the menu which command the command line has chosen, as no click on it does so.
    auto chose = [this](int command) {
        if (MainMenuScreen && AppServices().menuChosen)
            AppServices().menuChosen(MainMenuScreen, command);
    };
    if (HasSwitch(m_commandLine, "-startserver")) {
        PostMessage(CommandSession, 0, 0);
        chose(CommandSession);
    }
    // The lower-case copy serves the searches for the description file and -tvsfile, so these
    // match in either case, and the file name is stored in lower case. The -serverid search uses
    // the line as typed.
    std::string lower = m_commandLine;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (HasSwitch(m_commandLine, "-internetserver")) {
        InternetServerId = kDefaultServerId;
        const size_t at = m_commandLine.find("-serverid");
        if (at != std::string::npos) {
            // The 9 skips the length of "-serverid", and strtol skips the blanks after it:
            // "-serverid 42" gives 42. Text that is no number gives 0, which the range check turns
            // away, leaving the default. The upper bound keeps the conversion to int in range
            // where long is wider.
            const long id = std::strtol(m_commandLine.c_str() + at + 9, nullptr, 10);
            if (id > 0 && id <= 0x7FFFFFFF)
                InternetServerId = static_cast<int>(id);
        }
        PostMessage(CommandInternetServer, 0, 0);
        chose(CommandSession);
        const size_t srv = lower.find(".srv");
        if (srv != std::string::npos) {
            // The name runs from the last blank before ".srv" to the end of the extension. In
            // "-internetserver duel.srv" the blank is at 15 and ".srv" at 20, so 8 characters from
            // 16 give "duel.srv". A name can't contain a blank, since only its last word would be
            // taken.
            const size_t blank = lower.rfind(' ', srv);
            const size_t from = blank == std::string::npos ? 0 : blank + 1;
            ServerDescriptionFile = lower.substr(from, srv + 4 - from);
        } else {
            ServerDescriptionFile = "default.srv";
        }
    } else {
        // Without the switch, no name from an earlier showing of the menu is left behind.
        ServerDescriptionFile.clear();
    }
    if (lower.find("-tvsfile") != std::string::npos) {
        // A list already read is kept, so returning to the menu doesn't read the file again.
        const bool empty = ServerListEntry[0].empty() && ServerListEntry[1].empty() &&
                           ServerListEntry[2].empty();
        // When the list can't be read, the user sees the message first, then the program is asked
        // to close, and the return keeps the server list command from being posted.
        if (empty && !ReadServerList(ServerListFile)) {
            RunMessageDialog(CRect(64, 100, 594, 380),
                             "The server list file can't be read, or a line of it is too long.",
                             0, 0);
            PostMessage(WM_CLOSE, 0, 0);
            return;
        }
        PostMessage(CommandServerList, 0, 0);
        chose(CommandSession);
    }
}
