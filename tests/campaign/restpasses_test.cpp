// The town and the training school at rest with the game's own host in this process, on the
// sample campaign map and art: the application's loop sleeps until their next steps are due,
// and their animations keep their pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "campaign/school/schoolscreen.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/pointer.h"
#include "frontend/town.h"
#include "shell/gamecommands.h"
#include "shell/redrawgate.h"
#include "shell/settings.h"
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

// The school's teachers under a still pointer, without the tips' hint: the loop sleeping as the
// application does passes only for the steps that change what the teachers show (a teacher
// standing still or waiting within its idle asks for none; the loop still passes at its longest
// wait), and the teachers show the same frames as under a loop passing every millisecond, at the
// same moments but for the loop's pace of a draw (no sooner than 30 ms after the last).
TEST_F(RestPasses, TheSchoolsTeachersWakeTheLoopOnlyForTheirFrames) {
    struct Seen {
        DWORD at;
        int mage;
        int fighter;
        int pillar;
        bool operator==(const Seen&) const = default;
    };
    const auto run = [this](DWORD pace, int* passes) {
        OpenInTown();
        GameOptions.TipsMode = 0;
        std::srand(7);
        Send(kShowSchool);
        GameOptions.TipsMode = 1;
        EXPECT_TRUE(Screen()->IsActive());
        Mouse(WM_MOUSEMOVE, 0, {600, 460});
        const DWORD start = now;
        std::vector<Seen> seen;
        *passes = RunLoop(20000, pace, [&] {
            const Seen s = {now - start, Screen()->TeacherFrame(true),
                            Screen()->TeacherFrame(false), Screen()->PillarPosition()};
            if (seen.empty() || !(s.mage == seen.back().mage && s.fighter == seen.back().fighter &&
                                  s.pillar == seen.back().pillar))
                seen.push_back(s);
        });
        window.reset();
        return seen;
    };
    int everyMs = 0, resting = 0;
    const std::vector<Seen> reference = run(1, &everyMs);
    const std::vector<Seen> rest = run(0, &resting);
    ASSERT_GE(reference.size(), 40u) << "the teachers turn and idle";
    ASSERT_EQ(rest.size(), reference.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        const Seen& r = reference[i];
        const Seen& s = rest[i];
        EXPECT_TRUE(s.mage == r.mage && s.fighter == r.fighter && s.pillar == r.pillar &&
                    s.at >= r.at && s.at <= r.at + RestDrawPace)
            << "change " << i << " at " << r.at << " ms, at rest at " << s.at << " ms";
    }
    // A pass at each of the teachers' steps (every 84 ms) made at least 238.
    EXPECT_LT(resting, 20000 / 84);
}

} // namespace
