// The main menu on the real main window (tests/frontend/frontendwindow.h) with the sample data's
// menu pictures and mask. Mouse messages go through the window's procedure as the message loop
// hands them over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/graphics/gamebitmap.h"
#include "frontend/savedialogs.h"
#include "frontend/textdialog.h"
#include "tests/frontend/frontendwindow.h"
#include "tests/shell/quiethost.h"
#include "tests/support/goldenpicture.h"

namespace {

using namespace mainwindow_test;

// Where a mouse message lands: a button, a point of the menu where the mask holds no button,
// or (at 800 x 600) the black margin beside the menu.
constexpr int kNoButton = -1;
constexpr int kMargin = -2;

class MainMenu : public frontend_test::FrontEndWindow {
protected:
    // A point of the button's area in the mask: the one nearest the middle of the area.
    POINT PointOf(int at) {
        const CRect menu = Menu()->Rect();
        if (at == kMargin)
            return {menu.left / 2, menu.top + 100};
        if (at == kNoButton)
            return {menu.left + 8, menu.top + 8};
        if (m_points.empty())
            FindButtons();
        return {menu.left + m_points[size_t(at)].x, menu.top + m_points[size_t(at)].y};
    }
    void FindButtons() {
        const CBmp256 mask("main\\graphics\\MainMenu\\MenuMask.bmp");
        const LONG w = mask.GetWidth(0), h = mask.GetHeight(0);
        for (int i = 0; i < CMainMenuScreen::ButtonCount; ++i) {
            const BYTE value =
                BYTE(CMainMenuScreen::FirstMaskValue + i * CMainMenuScreen::MaskStep);
            double sx = 0, sy = 0, n = 0;
            for (LONG y = 0; y < h; ++y)
                for (LONG x = 0; x < w; ++x)
                    if (mask.Pixels()[y * w + x] == value) {
                        sx += x;
                        sy += y;
                        ++n;
                    }
            ASSERT_GT(n, 0) << "button " << i << " has no area in the mask";
            POINT best{0, 0};
            double bestDistance = std::numeric_limits<double>::max();
            for (LONG y = 0; y < h; ++y)
                for (LONG x = 0; x < w; ++x)
                    if (mask.Pixels()[y * w + x] == value &&
                        std::hypot(x - sx / n, y - sy / n) < bestDistance) {
                        bestDistance = std::hypot(x - sx / n, y - sy / n);
                        best = {x, y};
                    }
            m_points.push_back(best);
        }
    }
    void Mouse(UINT message, WPARAM keys, int at) {
        const POINT p = PointOf(at);
        input.SetCursorPos(p.x, p.y);
        Send(message, keys, MAKELPARAM(p.x, p.y));
    }

private:
    std::vector<POINT> m_points;
};

// --- Mouse sequences

enum class Act { Move, Hold, Down, Up };
// What the menu shows after a step: no picture, the button's lit picture or its pressed one.
enum class Look { None, Lit, Pressed };

struct Step {
    Act act;
    int at;
    Look look = Look::None;
    // The button whose picture shows (when one does).
    int button = kNoButton;
    // After a press: whether the click sound plays (-1: not looked at).
    int click = -1;
};
Step Move(int at, Look look = Look::None, int button = kNoButton) {
    return {Act::Move, at, look, button};
}
Step Hold(int at, Look look = Look::None, int button = kNoButton, int click = -1) {
    return {Act::Hold, at, look, button, click};
}
Step Down(int at, Look look, int button, int click) {
    return {Act::Down, at, look, button, click};
}
Step Up(int at) {
    return {Act::Up, at};
}

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    std::vector<UINT> posted;
    bool saves = true;
};

