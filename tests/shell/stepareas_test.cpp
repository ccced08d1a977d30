// The step areas of a screen at rest on the display with the headless backend: each area is
// drawn clipped to itself, and the areas are presented in one present of their pixels alone.
#include "shell/stepareas.h"

#include <gtest/gtest.h>

#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/pointer.h"
#include "platform/ddraw.h"

namespace {

class StepAreasTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::UseHeadlessVideo();
        ASSERT_EQ(InitDisplay(), TRUE);
        SetDisplayPointerHooks(&m_noPointer);
        // The screen shows the old picture; the back buffer too.
        Fill(ScreenRect, kOld);
        PresentScreen();
        // No cursor goes with the presents (an earlier test may have left one).
        MousePointer.SetImage(nullptr, 0, 0, 0, 0);
        ASSERT_FALSE(MousePointer.IsOnScreen());
    }
    void TearDown() override {
        SetDisplayPointerHooks(nullptr);
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
    }
    static void Fill(const RECT& r, WORD colour) {
        LockBackBuffer();
        FillRect(r.left, r.top, r.right, r.bottom, colour);
        UnlockBackBuffer();
    }
    static WORD Screen(LONG x, LONG y) {
        return reinterpret_cast<const WORD*>(PrimarySurface->Pixels() +
                                             ptrdiff_t(y) * PrimarySurface->Pitch())[x];
    }
    platform::CHeadlessVideo& Video() {
        return dynamic_cast<platform::CHeadlessVideo&>(DirectDraw->Backend());
    }

    static constexpr WORD kOld = 0x1234;
    static constexpr WORD kNew = 0x4321;
    static constexpr WORD kBetween = 0x7777;
    CDisplayPointerHooks m_noPointer;
};

// A step that changed two places far apart (a glint at the top left, a caret at the bottom
// right) presents their pixels in one present, not the rectangle round them: what the back
// buffer holds between them (drawn but not yet due) stays off the screen.
TEST_F(StepAreasTest, TwoDistantChangesPresentOnlyTheirPixelsInOnePresent) {
    Fill(CRect(100, 100, 500, 400), kBetween);
    CStepAreas areas;
    areas.AddBox(20, 30, 16, 12);
    areas.AddBox(580, 440, 3, 20);
    ASSERT_EQ(areas.Areas().size(), 2u);
    const int shows = Video().ShowCount();
    const LONGLONG pixels = Video().ShownPixels();
    int paints = 0;
    areas.DrawAndPresent([&paints] {
        ++paints;
        FillRect(0, 0, 640, 480, kNew); // clipped to the area drawn
    });
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(Video().ShowCount(), shows + 1);
    EXPECT_EQ(Video().ShownPixels() - pixels, 16 * 12 + 3 * 20);
    EXPECT_EQ(Screen(20, 30), kNew);
    EXPECT_EQ(Screen(35, 41), kNew);
    EXPECT_EQ(Screen(582, 459), kNew);
    EXPECT_EQ(Screen(36, 30), kOld) << "beside the first area";
    EXPECT_EQ(Screen(300, 250), kOld) << "between them";
    EXPECT_EQ(Screen(579, 440), kOld) << "beside the second area";
}

// Areas that meet are merged, so that no pixel is drawn or presented twice.
TEST_F(StepAreasTest, AreasThatMeetAreMerged) {
    CStepAreas areas;
    areas.AddBox(10, 10, 10, 10);
    areas.AddBox(50, 10, 10, 10);
    areas.AddBox(15, 15, 40, 2); // meets both
    areas.AddBox(0, 0, 0, 5);    // empty
    ASSERT_EQ(areas.Areas().size(), 1u);
    EXPECT_EQ(CRect(areas.Areas().front()), CRect(10, 10, 60, 20));
    const RECT cursor = {100, 100, 110, 110};
    EXPECT_EQ(areas.Presented(cursor).size(), 2u);
    const RECT touching = {55, 15, 70, 30};
    const auto presented = areas.Presented(touching);
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(CRect(presented.front()), CRect(10, 10, 70, 30));
}

} // namespace
