// The lobby of a network game on the main window as the program builds it: the map list filled
// by the scan, the host's choice and its relay, a client that follows the host, OK only with a
// map to name, the chat and the players, the scan's messages of a closed lobby, and the
// lobby's picture in both 16-bit layouts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/text/font.h"
#include "frontend/frontendcommands.h"
#include "frontend/mapselect.h"
#include "frontend/textdialog.h"
#include "host/mapfile/mapformat.h"
#include "platform/winmsg.h"
#include "shell/gamecommands.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"
#include "tests/frontend/frontendwindow.h"
#include "tests/support/goldenpicture.h"

namespace {

using namespace frontend_test;
using namespace mainwindow_test;

void Put32(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void PutText(std::vector<BYTE>& out, const std::string& text, size_t n) {
    for (size_t i = 0; i < n; ++i)
        out.push_back(i < text.size() ? static_cast<BYTE>(text[i]) : 0);
}

// A map file of two blocks: tiles, then the general block.
std::vector<BYTE> MapFile(const std::string& title, DWORD side, DWORD slots, DWORD slots2,
                          const std::string& description) {
    std::vector<BYTE> general;
    Put32(general, side);
    Put32(general, side);
    general.insert(general.end(), 40, 0);
    PutText(general, title, 64);
    Put32(general, slots);
    Put32(general, slots2);
    PutText(general, description, 512);
    std::vector<BYTE> out;
    PutText(out, "M7R", 4);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 2);
    Put32(out, MapNewestVersion);
    auto block = [&out](DWORD kind, const std::vector<BYTE>& data) {
        for (DWORD v : {DWORD(0), DWORD(MapHeaderSize), DWORD(data.size()), kind, DWORD(0)})
            Put32(out, v);
        out.insert(out.end(), data.begin(), data.end());
    };
    block(MapBlockTiles, std::vector<BYTE>(32, 1));
    block(MapBlockGeneral, general);
    return out;
}

class Lobby : public FrontEndWindow {
protected:
    void SetUp() override {
        FrontEndWindow::SetUp();
        maps.Write("forest.tvm", MapFile("Forest", 80, 4, 2, "Trees\nand a river"));
        maps.Write("hills.tvm", MapFile("Green Hills", 48, 2, 2, "Two sides"));
        maps.Write("solo.tvm", MapFile("Solo", 48, 1, 1, "One side only"));
        maps.Write("marsh.tvm", MapFile("The Marsh", 64, 3, 1, ""));
        SetStartDirectory(maps.Path().c_str());
    }
    void TearDown() override {
        SetStartDirectory("");
        FrontEndWindow::TearDown();
    }
    // Leaving the lobby goes back to the join dialog, whose search over an unprepared transport
    // would ask the player about its failure: the join dialog is not these tests' matter.
    void OpenWindow(const char* commandLine = "", bool format555 = false) {
        FrontEndWindow::OpenWindow(commandLine, format555);
        window->SetGameCommandHandler([](UINT command, WPARAM wParam, LPARAM lParam) {
            if (command != CommandJoinOrServe)
                RunFrontEndCommand(command, wParam, lParam);
        });
    }

    // The lobby as command 1113 opens it, its scan run to the end.
    CMapSelectDialog* OpenLobby(int mode, bool format555 = false) {
        OpenWindow("", format555);
        SessionMode = mode;
        view().MessageLog.SetRect(CRect(0, 0, 480, 480));
        Send(CommandMapSelect);
        auto* lobby = dynamic_cast<CMapSelectDialog*>(window->MapSelectDialog);
        if (!lobby)
            return nullptr;
        FinishScan(*lobby);
        return lobby;
    }
    void FinishScan(CMapSelectDialog& lobby) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!lobby.ScanFinished() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Pump();
    }
    CMapSelectDialog* Current() { return dynamic_cast<CMapSelectDialog*>(window->MapSelectDialog); }
    CTextButton* Ok(CMapSelectDialog& lobby) {
        return static_cast<CTextButton*>(lobby.FindChild(CMapSelectDialog::OkId));
    }
    // A click on row n of the map list, as the mouse gives it.
    void ClickRow(CMapSelectDialog& lobby, LONG n) {
        CMapListBox* list = lobby.MapList();
        const CRect r = list->ScreenRect();
        list->OnLButtonDown(0, r.left + 40, r.top + 2 + n * list->LineHeight() + 2);
    }

