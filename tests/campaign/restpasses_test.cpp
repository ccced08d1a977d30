// The town and the training school at rest with the game's own host in this process, on the
// sample campaign map and art: the application's loop sleeps until their next steps are due,
// and their animations keep their pace.
#include <gtest/gtest.h>

#include "campaign/school/schoolscreen.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/pointer.h"
#include "frontend/town.h"
#include "shell/gamecommands.h"
#include "tests/campaign/townfixture.h"

namespace {

constexpr UINT kShowSchool = 1068;

using RestPasses = town_test::TownFixture;

// Over three seconds of the hand-driven clock, under a still pointer, the loop sleeping as the
// application does passes no more than their clocks need (the town at the rest clock's ticks,
// the school at its teachers' and hint's steps): fewer than half the passes of a loop passing
// every 30 ms (its pace before); the town's dervish and the school's hint step as at that pace.
TEST_F(RestPasses, TheTownAndTheSchoolPassOnlyForTheirStepsAtTheirPace) {
    const struct {
        const char* name;
        UINT command;
        int flags;
        int most; // passes over the three seconds
    } screens[] = {{"town", CommandTown, 0, 35}, {"school", kShowSchool, ScreenSchool, 55}};
    adjustFactory = [school = adjustFactory](CScreenFactory& f) {
        school(f);
        f.town = [](LONG id, const RECT& r) -> CPanel* { return new CTownScreen(id, r); };
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        OpenInTown();
        LoadInterfaceArt();
        ASSERT_NE(WorldHost, nullptr);
        Send(screen.command);
        ASSERT_EQ(window->ScreenFlags, screen.flags);
        auto* town = dynamic_cast<CTownScreen*>(window->TownScreen);
        const bool inTown = screen.command == CommandTown;
        ASSERT_TRUE(inTown ? town && town->IsActive() : Screen()->IsActive());
        Mouse(WM_MOUSEMOVE, 0, {600, 460});
        RunLoop(1000, 10);
        ASSERT_FALSE(MousePointer.IsAnimated());
        const int frames = inTown ? town->DervishFrames() : 0;
        const auto state = [&] { return inTown ? town->DervishFrame() : Screen()->HintPosition(); };
        for (const DWORD pace : {30u, 0u}) {
            SCOPED_TRACE(pace);
            int steps = 0;
            int last = state();
            const int passes = RunLoop(3000, pace, [&] {
                const int now = state();
                steps += inTown ? (now - last + frames) % frames : now != last;
                last = now;
            });
            if (pace == 0)
                EXPECT_LE(passes, screen.most);
            if (inTown) {
                EXPECT_GE(steps, 3000 / 68 - 2);
                EXPECT_LE(steps, 3000 / 68 + 1);
            } else {
                EXPECT_GE(steps, 3000 / 301 - 1);
                EXPECT_LE(steps, 3000 / 301 + 1);
            }
        }
        window.reset();
        FreeInterfaceArt();
    }
}

} // namespace
