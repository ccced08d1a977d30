// The hero selection screen as the single-player button shows it, on the sample screen art: what
// it starts from, the name's rules, the levels and heroes by the mask's regions and their sounds,
// the tips, the tooltips, its ends and golden pictures in both pixel layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/text/texttable.h"
#include "foundation/graphics/display.h"
#include "platform/clock.h"
#include "platform/ddraw.h"
#include "shell/controls/textbox.h"
#include "shell/controls/tipspanel.h"
#include "tests/frontend/herofixture.h"
#include "tests/support/backbufferwatch.h"

using namespace frontend_test;

namespace {

constexpr int kNoRegion = CHeroSelectScreen::RegionNone;
const char* const kLevelSounds[3] = {"SFX\\ChrGen\\Level1.wav", "SFX\\ChrGen\\Level2.wav",
                                     "SFX\\ChrGen\\Level3.wav"};
constexpr const char* kHeroSound = "SFX\\ChrGen\\Char.wav";
constexpr const char* kLetterSound = "SFX\\Letter1.wav";
constexpr const char* kOkSound = "SFX\\ChrGen\\Ok.wav";

class HeroSelect : public HeroScreensTest {
protected:
    // The selection screen shown as the window shows it, for a hero of that name, level and
    // flags.
    void ShowSelection(const std::string& name = "Unnamed", int level = 1, int flags = 0) {
        window->Hero.name = name;
        window->Hero.flags = flags;
        window->Level = level;
        window->ShowHeroSelect();
        ASSERT_TRUE(Select().IsActive());
    }
    // Bob's selection shown in the active window, the random numbers from the seed, and the
    // pointer come to its place off every region (leaving where an earlier window had it): the
    // move draws the screen whole.
    void ShowBobsAtRest(unsigned seed) {
        OpenGame();
        crt_srand(seed);
        ASSERT_NO_FATAL_FAILURE(ShowSelection("Bob"));
        window->WindowActive = 1;
        input.SetCursorPos(320, 470);
        window->IdlePass();
        Move(320, 470);
    }
    POINT Region(int value) { return PointOf(Select(), &CHeroSelectScreen::RegionAt, value); }
    std::string Name() { return Select().NameField()->GetName(); }
    // Whether the tips panel shows the tip file (its first line wrapped from its start).
    bool ShowsTip(const char* name) {
        CTipsPanel* tips = Select().Tips();
        if (!tips || !tips->TextBox() || tips->TextBox()->Rows().empty())
            return false;
        std::string first = tips->TextBox()->Rows().front();
        while (!first.empty() && (first.back() == '\r' || first.back() == ' '))
            first.pop_back();
        std::string text;
        return ReadGameText(name, &text) && !first.empty() && text.rfind(first, 0) == 0;
    }
};

TEST_F(HeroSelect, TheMaskHoldsEveryRegionAndNothingElse) {
    OpenGame();
    ShowSelection();
    for (int level = 0; level < CHeroSelectScreen::LevelCount; ++level)
        EXPECT_NE(Region(CHeroSelectScreen::RegionLevel0 + 20 * level).x, -1) << level;
    for (int hero = 0; hero < CHeroSelectScreen::HeroCount; ++hero)
        EXPECT_NE(Region(CHeroSelectScreen::RegionHero0 + 20 * hero).x, -1) << hero;
    EXPECT_NE(Region(CHeroSelectScreen::RegionAmulet).x, -1);
    EXPECT_NE(Region(CHeroSelectScreen::RegionOk).x, -1);
    // Outside the screen, and on the floor, there is none.
    EXPECT_EQ(Select().RegionAt(-1, 10), kNoRegion);
    EXPECT_EQ(Select().RegionAt(640, 10), kNoRegion);
    EXPECT_EQ(Select().RegionAt(320, 470), kNoRegion);
}

// What the screen starts from: the name the window gives (a premade or unnamed one becomes hero
// 0's), the window's level, and always hero 0.
TEST_F(HeroSelect, ItStartsFromTheHerosNameTheLevelAndHeroZero) {
    OpenGame();
    ASSERT_EQ(CHeroSelectScreen::PremadeName(2), GameText(TextNpcNames).GetText(23));
    struct Case {
        std::string given;
        int level;
        int flags;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"Unnamed", 1, 0, CHeroSelectScreen::PremadeName(0)},
        {CHeroSelectScreen::PremadeName(3), 0, 0x40, CHeroSelectScreen::PremadeName(0)},
        {"Bob", 2, 0xC0, "Bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        ShowSelection(c.given, c.level, c.flags);
        CHeroSelectScreen& s = Select();
        EXPECT_EQ(Name(), c.shown);
        EXPECT_EQ(s.HeroChoice(), 0);
        EXPECT_EQ(s.NameHero(), 0);
        EXPECT_EQ(s.LevelChoice(), c.level);
        for (int hero = 0; hero < CHeroSelectScreen::HeroCount; ++hero)
            EXPECT_EQ(s.HeroState(hero), hero == 0 ? CHeroSelectScreen::StateSelected : 0u);
        for (int level = 0; level < CHeroSelectScreen::LevelCount; ++level)
            EXPECT_EQ(s.LevelState(level),
                      level == c.level ? CHeroSelectScreen::StateSelected : 0u);
        EXPECT_TRUE(s.IsShown());
        EXPECT_EQ(window->ScreenFlags & ScreenHeroSelect, ScreenHeroSelect);
        EXPECT_EQ(s.FocusChild(), s.NameField());
        EXPECT_TRUE(ShowsTip("main\\text\\tips\\chrsel1.txt"));
        // The window shows the default cursor; the screen's first frame the select cursor.
        Send(WM_DRAWFRAME, 0, 0);
        EXPECT_EQ(MousePointer.Image(), GameCursors[CursorSelect]->Sprite());
        Key(VK_ESCAPE);
        RunPosted();
        EXPECT_FALSE(s.IsActive());
        window->ScreenFlags = 0;
    }
}

// The name: a premade name follows the hero clicked, a typed one stays; ten characters at most;
// Backspace; characters below 32 change nothing.
// At rest a frame draws only when an animation changes (the caret blinks every half second, the
// glint and the attract cycle step at their own pace): over a second of frames a millisecond
// apart, far fewer draws than frames; frames at one moment draw once; a typed letter draws the
// screen at the next frame.
TEST_F(HeroSelect, AtRestAFrameDrawsOnlyWhenSomethingMayHaveChanged) {
    DWORD now = 1000000;
    platform::SetClockSource([&now] { return now; });
    struct Restore {
        ~Restore() { platform::SetClockSource(nullptr); }
    } restore;
    OpenGame();
    ShowSelection("Bob");
    const auto frame = [this] {
        return testing_support::DrawsIntoBackBuffer(
            [this] { window->RootControl->HandleMessage(WM_DRAWFRAME, 0, 0); });
    };
    EXPECT_TRUE(frame()) << "the first frame";
    int draws = 0, twice = 0;
    for (int ms = 1; ms <= 1000; ++ms) {
        now += 1;
        if (frame()) {
            ++draws;
            twice += frame();
        }
    }
    EXPECT_GE(draws, 2) << "the caret blinks twice a second";
    EXPECT_LE(draws, 60);
    EXPECT_EQ(twice, 0);
    Type("x");
    EXPECT_TRUE(frame()) << "after a letter";
}

// At rest, the pointer still over the floor, the screen presents only with the pointer's frame
// changes (idle passes every 10 ms over three seconds): the caret, the glint and the attract
// lights show in the present of the pointer's next frame. The caret keeps its pace, a blink
// every 501 ms.
TEST_F(HeroSelect, AtRestItPresentsNoMoreOftenThanThePointersFrameChanges) {
    OpenGame();
    ShowSelection("Bob");
    window->WindowActive = 1;
    ASSERT_EQ(Select().RegionAt(320, 470), kNoRegion);
    input.SetCursorPos(320, 470);
    auto& video = dynamic_cast<platform::CHeadlessVideo&>(DirectDraw->Backend());
    for (int i = 0; i < 50; ++i) {
        now += 10;
        window->IdlePass();
    }
    ASSERT_TRUE(MousePointer.IsAnimated());
    ASSERT_TRUE(MousePointer.IsOnScreen());
    const int presents = video.ShowCount();
    int frames = 0, blinks = 0;
    for (int i = 0; i < 300; ++i) {
        const LONG frame = MousePointer.CurrentFrame();
        const bool caret = Select().NameField()->CaretShown();
        now += 10;
        window->IdlePass();
        frames += MousePointer.CurrentFrame() != frame;
        blinks += Select().NameField()->CaretShown() != caret;
    }
    EXPECT_GE(frames, 20);
    EXPECT_LE(video.ShowCount() - presents, frames);
    EXPECT_GE(blinks, 5);
    EXPECT_LE(blinks, 6);
}

// At rest the application's loop sleeps until the screen's next step is due (its animations
// ask for their passes): over three seconds a third of the passes of a loop passing every 30 ms
// (its pace before), and the caret, the glint and the attract light step as at that pace.
TEST_F(HeroSelect, AtRestTheLoopSleepsUntilTheNextStepAndTheStepsKeepTheirPace) {
    OpenGame();
    ShowSelection("Bob");
    window->WindowActive = 1;
    input.SetCursorPos(320, 470);
    RunLoop(500, 10);
    ASSERT_TRUE(MousePointer.IsAnimated());
    for (const DWORD pace : {30u, 0u}) {
        SCOPED_TRACE(pace);
        int blinks = 0, glints = 0, lights = 0;
        bool caret = Select().NameField()->CaretShown();
        int glint = Select().GlintFrame(), light = Select().AttractCursor();
        const int passes = RunLoop(3000, pace, [&] {
            blinks += Select().NameField()->CaretShown() != caret;
            glints += Select().GlintFrame() != glint;
            lights += Select().AttractCursor() != light;
            caret = Select().NameField()->CaretShown();
            glint = Select().GlintFrame();
            light = Select().AttractCursor();
        });
        if (pace == 0)
            EXPECT_LE(passes, 3000 / 30 / 3);
        EXPECT_GE(blinks, 5);
        EXPECT_LE(blinks, 6);
        EXPECT_GE(glints, 3);
        EXPECT_GE(lights, 3);
    }
}

// At rest a step draws only what it changed: the glint's frames, the attract light moving from
// hero to hero and the caret, each over a small part of the screen (the screen drew itself whole
// at every step before); over five seconds of idle passes every animation stepped.
TEST_F(HeroSelect, AtRestAStepDrawsOnlyWhatItChanged) {
    OpenGame();
    ShowSelection("Bob");
    window->WindowActive = 1;
    input.SetCursorPos(320, 470);
    for (int i = 0; i < 50; ++i) {
        now += 10;
        window->IdlePass();
    }
    const size_t screen = size_t(ScreenWidth) * size_t(ScreenHeight);
    size_t most = 0;
    int drawing = 0, blinks = 0, glints = 0, lights = 0;
    for (int i = 0; i < 500; ++i) {
        const bool caret = Select().NameField()->CaretShown();
        const int cursor = Select().AttractCursor();
        const int glint = Select().GlintFrame();
        now += 10;
        const size_t drawn =
            testing_support::PixelsDrawnIntoBackBuffer([this] { window->IdlePass(); });
        most = std::max(most, drawn);
        drawing += drawn > 0;
        blinks += Select().NameField()->CaretShown() != caret;
        lights += Select().AttractCursor() != cursor;
        glints += Select().GlintFrame() != glint;
    }
    EXPECT_GE(blinks, 8);
    EXPECT_GE(lights, 10);
    EXPECT_GE(glints, 10);
    EXPECT_GE(drawing, 20);
    // Two neighbouring heroes' pictures, where the light was and where it is, and the rectangle
    // round both, are the largest step.
    EXPECT_LE(most, screen / 4);
}

// A control that counts its draws, on the floor where no animation reaches.
class DrawCounter : public CVisualObject {
public:
    DrawCounter() : CVisualObject(9001, 0, 440, 100, 470) {}
    void Draw() override { ++draws; }
    int draws = 0;
};

// At rest a step draws only what reaches its areas: the controls elsewhere on the screen (the
// tips panel, here a control on the floor) are left alone; the caret's blink leaves the name's
// letters before it alone, and so does the attract light going from the first hero to the
// second, whose pictures overlap (the screen drew every control and the whole name at each
// step before, and the rectangle round both heroes, which reaches the name). A draw of the
// whole screen draws them all.
TEST_F(HeroSelect, AtRestAStepDrawsOnlyTheControlsAndLettersItsAreasReach) {
    OpenGame();
    ShowSelection("Bartholome");
    auto* counter = new DrawCounter;
    Select().AddChild(counter);
    window->WindowActive = 1;
    input.SetCursorPos(320, 470);
    for (int i = 0; i < 50; ++i) {
        now += 10;
        window->IdlePass();
    }
    ASSERT_TRUE(Font4);
    const std::string name = Name();
    ASSERT_EQ(name.size(), 10u);
    // The first seven letters, from the field's top (the heroes' pictures end above it).
    const CRect text = Select().NameField()->TextArea();
    const CRect field = Select().NameField()->ScreenRect();
    const CRect letters(text.left, field.top, text.left + Font4->GetTextWidth(name.substr(0, 7)),
                        text.bottom);
    const auto drawnIn = [](const CRect& r) {
        size_t drawn = 0;
        for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, ScreenHeight); ++y)
            for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, ScreenWidth); ++x)
                drawn += reinterpret_cast<const WORD*>(BackBuffer->Pixels() +
                                                       ptrdiff_t(y) * BackBuffer->Pitch())[x] !=
                         0x5A5A;
        return drawn;
    };
    const int before = counter->draws;
    int steps = 0, blinks = 0;
    size_t letterPixels = 0;
    for (int i = 0; i < 500; ++i) {
        const bool caret = Select().NameField()->CaretShown();
        now += 10;
        steps += testing_support::DrawsIntoBackBuffer([&] {
            window->IdlePass();
            letterPixels += drawnIn(letters);
        });
        blinks += Select().NameField()->CaretShown() != caret;
    }
    EXPECT_GE(steps, 20);
    EXPECT_GE(blinks, 8);
    EXPECT_EQ(counter->draws, before);
    EXPECT_EQ(letterPixels, 0u);
    Type("x");
    window->IdlePass();
    EXPECT_GT(counter->draws, before) << "a whole draw";
    Select().RemoveChild(counter);
    delete counter;
}

