/*
 * Runs the game cursors and the global mouse pointer together on a headless 640 x 480 display,
 * with the sample pictures from graphics.res. A cursor holds a picture, a hot spot and a frame
 * time; Select passes them to MousePointer, which draws on the primary surface and steps the
 * animation in Update. The fixture supplies clock and input, so a test moves time by changing a
 * number and calling Update. What is drawn is judged by comparing copies of the whole screen.
 */
#include "foundation/graphics/cursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "tests/support/tempdir.h"
#include "tools/spritec/spritewriter.h"

namespace {

class CursorTest : public ::testing::Test {
protected:
    // LoadCursors comes last because it reads its pictures from the archive mounted just before
    // it. The clock lambda and the input backend refer to members of the fixture, so TearDown must
    // detach both before the fixture is destroyed.
    void SetUp() override {
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::UseHeadlessVideo();
        ASSERT_EQ(InitDisplay(), TRUE);
        platform::SetClockSource([this] { return m_now; });
        platform::SetInputBackend(&m_input);
        m_saved =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("graphics.res");
        LoadCursors();
    }
    void TearDown() override {
        FreeCursors();
        // Showing is counted, so one Hide may not be enough. The loop brings the global pointer
        // back to hidden for the next test.
        while (MousePointer.ShowCount() > 0)
            MousePointer.Hide();
        ReplaceFileSystem(std::move(m_saved));
        platform::SetInputBackend(nullptr);
        platform::SetClockSource(nullptr);
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
    }

    // Returns a copy, so later drawing can't change it. Rows are copied one at a time, 640 pixels
    // of 2 bytes = 1280 bytes, because the surface's pitch may differ from that.
    static std::vector<WORD> ScreenPixels() {
        const BYTE* p = PrimarySurface->Pixels();
        std::vector<WORD> px(size_t(640) * 480);
        for (int y = 0; y < 480; ++y)
            std::memcpy(&px[size_t(y) * 640], p + ptrdiff_t(y) * PrimarySurface->Pitch(), 1280);
        return px;
    }

    // The time in milliseconds that the clock source returns; tests advance it directly.
    DWORD m_now = 1000;
    platform::CHeadlessInput m_input;
    std::unique_ptr<CFileSystem> m_saved;
};

} // namespace

TEST_F(CursorTest, TheSampleCursorsLoadWithTheirHotSpotsInsideTheirFrames) {
    for (int i = 0; i < CursorCount; ++i) {
        // GameCursors and CursorFiles run in parallel: the same index gives the loaded cursor and
        // the table row it was made from.
        const CGameCursor* cursor = GameCursors[i];
        const CursorFile& file = CursorFiles[i];
        ASSERT_NE(cursor, nullptr) << file.file;
        const CGameBitmap* sprite = cursor->Sprite();
        ASSERT_NE(sprite, nullptr) << file.file;
        EXPECT_EQ(cursor->HotX(), file.hotX);
        EXPECT_EQ(cursor->HotY(), file.hotY);
        EXPECT_EQ(cursor->FrameTime(), file.frameTime);
        EXPECT_EQ(cursor->FrameCount(), sprite->FrameCount());
        ASSERT_GE(cursor->FrameCount(), 1) << file.file;
        // Frames of one set can differ in size, so the hot spot has to lie inside each of them and
        // not just the first.
        for (LONG f = 0; f < cursor->FrameCount(); ++f) {
            EXPECT_LT(file.hotX, sprite->GetWidth(f)) << file.file << " frame " << f;
            EXPECT_LT(file.hotY, sprite->GetHeight(f)) << file.file << " frame " << f;
        }
        // The file name decides what to expect: a name with 16a must give a CA16 with 16 palette
        // levels, any other name a picture with one level.
        const bool a16 = std::strstr(file.file, "16a") != nullptr;
        EXPECT_EQ(dynamic_cast<const CA16*>(sprite) != nullptr, a16) << file.file;
        EXPECT_EQ(sprite->Palette().Levels(), a16 ? 16 : 1) << file.file;
        // Animated pictures have several frames; the .256 ones one.
        if (file.frameTime < CursorStill) {
            EXPECT_GT(cursor->FrameCount(), 1) << file.file;
        }
        if (!a16) {
            EXPECT_EQ(cursor->FrameCount(), 1) << file.file;
        }
    }
    // The scroll arrows' hot spots lie at their tips, on the picture.
    for (int i = CursorArrow0; i <= CursorArrow3; ++i) {
        const CGameCursor* c = GameCursors[i];
        // PtInRect leaves out the right and bottom edges, so a hot spot at x equal to the width
        // fails. It also rejects negative positions, which the loop above doesn't test.
        const CRect r(0, 0, c->Sprite()->GetWidth(0), c->Sprite()->GetHeight(0));
        EXPECT_TRUE(r.PtInRect({c->HotX(), c->HotY()})) << CursorFiles[i].file;
    }
}

