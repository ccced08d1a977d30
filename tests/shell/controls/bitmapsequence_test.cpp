/*
 * Tests a sequence of bitmaps that is stepped forwards and backwards or run as a loop. The fixture
 * writes ten small one-colour pictures to a temporary directory and puts a file system rooted
 * there in place of the current one, so LoadAll reads real files. A frame is then recognised by
 * its index and by the colour it leaves on the back buffer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/core/loadpump.h"
#include "foundation/files/filesystem.h"
#include "shell/controls/bitmapsequence.h"
#include "tests/shell/toolkitfixture.h"
#include "tests/support/tempdir.h"
#include "tools/spritec/spritewriter.h"

namespace {

// Counts the calls made to the loading pump, one for each picture loaded; SetUp sets it back to 0.
int g_pumps = 0;

// Pictures of 2 x 2 pixels of one colour each, on disk.
class SequenceTest : public toolkit_test::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        for (int i = 0; i < 10; ++i) {
            // Frame 0 gets 10, 200, 64 and frame 9 gets 190, 110, 64, with a different colour at
            // each step between, so a wrong frame shows as a wrong pixel.
            const spritec::Rgb colour{BYTE(20 * i + 10), BYTE(200 - 10 * i), 64};
            std::vector<BYTE> bytes;
            std::string error;
            ASSERT_TRUE(spritec::BuildBmp24(2, 2, std::vector<spritec::Rgb>(4, colour), nullptr,
                                            &bytes, &error))
                << error;
            dir.Write("anim/f" + std::to_string(i) + ".bmp", bytes);
            colours.push_back(PixelFormat.MakePixel(colour.r, colour.g, colour.b));
        }
        // The file system and the pump replaced here are kept and put back in TearDown, or later
        // tests would go on using these.
        saved = ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
        g_pumps = 0;
        savedPump = SetLoadingPump([] { ++g_pumps; });
    }
    void TearDown() override {
        SetLoadingPump(savedPump);
        ReplaceFileSystem(std::move(saved));
        ToolkitTest::TearDown();
    }
    static std::vector<std::string> Names(int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back("anim\\f" + std::to_string(i) + ".bmp");
        return names;
    }
    // The colour of the frame the sequence shows.
    WORD Shown(const CBitmapSequence& s) {
        // The wipe makes a sequence without a frame read as kBlank; 11, 21 is inside the 2 x 2
        // picture drawn at 10, 20.
        Fill(toolkit_test::kBlank);
        LockBackBuffer();
        s.Draw(10, 20);
        UnlockBackBuffer();
        return Back(11, 21);
    }

    testing_support::TempDir dir;
    std::vector<WORD> colours;
    std::unique_ptr<CFileSystem> saved;
    LoadingPump savedPump = nullptr;
};

TEST_F(SequenceTest, NextPrevAndCycleOverTenFrames) {
    CBitmapSequence s;
    EXPECT_EQ(s.CurrentIndex(), -1);
    s.LoadAll(Names(10));
    EXPECT_EQ(g_pumps, 10);
    ASSERT_EQ(s.Count(), 10);
    EXPECT_EQ(s.CurrentIndex(), 0);
    EXPECT_EQ(Shown(s), colours[0]);

    for (LONG i = 1; i < 10; ++i) {
        const CBmp64k* frame = s.Next();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame, s.CurrentFrame());
        EXPECT_EQ(s.CurrentIndex(), i);
        EXPECT_EQ(Shown(s), colours[size_t(i)]);
    }
    EXPECT_EQ(s.Next(), nullptr);
    EXPECT_EQ(s.CurrentIndex(), 9);
    // From the last frame the loop starts again at its second.
    EXPECT_NE(s.Cycle(), nullptr);
    EXPECT_EQ(s.CurrentIndex(), 1);
    EXPECT_NE(s.Prev(), nullptr);
    EXPECT_EQ(s.CurrentIndex(), 0);
    EXPECT_EQ(s.Prev(), nullptr);
    EXPECT_EQ(s.CurrentIndex(), 0);

    // The loop runs over frames 0 to 8.
    const LONG loop[] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2};
    for (LONG expected : loop) {
        const CBmp64k* frame = s.Cycle();
        EXPECT_EQ(frame, s.CurrentFrame());
        EXPECT_EQ(s.CurrentIndex(), expected);
        EXPECT_EQ(Shown(s), colours[size_t(expected)]);
    }
}

TEST_F(SequenceTest, OneFrameCyclesInPlaceAndLoadingAgainReplacesTheFrames) {
    CBitmapSequence s;
    EXPECT_EQ(s.Cycle(), nullptr);
    EXPECT_EQ(s.Next(), nullptr);
    EXPECT_EQ(s.Prev(), nullptr);
    EXPECT_EQ(Shown(s), toolkit_test::kBlank);

    s.LoadAll(Names(1));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(s.Cycle(), nullptr);
        EXPECT_EQ(s.CurrentIndex(), 0);
    }
    EXPECT_EQ(s.Next(), nullptr);

    s.LoadAll(Names(3));
    EXPECT_EQ(s.Count(), 3);
    EXPECT_EQ(s.CurrentIndex(), 0);
    // One picture from the first load and three from the second.
    EXPECT_EQ(g_pumps, 4);
    // Three frames loop over 0 and 1, so two steps lead back to 0.
    s.Cycle();
    s.Cycle();
    EXPECT_EQ(s.CurrentIndex(), 0);
    EXPECT_EQ(Shown(s), colours[0]);

    s.LoadAll({});
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.CurrentIndex(), -1);
    EXPECT_EQ(s.CurrentFrame(), nullptr);
    s.LoadAll(Names(2));
    s.FreeFrames();
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.CurrentIndex(), -1);
}

} // namespace
