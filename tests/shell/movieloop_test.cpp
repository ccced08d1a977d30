// The movie loops and the modal loop of the main window, over scripted movies and a scripted
// event queue (the input pump posts the test's events and moves the clock on).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/graphics/pointer.h"
#include "foundation/text/texttable.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "shell/toolkitmsg.h"
#include "tests/shell/mainwindowfixture.h"
#include "tests/support/scripteddecoder.h"

namespace mainwindow_test {
namespace {

const char* const kVelkor = "video4\\logos\\velkor.smk";
const char* const kDrasta = "video4\\logos\\drasta.smk";
const char* const kOrvenn = "video4\\logos\\orvenn.smk";

class MovieLoop : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        AddSearchPath(m_dir.Path().c_str());
        for (const char* logo :
             {"video4/logos/velkor.smk", "video4/logos/drasta.smk", "video4/logos/orvenn.smk"})
            m_dir.Write(logo, "movie");
        movies.fallback.frames = 4;
        m_videoSet = VideoSetName;
        m_moviesAvailable = MoviesAvailable;
        VideoSetName = "video4";
        MoviesAvailable = 1;
        Open();
        // Every pass of a local loop: 10 ms later, and the event due at this frame, if any.
        window->SetInputPump([this] {
            now += 10;
            if (onPump)
                onPump();
        });
        window->SetGameCommandHandler([this](UINT command, WPARAM wParam, LPARAM) {
            commands.push_back({command, wParam});
        });
    }
    void TearDown() override {
        AppServices() = CAppServices{};
        VideoSetName = m_videoSet;
        MoviesAvailable = m_moviesAvailable;
        LastCutScene = 2;
        MainWindowTest::TearDown();
    }

    // Posts the message once, when the movie reaches the frame.
    void PostAt(const std::string& movie, LONG frame, UINT message) {
        movies.onFrame = [=, this, done = false](const std::string& name, LONG f) mutable {
            if (!done && name == movie && f == frame) {
                done = true;
                ::PostMessage(window->Window(), message, 0, 0);
            }
        };
    }

    testing_support::ScriptedMovies movies;
    std::function<void()> onPump;
    std::vector<std::pair<UINT, WPARAM>> commands;

private:
    std::string m_videoSet;
    int m_moviesAvailable = 1;
};

TEST_F(MovieLoop, LogosPlayInOrderUntilAKeyAClickOrTheWindowsClosing) {
    struct Case {
        const char* what;
        const char* movie; // null: nothing interrupts
        UINT message;
        int result;
        std::vector<std::string> opened;
    } cases[] = {
        {"to their end", nullptr, 0, 1, {kVelkor, kDrasta, kOrvenn}},
        {"a key on the first", kVelkor, WM_KEYDOWN, 0, {kVelkor}},
        {"a click on the second", kDrasta, WM_LBUTTONDOWN, 0, {kVelkor, kDrasta}},
        {"a right click on the third", kOrvenn, WM_RBUTTONDOWN, 0, {kVelkor, kDrasta, kOrvenn}},
        {"closing the window", kVelkor, WM_CLOSE, 0, {kVelkor}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        movies.opened.clear();
        movies.decoded.clear();
        movies.onFrame = nullptr;
        if (c.movie)
            PostAt(c.movie, 1, c.message);
        EXPECT_EQ(window->PlayLogoMovies(), c.result);
        EXPECT_EQ(movies.opened, c.opened);
        if (!c.movie) {
            for (const char* logo : {kVelkor, kDrasta, kOrvenn})
                EXPECT_EQ(movies.decoded[logo], 4) << logo;
        }
        EXPECT_EQ(window->ScreenFlags & ScreenMovie, 0);
        // A close stays in the queue for the main loop; keys and clicks are taken.
        const auto left = TakePosted();
        EXPECT_EQ(left.size(), c.message == WM_CLOSE ? 1u : 0u);
    }
}

TEST_F(MovieLoop, MissingLogosCountAsPlayedAndNoMoviesPlayNothing) {
    movies.onlyNamed = true;
    movies.movies[kOrvenn] = movies.fallback;
    EXPECT_EQ(window->PlayLogoMovies(), 1);
    EXPECT_EQ(movies.opened, std::vector<std::string>{kOrvenn});
    MoviesAvailable = 0;
    movies.opened.clear();
    EXPECT_EQ(window->PlayLogoMovies(), 0);
    window->PlayCutScene(0);
    EXPECT_TRUE(movies.opened.empty());
}

TEST_F(MovieLoop, ACutScenePlaysThePartsItHasInOrder) {
    // Line 2 of the cut-scene paths is "hero", line 3 "m10".
    ASSERT_STREQ(GameText(TextCutPaths).GetText(2), "hero");
    ASSERT_STREQ(GameText(TextCutPaths).GetText(3), "m10");
    m_dir.Write("video4/hero/02.smk", "movie");
    m_dir.Write("video4/hero/05.smk", "movie");
    m_dir.Write("video4/m10/01.smk", "movie");
    struct Case {
        int n;
        int mission;
        std::vector<std::string> opened;
        int lastCutScene;
    } cases[] = {
        {2, 0, {"video4\\hero\\02.smk", "video4\\hero\\05.smk"}, 2},
        {-1, 10, {"video4\\m10\\01.smk"}, 3},
        {-1, 99, {}, 2},
        {7, 0, {}, 2},
        {-5, 0, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cut-scene " << c.n << " mission " << c.mission);
        LastCutScene = 2;
        movies.opened.clear();
        AppServices().currentMission = [&] { return c.mission; };
        window->PlayCutScene(c.n);
        EXPECT_EQ(movies.opened, c.opened);
        EXPECT_EQ(LastCutScene, c.lastCutScene);
        EXPECT_EQ(window->ScreenFlags & ScreenMovie, 0);
    }
}

TEST_F(MovieLoop, AKeyEndsTheCutScene) {
    m_dir.Write("video4/hero/01.smk", "movie");
    m_dir.Write("video4/hero/02.smk", "movie");
    PostAt("video4\\hero\\01.smk", 2, WM_KEYDOWN);
    window->PlayCutScene(2);
    EXPECT_EQ(movies.opened, std::vector<std::string>{"video4\\hero\\01.smk"});
}

TEST_F(MovieLoop, TheFinalMovieLeavesTheBattleAndClosesTheWindow) {
    m_dir.Write("video4/rom.smk", "movie");
    std::vector<std::string> calls;
    g_viewCalls = &calls;
    window->ScreenFlags = ScreenBattle;
    EXPECT_EQ(Send(CommandFinalMovie), 1);
    g_viewCalls = nullptr;
    EXPECT_EQ(movies.opened, std::vector<std::string>{"video4\\rom.smk"});
    EXPECT_EQ(calls, std::vector<std::string>{"clear objects 1"});
    EXPECT_EQ(window->ScreenFlags & ScreenModal, 0);
    const auto left = TakePosted();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].message, static_cast<UINT>(WM_CLOSE));
}

