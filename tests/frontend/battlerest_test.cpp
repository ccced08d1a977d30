// The battle of the campaign's first mission left alone, with the game's host in this process
// on the headless display and a clock of the test's own: a frame at rest draws and presents only
// what changed since the last, and what it leaves on the screen is what a whole frame draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/display.h"
#include "platform/clock.h"
#include "shell/settings.h"
#include "tests/frontend/hostsession.h"

using namespace frontend_test;

namespace {

// Sums the area of what the display presented, but for the panels' rectangle (which a frame
// presents whole while they are unchanged, as before).
struct PresentCounter : CDisplayPointerHooks {
    void DrawIntoBackBuffer(const RECT* rects, size_t count) override {
        CRect round(rects[0]);
        for (size_t i = 1; i < count; ++i)
            round.UnionRect(round, rects[i]);
        const RECT* r = &round;
        if (r->left == skip.left && r->top == skip.top && r->right == skip.right &&
            r->bottom == skip.bottom)
            return;
        pixels += static_cast<long long>(r->right - r->left) * (r->bottom - r->top);
    }
    RECT skip{0, 0, 0, 0};
    long long pixels = 0;
};

class BattleRest : public HostSession {
protected:
    void SetUp() override {
        m_services = AppServices();
        HostSession::SetUp();
        AppServices().currentMission = [] { return 1; };
        platform::SetClockSource([this] { return m_now; });
        m_detail = {Animation, Shadows, Lighting, GameOptions.Smoothing};
        Animation = Shadows = Lighting = 1;
        GameOptions.Smoothing = 1;
    }
    void TearDown() override {
        SetDisplayPointerHooks(nullptr);
        Animation = m_detail[0];
        Shadows = m_detail[1];
        Lighting = m_detail[2];
        GameOptions.Smoothing = m_detail[3];
        FreeInterfaceArt();
        HostSession::TearDown();
        platform::SetClockSource(nullptr);
        AppServices() = m_services;
    }
    void StartBattle() {
        ASSERT_NO_FATAL_FAILURE(StartCommandLineBattle("-nameBob"));
        platform::DiscardAllMessages();
        window->WindowActive = 1;
        ASSERT_NE(testView().HeroUnit(), nullptr);
        // The interface art, as the game always has it: the frame strip at the view's right
        // edge shows the heads' or the command bar's picture by the selection.
        LoadInterfaceArt();
        ASSERT_NE(InterfaceArt.headsL, nullptr);
        ASSERT_NE(InterfaceArt.commandBarL, nullptr);
        // The view on the hero.
        const CGameObject& hero = *testView().HeroUnit();
        testView().SetOrigin((hero.posX >> 8) - testView().viewWidth / 2,
                             (hero.posY >> 8) - testView().viewHeight / 2);
    }
    // One sub-step of the host and the client's frame for it, as the loop runs them.
    void SubStep() {
        m_now += 62;
        WorldHost->Tick();
        testView().HandleServerMessages(0);
        testView().UpdateObjects();
        testView().DrawFrame();
    }
    // The view's area of the back buffer.
    std::vector<WORD> Screen() {
        const RECT v = testView().Rect();
        std::vector<WORD> pixels;
        LockBackBuffer();
        for (LONG y = v.top; y < v.bottom; ++y) {
            const auto* row = reinterpret_cast<const WORD*>(
                static_cast<const BYTE*>(SurfaceDesc.lpSurface) + y * SurfaceDesc.lPitch);
            pixels.insert(pixels.end(), row + v.left, row + v.right);
        }
        UnlockBackBuffer();
        return pixels;
    }
    long long ViewPixels() {
        const RECT v = testView().Rect();
        return static_cast<long long>(v.right - v.left) * (v.bottom - v.top);
    }

