// The cut-scene list as a player uses it: the game's own window on SDL's X11 driver under a
// virtual X display, started as the program starts, on the sample data, played with the X
// server's mouse. The main menu's cut-scene button opens the list; a row and OK play that
// cut-scene (a frame long here) and the list comes back over the main menu's picture, compared
// with the front end's golden picture of it; a click below the last cut-scene chooses nothing;
// cancel leads back to the main menu.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/graphics/display.h"
#include "frontend/textdialog.h"
#include "shell/controls/listbox.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "tests/shell/gamewindowfixture.h"
#include "tests/support/goldenpicture.h"
#include "tests/support/scripteddecoder.h"

namespace {

// The share of pixels that may differ from a golden picture (the mouse pointer's).
constexpr double kAllowedShare = 0.002;
// The dialog's buttons: OK and cancel.
constexpr LONG kOkButton = 4;
constexpr LONG kCancelButton = 5;

class CutsceneWindow : public testing_support::GameWindowTest {
protected:
    void TearDown() override {
        CloseTheGame();
        GameWindowTest::TearDown();
    }

    CCutsceneDialog* List() { return dynamic_cast<CCutsceneDialog*>(Window().CutSceneDialog); }
    CGameListBox* Rows() {
        return List() ? dynamic_cast<CGameListBox*>(List()->FindChild(CCutsceneDialog::ListId))
                      : nullptr;
    }
    // The middle of a visible row of the list.
    POINT RowPoint(LONG row) {
        const CRect r = Rows()->ScreenRect();
        return {r.left + 40, r.top + 2 + row * Rows()->LineHeight() + Rows()->LineHeight() / 2};
    }
    POINT ButtonPoint(LONG id) { return Middle(List()->FindChild(id)->ScreenRect()); }
    bool PassesUntil(const std::function<bool()>& done) { return PassesFor(done, 10); }
};

TEST_F(CutsceneWindow, ACutsceneChosenPlaysAndTheListComesBackOverTheMainMenu) {
    // Every movie a frame long.
    testing_support::ScriptedMovies movies;
    movies.fallback.frames = 1;
    ASSERT_NO_FATAL_FAILURE(StartTheGame("-window -noanimation -nomusic"));
    ASSERT_NO_FATAL_FAILURE(AwaitTheMainMenu());
    ASSERT_NO_FATAL_FAILURE(FocusTheWindow());
    LastCutScene = 3;

    // The cut-scene button opens the list of the four reached.
    const POINT button = MenuButtonPoint(2);
    ASSERT_GE(button.x, 0) << "the main menu is not there";
    ASSERT_TRUE(Click(button));
    ASSERT_TRUE(PassesUntil([&] { return List() && List()->IsActive(); }))
        << "the cut-scene list did not open";
    ASSERT_NE(Rows(), nullptr);
    ASSERT_EQ(Rows()->GetCount(), 4);

    // The second row and OK: it plays, and the list comes back with it chosen.
    ASSERT_TRUE(Click(RowPoint(1)));
    EXPECT_EQ(List()->Selection(), 1);
    // (The list made again may stand where the first one stood in memory: the cut-scene
    // played tells them apart.)
    ASSERT_TRUE(Click(ButtonPoint(kOkButton)));
    ASSERT_TRUE(PassesUntil([&] {
        return Window().PlayedCutScene == 1 && List() && List()->IsActive();
    })) << "the cut-scene list did not come back after playing the second cut-scene";
    EXPECT_EQ(List()->Selection(), 1);
    ASSERT_TRUE(MoveTo(12, 12));
    for (int i = 0; i < 4; ++i)
        Pass();
    EXPECT_TRUE(testing_support::MatchesGoldenWithin(
        testing_support::SourceDir() + "/tests/frontend/golden", "cutscenelist_565",
        RECT{0, 0, ScreenWidth, ScreenHeight}, kAllowedShare));

    // A row below the last cut-scene chooses nothing.
    ASSERT_TRUE(Click(RowPoint(6)));
    EXPECT_EQ(List()->Selection(), 1);

    // Cancel: the main menu.
    ASSERT_TRUE(Click(ButtonPoint(kCancelButton)));
    ASSERT_TRUE(PassesUntil([&] { return Window().ScreenFlags == ScreenMainMenu; }))
        << "the main menu did not come back";
    EXPECT_EQ(List(), nullptr);
    EXPECT_TRUE(InTime()) << "the test took longer than its deadline";
}

} // namespace
