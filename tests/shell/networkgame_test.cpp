// A network game from the menus, end to end, as two players on two machines play it: two
// processes of the game, each with its own window on SDL's X11 driver under a virtual X display of
// its own, each played with its X server's mouse (XTest), on the sample data. Every datagram goes
// over 127.0.0.1.
//
// This process hosts: Bob goes from the main menu's network button through the hero list, the
// protocol dialog (TCP/IP on the local network) and the address dialog to the join dialog, whose
// Host button starts the session and opens the lobby. The other process, a copy of this one made
// before either game started, joins: Ann goes the same way, her join dialog's search finds Bob's
// session and Join joins it. Both lobbies list both players; the host clicks the glade, the
// client's lobby marks the map the host relayed, the host's OK starts the battle in both. Bob
// sends his hero towards Ann's with a click and Ann's view shows the hero at its new cell; then
// Ann sends hers towards Bob's and Bob's view shows it there.
//
// The processes tell each other what they did and what they see in lines over two pipes; each
// keeps its game running while it waits for the other.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <typeinfo>
#include <vector>

#include "battle/battleview.h"
#include "foundation/gameglobals.h"
#include "frontend/herofile.h"
#include "frontend/herolist.h"
#include "frontend/herolistscreen.h"
#include "frontend/mapselect.h"
#include "frontend/netdialogs.h"
#include "frontend/textdialog.h"
#include "net/drivers.h"
#include "net/hldriver.h"
#include "platform/regstore.h"
#include "platform/session/sessionsettings.h"
#include "shell/mainwindow.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/textbutton.h"
#include "tests/shell/gamewindowfixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/virtualdisplay.h"

namespace {

constexpr const char* kCommandLine = "-window -noanimation -nomusic";
// The main menu's network button.
constexpr int kNetworkButton = 1;
constexpr const char* kLocalNetwork = "TCP/IP on the local network";
// How long each step may take in real time: generous, for a loaded machine with sanitizers.
constexpr int kStepSeconds = 40;
// Closer than this to the last click and sooner than SDL's double-click time, a click would
// be the second half of a double click.
constexpr LONG kSameSpot = 4;
constexpr auto kDoubleClickTime = std::chrono::milliseconds(600);

void SetText(HKEY key, const char* name, const std::string& text) {
    RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                  static_cast<DWORD>(text.size() + 1));
}

// A UDP port of 127.0.0.1 nobody holds at the moment (0 when none is found).
DWORD FreeLoopbackUdpPort() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    DWORD port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Lines of text between the two processes: one pipe in, one out.
class Link {
public:
    void Open(int in, int out) {
        m_in = in;
        m_out = out;
        ::fcntl(m_in, F_SETFL, ::fcntl(m_in, F_GETFL) | O_NONBLOCK);
    }
    void Say(const std::string& line) const {
        const std::string text = line + "\n";
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(m_out, text.data() + done, text.size() - done);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }
    // The next whole line that has come, if any.
    std::optional<std::string> Take() {
        char part[256];
        ssize_t n;
        while ((n = ::read(m_in, part, sizeof part)) > 0)
            m_buffer.append(part, static_cast<size_t>(n));
        if (n == 0)
            m_closed = true;
        const size_t newline = m_buffer.find('\n');
        if (newline == std::string::npos)
            return std::nullopt;
        std::string line = m_buffer.substr(0, newline);
        m_buffer.erase(0, newline + 1);
        return line;
    }
    // The other process closed its end (it ended).
    bool Closed() const { return m_closed; }

private:
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    bool m_closed = false;
};

// The other process: killed and waited for when the test leaves early.
struct OtherProcess {
    pid_t pid = -1;
    ~OtherProcess() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Its wait status once it has ended, else nothing.
    std::optional<int> Ended() {
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return status;
        }
        return std::nullopt;
    }
};

class NetworkGame : public testing_support::GameWindowTest {
protected:
    void TearDown() override {
        CloseTheGame();
        // The message drivers are the program's, and keep the links the game gave them.
        for (CHLDriver* d : {&HostDriver(), &ClientDriver()}) {
            d->SetLlDriver(nullptr);
            d->LinkLocal(nullptr);
        }
        if (!m_start.empty())
            SetStartDirectory(m_start.c_str());
        TheHeroList() = CHeroList();
        GameWindowTest::TearDown();
    }