    DWORD m_now = 100000;

private:
    CAppServices m_services;
    std::array<int, 4> m_detail{};
};

// The detail options: animation, shadows, light, smoothing.
struct Detail {
    const char* name;
    std::array<int, 4> options;
};

class BattleRestDetail : public BattleRest, public ::testing::WithParamInterface<Detail> {};

TEST_P(BattleRestDetail, FramesAtRestDrawOnlyWhatChangedAndLeaveWhatAWholeFrameDraws) {
    const Detail& detail = GetParam();
    Animation = detail.options[0];
    Shadows = detail.options[1];
    Lighting = detail.options[2];
    GameOptions.Smoothing = detail.options[3];
    StartBattle();
    // The start settles: the units come into view, the fog opens.
    for (int i = 0; i < 48; ++i)
        SubStep();
    int partial = 0, drawing = 0, walked = 0;
    CGameObject& hero = *testView().HeroUnit();
    const int heroX = hero.posX >> 8, heroY = hero.posY >> 8;
    for (int step = 0; step < 160; ++step) {
        SCOPED_TRACE(step);
        // The hero walks off and back, selected (its marks and bars over it), then stands.
        if (step == 20 || step == 70) {
            hero.SetSelected(1);
            testView().CountPlayerObjects();
            testView().SendOrderAtCell(heroX + (step == 20 ? 4 : 0), heroY + (step == 20 ? 2 : 0));
        }
        if (step == 120) {
            hero.SetSelected(0);
            testView().CountPlayerObjects();
        }
        const long long before = testView().paintedPixels;
        SubStep();
        const long long painted = testView().paintedPixels - before;
        partial += painted < ViewPixels();
        drawing += painted > 0;
        walked = std::max(
            {walked, std::abs((hero.posX >> 8) - heroX), std::abs((hero.posY >> 8) - heroY)});
        const std::vector<WORD> drawn = Screen();
        testView().forceFullDirty = 1;
        testView().DrawFrame();
        if (Screen() != drawn) {
            ADD_FAILURE() << "the frame at rest left another picture than a whole frame";
            break;
        }
    }
    // Most frames drew in parts (how many moves with the machine's load: 119 of the 160 seen on
    // a loaded one), and something in sight changed (the hero's walk, the water, the
    // decorations' and units' steps).
    EXPECT_GT(partial, 100);
    EXPECT_GT(drawing, 5);
    EXPECT_GE(walked, 2);
}

INSTANTIATE_TEST_SUITE_P(Options, BattleRestDetail,
                         ::testing::Values(Detail{"AllDetail", {1, 1, 1, 1}},
                                           Detail{"NoAnimation", {0, 1, 1, 1}},
                                           Detail{"AnimationAlone", {1, 0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BattleRest, AFrameAtRestDrawsAndPresentsFarLessThanTheView) {
    StartBattle();
    for (int i = 0; i < 48; ++i)
        SubStep();
    PresentCounter presents;
    const CVisualObject* side = testView().FindChild(SidePanelId);
    const CVisualObject* bar = testView().FindChild(BottomBarId);
    RECT panels = side ? RECT(side->Rect()) : RECT{0, 0, 0, 0};
    if (bar)
        panels = side ? RECT{std::min(panels.left, bar->Rect().left),
                             std::min(panels.top, bar->Rect().top),
                             std::max(panels.right, bar->Rect().right),
                             std::max(panels.bottom, bar->Rect().bottom)}
                      : RECT(bar->Rect());
    presents.skip = panels;
    SetDisplayPointerHooks(&presents);
    const long long paintedBefore = testView().paintedPixels;
    constexpr int kFrames = 64;
    for (int i = 0; i < kFrames; ++i)
        SubStep();
    SetDisplayPointerHooks(nullptr);
    const long long whole = kFrames * ViewPixels();
    const long long painted = testView().paintedPixels - paintedBefore;
    EXPECT_LT(4 * painted, whole) << painted << " of " << whole;
    // One present a frame, of the rectangle round the areas drawn.
    EXPECT_LT(2 * presents.pixels, whole) << presents.pixels << " of " << whole;
    EXPECT_GT(painted, 0) << "the water and the units' steps are drawn";
}

} // namespace