TEST_F(CursorTest, SelectGivesThePointerThePictureAndItsAnimation) {
    // Taken while the pointer is hidden. The last check compares with it to show that the pointer
    // put back what it had covered.
    const std::vector<WORD> before = ScreenPixels();
    m_input.SetCursorPos(320, 240);
    MousePointer.MoveTo(320, 240);
    GameCursors[CursorWait]->Select();
    MousePointer.Show();
    EXPECT_EQ(MousePointer.Image(), GameCursors[CursorWait]->Sprite());
    const std::vector<WORD> shown = ScreenPixels();
    EXPECT_NE(shown, before);
    // Selecting it again changes nothing on the screen.
    GameCursors[CursorWait]->Select();
    EXPECT_EQ(ScreenPixels(), shown);

    // Frame time 100: a new frame each time more than 100 ms have passed.
    m_now = 5000;
    // This Update may itself step the animation after the long jump in time, so the starting frame
    // is read only after it.
    MousePointer.Update();
    const LONG frames = GameCursors[CursorWait]->FrameCount();
    const LONG start = MousePointer.CurrentFrame();
    for (int step = 1; step <= 3; ++step) {
        // At exactly 100 ms the frame stays, and one more millisecond moves it on. From 5000 the
        // first step comes at 5101; the next wait counts from there, so 5201 still shows that
        // frame and 5202 the one after. The remainder covers the wrap to frame 0.
        m_now += 100;
        MousePointer.Update();
        EXPECT_EQ(MousePointer.CurrentFrame(), (start + step - 1) % frames);
        m_now += 1;
        MousePointer.Update();
        EXPECT_EQ(MousePointer.CurrentFrame(), (start + step) % frames);
    }

    // A still .256 cursor keeps its frame.
    GameCursors[CursorSAttack]->Select();
    m_now += 10000;
    MousePointer.Update();
    EXPECT_EQ(MousePointer.CurrentFrame(), 0);

    // Freeing the selected cursor leaves the pointer without a picture and the screen clean.
    FreeCursors();
    EXPECT_EQ(MousePointer.Image(), nullptr);
    EXPECT_EQ(ScreenPixels(), before);
}

TEST_F(CursorTest, AMissingCursorFileIsFatal) {
    // The hook throws, so a fatal error leaves the constructor and ADD_FAILURE is reached only if
    // the cursor loaded. The fixture sets no fatal hook, so the test restores the old one itself.
    auto savedFatal = platform::SetFatalHook([](const char* text) { throw std::string(text); });
    try {
        CGameCursor cursor("graphics\\cursors\\nothing\\sprites.16a", 1, 1, 100);
        ADD_FAILURE() << "a missing cursor loaded";
    } catch (const std::string& text) {
        EXPECT_NE(text.find("nothing"), std::string::npos) << text;
    }
    // A cursor larger than the pointer shows is a bad file too.
    testing_support::TempDir dir;
    std::vector<BYTE> bytes;
    std::string error;
    // One pixel wider than allowed, and placed second after a good 4 x 4 frame, so a size check on
    // the first frame alone would miss it.
    spritec::Frame wide(CMousePointer::MaxCursorSide + 1, 1);
    wide.Set(0, 0, 1);
    ASSERT_TRUE(spritec::BuildSpriteSet(spritec::SetKind::Sprite256, {spritec::Frame(4, 4), wide},
                                        nullptr, &bytes, &error))
        << error;
    dir.Write("graphics/cursors/wide.256", bytes);
    AddSearchPath(dir.Path().c_str());
    try {
        CGameCursor cursor("graphics\\cursors\\wide.256", 0, 0, CursorStill);
        ADD_FAILURE() << "an oversized cursor loaded";
    } catch (const std::string& text) {
        EXPECT_NE(text.find("wide.256"), std::string::npos) << text;
        EXPECT_NE(text.find("larger than a cursor"), std::string::npos) << text;
    }
    platform::SetFatalHook(savedFatal);
    // A cursor made without a file has no picture and counts as still.
    CGameCursor none;
    EXPECT_EQ(none.Sprite(), nullptr);
    EXPECT_EQ(none.FrameTime(), CursorStill);
}