std::vector<Sequence> Sequences() {
    using L = Look;
    std::vector<Sequence> rows;
    for (int i = 0; i < CMainMenuScreen::ButtonCount; ++i)
        rows.push_back({"a click on a button",
                        {Move(i, L::Lit, i), Down(i, L::Pressed, i, 1), Up(i)},
                        {CMainMenuScreen::CommandOf(i)}});
    rows.push_back({"pressed on one button and released on another",
                    {Move(0, L::Lit, 0), Down(0, L::Pressed, 0, 1), Hold(1), Up(1)},
                    {}});
    rows.push_back({"dragged off the pressed button and back",
                    {Move(3, L::Lit, 3), Down(3, L::Pressed, 3, 1), Hold(kNoButton),
                     Hold(3, L::Pressed, 3), Up(3)},
                    {1064}});
    rows.push_back({"pressed where no button is, then moved onto one",
                    {Move(kNoButton), Down(kNoButton, L::None, kNoButton, 0),
                     Hold(2, L::Pressed, 2, 0), Up(2)},
                    {1083}});
    rows.push_back({"released where no button is",
                    {Move(1, L::Lit, 1), Down(1, L::Pressed, 1, 1), Hold(kNoButton), Up(kNoButton)},
                    {}});
    rows.push_back({"loading without a saved game: pressed with its sound, never lit",
                    {Move(4), Down(4, L::None, kNoButton, 1), Up(4)},
                    {},
                    false});
    return rows;
}

TEST_F(MainMenu, MouseSequencesPostTheirButtonsCommands) {
    int row = 0;
    for (const Sequence& sequence : Sequences()) {
        SCOPED_TRACE(std::to_string(row++) + ": " + sequence.name);
        if (sequence.saves)
            WriteSave("game0001.sav");
        else
            std::filesystem::remove(m_dir / "game0001.sav");
        OpenMenu();
        CMainMenuScreen* menu = Menu();
        ASSERT_EQ(menu->DisableFlags(), sequence.saves ? 0 : 0x10);
        TakePosted();
        for (size_t s = 0; s < sequence.steps.size(); ++s) {
            SCOPED_TRACE("step " + std::to_string(s));
            const Step& step = sequence.steps[s];
            switch (step.act) {
            case Act::Move:
                Mouse(WM_MOUSEMOVE, 0, step.at);
                break;
            case Act::Hold:
                Mouse(WM_MOUSEMOVE, MK_LBUTTON, step.at);
                break;
            case Act::Down:
                Mouse(WM_LBUTTONDOWN, MK_LBUTTON, step.at);
                break;
            case Act::Up:
                Mouse(WM_LBUTTONUP, 0, step.at);
                break;
            }
            if (step.act == Act::Up)
                continue;
            switch (step.look) {
            case Look::None:
                EXPECT_EQ(menu->LitPicture(), nullptr);
                break;
            case Look::Lit:
                EXPECT_EQ(menu->LitPicture(), menu->NormalPicture(step.button));
                EXPECT_EQ(menu->LitRect(), menu->NormalRect(step.button));
                EXPECT_EQ(menu->ShownButton(), step.button);
                break;
            case Look::Pressed:
                EXPECT_EQ(menu->LitPicture(), menu->PressedPicture(step.button));
                EXPECT_EQ(menu->LitRect(), menu->PressedRect(step.button));
                EXPECT_EQ(menu->ShownButton(), step.button);
                EXPECT_EQ(menu->PressedButton(), step.button);
                break;
            }
            if (step.act == Act::Hold && step.look == Look::None) {
                EXPECT_EQ(menu->ShownButton(), kNoButton);
            }
            if (step.click >= 0) {
                ASSERT_NE(menu->ClickSound(), nullptr);
                EXPECT_EQ(menu->ClickSound()->IsPlaying() != nullptr, step.click == 1);
            }
        }
        // The menu ended before its command arrives: the main window took it off (1100, sent
        // at once) and the command waits in the queue.
        EXPECT_EQ(Posted(), sequence.posted);
        if (sequence.posted.empty()) {
            EXPECT_TRUE(menu->IsActive());
            EXPECT_EQ(window->ScreenFlags, ScreenMainMenu);
            EXPECT_EQ(menu->Parent(), window->RootControl);
        } else {
            EXPECT_FALSE(menu->IsActive());
            EXPECT_FALSE(menu->Loaded());
            EXPECT_EQ(menu->Result(), sequence.posted.front());
            EXPECT_EQ(window->ScreenFlags, 0);
            EXPECT_EQ(menu->Parent(), nullptr);
        }
        CloseWindow();
    }
}

