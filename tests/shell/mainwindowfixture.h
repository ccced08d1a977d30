// A main window built headless: the sample texts, a block-glyph font as Font1 and Font2, a
// hand-driven clock and input, and a screen factory whose objects record what reaches them and
// when they are freed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/msgqueue.h"
#include "platform/winmsg.h"
#include "shell/battleviewbase.h"
#include "shell/chatline.h"
#include "shell/mainwindow.h"
#include "shell/messagelog.h"
#include "shell/panel.h"
#include "shell/shellglobals.h"
#include "tests/shell/toolkitfixture.h"
#include "tests/support/tempdir.h"

namespace mainwindow_test {

// How often each object, by name, was freed.
inline std::map<std::string, int>* g_freed = nullptr;
inline void Freed(const std::string& name) {
    if (g_freed)
        ++(*g_freed)[name];
}

// Calls on the battle view that outlive it, when set.
inline std::vector<std::string>* g_viewCalls = nullptr;

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

// A panel that records the messages that reach it and its end.
class FakePanel : public CPanel {
public:
    FakePanel(std::string name, LONG id, const RECT& rect)
        : CPanel(id, rect), name(std::move(name)) {}
    ~FakePanel() override { Freed(name); }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back({message, wParam, lParam});
        return CPanel::HandleMessage(message, wParam, lParam);
    }
    void CreateChildren() override { ++childrenBuilt; }
    std::string name;
    std::vector<Seen> seen;
    int childrenBuilt = 0;
};

// A control that records what reaches it and answers with a chosen result.
class Recorder : public CVisualObject {
public:
    Recorder(LONG id, const RECT& rect, LRESULT answer = 0)
        : CVisualObject(id, rect), answer(answer) {}
    ~Recorder() override { Freed("recorder"); }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back({message, wParam, lParam});
        return answer;
    }
    std::vector<Seen> Of(UINT message) const {
        std::vector<Seen> out;
        for (const Seen& s : seen)
            if (s.message == message)
                out.push_back(s);
        return out;
    }
    LRESULT answer;
    std::vector<Seen> seen;
};

struct PlayerEntry {
    std::string name; // empty: no player
    int colour;
    bool computer = false;
};

class FakeBattleView : public CBattleViewBase {
public:
    explicit FakeBattleView(const RECT& rect) : CBattleViewBase(-1, rect) {}
    ~FakeBattleView() override { Freed("battleview"); }

    int PlayerCount() const override { return int(players.size()); }
    const char* PlayerName(int i) const override {
        return players[size_t(i)].name.empty() ? nullptr : players[size_t(i)].name.c_str();
    }
    int PlayerId(int i) const override { return 100 + i; }
    int PlayerColour(int i) const override { return players[size_t(i)].colour; }
    bool IsOwnPlayer(int i) const override { return i == 0; }
    bool IsComputerPlayer(int i) const override { return players[size_t(i)].computer; }