// After many steps drawn in parts the back buffer holds what a whole draw gives, and the window
// what the back buffer holds beside the cursor.
TEST_F(HeroSelect, AtRestTheStepsDrawnInPartsMakeTheWholePicture) {
    ASSERT_NO_FATAL_FAILURE(ShowBobsAtRest(3));
    for (int i = 0; i < 700; ++i) {
        now += 10;
        window->IdlePass();
    }
    // Up to a tick of the rest clock, where the steps due are all taken.
    for (LONG frame = MousePointer.CurrentFrame(); MousePointer.CurrentFrame() == frame;) {
        now += 10;
        window->IdlePass();
    }
    testing_support::ExpectWholeDrawShown([this] { Select().Draw(); });
}

// At every pass of seven seconds at rest, whatever its steps drew in parts (the glint's frames,
// the attract light from place to place, the caret), the back buffer holds what a whole draw of
// the same moment gives, and the window shows it: each step's areas reach all it changed, and
// what a step leaves out under an opaque picture is hidden by it.
TEST_F(HeroSelect, AtRestEveryStepDrawnInPartsIsTheWholePicture) {
    ASSERT_NO_FATAL_FAILURE(ShowBobsAtRest(5));
    auto& video = dynamic_cast<platform::CHeadlessVideo&>(DirectDraw->Backend());
    int presents = 0, lights = 0, glints = 0;
    for (int i = 0; i < 700 && !HasFailure(); ++i) {
        const int cursor = Select().AttractCursor();
        const int glint = Select().GlintFrame();
        const int shown = video.ShowCount();
        now += 10;
        window->IdlePass();
        presents += video.ShowCount() != shown;
        lights += Select().AttractCursor() != cursor;
        glints += Select().GlintFrame() != glint;
        SCOPED_TRACE(i);
        testing_support::ExpectWholeDrawShown([this] { Select().DrawAll(); });
    }
    EXPECT_GE(presents, 40);
    EXPECT_GE(lights, 15);
    EXPECT_GE(glints, 15);
}

