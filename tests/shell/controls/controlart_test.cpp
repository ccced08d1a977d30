// The sample data set holds every picture the controls draw, at the sizes they lay out.
#include <gtest/gtest.h>

#include "tests/shell/controls/controlsfixture.h"

namespace {

using controls_test::ControlsTest;

TEST_F(ControlsTest, TheSampleArtHoldsEveryPictureTheControlsDraw) {
    struct Piece {
        const char* set;
        const CSprite256* sprites;
        LONG frame, width, height;
    };
    const CInterfaceArt& a = InterfaceArt;
    const Piece pieces[] = {
        // Scroll bars: arrows (and lit arrows), tracks, thumbs; the combo box's button.
        {"scrlbars", a.scrlbars.get(), 0, 24, 24},
        {"scrlbars", a.scrlbars.get(), 3, 24, 24},
        {"scrlbars", a.scrlbars.get(), 7, 24, 24},
        {"scrlbars", a.scrlbars.get(), 8, 24, 24},
        {"scrlbars", a.scrlbars.get(), 10, 16, 24},
        {"scrlbars", a.scrlbars.get(), 11, 24, 24},
        {"scrlbars", a.scrlbars.get(), 18, 24, 24},
        {"scrlbars", a.scrlbars.get(), 19, 24, 24},
        {"scrlbars", a.scrlbars.get(), 20, 24, 24},
        {"scrlbars", a.scrlbars.get(), 21, 24, 24},
        {"scrlbars", a.scrlbars.get(), 22, 24, 24},
        {"scrlbars", a.scrlbars.get(), 23, 24, 24},
        {"scrlbars", a.scrlbars.get(), 24, 20, 20},
        {"scrlbars", a.scrlbars.get(), 25, 20, 20},
        // Option pictures: radio, check box, toggle, each off and on.
        {"radiob", a.radiob.get(), 0, 16, 16},
        {"radiob", a.radiob.get(), 1, 16, 16},
        {"radiob", a.radiob.get(), 2, 16, 16},
        {"radiob", a.radiob.get(), 3, 16, 16},
        {"radiob", a.radiob.get(), 4, 16, 16},
        {"radiob", a.radiob.get(), 5, 16, 16},
        // The tips panel's small frame.
        {"lm", a.lm.get(), 9, 48, 32},
        {"lm", a.lm.get(), 10, 32, 32},
        {"lm", a.lm.get(), 11, 48, 32},
        {"lm", a.lm.get(), 12, 32, 32},
        {"lm", a.lm.get(), 13, 32, 32},
        {"lm", a.lm.get(), 14, 32, 32},
        {"lm", a.lm.get(), 15, 32, 32},
        {"lm", a.lm.get(), 16, 48, 32},
        {"lm", a.lm.get(), 17, 32, 32},
    };
    for (const Piece& p : pieces) {
        ASSERT_NE(p.sprites, nullptr) << p.set;
        ASSERT_LT(p.frame, p.sprites->FrameCount()) << p.set << " " << p.frame;
        EXPECT_EQ(p.sprites->GetWidth(p.frame), p.width) << p.set << " " << p.frame;
        EXPECT_EQ(p.sprites->GetHeight(p.frame), p.height) << p.set << " " << p.frame;
    }
}

} // namespace