// The posted command is the game's: each goes on from the free screen the menu left. The
// screens not there yet say so; the cut-scene list opens and its cancel brings the menu back; a
// single-player game starts its host (one that does nothing here: the hero screens' tests and
// the first-battle test take the road on with the game's own) and shows the hero selection.
TEST_F(MainMenu, TheCommandsPostedAreCarriedOutByTheGame) {
    const WorldHostFactory previous =
        SetWorldHostFactory([] { return std::make_unique<CQuietHost>(); });
    struct Case {
        int button;
        int flags;          // the screen state after the command
        const char* notice; // the message of a screen not there yet, or null
        UINT next = 0;      // a command it posts in turn
    };
    const Case cases[] = {
        {0, ScreenHeroSelect, nullptr}, {1, ScreenHeroList, nullptr},
        {2, ScreenModal, nullptr},      {3, ScreenCredits, nullptr},
        {4, ScreenModal, nullptr},      {5, 0, nullptr, CommandNetworkSetUp},
        {6, ScreenFameHall, nullptr},
    };
    WriteSave("game0002.sav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        OpenMenu();
        TakePosted();
        Mouse(WM_MOUSEMOVE, 0, c.button);
        Mouse(WM_LBUTTONDOWN, MK_LBUTTON, c.button);
        Mouse(WM_LBUTTONUP, 0, c.button);
        const std::vector<UINT> posted = Posted();
        ASSERT_EQ(posted, std::vector<UINT>{CMainMenuScreen::CommandOf(c.button)});
        Send(posted.front());
        EXPECT_EQ(window->ScreenFlags, c.flags);
        auto* top = window->RootControl->Children().empty()
                        ? nullptr
                        : window->RootControl->Children().back();
        if (c.notice) {
            auto* notice = dynamic_cast<CMessageDialog*>(top);
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->Text(), NotThereYetText(c.notice));
        }
        if (c.next) {
            EXPECT_EQ(Posted(), std::vector<UINT>{c.next});
        }
        if (c.button == 2) {
            auto* list = dynamic_cast<CCutsceneDialog*>(top);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(window->CutSceneDialog, list);
            // Cancelled, it goes back to the main menu, which shows again.
            Send(WM_KEYDOWN, VK_ESCAPE);
            Pump();
            EXPECT_EQ(window->CutSceneDialog, nullptr);
            EXPECT_FALSE(window->OwnsDialog(list));
            EXPECT_EQ(window->ScreenFlags, ScreenMainMenu);
            EXPECT_TRUE(Menu()->IsActive());
        }
        if (c.button == 4) {
            // The load dialog; the file named as a save holds none, so nothing is listed and
            // Load is off. Cancelled, it goes back to the main menu.
            auto* load = dynamic_cast<CLoadGameDialog*>(top);
            ASSERT_NE(load, nullptr);
            EXPECT_EQ(window->LoadGameDialog, load);
            EXPECT_TRUE(load->FileNames().empty());
            EXPECT_FALSE(load->FindChild(CLoadGameDialog::ChooseId)->TestFlags(VoEnabled));
            Send(WM_KEYDOWN, VK_ESCAPE);
            Pump();
            EXPECT_EQ(window->LoadGameDialog, nullptr);
            EXPECT_EQ(window->ScreenFlags, ScreenMainMenu);
            EXPECT_TRUE(Menu()->IsActive());
        }
        if (c.button == 0) {
            EXPECT_EQ(top, window->HeroSelectScreen);
            EXPECT_TRUE(window->HeroSelectScreen->IsActive());
            EXPECT_EQ(SessionMode, SessionSinglePlayer);
            EXPECT_NE(WorldHost, nullptr);
            window->DestroyWorldHost();
        }
        CloseWindow();
    }
    SetWorldHostFactory(previous);
}