TEST_F(HeroSelect, TheNameFollowsTheHeroUntilTypedAndHoldsTenCharacters) {
    OpenGame();
    ShowSelection();
    auto hero = [this](int n) { return Region(CHeroSelectScreen::RegionHero0 + 20 * n); };
    const std::string premade2 = CHeroSelectScreen::PremadeName(2);
    ASSERT_FALSE(premade2.empty());

    Click(hero(2).x, hero(2).y);
    EXPECT_EQ(Name(), premade2);
    EXPECT_EQ(Select().HeroChoice(), 2);
    EXPECT_EQ(Select().NameHero(), 2);
    EXPECT_TRUE(PlayingSounds().count(kHeroSound));

    Type("x");
    EXPECT_EQ(Name(), premade2 + "x");
    Click(hero(1).x, hero(1).y);
    EXPECT_EQ(Name(), premade2 + "x");
    EXPECT_EQ(Select().HeroChoice(), 1);

    // Backspace down to nothing, and once more: only the letter sound.
    for (size_t i = 0; i <= premade2.size() + 1; ++i)
        Key(VK_BACK);
    EXPECT_EQ(Name(), "");
    StopSounds();
    Key(VK_BACK);
    EXPECT_EQ(Name(), "");
    EXPECT_TRUE(PlayingSounds().count(kLetterSound));

    // An empty name was typed: the hero's premade name doesn't come back.
    Click(hero(3).x, hero(3).y);
    EXPECT_EQ(Name(), "");

    Type("Abcdefghij");
    EXPECT_EQ(Name(), "Abcdefghij");
    EXPECT_EQ(Select().NameField()->OnChar('k'), 0);
    Type("k");
    EXPECT_EQ(Name(), "Abcdefghij");
    Key(VK_BACK);
    Type(std::string("\t\x01", 2));
    EXPECT_EQ(Name(), "Abcdefghi");
    EXPECT_TRUE(Select().NameField()->CaretShown());
}