    testing_support::TempDir maps;
};

TEST_F(Lobby, TheHostsListShowsTheMultiplayerMapsAndItsChoiceGoesToTheClients) {
    CMapSelectDialog* lobby = OpenLobby(SessionHostAndPlay);
    ASSERT_NE(lobby, nullptr);
    EXPECT_TRUE(lobby->IsHost());
    EXPECT_EQ(window->ScreenFlags & ScreenModal, ScreenModal);
    EXPECT_EQ(lobby->MapList()->Rows(),
              (std::vector<std::string>{"Forest#64x64#4#2", "Green Hills#32x32#2#2",
                                        "The Marsh#48x48#3#1"}));
    EXPECT_EQ(lobby->CurrentRow(), 0);
    EXPECT_EQ(lobby->MapList()->GetCurSel(), 0);
    EXPECT_TRUE(Ok(*lobby)->TestFlags(VoEnabled));
    EXPECT_EQ(view().sent, (std::vector<std::string>{"relay Forest"})) << "the first choice";

    ClickRow(*lobby, 2);
    EXPECT_EQ(lobby->CurrentRow(), 2);
    EXPECT_EQ(view().sent.back(), "relay The Marsh");
    // A relay that comes back to the host changes nothing.
    lobby->HandleMessage(MessageHostChoice, reinterpret_cast<WPARAM>("Forest"), 0);
    EXPECT_EQ(lobby->CurrentRow(), 2);
    // A player who comes in learns the choice.
    view().players.resize(17, {"", 0});
    view().players[16] = {"Newcomer", 2};
    window->RootControl->HandleMessage(MessagePlayersChanged, 0, 0);
    EXPECT_EQ(view().sent.back(), "relay The Marsh");
    EXPECT_EQ(lobby->PlayerList()->Rows(), (std::vector<std::string>{"Newcomer"}));

    // The map list's tooltip: the columns' headings, and the map's description under the title.
    const CRect r = lobby->MapList()->ScreenRect();
    EXPECT_EQ(lobby->MapList()->TooltipAt(r.left + 10, r.top + 4), "Trees#and a river");
    EXPECT_EQ(lobby->MapList()->TooltipAt(r.left + 310, r.top + 4), DialogText(134));
    EXPECT_EQ(lobby->MapList()->TooltipAt(r.left + 400, r.top + 4), DialogText(135));
    EXPECT_EQ(lobby->MapList()->TooltipAt(r.left + 430, r.top + 4), DialogText(136));
    EXPECT_EQ(lobby->MapList()->TooltipAt(r.left + 10, r.bottom - 4), "");

    // OK names the chosen map and starts the battle.
    Send(CMD_OK);
    EXPECT_EQ(window->MapFileName, "marsh.tvm");
    EXPECT_TRUE(lobby->ScanFinished());
    EXPECT_EQ(Posted(), (std::vector<UINT>{CMD_DIALOGDONE}));
    window->WindowProc(CMD_DIALOGDONE, reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(lobby)),
                       0);
    EXPECT_EQ(window->MapSelectDialog, nullptr);
    EXPECT_EQ(Posted(), (std::vector<UINT>{CommandWaitAndBattle}));
}