    BOOL HandleServerMessages(int stopType) override {
        serverCalls.push_back(stopType);
        if (onServerMessages)
            onServerMessages(stopType);
        return TRUE;
    }
    BOOL ConnectToServer() override { return TRUE; }
    void SendLogin() override {}
    BOOL JoinGame() override { return TRUE; }
    void SendChat(const char* text, int index) override { chats.push_back({text, index}); }
    void SendEvent4(int value) override { sent.push_back("event4 " + std::to_string(value)); }
    void SendEvent62(int) override {}
    void SendEvent63(int, int) override {}
    void SendEvent70(int value) override { sent.push_back("wimpy " + std::to_string(value)); }
    void SendEvent70b(int value) override { sent.push_back("autocast " + std::to_string(value)); }
    void SendEvent70c(int value) override { sent.push_back("formation " + std::to_string(value)); }
    void SendEvent70d(int value) override { debugKeys.push_back(value); }
    void SendRelations() override { sent.push_back("relations"); }
    void SendRelay(const char* text) override { sent.push_back(std::string("relay ") + text); }
    void SendSignal74() override {}
    void SendText7(const char* text) override { sent.push_back(std::string("text7 ") + text); }
    void SendWord50() override { sent.push_back("word50"); }
    void SendWord54() override { sent.push_back("word54"); }
    void ClearObjects(int all) override {
        if (g_viewCalls)
            g_viewCalls->push_back("clear objects " + std::to_string(all));
    }
    void CountPlayerObjects() override {}
    void EndMission() override {}
    void ScrollX(int cells) override { scrolls.push_back({cells, 0}); }
    void ScrollY(int cells) override { scrolls.push_back({0, cells}); }
    void ShowBottomBar() override { bottomBar = true; }
    void HideBottomBar() override { bottomBar = false; }
    void ShowSidePanel() override { sidePanel = true; }
    void HideSidePanel() override { sidePanel = false; }
    bool IsBottomBarShown() const override { return bottomBar; }
    bool IsSidePanelShown() const override { return sidePanel; }
    void StopLoopSounds() override {
        if (g_viewCalls)
            g_viewCalls->push_back("stop loop sounds");
    }
    void TalkToNpc(const char*) override {}
    WORD RelationWord(int id) const override {
        auto it = relations.find(id);
        return it == relations.end() ? 0 : it->second;
    }
    void SetRelationWord(int id, WORD word) override { relations[id] = word; }
    // The view's own part of a save.
    void FillBattleState(CBattleState& state) const override {
        if (!stateHeld)
            return;
        state.viewX = held.viewX;
        state.viewY = held.viewY;
        state.pressed = held.pressed;
        state.shortcuts = held.shortcuts;
        state.selection = held.selection;
        state.groups = held.groups;
        state.freeIndex = held.freeIndex;
        state.projectiles = held.projectiles;
        state.fogFirstState = held.fogFirstState;
        state.fogRuns = held.fogRuns;
    }
    bool ApplyBattleState(const CBattleState& state, bool full) override {
        applied.push_back({state, full});
        return applyAnswer;
    }

    std::vector<PlayerEntry> players;
    // What was sent to the host, in order.
    std::vector<std::string> sent;
    std::map<int, WORD> relations;
    // The state the view gives a save (when held) and the states put back.
    bool stateHeld = false;
    CBattleState held;
    std::vector<std::pair<CBattleState, bool>> applied;
    bool applyAnswer = true;
    std::vector<std::pair<std::string, int>> chats;
    std::vector<int> debugKeys;
    std::vector<int> serverCalls;
    std::function<void(int stopType)> onServerMessages;
    std::vector<std::pair<int, int>> scrolls;
    bool bottomBar = false;
    bool sidePanel = false;
};