// OK wants a name; Enter is OK, Escape and the amulet cancel.
TEST_F(HeroSelect, OkNeedsANameAndEnterAndEscapeEndIt) {
    OpenGame();
    struct Case {
        const char* what;
        std::string typed; // after clearing the name
        bool byKey;
        int region;
        UINT result; // 0: still open
    };
    const std::vector<Case> cases = {
        {"Enter without a name", "", true, 0, 0},
        {"OK without a name", "", false, CHeroSelectScreen::RegionOk, 0},
        {"Enter with a name", "Ann", true, 0, CMD_OK},
        {"OK with a name", "Ann", false, CHeroSelectScreen::RegionOk, CMD_OK},
        {"Escape", "", true, -1, CMD_CANCEL},
        {"the amulet", "", false, CHeroSelectScreen::RegionAmulet, CMD_CANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->ScreenFlags = 0;
        ShowSelection("Bob");
        PostedCommands();
        for (int i = 0; i < 3; ++i)
            Key(VK_BACK);
        Type(c.typed);
        StopSounds();
        if (c.byKey) {
            Key(c.region == -1 ? VK_ESCAPE : VK_RETURN);
        } else {
            const POINT p = Region(c.region);
            Click(p.x, p.y);
        }
        if (!c.result) {
            EXPECT_TRUE(Select().IsActive());
            EXPECT_TRUE(PostedCommands().empty());
            EXPECT_FALSE(PlayingSounds().count(kOkSound));
            Select().HandleMessage(CMD_CANCEL, 0, 0);
            RunPosted();
            continue;
        }
        EXPECT_FALSE(Select().IsActive());
        EXPECT_EQ(Select().Result(), c.result);
        EXPECT_FALSE(Select().IsShown());
        EXPECT_EQ(Select().GetName(), c.typed);
        EXPECT_TRUE(Has(PostedCommands(), CMD_DIALOGDONE));
        // As the window's completion would.
        window->RootControl->RemoveChild(&Select());
    }
}

// A press on a level or a hero chooses it with its sound; dragging with the button held moves
// the choice without a sound; the pointer lights what it is over.
TEST_F(HeroSelect, LevelsAndHeroesAreChosenByTheirRegions) {
    OpenGame();
    ShowSelection("Bob", 0);
    for (int level = 0; level < CHeroSelectScreen::LevelCount; ++level) {
        SCOPED_TRACE(level);
        StopSounds();
        const POINT p = Region(CHeroSelectScreen::RegionLevel0 + 20 * level);
        Move(p.x, p.y);
        EXPECT_EQ(Select().LevelState(level) & CHeroSelectScreen::StatePointed,
                  CHeroSelectScreen::StatePointed);
        Click(p.x, p.y);
        EXPECT_EQ(Select().LevelChoice(), level);
        EXPECT_EQ(Select().LevelState(level),
                  CHeroSelectScreen::StateSelected | CHeroSelectScreen::StatePointed);
        EXPECT_EQ(PlayingSounds(), std::set<std::string>{kLevelSounds[level]});
    }
    // Dragging: the choice follows, silently; the name stays.
    StopSounds();
    const POINT level0 = Region(CHeroSelectScreen::RegionLevel0);
    const POINT hero3 = Region(CHeroSelectScreen::RegionHero0 + 60);
    Move(level0.x, level0.y, MK_LBUTTON);
    Move(hero3.x, hero3.y, MK_LBUTTON);
    EXPECT_EQ(Select().LevelChoice(), 0);
    EXPECT_EQ(Select().HeroChoice(), 3);
    EXPECT_EQ(Select().NameHero(), 0);
    EXPECT_EQ(Name(), "Bob");
    EXPECT_TRUE(PlayingSounds().empty());
    // Off every region nothing is lit.
    Move(320, 470);
    for (int hero = 0; hero < CHeroSelectScreen::HeroCount; ++hero)
        EXPECT_EQ(Select().HeroState(hero) & CHeroSelectScreen::StatePointed, 0u);
}

// The tips go chrsel1, then chrsel2 after a hero's click, then chrsel3 after a level's; the
// tooltips by region.
TEST_F(HeroSelect, TipsAdvanceInOrderAndTooltipsNameTheRegions) {
    OpenGame();
    ShowSelection();
    const POINT level = Region(CHeroSelectScreen::RegionLevel0 + 20);
    const POINT hero = Region(CHeroSelectScreen::RegionHero0 + 20);
    Click(level.x, level.y);
    EXPECT_EQ(Select().TipPhase(), 0);
    EXPECT_TRUE(ShowsTip("main\\text\\tips\\chrsel1.txt"));
    Click(hero.x, hero.y);
    EXPECT_EQ(Select().TipPhase(), 1);
    EXPECT_TRUE(ShowsTip("main\\text\\tips\\chrsel2.txt"));
    Click(hero.x, hero.y);
    EXPECT_EQ(Select().TipPhase(), 1);
    Click(level.x, level.y);
    EXPECT_EQ(Select().TipPhase(), 2);
    EXPECT_TRUE(ShowsTip("main\\text\\tips\\chrsel3.txt"));

    struct Tip {
        int region;
        int line;
    };
    const std::vector<Tip> tips = {{20, 247},  {40, 248},  {60, 249},  {80, 250}, {100, 252},
                                   {120, 253}, {140, 251}, {160, 255}, {180, 254}};
    for (const Tip& t : tips) {
        const POINT p = Region(t.region);
        MousePointer.MoveTo(p.x, p.y);
        ASSERT_NE(Select().GetText(), nullptr) << t.region;
        EXPECT_STREQ(Select().GetText(), TextLine(t.line)) << t.region;
    }
    MousePointer.MoveTo(320, 470);
    EXPECT_EQ(Select().GetText(), nullptr);
    const CRect field = Select().NameField()->ScreenRect();
    MousePointer.MoveTo(field.left + 2, field.top + 2);
    EXPECT_STREQ(Select().NameField()->GetText(), TextLine(256));

    // With tips off the next showing has none.
    Key(VK_ESCAPE);
    RunPosted();
    window->ScreenFlags = 0;
    GameOptions.TipsMode = 0;
    ShowSelection();
    EXPECT_EQ(Select().Tips(), nullptr);
}

// OK hands the name, the level and the hero's flags to the record and opens the creation
// screen; cancel in single player goes back to the main menu with the objects gone.
TEST_F(HeroSelect, OkGoesOnToTheCreationScreenAndCancelToTheMainMenu) {
    OpenGame();
    window->StartFromCommandLine();
    ShowSelection("Unnamed", 1);
    const POINT level = Region(CHeroSelectScreen::RegionLevel0 + 40);
    const POINT hero = Region(CHeroSelectScreen::RegionHero0 + 40); // the female mage
    Click(level.x, level.y);
    Click(hero.x, hero.y);
    PostedCommands();
    Key(VK_RETURN);
    RunPosted(1);
    EXPECT_EQ(TheHeroList().name, CHeroSelectScreen::PremadeName(2));
    EXPECT_EQ(TheHeroList().heroFlags, 0xC0u);
    EXPECT_EQ(window->Level, 2);
    EXPECT_EQ(window->Hero.name, CHeroSelectScreen::PremadeName(2));
    EXPECT_EQ(window->ScreenFlags & (ScreenHeroSelect | ScreenHeroCreate), ScreenHeroCreate);
    EXPECT_TRUE(Create().IsActive());

    Create().HandleMessage(CMD_CANCEL, 0, 0);
    RunPosted(1);
    EXPECT_TRUE(Select().IsActive());
    EXPECT_EQ(window->ScreenFlags & (ScreenHeroSelect | ScreenHeroCreate), ScreenHeroSelect);
    Key(VK_ESCAPE);
    EXPECT_TRUE(Has(PostedCommands(), CMD_DIALOGDONE));
    window->StepGameState(&Select());
    EXPECT_EQ(window->ScreenFlags & ScreenHeroSelect, 0);
    EXPECT_TRUE(Has(PostedCommands(), CommandMainMenu));
    EXPECT_EQ(View().Objects().Size(), 0u);
}

// The screen as the player sees it, in both pixel layouts.
class HeroSelectLooks : public HeroSelect, public ::testing::WithParamInterface<bool> {};

TEST_P(HeroSelectLooks, TheScreenLooksAsBefore) {
    const bool format555 = GetParam();
    OpenGame("", format555);
    crt_srand(7);
    ShowSelection("Unnamed", 1);
    Move(320, 470);
    LockBackBuffer();
    Select().Draw();
    UnlockBackBuffer();
    EXPECT_TRUE(LooksLike(format555 ? "heroselect_555" : "heroselect_565", CRect(0, 0, 640, 480)));
}

// Whichever level is chosen, its shield is by far the brightest of the three on the screen
// (the mean light of its region), whatever the shields' metals, in both pixel layouts.
TEST_P(HeroSelectLooks, TheChosenLevelsShieldOutshinesTheOthers) {
    OpenGame("", GetParam());
    ASSERT_NO_FATAL_FAILURE(ShowSelection("Bob", 1));
    for (int chosen = 0; chosen < CHeroSelectScreen::LevelCount; ++chosen) {
        SCOPED_TRACE(chosen);
        // The level clicked, and the pointer gone back to the floor.
        const POINT p = Region(CHeroSelectScreen::RegionLevel0 + 20 * chosen);
        Click(p.x, p.y);
        Move(320, 470);
        ASSERT_EQ(Select().LevelChoice(), chosen);
        LockBackBuffer();
        Select().Draw();
        UnlockBackBuffer();
        const testing_support::Picture screen =
            testing_support::CaptureBackBuffer(CRect(0, 0, 640, 480));
        double light[CHeroSelectScreen::LevelCount] = {};
        for (int level = 0; level < CHeroSelectScreen::LevelCount; ++level) {
            double sum = 0;
            int n = 0;
            for (LONG y = 0; y < 480; ++y)
                for (LONG x = 0; x < 640; ++x)
                    if (Select().RegionAt(x, y) == CHeroSelectScreen::RegionLevel0 + 20 * level) {
                        const BYTE* px = &screen.rgb[size_t(3 * (y * 640 + x))];
                        sum += 0.3 * px[0] + 0.59 * px[1] + 0.11 * px[2];
                        ++n;
                    }
            ASSERT_GT(n, 0);
            light[level] = sum / n;
        }
        for (int other = 0; other < CHeroSelectScreen::LevelCount; ++other)
            if (other != chosen) {
                EXPECT_GT(light[chosen], 1.5 * light[other])
                    << "level " << other << " shines as brightly";
            }
    }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, HeroSelectLooks, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "555" : "565"; });

} // namespace