// Nothing may change the screens or close the window underneath a modal dialog: game commands,
// other panels' completions and close requests wait until it has ended; what the dialog needs
// (its own buttons' OK and cancel, pointer, paint) is dispatched.
TEST_F(MovieLoop, TheModalLoopWaitsForItsOwnDialogAndHoldsCommandsAndClosing) {
    auto* dialog = new FakePanel("dialog", 5, CRect(0, 0, 200, 100));
    auto* other = new FakePanel("other", 6, CRect(0, 0, 200, 100));
    window->RootControl->AddChild(other);
    const auto own = reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(dialog));
    const auto others = reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(other));
    int pass = 0;
    onPump = [&] {
        ++pass;
        if (pass == 2)
            ::PostMessage(window->Window(), CMD_DIALOGDONE, others, 0);
        if (pass == 3)
            ::PostMessage(window->Window(), CommandGameMenu, 0, 0);
        if (pass == 4)
            ::PostMessage(window->Window(), WM_CLOSE, 0, 0);
        // Its cancel button: the dialog ends itself.
        if (pass == 5)
            ::PostMessage(window->Window(), CMD_CANCEL, 0, 0);
    };
    window->RunModal(dialog);
    EXPECT_GE(pass, 5);
    // The cancel reached the dialog; the other panel is still on the screen, no command ran
    // and the window is open.
    EXPECT_FALSE(dialog->IsActive());
    EXPECT_EQ(dialog->Result(), CMD_CANCEL);
    EXPECT_EQ(other->Parent(), window->RootControl);
    EXPECT_TRUE(commands.empty());
    EXPECT_NE(window->Window(), nullptr);
    // The dialog's own completion runs first, from the main loop; then what waited, in order.
    const auto left = TakePosted();
    ASSERT_EQ(left.size(), 4u);
    EXPECT_EQ(left[0], (Seen{CMD_DIALOGDONE, own, 0}));
    EXPECT_EQ(left[1], (Seen{CMD_DIALOGDONE, others, 0}));
    EXPECT_EQ(left[2], (Seen{CommandGameMenu, 0, 0}));
    EXPECT_EQ(left[3], (Seen{static_cast<UINT>(WM_CLOSE), 0, 0}));
    window->RootControl->RemoveChild(other);
    delete other;
}

// Under a modal dialog the loop sleeps until input comes or the pointer or the music has
// something to do, at most CMainWindow::kMenuWaitMax, where it looked every 5 ms: over a second
// with nothing coming, ten looks; the cancel that comes then ends the dialog.
TEST_F(MovieLoop, TheModalLoopSleepsUntilInputOrThePointerOrTheMusicHasSomethingToDo) {
    auto* dialog = new FakePanel("dialog", 5, CRect(0, 0, 200, 100));
    MousePointer.SetImage(nullptr, 0, 0, 0, 0);
    int sleeps = 0;
    window->SetInputWait([&](DWORD ms) {
        ++sleeps;
        now += ms;
    });
    const DWORD start = now;
    bool cancelled = false;
    onPump = [&] {
        if (!cancelled && now - start >= 1000) {
            cancelled = true;
            ::PostMessage(window->Window(), CMD_CANCEL, 0, 0);
        }
    };
    window->RunModal(dialog);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(dialog->IsActive());
    EXPECT_GE(sleeps, 8);
    EXPECT_LE(sleeps, 10);
    onPump = nullptr;
    TakePosted();
}

TEST_F(MovieLoop, QuittingEndsTheLocalLoopsAndStaysForTheMainLoop) {
    auto* dialog = new FakePanel("dialog", 5, CRect(0, 0, 200, 100));
    onPump = [] { PostQuitMessage(3); };
    window->RunModal(dialog);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(window->PlayMovie(kVelkor), 0);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    onPump = nullptr;
    platform::DiscardAllMessages();
}

} // namespace
} // namespace mainwindow_test