    // The settings of the last game, on each machine: the session service takes and sends its
    // datagrams on 127.0.0.1 alone, on the session port; the address is 127.0.0.1.
    static void SetTheNetworkSettings(DWORD port) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSessionSettingsKey, &key), ERROR_SUCCESS);
        SetText(key, "BroadcastAddress", "127.0.0.1");
        SetText(key, "BindAddress", "127.0.0.1");
        RegSetValueEx(key, "Port", REG_DWORD, reinterpret_cast<const BYTE*>(&port), 4);
        RegCloseKey(key);
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, ProductKey, &key), ERROR_SUCCESS);
        SetText(key, "lastip", "127.0.0.1");
        RegCloseKey(key);
    }

    // A player's folder: a finished hero of the name in its hero file, and the sample maps that
    // the lobby lists.
    std::string PlayerFolder(const std::string& name) {
        const std::string folder = m_dir.MakeDir(name);
        CHeroFile hero;
        SetFieldText(hero.name, name.c_str());
        hero.recordFlags = HeroRecordShort | HeroRecordCompleted;
        hero.body = hero.reaction = hero.mind = hero.spirit = 25;
        hero.skill = 1;
        hero.face = 1;
        const std::vector<BYTE> bytes = HeroFileBytes(hero);
        testing_support::TempDir::WriteTo(folder + "/" + CHeroList::GetFileName(0),
                                          std::string(bytes.begin(), bytes.end()));
        for (const char* map : {"glade.tvm", "fords.tvm"})
            std::filesystem::copy_file(testing_support::GameDir() + "/" + map, folder + "/" + map);
        return folder;
    }

    // The game started, its start folder the player's, at the main menu in the focused window.
    void StartIn(const std::string& folder) {
        ASSERT_NO_FATAL_FAILURE(StartTheGame(kCommandLine));
        char start[1024] = {};
        GetStartDirectory(start, static_cast<int>(sizeof start) - 1);
        m_start = start;
        SetStartDirectory(folder.c_str());
        ASSERT_NO_FATAL_FAILURE(AwaitTheMainMenu());
        ASSERT_NO_FATAL_FAILURE(FocusTheWindow());
    }

    // This process as the joining machine: its own display and pointer (the ones it was made
    // with are the host's), its own settings and run-time folders; the client's part, then the
    // game closed and the process ended, with code 1 when something failed.
    [[noreturn]] void BeTheClient(const std::string& folder) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        (void)m_pointer.release();
        (void)m_display.release();
        m_display = std::make_unique<testing_support::VirtualDisplay>();
        if (!m_display->Name().empty())
            m_pointer = std::make_unique<testing_support::XPointer>(m_display->Name());
        if (m_pointer && m_pointer->Ok()) {
            ::setenv("DISPLAY", m_display->Name().c_str(), 1);
            ::setenv("TARVEL_CONFIG_DIR", (m_dir / "client/config").c_str(), 1);
            ::setenv("TARVEL_RUNTIME_DIR", (m_dir / "client/run").c_str(), 1);
            ::setenv("TARVEL_DATA_DIR", (m_dir / "client/data").c_str(), 1);
            SetTheNetworkSettings(m_port);
            if (!HasFailure())
                PlayTheClient(folder);
        } else {
            ADD_FAILURE() << "the client's virtual display did not start";
        }
        const bool failed = HasFailure();
        if (failed)
            m_link.Say("fail");
        CloseTheGame();
        m_pointer.reset();
        m_display.reset();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(failed ? 1 : 0);
    }

    // Passes of the game until done, in real time.
    bool PassesUntil(const std::function<bool()>& done, int seconds = kStepSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end && !m_quit) {
            if (done())
                return true;
            Pass();
            SDL_Delay(1);
        }
        return done();
    }
    // The other process's next line that begins with the word, the game running meanwhile; its
    // rest after the word. Nothing when the other failed or ended, or nothing came in time.
    std::optional<std::string> Await(const std::string& word) {
        std::optional<std::string> got;
        PassesUntil([&] {
            while (const std::optional<std::string> line = m_link.Take()) {
                if (*line == "fail")
                    m_otherFailed = true;
                if (line->rfind(word, 0) == 0) {
                    got = line->size() > word.size() ? line->substr(word.size() + 1) : "";
                    return true;
                }
            }
            return m_otherFailed || m_link.Closed();
        });
        return got;
    }

    // The X server's pointer to a point of the game's screen; a pointer already there does not
    // move (the X server sends no motion).
    bool MoveTo(LONG x, LONG y) override {
        if (x == m_pointerAt.x && y == m_pointerAt.y)
            return true;
        if (!GameWindowTest::MoveTo(x, y))
            return false;
        m_pointerAt = {x, y};
        return true;
    }
    ::testing::AssertionResult Click(POINT p) {
        // A player who clicks the same spot again soon means a double click; these clicks are
        // single ones.
        if (std::abs(p.x - m_lastClick.x) < kSameSpot && std::abs(p.y - m_lastClick.y) < kSameSpot)
            PassesUntil(
                [&] { return std::chrono::steady_clock::now() - m_lastTime > kDoubleClickTime; });
        const ::testing::AssertionResult done = GameWindowTest::Click(p);
        m_lastClick = p;
        m_lastTime = std::chrono::steady_clock::now();
        return done;
    }
    ::testing::AssertionResult ClickOn(const CVisualObject* control) {
        if (!control)
            return ::testing::AssertionFailure() << "no such control";
        return Click(Middle(control->ScreenRect()));
    }
    template <typename T>
    T* Top() {
        const auto& children = Window().RootControl->Children();
        return children.empty() ? nullptr : dynamic_cast<T*>(children.back());
    }
    std::string TopName() {
        const auto& children = Window().RootControl->Children();
        if (children.empty())
            return "nothing";
        const CVisualObject& top = *children.back();
        return typeid(top).name();
    }
    CBattleView* View() { return dynamic_cast<CBattleView*>(Window().BattleView); }
    CMapSelectDialog* Lobby() { return dynamic_cast<CMapSelectDialog*>(Window().MapSelectDialog); }

    // From the main menu's network button through the hero list, the protocol dialog and the
    // address dialog to the join dialog, its first search done.
    void ToTheJoinDialog(const std::string& hero) {
        const POINT network = MenuButtonPoint(kNetworkButton);
        ASSERT_GE(network.x, 0) << "the main menu is not there";
        ASSERT_TRUE(Click(network));
        ASSERT_TRUE(PassesUntil([&] { return (Window().ScreenFlags & ScreenHeroList) != 0; }))
            << "the hero list did not open";
        auto* list = dynamic_cast<CHeroListScreen*>(Window().HeroListScreen);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(TheHeroList().names.front(), hero);
        ASSERT_TRUE(Click(Middle(list->Buttons()->ButtonRect(0))));
        ASSERT_TRUE(PassesUntil([&] { return Top<CProtocolDialog>() != nullptr; }))
            << "the protocol dialog did not open";
        CProtocolDialog* protocol = Top<CProtocolDialog>();
        EXPECT_EQ(Window().Hero.name, hero);
        const std::vector<std::string> rows = protocol->List()->Rows();
        const auto tcp = std::find(rows.begin(), rows.end(), kLocalNetwork);
        ASSERT_NE(tcp, rows.end());
        const LONG row = static_cast<LONG>(tcp - rows.begin());
        const CRect listRect = protocol->List()->ScreenRect();
        const LONG line = protocol->List()->LineHeight();
        ASSERT_TRUE(Click({listRect.left + 40, listRect.top + row * line + line / 2}));
        ASSERT_EQ(protocol->List()->GetCurSel(), row);
        ASSERT_TRUE(ClickOn(protocol->FindChild(CTextDialog::FirstButtonId)));
        ASSERT_TRUE(PassesUntil([&] { return Top<CAddressDialog>() != nullptr; }))
            << "the address dialog did not open";
        CAddressDialog* address = Top<CAddressDialog>();
        ASSERT_TRUE(ClickOn(address->FindChild(CTextDialog::FirstButtonId)));
        ASSERT_TRUE(PassesUntil([&] {
            const CJoinGameDialog* join = Top<CJoinGameDialog>();
            return join && !join->IsSearching();
        })) << "the join dialog did not open; on top: "
            << TopName();
    }

    // The names the lobby lists as its players, in order.
    std::vector<std::string> LobbyPlayers() {
        CMapSelectDialog* lobby = Lobby();
        return lobby ? lobby->PlayerList()->Rows() : std::vector<std::string>{};
    }
    static bool BothPlayers(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names == std::vector<std::string>{"Ann", "Bob"};
    }

    bool InTheBattle() {
        return Window().ScreenFlags == ScreenBattle && View() && View()->Ready &&
               View()->HeroUnit();
    }
    // Whether this view shows the object standing on the cell (where the host last placed it).
    bool ShowsAt(WORD id, POINT cell) {
        const CGameObject* object = View() ? View()->ObjectAt(id) : nullptr;
        return object && (object->posX >> 8) == cell.x && (object->posY >> 8) == cell.y;
    }
    // The middle of a map cell on the screen, where the view's own row test finds the cell;
    // x is -1 when the cell is not on the view's part of the screen.
    POINT ScreenPointOf(POINT cell) {
        const CBattleView& v = *View();
        const LONG x = (cell.x - v.originX) * 32 + 16;
        if (x < 0 || x >= v.ScreenRect().right - 16)
            return {-1, -1};
        LONG top = -1, bottom = -1;
        for (LONG y = 0; y < ScreenHeight; ++y)
            if (v.RowAtScreenY(x, y) == cell.y - v.originY) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        return top < 0 ? POINT{-1, -1} : POINT{x, (top + bottom) / 2};
    }
    // The middle of where the view drew the object (its pointer target).
    POINT ScreenPointOf(WORD id) {
        for (const auto& e : View()->hitList)
            if (e.id == id)
                return {(e.rect.left + e.rect.right) / 2, (e.rect.top + e.rect.bottom) / 2};
        return {-1, -1};
    }
    // The own hero selected with a click and sent cells along its row towards the map's middle
    // (where the other hero is) with a click there; the cell once the hero stands on it.
    void SendTheHero(int cells, POINT* cell) {
        const CGameObject* hero = View()->HeroUnit();
        ASSERT_NE(hero, nullptr);
        const WORD id = hero->id;
        if (View()->FirstSelected() != hero) {
            POINT at{-1, -1};
            ASSERT_TRUE(PassesUntil([&] { return (at = ScreenPointOf(id)).x >= 0; }))
                << "the hero is not on the screen";
            ASSERT_TRUE(Click(at));
            ASSERT_TRUE(PassesUntil([&] { return View()->FirstSelected() == View()->HeroUnit(); }))
                << "the click did not select the hero";
        }
        const int x = hero->posX >> 8;
        *cell = {x < View()->mapWidth / 2 ? x + cells : x - cells, hero->posY >> 8};
        const POINT target = ScreenPointOf(*cell);
        ASSERT_GE(target.x, 0) << "the cell " << cell->x << ", " << cell->y
                               << " is not on the screen";
        ASSERT_TRUE(Click(target));
        ASSERT_TRUE(PassesUntil([&] { return ShowsAt(id, *cell); }))
            << "the hero did not reach " << cell->x << ", " << cell->y;
    }

    // Ann's part: joins the session that Bob hosts, meets him in the lobby, follows his choice
    // of map into the battle, watches his hero move and moves her own.
    void PlayTheClient(const std::string& folder) {
        ASSERT_NO_FATAL_FAILURE(StartIn(folder));
        ASSERT_NO_FATAL_FAILURE(ToTheJoinDialog("Ann"));
        ASSERT_TRUE(Await("hosting")) << "the host did not start its session";
        // Searches until Bob's session is listed.
        CJoinGameDialog* join = Top<CJoinGameDialog>();
        ASSERT_NE(join, nullptr);
        const auto searchBy = std::chrono::steady_clock::now() + std::chrono::seconds(kStepSeconds);
        while (join->Sessions()->Rows().empty() && std::chrono::steady_clock::now() < searchBy) {
            ASSERT_TRUE(ClickOn(join->FindChild(CJoinGameDialog::RefreshId)));
            PassesUntil([&] { return !join->IsSearching(); });
        }
        ASSERT_EQ(join->Sessions()->Rows(), std::vector<std::string>{"Bob"});
        EXPECT_EQ(join->Players()->Rows(), std::vector<std::string>{"Bob"});

        // Join; the question whether a hero new to this server goes on is answered with yes.
        const std::function<void()> pump = Window().InputPump();
        std::vector<std::string> questions;
        const CMessageDialog* answered = nullptr;
        Window().SetInputPump([&] {
            if (pump)
                pump();
            const CMessageDialog* box = Top<CMessageDialog>();
            if (!box || !box->IsActive() || box == answered)
                return;
            answered = box;
            questions.push_back(box->Text());
            const POINT yes = Middle(box->FindChild(CTextDialog::FirstButtonId)->ScreenRect());
            m_pointer->MoveTo(m_windowX + yes.x, m_windowY + yes.y);
            m_pointerAt = yes;
            m_pointer->Press();
            m_pointer->Release();
        });
        ASSERT_TRUE(ClickOn(join->JoinButton()));
        const bool met = PassesUntil([&] { return BothPlayers(LobbyPlayers()); });
        Window().SetInputPump(pump);
        ASSERT_TRUE(met) << "the lobby did not list both players; questions asked: "
                         << questions.size();
        EXPECT_FALSE(Lobby()->IsHost());
        std::vector<std::string> players = LobbyPlayers();
        std::sort(players.begin(), players.end());
        std::string names;
        for (const std::string& name : players)
            names += (names.empty() ? "" : ",") + name;
        m_link.Say("lobby " + names);

        // The host's choice of map, relayed, marks the map in this lobby.
        const std::optional<std::string> title = Await("chose");
        ASSERT_TRUE(title) << "the host did not choose a map";
        ASSERT_TRUE(PassesUntil([&] {
            CMapSelectDialog* lobby = Lobby();
            return lobby && lobby->CurrentRow() >= 0 &&
                   static_cast<size_t>(lobby->CurrentRow()) < lobby->Maps().size() &&
                   lobby->Maps()[static_cast<size_t>(lobby->CurrentRow())].title == *title;
        })) << "the lobby did not mark the map the host chose, "
            << *title;
        m_link.Say("follows");

        // The host's OK: this lobby ends by itself and the battle starts.
        ASSERT_TRUE(PassesUntil([&] { return InTheBattle(); })) << "the battle did not start";
        EXPECT_EQ(Window().MapSelectDialog, nullptr);
        m_link.Say("battle " + std::to_string(View()->HeroUnit()->id));

        // Bob's hero, moved by Bob, stands at its new cell in this view.
        const std::optional<std::string> moved = Await("moved");
        ASSERT_TRUE(moved) << "the host's hero did not move";
        std::istringstream words(*moved);
        int id = 0;
        POINT cell{};
        words >> id >> cell.x >> cell.y;
        ASSERT_TRUE(PassesUntil([&] { return ShowsAt(static_cast<WORD>(id), cell); }))
            << "this view does not show the host's hero at " << cell.x << ", " << cell.y;
        m_link.Say("seen");

        // Ann's hero walks towards Bob's.
        ASSERT_NO_FATAL_FAILURE(SendTheHero(4, &cell));
        m_link.Say("moved " + std::to_string(View()->HeroUnit()->id) + " " +
                   std::to_string(cell.x) + " " + std::to_string(cell.y));
        ASSERT_TRUE(Await("bye"));
    }

    Link m_link;
    DWORD m_port = 0;
    bool m_otherFailed = false;
    POINT m_lastClick{-100, -100};
    POINT m_pointerAt{-1, -1};
    std::chrono::steady_clock::time_point m_lastTime{};
    std::string m_start;
};