TEST_F(Lobby, AClientFollowsTheHostsChoiceAndCanNeitherChooseNorConfirm) {
    CMapSelectDialog* lobby = OpenLobby(SessionClient);
    ASSERT_NE(lobby, nullptr);
    EXPECT_FALSE(lobby->IsHost());
    EXPECT_FALSE(Ok(*lobby)->TestFlags(VoEnabled));
    EXPECT_TRUE(view().sent.empty()) << "a client relays nothing";

    // The host's relay moves the mark (the title matched ignoring case); an unknown title
    // leaves it.
    window->RootControl->HandleMessage(MessageHostChoice, reinterpret_cast<WPARAM>("green hills"),
                                       0);
    EXPECT_EQ(lobby->CurrentRow(), 1);
    window->RootControl->HandleMessage(MessageHostChoice, reinterpret_cast<WPARAM>("Nowhere"), 0);
    EXPECT_EQ(lobby->CurrentRow(), 1);
    // The client's own click moves its list's selection, never the host's mark.
    ClickRow(*lobby, 2);
    EXPECT_EQ(lobby->MapList()->GetCurSel(), 2);
    EXPECT_EQ(lobby->CurrentRow(), 1);
    EXPECT_TRUE(view().sent.empty());
    // OK, and a double click on the list, do nothing on a client.
    Send(CMD_OK);
    lobby->HandleMessage(TN_LISTDBLCLK, CMapSelectDialog::MapListId, 2);
    EXPECT_TRUE(lobby->IsActive());
    EXPECT_EQ(window->MapFileName, "");

    // The host starts the battle: the client's lobby ends by itself, the map name untouched.
    Send(MessageHostStarted);
    EXPECT_FALSE(lobby->IsActive());
    EXPECT_EQ(lobby->Result(), CMD_OK);
    EXPECT_TRUE(lobby->ScanFinished());
    EXPECT_EQ(Posted(), (std::vector<UINT>{CMD_DIALOGDONE}));
    window->WindowProc(CMD_DIALOGDONE, reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(lobby)),
                       0);
    EXPECT_EQ(window->MapSelectDialog, nullptr);
    EXPECT_EQ(window->MapFileName, "");
    EXPECT_EQ(Posted(), (std::vector<UINT>{CommandWaitAndBattle}));
}

// A choice that arrives before the client's scan found the map is kept until it does.
TEST_F(Lobby, AHostsChoiceThatArrivesBeforeTheMapIsKeptUntilTheScanFindsIt) {
    OpenWindow();
    SessionMode = SessionClient;
    Send(CommandMapSelect);
    CMapSelectDialog* lobby = Current();
    ASSERT_NE(lobby, nullptr);
    lobby->HandleMessage(MessageHostChoice, reinterpret_cast<WPARAM>("The Marsh"), 0);
    FinishScan(*lobby);
    EXPECT_EQ(lobby->CurrentRow(), 2);
}

TEST_F(Lobby, WithoutAMapOkNamesNothingAndCancelClosesTheGame) {
    SetStartDirectory(m_dir.Path().c_str());
    CMapSelectDialog* lobby = OpenLobby(SessionDedicatedServer);
    ASSERT_NE(lobby, nullptr);
    EXPECT_TRUE(lobby->Maps().empty());
    EXPECT_EQ(lobby->MapList()->GetCurSel(), -1);
    EXPECT_FALSE(Ok(*lobby)->TestFlags(VoEnabled));
    Send(CMD_OK);
    EXPECT_TRUE(lobby->IsActive());
    EXPECT_TRUE(Posted().empty());

    Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(lobby->Result(), CMD_CANCEL);
    Pump();
    EXPECT_EQ(window->MapSelectDialog, nullptr);
    EXPECT_EQ(window->MapFileName, "");
}

// The scan's messages still waiting when a lobby closes are passed over by the next lobby: it
// shows only its own folder's maps, and nothing leaks.
TEST_F(Lobby, TheScansMessagesOfAClosedLobbyAreNotShownInTheNextOne) {
    OpenWindow();
    SessionMode = SessionHostAndPlay;
    Send(CommandMapSelect);
    CMapSelectDialog* first = Current();
    ASSERT_NE(first, nullptr);
    const WPARAM firstScan = first->ScanNumber();
    // Its worker runs to the end; its notices wait in the queue, unread.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!first->ScanFinished() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Send(CMD_CANCEL);
    EXPECT_TRUE(first->Maps().empty());
    const std::vector<Seen> waiting = TakePosted();
    int notices = 0;
    for (const Seen& s : waiting)
        notices += s.message == MessageMapScanned && s.wParam == firstScan;
    EXPECT_GE(notices, 1);
    window->WindowProc(CMD_DIALOGDONE, reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(first)),
                       0);
    Pump();

    // The next lobby looks at a folder with one map; the old notices come after it opened.
    testing_support::TempDir other;
    other.Write("lone.tvm", MapFile("Lone Peak", 40, 2, 2, ""));
    SetStartDirectory(other.Path().c_str());
    Send(CommandMapSelect);
    CMapSelectDialog* second = Current();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->ScanNumber(), firstScan);
    for (const Seen& s : waiting)
        if (s.message == MessageMapScanned)
            Send(s.message, s.wParam, s.lParam);
    FinishScan(*second);
    EXPECT_EQ(second->MapList()->Rows(), (std::vector<std::string>{"Lone Peak#24x24#2#2"}));
}

