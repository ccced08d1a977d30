// What the network games from the menus share in their tests: the game of each machine in its
// own process, window and virtual X display, played with its X server's mouse (XTest) on the
// sample data; the processes say what they did and saw in lines over pipes, each keeping its
// game running while it waits for another. Every datagram goes over 127.0.0.1.
#pragma once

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
#include <sys/stat.h>
#include <typeinfo>
#include <vector>

#include "battle/battleview.h"
#include "foundation/core/gameglobals.h"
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
#include "tests/shell/battlescreen.h"
#include "tests/shell/gamewindowfixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/virtualdisplay.h"

namespace netgame_support {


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

inline void SetText(HKEY key, const char* name, const std::string& text) {
    RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                  static_cast<DWORD>(text.size() + 1));
}

// A UDP port of 127.0.0.1 nobody holds at the moment (0 when none is found).
inline DWORD FreeLoopbackUdpPort() {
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

// The settings of the last game, on each machine: the session service takes and sends its
// datagrams on 127.0.0.1 alone, on the session port; the address is 127.0.0.1.
inline void SetTheNetworkSettings(DWORD port) {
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
    OtherProcess() = default;
    OtherProcess(OtherProcess&& o) noexcept : pid(o.pid) { o.pid = -1; }
    OtherProcess& operator=(OtherProcess&&) = delete;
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

class NetworkGameTest : public testing_support::GameWindowTest {
protected:
    void TearDown() override {
        CloseTheGame();
        m_others.clear();
        ForgetTheGamesLinks();
        if (!m_start.empty())
            SetStartDirectory(m_start.c_str());
        TheHeroList() = CHeroList();
        GameWindowTest::TearDown();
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

    // The message drivers are the program's, and keep the links the game gave them.
    static void ForgetTheGamesLinks() {
        for (CHLDriver* d : {&HostDriver(), &ClientDriver()}) {
            d->SetLlDriver(nullptr);
            d->LinkLocal(nullptr);
        }
    }

    // The game started, its start folder the player's, at the main menu in the focused window.
    void StartIn(const std::string& folder, const std::string& commandLine = kCommandLine) {
        ASSERT_NO_FATAL_FAILURE(StartTheGame(commandLine));
        char start[1024] = {};
        GetStartDirectory(start, static_cast<int>(sizeof start) - 1);
        m_start = start;
        SetStartDirectory(folder.c_str());
        ASSERT_NO_FATAL_FAILURE(AwaitTheMainMenu());
        ASSERT_NO_FATAL_FAILURE(FocusTheWindow());
    }

    // Another machine: a copy of this process made before any game started, with its own
    // display and pointer, settings and run-time folders (under the test's folder, by name),
    // which plays its part and ends, with code 1 when something failed. Its lines come and go
    // by the index returned.
    size_t Spawn(const std::string& name, const std::function<void()>& play) {
        int toOther[2], toThis[2];
        if (::pipe(toOther) != 0 || ::pipe(toThis) != 0) {
            ADD_FAILURE() << "no pipes for " << name;
            return 0;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (OtherProcess& o : m_others)
                o.pid = -1;
            m_others.clear();
            m_links.clear();
            ::close(toOther[1]);
            ::close(toThis[0]);
            m_links.emplace_back().Open(toOther[0], toThis[1]);
            ReadFilesOnYourOwn();
            BeAnother(name, play);
        }
        ::close(toOther[0]);
        ::close(toThis[1]);
        if (pid < 0) {
            ADD_FAILURE() << "no process for " << name;
            return 0;
        }
        m_others.emplace_back().pid = pid;
        m_links.emplace_back().Open(toThis[0], toOther[1]);
        return m_links.size() - 1;
    }

    // A game that ran in this process before the copy leaves its archives open (the file
    // system is the program's, for its whole life): a copy shares their read positions with
    // this process and every other copy, and their reads would mix. The copy opens each file
    // it has open for reading again, at the same place, under the same descriptor.
    static void ReadFilesOnYourOwn() {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            const int fd = std::atoi(entry.path().filename().c_str());
            struct stat st {};
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags < 0 || (flags & O_ACCMODE) != O_RDONLY || ::fstat(fd, &st) != 0 ||
                !S_ISREG(st.st_mode))
                continue;
            std::error_code error;
            const std::filesystem::path file = std::filesystem::read_symlink(entry.path(), error);
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            const int own = error ? -1 : ::open(file.c_str(), flags);
            if (own < 0)
                continue;
            if (at >= 0)
                ::lseek(own, at, SEEK_SET);
            ::dup2(own, fd);
            ::close(own);
        }
    }

    [[noreturn]] void BeAnother(const std::string& name, const std::function<void()>& play) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        (void)m_pointer.release();
        (void)m_display.release();
        m_display = std::make_unique<testing_support::VirtualDisplay>();
        if (!m_display->Name().empty())
            m_pointer = std::make_unique<testing_support::XPointer>(m_display->Name());
        if (m_pointer && m_pointer->Ok()) {
            ::setenv("DISPLAY", m_display->Name().c_str(), 1);
            ::setenv("TARVEL_CONFIG_DIR", (m_dir / (name + "-machine/config")).c_str(), 1);
            ::setenv("TARVEL_RUNTIME_DIR", (m_dir / (name + "-machine/run")).c_str(), 1);
            ::setenv("TARVEL_DATA_DIR", (m_dir / (name + "-machine/data")).c_str(), 1);
            SetTheNetworkSettings(m_port);
            if (!HasFailure())
                play();
        } else {
            ADD_FAILURE() << name << "'s virtual display did not start";
        }
        const bool failed = HasFailure();
        if (failed)
            Say("fail");
        CloseTheGame();
        m_pointer.reset();
        m_display.reset();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(failed ? 1 : 0);
    }

    void Say(const std::string& line, size_t peer = 0) const {
        if (peer < m_links.size())
            m_links[peer].Say(line);
    }
    void SayToAll(const std::string& line) const {
        for (const Link& l : m_links)
            l.Say(line);
    }
    // Whether the other process ended well, this game running meanwhile.
    ::testing::AssertionResult EndedWell(size_t peer) {
        if (peer >= m_others.size())
            return ::testing::AssertionFailure() << "no process " << peer;
        std::optional<int> status;
        PassesUntil([&] { return (status = m_others[peer].Ended()).has_value(); });
        if (!status)
            return ::testing::AssertionFailure() << "process " << peer << " did not end";
        if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
            return ::testing::AssertionFailure() << "process " << peer << " failed";
        return ::testing::AssertionSuccess();
    }

    // Passes of the game until done, in real time.
    bool PassesUntil(const std::function<bool()>& done, int seconds = kStepSeconds) {
        return PassesFor(done, seconds);
    }
    // Before this process's game starts: the other's next line that begins with the word; its
    // rest after the word.
    std::optional<std::string> AwaitBeforeTheGame(const std::string& word,
                                                  int seconds = kStepSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            while (const std::optional<std::string> line = m_links[0].Take())
                if (line->rfind(word, 0) == 0)
                    return line->size() > word.size() ? line->substr(word.size() + 1) : "";
            if (m_links[0].Closed())
                break;
            SDL_Delay(10);
        }
        return std::nullopt;
    }
    // The other process's next line that begins with the word, the game running meanwhile; its
    // rest after the word. Nothing when the other failed or ended, or nothing came in time.
    std::optional<std::string> Await(const std::string& word, size_t peer = 0,
                                     int seconds = kStepSeconds) {
        std::optional<std::string> got;
        if (peer >= m_links.size())
            return got;
        Link& link = m_links[peer];
        PassesUntil(
            [&] {
                while (const std::optional<std::string> line = link.Take()) {
                    if (*line == "fail")
                        m_otherFailed = true;
                    if (line->rfind(word, 0) == 0) {
                        got = line->size() > word.size() ? line->substr(word.size() + 1) : "";
                        return true;
                    }
                }
                return m_otherFailed || link.Closed();
            },
            seconds);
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
    // With `calledOff`, a click that something the game may show at any pass (a notice over the
    // battle) must not reach: it is not pressed once that holds, and a press made as it came is
    // released away from the point (a button clicks only on a release over it).
    ::testing::AssertionResult Click(POINT p, const std::function<bool()>& calledOff = {}) {
        // A player who clicks the same spot again soon means a double click; these clicks are
        // single ones.
        if (std::abs(p.x - m_lastClick.x) < kSameSpot && std::abs(p.y - m_lastClick.y) < kSameSpot)
            PassesUntil(
                [&] { return std::chrono::steady_clock::now() - m_lastTime > kDoubleClickTime; });
        const ::testing::AssertionResult done =
            calledOff ? ClickUnlessCalledOff(p, calledOff) : GameWindowTest::Click(p);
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
        // None once the game's window has closed.
        if (!Window().RootControl)
            return nullptr;
        const auto& children = Window().RootControl->Children();
        return children.empty() ? nullptr : dynamic_cast<T*>(children.back());
    }
    std::string TopName() {
        if (!Window().RootControl)
            return "no window";
        const auto& children = Window().RootControl->Children();
        if (children.empty())
            return "nothing";
        const CVisualObject& top = *children.back();
        return typeid(top).name();
    }
    CBattleView* View() { return dynamic_cast<CBattleView*>(Window().BattleView); }
    // What act does, with every question box that comes meanwhile answered with its first
    // button (yes); the questions' texts go to the list when one is given.
    void AnswerYes(const std::function<void()>& act, std::vector<std::string>* questions = nullptr) {
        const std::function<void()> pump = Window().InputPump();
        const CMessageDialog* answered = nullptr;
        Window().SetInputPump([&] {
            if (pump)
                pump();
            const CMessageDialog* box = Top<CMessageDialog>();
            if (!box || !box->IsActive() || box == answered)
                return;
            answered = box;
            if (questions)
                questions->push_back(box->Text());
            const POINT yes = Middle(box->FindChild(CTextDialog::FirstButtonId)->ScreenRect());
            m_pointer->MoveTo(m_windowX + yes.x, m_windowY + yes.y);
            m_pointerAt = yes;
            m_pointer->Press();
            m_pointer->Release();
        });
        act();
        Window().SetInputPump(pump);
    }
    // The names sorted, joined with commas.
    static std::string Names(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : ",") + name;
        return text;
    }
    // The host's lobby: a click on the row of the map of the file, which the lobby marks; its
    // title when asked for.
    void ChooseTheMap(const std::string& fileName, std::string* title = nullptr) {
        CMapSelectDialog* lobby = Lobby();
        ASSERT_NE(lobby, nullptr);
        const auto map = std::find_if(lobby->Maps().begin(), lobby->Maps().end(),
                                      [&](const MapInfo& m) { return m.fileName == fileName; });
        ASSERT_NE(map, lobby->Maps().end()) << fileName;
        const LONG row = static_cast<LONG>(map - lobby->Maps().begin());
        if (title)
            *title = map->title;
        CMapListBox* list = lobby->MapList();
        const CRect rows = list->ScreenRect();
        ASSERT_TRUE(Click(
            {rows.left + 60, rows.top + 2 + row * list->LineHeight() + list->LineHeight() / 2}));
        ASSERT_EQ(lobby->CurrentRow(), row);
    }
    // A joiner's lobby: the host's choice of map, relayed, is marked here too; then "follows".
    void FollowTheHostsChoice() {
        const std::optional<std::string> title = Await("chose");
        ASSERT_TRUE(title) << "the host did not choose a map";
        ASSERT_TRUE(PassesUntil([&] {
            CMapSelectDialog* lobby = Lobby();
            return lobby && lobby->CurrentRow() >= 0 &&
                   static_cast<size_t>(lobby->CurrentRow()) < lobby->Maps().size() &&
                   lobby->Maps()[static_cast<size_t>(lobby->CurrentRow())].title == *title;
        })) << "the lobby did not mark the map the host chose, "
            << *title;
        Say("follows");
    }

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
        const POINT p = battle_screen::CellPoint(*View(), cell);
        return p.x >= View()->ScreenRect().right - 16 ? POINT{-1, -1} : p;
    }
    // The middle of where the view drew the object (its pointer target).
    POINT ScreenPointOf(WORD id) { return battle_screen::ObjectPoint(*View(), id); }
    // The own hero selected with a click and sent cells along its row towards the map's middle
    // (where the other hero is) with a click there; the cell it stands on once it has stopped:
    // that one, or the nearest it could reach when a sack, a tree or the other hero holds it. A
    // click that a busy machine lost, or that met the view while it still moved, leaves the
    // hero where it was: the player clicks again.
    void SendTheHero(int cells, POINT* cell) {
        const CGameObject* hero = View()->HeroUnit();
        ASSERT_NE(hero, nullptr);
        const WORD id = hero->id;
        const POINT start{hero->posX >> 8, hero->posY >> 8};
        const POINT target{start.x < View()->mapWidth / 2 ? start.x + cells : start.x - cells,
                           start.y};
        for (int attempt = 1;; ++attempt) {
            if (View()->FirstSelected() != View()->HeroUnit()) {
                POINT at{-1, -1};
                ASSERT_TRUE(PassesUntil([&] { return (at = ScreenPointOf(id)).x >= 0; }))
                    << "the hero is not on the screen";
                ASSERT_TRUE(Click(at));
                ASSERT_TRUE(
                    PassesUntil([&] { return View()->FirstSelected() == View()->HeroUnit(); }))
                    << "the click did not select the hero";
            }
            const POINT point = ScreenPointOf(target);
            ASSERT_GE(point.x, 0) << "the cell " << target.x << ", " << target.y
                                  << " is not on the screen";
            ASSERT_TRUE(Click(point));
            // Until the hero stands on the cell, or has stood still for a while.
            POINT last{-1, -1};
            auto since = std::chrono::steady_clock::now();
            PassesUntil([&] {
                if (ShowsAt(id, target))
                    return true;
                const CGameObject* now = View() ? View()->ObjectAt(id) : nullptr;
                const POINT at = now ? POINT{now->posX >> 8, now->posY >> 8} : POINT{-1, -1};
                if (at.x != last.x || at.y != last.y) {
                    last = at;
                    since = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - since > std::chrono::seconds(4);
            });
            if (ShowsAt(id, target)) {
                *cell = target;
                return;
            }
            if (last.x >= 0 && (last.x != start.x || last.y != start.y)) {
                *cell = last;
                return;
            }
            ASSERT_LT(attempt, 3) << "the hero did not move towards " << target.x << ", "
                                  << target.y << "; it stands on " << last.x << ", " << last.y
                                  << ", the view's corner " << View()->originX << ", "
                                  << View()->originY;
        }
    }

    std::vector<Link> m_links;
    std::vector<OtherProcess> m_others;
    DWORD m_port = 0;
    bool m_otherFailed = false;
    ::testing::AssertionResult ClickUnlessCalledOff(POINT p, const std::function<bool()>& off) {
        if (off())
            return ::testing::AssertionSuccess();
        if (!MoveTo(p.x, p.y))
            return ::testing::AssertionFailure() << "the pointer did not reach " << p.x << ", "
                                                 << p.y;
        Pass();
        if (off())
            return ::testing::AssertionSuccess();
        m_pointer->Press();
        if (!AwaitMouse(WM_LBUTTONDOWN, p.x, p.y))
            return ::testing::AssertionFailure() << "the button press did not arrive";
        Pass();
        // The screen's corner, where no notice stands.
        const POINT release = off() ? POINT{2, 2} : p;
        if (!MoveTo(release.x, release.y))
            return ::testing::AssertionFailure() << "the pointer did not leave the notice";
        m_pointer->Release();
        if (!AwaitMouse(WM_LBUTTONUP, release.x, release.y))
            return ::testing::AssertionFailure() << "the button release did not arrive";
        Pass();
        return ::testing::AssertionSuccess();
    }

    POINT m_lastClick{-100, -100};
    POINT m_pointerAt{-1, -1};
    std::chrono::steady_clock::time_point m_lastTime{};
    std::string m_start;
};

} // namespace netgame_support
