// Floating damage numbers on a fake millisecond clock: merging within a game tick, the drift,
// a second of life whether seen or not, and the numbers drawn in both pixel formats.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "battle/damagenumber.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/text/font.h"
#include "platform/clock.h"
#include "tests/battle/battlefixture.h"
#include "tests/shell/toolkitfixture.h"
#include "tests/support/goldenpicture.h"

namespace battle_test {
namespace {

// Runs once per pixel format: the parameter goes to Open, and true means 555. The clock source
// reads the member now, so a number's age grows only when a test adds to it.
class DamageNumberTest : public toolkit_test::ToolkitTest,
                         public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        Open(GetParam());
        platform::SetClockSource64([this] { return now; });
        // Font2 is a global, so the old pointer is kept here and put back in TearDown; later tests
        // would otherwise inherit a pointer to this fixture's font.
        m_font = Font2;
        Font2 = font.get();
        view = std::make_unique<CBattleView>(0, 0, 480, 480);
    }
    void TearDown() override {
        // The view goes first, while the font and clock it was made under still stand. The clock
        // source must be taken back because its lambda holds this fixture's address.
        view.reset();
        Font2 = m_font;
        platform::SetClockSource64(nullptr);
        Close();
    }
    // A unit shown with its centre at (x, y) on flat ground.
    StubObject& Unit(WORD id, int x, int y) {
        auto o = std::make_unique<StubObject>(id);
        o->centreScreenX = x;
        o->centreScreenY = y;
        // The reference is taken before the move, since o is empty once the unit is handed to the
        // view.
        StubObject& ref = *o;
        view->AddObject(std::move(o));
        return ref;
    }
    CDamageNumber Number(int value, WORD unit, int tick, int left = 1, const WORD* ramp = nullptr) {
        // The starting offset is 48 pixels up and 16 to one side: left = 1 gives -16, left = 0
        // gives 16.
        return CDamageNumber(value, ramp, left, left ? -16 : 16, -48, unit, tick);
    }
    static std::string Name(const char* base) {
        return std::string(base) + (GetParam() ? "_555" : "_565");
    }

    ULONGLONG now = 7000000;
    std::unique_ptr<CBattleView> view;

private:
    CGameFont* m_font = nullptr;
};

TEST_P(DamageNumberTest, HitsOfOneTickMergeAndTheNextTickMakesAnother) {
    std::vector<CDamageNumber> numbers;
    AddDamageNumber(numbers, Number(5, 3, 10));
    now += 300;
    // One step moves a number 1 pixel sideways and 2 up, so the first stands at (-17, -50) before
    // the second hit comes.
    StepDamageNumbers(numbers);
    // Same unit and same tick as the first, so 5 + 7 = 12 lands in one entry. The next two share
    // tick 11 but belong to different units, so they stay apart.
    AddDamageNumber(numbers, Number(7, 3, 10));
    AddDamageNumber(numbers, Number(4, 3, 11));
    AddDamageNumber(numbers, Number(2, 4, 11));
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(numbers[0].value, 12);
    EXPECT_EQ(numbers[0].text, "12");
    // Merging keeps the first number's age and place.
    EXPECT_EQ(numbers[0].createdAt, 7000000u);
    EXPECT_EQ(numbers[0].offsetX, -17);
    EXPECT_EQ(numbers[0].offsetY, -50);
    EXPECT_EQ(numbers[1].value, 4);
    EXPECT_EQ(numbers[2].unitId, 4);
    // Own units' numbers drift right.
    std::vector<CDamageNumber> own{Number(1, 3, 0, 0)};
    StepDamageNumbers(own);
    StepDamageNumbers(own);
    EXPECT_EQ(own[0].offsetX, 18);
    EXPECT_EQ(own[0].offsetY, -52);
}

TEST_P(DamageNumberTest, ANumberLivesOneSecondSeenOrNot) {
    Unit(3, 100, 100);
    StubObject& hidden = Unit(4, 200, 100);
    hidden.fogState = 1;
    AddDamageNumber(view->damageNumbers, Number(5, 3, 1));
    AddDamageNumber(view->damageNumbers, Number(6, 4, 1));
    // The limit is inclusive: at an age of 1000 ms both numbers remain, and 1 ms more removes
    // them.
    now += 1000;
    LockBackBuffer();
    FillRect(0, 0, 640, 480, 0);
    UnlockBackBuffer();
    DrawDamageNumbers(view->damageNumbers, *view);
    EXPECT_EQ(view->damageNumbers.size(), 2u);
    // The hidden unit's number is kept, not drawn: nothing lit around it.
    bool lit = false;
    for (int y = 30; y < 100; ++y)
        for (int x = 150; x < 250; ++x)
            lit = lit || Back(x, y) != 0;
    EXPECT_FALSE(lit);
    now += 1;
    DrawDamageNumbers(view->damageNumbers, *view);
    EXPECT_TRUE(view->damageNumbers.empty());
}

TEST_P(DamageNumberTest, NumbersRiseOverTheirUnits) {
    StubObject& a = Unit(3, 30, 80);
    StubObject& b = Unit(4, 70, 90);
    b.groundHeight = 10;
    const WORD* ramps[] = {TextRampRed, TextRampYellow, TextRampWhite};
    AddDamageNumber(view->damageNumbers, Number(12, 3, 1, 1, ramps[0]));
    AddDamageNumber(view->damageNumbers, Number(7, 4, 1, 0, ramps[1]));
    // Tick 2 keeps this 150 from merging with the 7 that unit 4 got in tick 1, so three numbers
    // are drawn.
    AddDamageNumber(view->damageNumbers, Number(150, 4, 2, 1, ramps[2]));
    // Three steps bring the offsets to 19 pixels left or right and 54 up.
    for (int i = 0; i < 3; ++i)
        StepDamageNumbers(view->damageNumbers);
    EXPECT_EQ(a.fogState, 0);
    const RECT area{0, 0, 128, 48};
    LockBackBuffer();
    FillRect(0, 0, 128, 48, PixelFormat.MakePixel(40, 60, 90));
    UnlockBackBuffer();
    DrawDamageNumbers(view->damageNumbers, *view);
    EXPECT_TRUE(testing_support::MatchesGolden(TARVEL_GOLDEN_DIR, Name("damagenumbers"), area));
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, DamageNumberTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rgb555" : "Rgb565"; });

} // namespace
} // namespace battle_test