TEST_F(Lobby, ChatLinesAndPlayersFollowTheLogAndThePlayerList) {
    CMapSelectDialog* lobby = OpenLobby(SessionClient);
    ASSERT_NE(lobby, nullptr);
    view().players.assign(19, {"", 0});
    view().players[1] = {"Wolves", 7, true};
    view().players[16] = {"Ann", 1};
    view().players[18] = {"Bob", 3};
    window->RootControl->HandleMessage(MessagePlayersChanged, 0, 0);
    EXPECT_EQ(lobby->PlayerList()->Rows(), (std::vector<std::string>{"Ann", "Bob"}));

    for (int i = 0; i < 8; ++i) {
        view().MessageLog.Add(("Ann: line " + std::to_string(i)).c_str(), TextRampGold, 10000);
        window->RootControl->HandleMessage(MessageChatLine, 0, 0);
    }
    CRampListBox* chat = lobby->ChatList();
    ASSERT_EQ(chat->GetCount(), 8);
    EXPECT_EQ(chat->Rows().back(), view().MessageLog.Line(view().MessageLog.Count() - 1));
    EXPECT_EQ(chat->Rows().back().rfind("Ann: line 7", 0), 0u);
    EXPECT_EQ(chat->RampOf(7), TextRampGold);

    // Enter in the chat input sends the line to everybody and empties the field.
    auto* input = static_cast<CChatInput*>(lobby->FindChild(CMapSelectDialog::ChatInputId));
    input->SetContents("hello all");
    input->OnKeyDown(VK_RETURN);
    EXPECT_EQ(view().chats, (std::vector<std::pair<std::string, int>>{{"hello all", 0}}));
    EXPECT_EQ(input->Contents(), "");
}

// The lobby with players and chat as the player sees it, in both 16-bit layouts.
TEST_F(Lobby, Pictures) {
    const std::string folder = testing_support::SourceDir() + "/tests/frontend/golden";
    for (const bool format555 : {false, true}) {
        OpenWindow("", format555);
        Font1 = Font2 = nullptr;
        LoadFonts();
        LoadInterfaceArt();
        LoadUnitCatalogue();
        SessionMode = SessionHostAndPlay;
        view().players.assign(19, {"", 0});
        view().players[16] = {"Ann", 1};
        view().players[17] = {"Bob", 3};
        view().players[18] = {"Carla", 5};
        view().MessageLog.SetRect(CRect(0, 0, 480, 480));
        Send(CommandMapSelect);
        CMapSelectDialog* lobby = Current();
        ASSERT_NE(lobby, nullptr);
        FinishScan(*lobby);
        for (const char* line :
             {"Ann: ready when you are", "Bob: the marsh, please", "Carla: fine by me"}) {
            view().MessageLog.Add(line, TextRampGold, 10000);
            window->RootControl->HandleMessage(MessageChatLine, 0, 0);
        }
        ClickRow(*lobby, 2);
        lobby->Redraw();
        // The dialog is a few pixels taller than a 640 x 480 screen: its part on the screen.
        CRect shown;
        shown.IntersectRect(lobby->ScreenRect(), CRect(0, 0, ScreenWidth, ScreenHeight));
        EXPECT_TRUE(
            testing_support::MatchesGolden(folder, format555 ? "lobby_555" : "lobby_565", shown));
        Send(CMD_CANCEL);
        Pump();
        FreeUnitCatalogue();
        FreeInterfaceArt();
        FreeFonts();
        Font1 = Font2 = font.get();
        CloseWindow();
    }
}

} // namespace
