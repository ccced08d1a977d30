// The town and the training school at rest with the game's own host in this process, on the
// sample campaign map and art: the application's loop sleeps until their next steps are due,
// and their animations keep their pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "campaign/school/schoolscreen.h"
#include "campaign/town/town.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/pointer.h"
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
            if (pace == 0) {
                EXPECT_LE(passes, screen.most);
            }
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

// The school under a still pointer, with and without the tips' hint: the loop sleeping as the
// application does passes only for the steps that change what the school shows (a teacher
// standing still or waiting within its idle asks for none, nor does the hint's step, which shows
// at the draw after it; the loop still passes at its longest wait), and the teachers, the pillar
// and the hint show the same frames as under a loop passing every millisecond, at the same
// moments but for the loop's pace of a draw (no sooner than 30 ms after the last).
TEST_F(RestPasses, TheSchoolPassesOnlyForWhatItsStepsShow) {
    struct Seen {
        DWORD at;
        int mage;
        int fighter;
        int pillar;
        int hint;
        bool Same(const Seen& o) const {
            return mage == o.mage && fighter == o.fighter && pillar == o.pillar && hint == o.hint;
        }
    };
    const auto run = [this](bool tips, DWORD pace, int* passes) {
        OpenInTown();
        GameOptions.TipsMode = tips ? 1 : 0;
        std::srand(7);
        Send(kShowSchool);
        GameOptions.TipsMode = 1;
        EXPECT_TRUE(Screen()->IsActive());
        Mouse(WM_MOUSEMOVE, 0, {600, 460});
        const DWORD start = now;
        std::vector<Seen> seen;
        *passes = RunLoop(20000, pace, [&] {
            const Seen s = {now - start, Screen()->TeacherFrame(true),
                            Screen()->TeacherFrame(false), Screen()->PillarPosition(),
                            Screen()->HintColumn()};
            if (seen.empty() || !s.Same(seen.back()))
                seen.push_back(s);
        });
        window.reset();
        return seen;
    };
    // Without the hint, frame for frame.
    int everyMs = 0, resting = 0;
    const std::vector<Seen> reference = run(false, 1, &everyMs);
    const std::vector<Seen> rest = run(false, 0, &resting);
    ASSERT_GE(reference.size(), 40u) << "the teachers turn and idle";
    ASSERT_EQ(rest.size(), reference.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        const Seen& r = reference[i];
        const Seen& s = rest[i];
        EXPECT_TRUE(s.Same(r) && s.at >= r.at && s.at <= r.at + RestDrawPace)
            << "change " << i << " at " << r.at << " ms, at rest at " << s.at << " ms";
    }
    // A pass at each of the teachers' steps (every 84 ms) made at least 238.
    EXPECT_LT(resting, 20000 / 84);
    // With the hint, which steps every 301 ms as before; a pass at each of the teachers' steps
    // and two at each of the hint's made about 330.
    const std::vector<Seen> hinted = run(true, 0, &resting);
    int hints = 0;
    for (size_t i = 1; i < hinted.size(); ++i)
        hints += hinted[i].hint != hinted[i - 1].hint && hinted[i - 1].hint >= 0;
    EXPECT_GE(hints, 20000 / 301 - 2);
    EXPECT_LE(hints, 20000 / 301 + 1);
    EXPECT_LT(resting, 20000 / 84 + 20);
}

} // namespace