TEST_F(NetworkGame, TwoMachinesMeetInTheLobbyAndSeeEachOthersHeroMove) {
    // The session port, one nobody holds.
    m_port = FreeLoopbackUdpPort();
    ASSERT_NE(m_port, 0u) << "no free UDP port on 127.0.0.1";
    ASSERT_NO_FATAL_FAILURE(SetTheNetworkSettings(m_port));
    const std::string bob = PlayerFolder("Bob");
    const std::string ann = PlayerFolder("Ann");
    int toClient[2], toHost[2];
    ASSERT_EQ(::pipe(toClient), 0);
    ASSERT_EQ(::pipe(toHost), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    OtherProcess client;
    client.pid = ::fork();
    ASSERT_GE(client.pid, 0);
    if (client.pid == 0) {
        client.pid = -1;
        ::close(toClient[1]);
        ::close(toHost[0]);
        m_link.Open(toClient[0], toHost[1]);
        BeTheClient(ann);
    }
    ::close(toClient[0]);
    ::close(toHost[1]);
    m_link.Open(toHost[0], toClient[1]);

    // Bob hosts from the join dialog; the lobby lists the sample maps.
    ASSERT_NO_FATAL_FAILURE(StartIn(bob));
    ASSERT_NO_FATAL_FAILURE(ToTheJoinDialog("Bob"));
    ASSERT_TRUE(ClickOn(Top<CJoinGameDialog>()->FindChild(CJoinGameDialog::HostId)));
    ASSERT_TRUE(PassesUntil([&] { return Lobby() && Lobby()->Maps().size() == 2; }))
        << "the lobby did not open with the sample maps";
    EXPECT_EQ(SessionMode, SessionHostAndPlay);
    EXPECT_TRUE(Lobby()->IsHost());
    m_link.Say("hosting");

    // Ann joins: both lobbies list both players.
    const std::optional<std::string> theirs = Await("lobby");
    ASSERT_TRUE(theirs) << "the client did not reach the lobby";
    EXPECT_EQ(*theirs, "Ann,Bob") << "the client's lobby lists " << *theirs;
    ASSERT_TRUE(PassesUntil([&] { return BothPlayers(LobbyPlayers()); }))
        << "the host's lobby did not list both players";

    // The glade clicked: its mark goes to the client's lobby too; then OK.
    CMapSelectDialog* lobby = Lobby();
    const auto glade = std::find_if(lobby->Maps().begin(), lobby->Maps().end(),
                                    [](const MapInfo& m) { return m.fileName == "glade.tvm"; });
    ASSERT_NE(glade, lobby->Maps().end());
    const LONG row = static_cast<LONG>(glade - lobby->Maps().begin());
    const std::string title = glade->title;
    CMapListBox* list = lobby->MapList();
    const CRect rows = list->ScreenRect();
    ASSERT_TRUE(
        Click({rows.left + 60, rows.top + 2 + row * list->LineHeight() + list->LineHeight() / 2}));
    ASSERT_EQ(lobby->CurrentRow(), row);
    m_link.Say("chose " + title);
    ASSERT_TRUE(Await("follows")) << "the client's lobby did not follow the host's choice";
    ASSERT_TRUE(ClickOn(lobby->FindChild(CMapSelectDialog::OkId)));
    ASSERT_TRUE(PassesUntil([&] { return InTheBattle(); })) << "the battle did not start";
    EXPECT_EQ(Window().MapFileName, "glade.tvm");
    const std::optional<std::string> theirHero = Await("battle");
    ASSERT_TRUE(theirHero) << "the client did not reach the battle";

    // Bob's hero walks towards Ann's; the client's view shows it there.
    POINT cell{};
    ASSERT_NO_FATAL_FAILURE(SendTheHero(4, &cell));
    m_link.Say("moved " + std::to_string(View()->HeroUnit()->id) + " " + std::to_string(cell.x) +
               " " + std::to_string(cell.y));
    ASSERT_TRUE(Await("seen")) << "the client's view did not show the host's hero move";

    // Ann's hero walks towards Bob's; this view shows it there.
    const std::optional<std::string> moved = Await("moved");
    ASSERT_TRUE(moved) << "the client's hero did not move";
    std::istringstream words(*moved);
    int id = 0;
    words >> id >> cell.x >> cell.y;
    EXPECT_EQ(std::to_string(id), *theirHero);
    EXPECT_TRUE(PassesUntil([&] { return ShowsAt(static_cast<WORD>(id), cell); }))
        << "this view does not show the client's hero at " << cell.x << ", " << cell.y;

    // The client closes its game and ends well.
    m_link.Say("bye");
    std::optional<int> status;
    PassesUntil([&] { return (status = client.Ended()).has_value(); });
    ASSERT_TRUE(status) << "the client did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the client failed";
    EXPECT_FALSE(m_otherFailed);
    EXPECT_TRUE(InTime()) << "the test took longer than its deadline";
}

} // namespace