// Every maker of the factory, each object named after its member.
inline CScreenFactory FakeFactory() {
    CScreenFactory f;
    auto panel = [](const char* name) {
        return
            [name](LONG id, const RECT& rect) -> CPanel* { return new FakePanel(name, id, rect); };
    };
    f.battleView = [](const RECT& rect) { return new FakeBattleView(rect); };
    f.rightColumn = panel("rightcolumn");
    f.miniMap = panel("minimap");
    f.commandPanel = panel("commandpanel");
    f.infoWindow = panel("infowindow");
    f.structureInfo = panel("structureinfo");
    f.backpackPanel = panel("backpack");
    f.quickItemBar = panel("quickitembar");
    f.shop = panel("shop");
    f.globalMap = panel("globalmap");
    f.mainMenu = panel("mainmenu");
    f.inn = panel("inn");
    f.school = panel("school");
    f.town = panel("town");
    f.credits = panel("credits");
    f.logo = panel("logo");
    f.heroCreate = panel("herocreate");
    f.heroList = panel("herolist");
    f.heroSelect = panel("heroselect");
    f.fameHall = panel("famehall");
    f.documents = panel("documents");
    f.amountDialog = [](LONG id, LONG x, LONG y) -> CPanel* {
        return new FakePanel("amount", id, CRect(x, y, x + 200, y + 100));
    };
    f.messageDialog = [](LONG id, const RECT& rect, const char* text, int, int) -> CPanel* {
        auto* dialog = new FakePanel("messagedialog", id, rect);
        dialog->SetText(text);
        return dialog;
    };
    return f;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TARVEL_CONFIG_DIR", (m_dir / "config").c_str(), 1);
        g_freed = &freed;
        platform::SetClockSource([this] { return now; });
        platform::SetInputBackend(&input);
        platform::DiscardAllMessages();
        RegisterConsoleTextRelease();
        m_savedFs =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("main.res");
        MountArchive("patch.res");
        LoadGameTexts();
        font = toolkit_test::MakeBlockFont();
        Font1 = Font2 = font.get();
        SessionMode = SessionSinglePlayer;
        CtrlDown = ShiftDown = AltDown = LeftButtonDown = 0;
    }
    void TearDown() override {
        window.reset();
        platform::DiscardAllMessages();
        Font1 = Font2 = nullptr;
        font.reset();
        FreeGameTexts();
        ReplaceFileSystem(std::move(m_savedFs));
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
        platform::SetInputBackend(nullptr);
        platform::SetClockSource(nullptr);
        g_freed = nullptr;
        SessionMode = SessionSinglePlayer;
        CtrlDown = ShiftDown = AltDown = LeftButtonDown = 0;
        ::unsetenv("TARVEL_CONFIG_DIR");
    }

    // A window of the size the command line asks for, its screens, and a headless display of
    // that size.
    void Open(const char* commandLine = "") {
        window = std::make_unique<CMainWindow>(commandLine);
        window->SetScreenFactory(FakeFactory());
        window->CreateScreens();
        platform::UseHeadlessVideo({});
        ASSERT_EQ(InitDisplay(), TRUE);
        view().MessageLog.SetRect(CRect(0, 0, 480, 480));
    }

    FakeBattleView& view() { return *static_cast<FakeBattleView*>(window->BattleView); }
    FakePanel* Panel(CPanel* p) { return static_cast<FakePanel*>(p); }

    // Calls the window procedure as the message loop would.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return window->WindowProc(message, wParam, lParam);
    }
    // Dispatches everything waiting; returns how many.
    int Pump() {
        int n = 0;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_QUIT)
                DispatchMessage(&msg);
            ++n;
        }
        return n;
    }
    // What was posted to the window since the last call, taken out of the queue.
    std::vector<Seen> TakePosted() {
        std::vector<Seen> posted;
        MSG msg;
        while (PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE))
            posted.push_back({msg.message, msg.wParam, msg.lParam});
        return posted;
    }

    // The application's loop on the hand-driven clock for `ms`: each idle pass followed by the
    // sleep the application takes after it (IdleWait; a pass at once counts a millisecond), or
    // by `pace` ms when pace is not 0 (a loop passing at that pace); `each` runs after every
    // pass. The passes taken.
    int RunLoop(DWORD ms, DWORD pace, const std::function<void()>& each = {}) {
        const DWORD end = now + ms;
        int passes = 0;
        while (static_cast<LONG>(end - now) > 0) {
            window->IdlePass();
            ++passes;
            if (each)
                each();
            now += pace != 0 ? pace : std::max<DWORD>(window->IdleWait(now), 1);
        }
        return passes;
    }

    testing_support::TempDir m_dir;
    std::map<std::string, int> freed;
    DWORD now = 100000;
    platform::CHeadlessInput input{1024, 768};
    std::unique_ptr<CGameFont16> font;
    std::unique_ptr<CMainWindow> window;

private:
    std::unique_ptr<CFileSystem> m_savedFs;
};

} // namespace mainwindow_test