// Keys have no effect on the menu: Enter reaches its empty focus button, whose command nothing
// takes.
TEST_F(MainMenu, KeysChangeNothing) {
    OpenMenu();
    TakePosted();
    Send(WM_KEYDOWN, VK_TAB);
    Send(WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(Posted(), std::vector<UINT>{CMainMenuScreen::FocusButtonCommand});
    Send(CMainMenuScreen::FocusButtonCommand);
    Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(window->ScreenFlags, ScreenMainMenu);
    EXPECT_TRUE(Menu()->IsActive());
    EXPECT_TRUE(TakePosted().empty());
}

// A start from the command line ends the menu as its button would, so that the command it
// posts finds the free screen: "-startserver" starts the dedicated server.
TEST_F(MainMenu, AStartFromTheCommandLineEndsTheMenu) {
    OpenWindow("-startserver -session\"Glade\"");
    Send(CommandMainMenu);
    EXPECT_FALSE(Menu()->IsActive());
    EXPECT_EQ(Menu()->Result(), CommandSession);
    EXPECT_EQ(window->ScreenFlags, 0);
    EXPECT_EQ(Posted(), std::vector<UINT>{CommandSession});
    Send(CommandSession);
    EXPECT_EQ(SessionMode, SessionDedicatedServer);
    EXPECT_EQ(window->Hero.name, "Glade");
    EXPECT_EQ(Posted(), std::vector<UINT>{CommandNetworkSetUp});
}

// A game saved later turns the load button on when the menu is entered again.
TEST_F(MainMenu, TheLoadButtonFollowsTheSavedGames) {
    OpenMenu();
    EXPECT_EQ(Menu()->DisableFlags(), 0x10);
    Mouse(WM_MOUSEMOVE, 0, 4);
    EXPECT_EQ(Menu()->LitPicture(), nullptr);
    // Any case of the name counts; other names do not.
    WriteSave("game.txt");
    WriteSave("mygame1.sav");
    EXPECT_FALSE(SaveGamesExist());
    WriteSave("GAME0003.SAV");
    EXPECT_TRUE(SaveGamesExist());
    Menu()->Choose(CommandCredits);
    Pump();
    Send(CommandMainMenu);
    EXPECT_EQ(Menu()->DisableFlags(), 0);
    Mouse(WM_MOUSEMOVE, 0, 4);
    EXPECT_EQ(Menu()->LitPicture(), Menu()->NormalPicture(4));
}

// At 800 x 600 the menu sits in the middle with black margins, where the pointer changes
// nothing.
TEST_F(MainMenu, ALargerScreenCentresTheMenu) {
    OpenMenu("-800");
    EXPECT_EQ(Menu()->Rect(), CRect(80, 60, 720, 540));
    EXPECT_EQ(Menu()->NormalRect(0), CRect(80 + 112, 60 + 64, 80 + 112 + 212, 60 + 64 + 136));
    const testing_support::Picture screen =
        testing_support::CaptureBackBuffer(CRect(0, 0, 800, 600));
    auto black = [&](LONG x, LONG y) {
        const size_t at = (size_t(y) * 800 + size_t(x)) * 3;
        return screen.rgb[at] == 0 && screen.rgb[at + 1] == 0 && screen.rgb[at + 2] == 0;
    };
    for (const POINT p : {POINT{0, 0}, POINT{79, 300}, POINT{720, 300}, POINT{400, 59},
                          POINT{400, 540}, POINT{799, 599}})
        EXPECT_TRUE(black(p.x, p.y)) << p.x << ", " << p.y;
    EXPECT_FALSE(black(400, 300));

    Mouse(WM_MOUSEMOVE, 0, 2);
    ASSERT_EQ(Menu()->ShownButton(), 2);
    Mouse(WM_MOUSEMOVE, 0, kMargin);
    EXPECT_EQ(Menu()->ShownButton(), 2);
    EXPECT_EQ(Menu()->HoveredButton(), 2);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, kMargin);
    EXPECT_EQ(Menu()->PressedButton(), kNoButton);
}

// --- Drawing

// At rest the menu draws nothing; a change of the lit picture draws and shows only the two
// pictures' area (of it, the rows and columns from the first to the last that changed on the
// screen), and
// gives the same screen as a whole redraw.
TEST_F(MainMenu, OnlyWhatChangedIsDrawn) {
    OpenMenu();
    ASSERT_NE(m_video, nullptr);
    std::vector<BYTE> before;
    const auto keep = [&before] {
        before.assign(PrimarySurface->Pixels(),
                      PrimarySurface->Pixels() +
                          PrimarySurface->Pitch() * PrimarySurface->Height());
    };
    // The area cut to the rows and columns of the screen that changed since keep().
    const auto changedPart = [&before](const CRect& area) {
        const auto pixel = [&](const BYTE* base, LONG x, LONG y) {
            WORD v;
            std::memcpy(&v, base + ptrdiff_t(y) * PrimarySurface->Pitch() + ptrdiff_t(x) * 2, 2);
            return v;
        };
        CRect changed(area.right, area.bottom, area.left, area.top);
        for (LONG y = area.top; y < area.bottom; ++y)
            for (LONG x = area.left; x < area.right; ++x)
                if (pixel(before.data(), x, y) != pixel(PrimarySurface->Pixels(), x, y)) {
                    changed.left = std::min(changed.left, x);
                    changed.top = std::min(changed.top, y);
                    changed.right = std::max(changed.right, x + 1);
                    changed.bottom = std::max(changed.bottom, y + 1);
                }
        return changed.left < changed.right ? changed : CRect(0, 0, 0, 0);
    };
    EXPECT_EQ(Menu()->LastDraw(), 2);
    const int shown = m_video->ShowCount();
    for (int i = 0; i < 10; ++i) {
        Frame();
        EXPECT_EQ(Menu()->LastDraw(), 0);
    }
    EXPECT_EQ(m_video->ShowCount(), shown);

    Mouse(WM_MOUSEMOVE, 0, 1);
    keep();
    Frame();
    EXPECT_EQ(Menu()->LastDraw(), 1);
    EXPECT_FALSE(changedPart(Menu()->NormalRect(1)).IsRectEmpty());
    EXPECT_EQ(m_video->LastShown(), changedPart(Menu()->NormalRect(1)));
    Mouse(WM_MOUSEMOVE, 0, 5);
    keep();
    Frame();
    CRect both;
    both.UnionRect(Menu()->NormalRect(1), Menu()->NormalRect(5));
    EXPECT_EQ(m_video->LastShown(), changedPart(both));
    Frame();
    EXPECT_EQ(Menu()->LastDraw(), 0);

    const RECT screen{0, 0, 640, 480};
    const testing_support::Picture drawn = testing_support::CaptureBackBuffer(screen);
    Menu()->Redraw();
    EXPECT_EQ(testing_support::CaptureBackBuffer(screen).rgb, drawn.rgb);

    // Off the buttons: the lit picture's area is drawn over once more.
    Mouse(WM_MOUSEMOVE, 0, kNoButton);
    keep();
    Frame();
    EXPECT_EQ(m_video->LastShown(), changedPart(Menu()->NormalRect(5)));
    Menu()->Redraw();
    const testing_support::Picture idle = testing_support::CaptureBackBuffer(screen);
    Mouse(WM_MOUSEMOVE, 0, 6);
    Mouse(WM_MOUSEMOVE, 0, kNoButton);
    Frame();
    EXPECT_EQ(testing_support::CaptureBackBuffer(screen).rgb, idle.rgb);
}

// The menu as the player sees it, idle and with a button pressed, in both 16-bit layouts.
TEST_F(MainMenu, Pictures) {
    const std::string folder = testing_support::SourceDir() + "/tests/frontend/golden";
    const RECT screen{0, 0, 640, 480};
    for (const bool format555 : {false, true}) {
        const std::string layout = format555 ? "_555" : "_565";
        OpenMenu("", format555);
        EXPECT_TRUE(testing_support::MatchesGolden(folder, "mainmenu_idle" + layout, screen));
        Mouse(WM_MOUSEMOVE, 0, 5);
        Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 5);
        Frame();
        // The pressed button and a margin round it (the rest is the idle picture).
        CRect pressed = Menu()->PressedRect(5);
        pressed.InflateRect(8, 8);
        EXPECT_TRUE(testing_support::MatchesGolden(folder, "mainmenu_pressed" + layout, pressed));
        CloseWindow();
    }
}

} // namespace
