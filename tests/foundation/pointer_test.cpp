/*
 * Drives the mouse pointer through a simulated display and compares the resulting screen pixel by
 * pixel with a picture computed independently. Each pointer test starts with a filled back buffer
 * already presented, puts a small two-frame cursor on it, then moves the mouse, the clock or the
 * back buffer by hand. Time stands still unless a test changes it, so every timeout can be checked
 * to the millisecond. Fakes for the window and the input record or supply what the pointer would
 * get from a running program. The checks cover both surfaces: the screen must show cursor, tooltip
 * or selection frame over the right background, while the back buffer must never hold them.
 */
#include "foundation/graphics/pointer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/text/font.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "tests/support/tempdir.h"
#include "tools/spritec/spritewriter.h"

namespace {

using spritec::Frame;

struct Posted {
    UINT message;
    DWORD wParam;
    LONG lParam;
};

// Stands in for the window the pointer asks about drawing, buttons and tooltip text. Tests set the
// plain fields to choose the answers and read the others to see what the pointer asked or posted.
class FakeWindow : public CDisplayWindowHooks {
public:
    bool drawing = true;
    bool held = false;
    bool hasRoot = true;
    std::string text;
    int searches = 0;
    POINT searchedAt = {-1, -1};
    std::vector<Posted> posted;

    bool IsDrawingEnabled() override { return drawing; }
    bool IsMouseButtonHeld() override { return held; }
    void PostMessage(UINT message, DWORD wParam, LONG lParam) override {
        posted.push_back({message, wParam, lParam});
    }
    bool TooltipTextAt(LONG x, LONG y, std::string* out) override {
        // Counted before the root check, so a search that finds no root still shows up in the
        // count. NoTooltipWithoutTextRootOrPermission relies on that to tell a failed search from
        // one never made.
        ++searches;
        searchedAt = {x, y};
        if (!hasRoot)
            return false;
        *out = text;
        return true;
    }
};

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Global because the tick slot is given the address of a plain function, which can hold no state.
// A test must zero it before counting.
int g_ticks = 0;
void CountTick() {
    ++g_ticks;
}

constexpr int kW = 640;
constexpr int kH = 480;
// The cursor's top left corner lies at the pointer position less this hot spot: a pointer at (50,
// 60) puts the 7 x 5 picture at columns 47 to 53 and rows 58 to 62.
constexpr LONG kHotX = 3;
constexpr LONG kHotY = 2;

// Neighbouring pixels differ, by 31 along a row and 1009 down a column before the cast wraps them
// to 16 bits. Background restored one pixel off therefore shows as a mismatch, which a flat colour
// would hide.
WORD Pattern1(int x, int y) {
    return WORD(x * 31 + y * 1009 + 7);
}
WORD Pattern2(int x, int y) {
    return WORD(x * 131 + y * 17 + 0x5555);
}
WORD Pattern3(int x, int y) {
    return WORD((x ^ y) * 263 + 1);
}

// Frame f of the test cursor: 7 x 5, colour 10 + 40 f + column, a few pixels left out.
Frame CursorFrame(int f) {
    // Frame 0 uses indices 10 to 16 and frame 1 uses 50 to 56, so the two can't be confused.
    // Pixels where x + y is a multiple of 5, such as (0, 0) and (4, 1), stay unset and the
    // background must show through them.
    Frame frame(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            if ((x + y) % 5 != 0)
                frame.Set(x, y, BYTE(10 + 40 * f + x));
    return frame;
}

// Must stay the same formula as the palette built in SetUp, since ScreenIs uses it to predict the
// drawn colour. Index 10, for example, gives 10, 245, 30 in both.
WORD CursorColour(int index) {
    return PixelFormat.MakePixel(index, 255 - index, (index * 3) & 0xFF);
}

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The size and the headless video are chosen before InitDisplay, so that the display is
        // made with them.
        ScreenWidth = kW;
        ScreenHeight = kH;
        platform::UseHeadlessVideo();
        ASSERT_EQ(InitDisplay(), TRUE);
        // The lambda reads m_now at each call, so assigning the field is all it takes to move
        // time. It captures the fixture, which is why TearDown has to remove it.
        platform::SetClockSource([this] { return m_now; });
        platform::SetInputBackend(&m_input);
        SetDisplayWindowHooks(&m_window);
        m_pointer = std::make_unique<CMousePointer>();
        // The display gets a raw pointer, and ownership stays with m_pointer. From here on
        // presents take the cursor into account.
        SetDisplayPointerHooks(m_pointer.get());

        spritec::Palette palette{};
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = {BYTE(i), BYTE(255 - i), BYTE((i * 3) & 0xFF)};
        std::vector<BYTE> bytes;
        std::string error;
        ASSERT_TRUE(spritec::BuildSpriteSet(spritec::SetKind::Sprite256,
                                            {CursorFrame(0), CursorFrame(1)}, &palette, &bytes,
                                            &error))
            << error;
        CMemFile file(bytes);
        ASSERT_TRUE(m_sprite.Read(file, &error)) << error;
        m_sprite.BuildPalette(1, CGamePalette::Plain, FALSE);

        // Puts Pattern1 on both surfaces before any cursor is shown, so the first save-under holds
        // known pixels and a test can expect Pattern1 without drawing anything itself.
        FillBack(Pattern1);
        PresentScreen();
    }
    void TearDown() override {
        // The hooks are cleared before the pointer is destroyed, so the display is not left with a
        // dangling address. The pointer in turn goes while the window hooks, input, clock and
        // display are still in place.
        SetDisplayPointerHooks(nullptr);
        m_pointer.reset();
        SetDisplayWindowHooks(nullptr);
        platform::SetInputBackend(nullptr);
        platform::SetClockSource(nullptr);
        ShutdownDisplay();
        FreeBlendTable();
        FreeFonts();
        platform::SetVideoBackendFactory(nullptr);
    }

    static WORD& Pixel(CDisplaySurface* s, int x, int y) {
        // Pitch counts bytes, so the row offset is added before the cast to WORD, and x then
        // counts pixels. There is no bounds check: callers keep x and y on the surface.
        return reinterpret_cast<WORD*>(s->Pixels() + ptrdiff_t(y) * s->Pitch())[x];
    }
    static WORD Screen(int x, int y) { return Pixel(PrimarySurface, x, y); }
    static WORD Back(int x, int y) { return Pixel(BackBuffer, x, y); }
    // Changes the back buffer alone. The screen keeps its old picture until a present, and several
    // tests use that gap to tell old background from new.
    static void FillBack(WORD (*pattern)(int, int)) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                Pixel(BackBuffer, x, y) = pattern(x, y);
    }

    // Shows the test cursor at (x, y).
    void ShowAt(LONG x, LONG y, LONG frameTime = CursorStillTime) {
        // The input and the pointer get the same position. With the pointer moved alone, the next
        // Update would read the input and carry it off to wherever the mouse was.
        m_input.SetCursorPos(x, y);
        m_pointer->MoveTo(x, y);
        m_pointer->SetImage(&m_sprite, kHotX, kHotY, 2, frameTime);
        m_pointer->Show();
    }

    ::testing::AssertionResult ScreenIs(const std::function<WORD(int, int)>& background,
                                        bool cursor = true, int frame = 0,
                                        const std::function<bool(int, int)>& skip = nullptr) {
        // The expected cursor place comes from the pointer's own position, so a test must check X
        // and Y separately if the position matters. A cursor partly off the screen works too: at
        // (0, 0) left is -3 and top is -2, and screen pixel (1, 0) takes column 4 of row 2, index
        // 14.
        const int left = m_pointer->X() - kHotX, top = m_pointer->Y() - kHotY;
        const Frame f = CursorFrame(frame);
        // The cursor's colour index at (x, y), or -1 where it leaves the pixel alone.
        auto cursorPixel = [&](int x, int y) {
            const int c = x - left, r = y - top;
            if (c < 0 || r < 0 || c >= f.width || r >= f.height || f.OpacityAt(c, r) == 0)
                return -1;
            return int(f.IndexAt(c, r));
        };
        int wrong = 0;
        std::string first;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                // Skipped pixels are not judged at all. Tests use this for areas covered by a
                // tooltip or a selection frame, which they check on their own.
                if (skip && skip(x, y))
                    continue;
                const int index = cursor ? cursorPixel(x, y) : -1;
                const WORD want = index >= 0 ? CursorColour(index) : background(x, y);
                // The count goes up only on a mismatch, because && stops early otherwise. Its old
                // value is zero just once, so the text keeps the first bad pixel while the count
                // covers them all.
                if (Screen(x, y) != want && wrong++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
        if (wrong == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << wrong << " pixels differ, first at " << first;
    }
    static ::testing::AssertionResult BackIs(WORD (*pattern)(int, int)) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (Back(x, y) != pattern(x, y))
                    return ::testing::AssertionFailure()
                           << "back buffer differs at (" << x << ", " << y << ")";
        return ::testing::AssertionSuccess();
    }

    // The clock must be set before Update, which decides by the current time what is due. Steps
    // may skip over any stretch of time, since a single Update is made at the new moment.
    void Step(DWORD now) {
        m_now = now;
        m_pointer->Update();
    }

    void LoadSampleFonts() {
        // The file system for the sample game data is in place just while the fonts load, and the
        // previous one is put back afterwards. Tests that measure or show tooltip text call this
        // first; TearDown frees the fonts.
        auto saved =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("graphics.res");
        LoadFonts();
        ReplaceFileSystem(std::move(saved));
    }

    // About 23 days in milliseconds, still within a LONG. A cursor with this frame time never
    // changes frame during a test, so NextDue gives a huge value unless something else is pending.
    static constexpr LONG CursorStillTime = 2000000000;
    DWORD m_now = 1000;
    platform::CHeadlessInput m_input;
    FakeWindow m_window;
    std::unique_ptr<CMousePointer> m_pointer;
    // Declared after m_pointer and so destroyed before it. That is harmless because TearDown has
    // already reset the pointer that refers to this sprite.
    CSprite256 m_sprite;
};

} // namespace

// The count runs 1, 0, -1, 0, 1, 2, 1 through this test, and the cursor is on the screen just
// while it is above zero. The first Show after two Hides therefore brings nothing back.
TEST_F(PointerTest, HideAndShowNest) {
    ShowAt(50, 60);
    ASSERT_EQ(m_pointer->ShowCount(), 1);
    EXPECT_TRUE(ScreenIs(Pattern1));
    m_pointer->Hide();
    EXPECT_TRUE(ScreenIs(Pattern1, false));
    m_pointer->Hide();
    EXPECT_EQ(m_pointer->ShowCount(), -1);
    EXPECT_TRUE(ScreenIs(Pattern1, false));
    m_pointer->Show();
    EXPECT_TRUE(ScreenIs(Pattern1, false));
    m_pointer->Show();
    EXPECT_TRUE(ScreenIs(Pattern1));
    // A second Show draws nothing more; the matching Hide keeps the cursor.
    m_pointer->Show();
    m_pointer->Hide();
    EXPECT_TRUE(ScreenIs(Pattern1));
}

TEST_F(PointerTest, MovesRestoreEveryPixelOutsideTheCursor) {
    ShowAt(50, 60);
    // The first two moves overlap the place just left, where erasing and drawing touch the same
    // pixels. The next ones jump far, then hang the cursor over screen edges: at (639, 479) it
    // would span columns 636 to 642. The last repeats a position.
    const POINT moves[] = {{52, 61},   {49, 63}, {300, 200}, {0, 0}, {639, 479},
                           {637, 478}, {1, 478}, {638, 1},   {5, 5}, {5, 5}};
    for (const POINT& p : moves) {
        m_pointer->MoveTo(p.x, p.y);
        EXPECT_TRUE(ScreenIs(Pattern1)) << p.x << ", " << p.y;
    }
    m_pointer->Hide();
    EXPECT_TRUE(ScreenIs(Pattern1, false));
    EXPECT_TRUE(BackIs(Pattern1));
}

TEST_F(PointerTest, UpdateFollowsTheMouseUnlessTheRightButtonIsHeldOrDrawingIsOff) {
    ShowAt(50, 60);
    m_input.SetCursorPos(120, 130);
    Step(1000);
    EXPECT_EQ(m_pointer->X(), 120);
    EXPECT_EQ(m_pointer->Y(), 130);
    EXPECT_TRUE(ScreenIs(Pattern1));

    // The mouse moves to (10, 10) while the button is down, and the pointer must stay at 120. It
    // also stays there once the button is up but drawing is off.
    m_input.SetKeyDown(VK_RBUTTON, true);
    m_input.SetCursorPos(10, 10);
    Step(1010);
    EXPECT_EQ(m_pointer->X(), 120);
    m_input.SetKeyDown(VK_RBUTTON, false);
    m_window.drawing = false;
    Step(1020);
    EXPECT_EQ(m_pointer->X(), 120);
    m_window.drawing = true;
    // The mouse has not moved again since (10, 10), so the pointer catches up with the position it
    // ignored before.
    Step(1030);
    EXPECT_EQ(m_pointer->X(), 10);
    EXPECT_TRUE(ScreenIs(Pattern1));

    // Nothing happens while the back buffer is locked.
    m_window.SetTickSlot(&CountTick);
    g_ticks = 0;
    m_input.SetCursorPos(200, 200);
    ASSERT_EQ(LockBackBuffer(), TRUE);
    Step(1040);
    UnlockBackBuffer();
    EXPECT_EQ(m_pointer->X(), 10);
    EXPECT_EQ(g_ticks, 0);
    // The first Step after the unlock both follows the mouse and calls the tick slot. The tick
    // missed during the lock is not made up for: the count is 1.
    Step(1050);
    EXPECT_EQ(m_pointer->X(), 200);
    EXPECT_EQ(g_ticks, 1);
    m_window.SetTickSlot(nullptr);
    Step(1060);
    EXPECT_EQ(g_ticks, 1);
}

TEST_F(PointerTest, PresentsDrawThePointerAndLeaveTheBackBufferAlone) {
    ShowAt(100, 100);
    // A present far from the pointer.
    FillBack(Pattern2);
    // Right and bottom are exclusive, so columns and rows 300 to 399 take Pattern2. The rest of
    // the screen must keep Pattern1 although the whole back buffer has changed.
    PresentArea(300, 300, 400, 400);
    EXPECT_TRUE(BackIs(Pattern2));
    EXPECT_TRUE(ScreenIs([](int x, int y) {
        return x >= 300 && x < 400 && y >= 300 && y < 400 ? Pattern2(x, y) : Pattern1(x, y);
    }));

    // The whole screen: the cursor stays, and the next move restores the new picture.
    PresentScreen();
    EXPECT_TRUE(BackIs(Pattern2));
    EXPECT_TRUE(ScreenIs(Pattern2));
    m_pointer->MoveTo(200, 150);
    EXPECT_TRUE(ScreenIs(Pattern2));

    // A rectangle that cuts the cursor: inside it the screen takes the new picture, outside it
    // keeps the old, under the cursor too once it moves away.
    FillBack(Pattern3);
    // With the pointer at (200, 150) the cursor spans columns 197 to 203 and rows 148 to 152. The
    // cut therefore covers its columns 197 to 199 and rows 148 and 149, and the save-under has to
    // end up holding a mix of both patterns.
    const CRect cut(0, 0, 200, 150);
    auto mixed = [&cut](int x, int y) {
        return cut.PtInRect({x, y}) ? Pattern3(x, y) : Pattern2(x, y);
    };
    PresentRect(&cut);
    EXPECT_TRUE(BackIs(Pattern3));
    EXPECT_TRUE(ScreenIs(mixed));
    m_pointer->MoveTo(400, 300);
    EXPECT_TRUE(ScreenIs(mixed));
    m_pointer->Hide();
    EXPECT_TRUE(ScreenIs(mixed, false));

    // A hidden pointer is not drawn into presents.
    PresentScreen();
    EXPECT_TRUE(ScreenIs(Pattern3, false));
}

TEST_F(PointerTest, HeldButtonsRepeatAfter150AndThenEvery66Milliseconds) {
    ShowAt(77, 33);
    m_window.held = true;
    m_now = 1000;
    // Starts the wait for a first repeat at 1000. It comes once more than 150 ms have passed,
    // hence 151 rather than 150.
    m_pointer->ResetHoverTimer();
    EXPECT_EQ(m_pointer->NextDue(1000), 151u) << "the loop may sleep until the repeat";
    struct Case {
        DWORD now;
        size_t posted;
        DWORD due; // NextDue after the step
    } cases[] = {{1100, 0, 51}, {1150, 0, 1}, {1151, 1, 67}, {1200, 1, 18}, {1217, 1, 1},
                 {1218, 2, 67}, {1284, 2, 1}, {1285, 3, 67}, {1300, 3, 52}};
    for (const Case& c : cases) {
        Step(c.now);
        EXPECT_EQ(m_window.posted.size(), c.posted) << c.now;
        EXPECT_EQ(m_pointer->NextDue(c.now), c.due) << c.now;
    }
    EXPECT_EQ(m_pointer->NextDue(1400), 0u) << "overdue";
    for (const Posted& p : m_window.posted) {
        EXPECT_EQ(p.message, 1024u);
        EXPECT_EQ(p.wParam, 1u);
        // The position is packed with x in the low 16 bits and y in the high 16 bits.
        EXPECT_EQ(p.lParam, 77 | (33 << 16));
    }
    // Each repeat carries the position of that moment.
    m_input.SetCursorPos(90, 40);
    Step(1352);
    ASSERT_EQ(m_window.posted.size(), 4u);
    EXPECT_EQ(m_window.posted.back().lParam, 90 | (40 << 16));
    // A new press starts over; a released button repeats nothing.
    m_pointer->ResetHoverTimer();
    // The reset happened at 1352, the time of the last step. Without it a repeat would have been
    // due at 1419; with it 98 ms have passed, short of the first wait.
    Step(1450);
    EXPECT_EQ(m_window.posted.size(), 4u);
    m_window.held = false;
    // By now 248 ms have passed since the reset, more than the first wait, so it is the released
    // button alone that stops the repeat.
    Step(1600);
    EXPECT_EQ(m_window.posted.size(), 4u);
    EXPECT_GT(m_pointer->NextDue(1600), 1000000u) << "nothing comes (the picture is still)";
}

TEST_F(PointerTest, AnimatedCursorsChangeFrameAfterTheirFrameTime) {
    // The clock is set before ShowAt so that the first frame starts at 0. With a frame time of 100
    // the change comes when more than 100 ms have passed: at 101, then at 202, where the second of
    // two frames wraps to the first.
    m_now = 0;
    ShowAt(60, 60, 100);
    EXPECT_EQ(m_pointer->NextDue(0), 101u);
    Step(100);
    EXPECT_EQ(m_pointer->CurrentFrame(), 0);
    Step(101);
    EXPECT_EQ(m_pointer->CurrentFrame(), 1);
    EXPECT_EQ(m_pointer->NextDue(101), 101u);
    EXPECT_TRUE(ScreenIs(Pattern1, true, 1));
    Step(201);
    EXPECT_EQ(m_pointer->CurrentFrame(), 1);
    Step(202);
    EXPECT_EQ(m_pointer->CurrentFrame(), 0);
    EXPECT_TRUE(ScreenIs(Pattern1, true, 0));
    // A still picture keeps its frame.
    m_pointer->SetImage(&m_sprite, kHotX, kHotY, 2, CursorStillTime);
    Step(5000);
    EXPECT_EQ(m_pointer->CurrentFrame(), 0);
    EXPECT_GT(m_pointer->NextDue(5000), 1000000u);
    // Taking the same picture again is harmless.
    m_pointer->SetImage(&m_sprite, kHotX, kHotY, 2, CursorStillTime);
    EXPECT_TRUE(ScreenIs(Pattern1));
    // A null picture erases the cursor although the show count is still 1.
    m_pointer->SetImage(nullptr, 0, 0, 0, CursorStillTime);
    EXPECT_TRUE(ScreenIs(Pattern1, false));
}

// The cursor's picture changes on the screen with one present each time: the old one's erase
// and the new one's drawing reach the screen together.
TEST_F(PointerTest, EachChangeOfTheCursorPresentsOnce) {
    m_now = 0;
    ShowAt(60, 60, 100);
    // The cast to a reference throws if the backend is not the headless one, so the counts below
    // can't be read from something else.
    auto& video = dynamic_cast<platform::CHeadlessVideo&>(DirectDraw->Backend());
    // The cursor covers columns 57 to 63 and rows 58 to 62. Moved by (3, 2) it overlaps that
    // place, so a single present of the union, columns 57 to 66 and rows 58 to 64, can hold both
    // the erase and the new drawing.
    const CRect at60 = m_pointer->CursorRect();
    CRect moved = at60;
    moved.OffsetRect(3, 2);
    CRect both;
    both.UnionRect(at60, moved);
    struct Case {
        const char* what;
        std::function<void()> act;
        int presents;
        CRect shown;
        // The cases depend on their order, as each starts from the time, place and frame the one
        // before left. After the frame change at 202 the next is due at 303, so neither the move
        // at 210 nor the step at 250 brings one with it.
        int frame;
    } cases[] = {
        {"nothing due", [this] { Step(50); }, 0, {}, 0},
        {"the next frame", [this] { Step(101); }, 1, at60, 1},
        {"the frame after", [this] { Step(202); }, 1, at60, 0},
        {"a move onto part of where it was",
         [this] {
             m_input.SetCursorPos(63, 62);
             Step(210);
         },
         1, both, 0},
        {"still", [this] { Step(250); }, 0, {}, 0},
        {"a new picture",
         [this] { m_pointer->SetImage(&m_sprite, kHotX, kHotY, 2, CursorStillTime); }, 1, moved, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = video.ShowCount();
        c.act();
        EXPECT_EQ(video.ShowCount(), before + c.presents);
        // When nothing was presented, LastShown would still describe an earlier present, so it is
        // not compared.
        if (c.presents) {
            EXPECT_EQ(video.LastShown(), c.shown);
        }
        EXPECT_EQ(m_pointer->CurrentFrame(), c.frame);
        EXPECT_TRUE(ScreenIs(Pattern1, true, c.frame));
    }
    // Gone, it takes one present too.
    const int before = video.ShowCount();
    m_pointer->SetImage(nullptr, 0, 0, 0, CursorStillTime);
    EXPECT_EQ(video.ShowCount(), before + 1);
    EXPECT_TRUE(ScreenIs(Pattern1, false));
}

// The next frame taken before a present is shown by it when it covers the whole cursor, and
// the update after it presents nothing more; a present beside the cursor or across part of it
// leaves the frame to the update, which draws it with a present of its own.
TEST_F(PointerTest, AFrameTakenBeforeAPresentOverTheCursorTakesNoPresentOfItsOwn) {
    auto& video = dynamic_cast<platform::CHeadlessVideo&>(DirectDraw->Backend());
    struct Case {
        const char* what;
        bool cursorOnly; // the present is of the cursor's rectangle
        CRect presented; // else this one, empty: no present
        int updatePresents;
    } cases[] = {
        {"the whole screen", false, CRect(0, 0, kW, kH), 0},
        {"just the cursor", true, CRect(), 0},
        {"beside the cursor", false, CRect(300, 300, 400, 400), 1},
        {"across part of the cursor", false, CRect(0, 0, 61, 61), 1},
        {"none", false, CRect(), 1},
    };
    DWORD now = 0;
    m_now = now;
    ShowAt(60, 60, 100);
    int frame = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.cursorOnly)
            c.presented = m_pointer->CursorRect();
        // The pattern alternates with the frame, so each round has a background unlike the last,
        // and a stale save-under can't pass. This present comes before the clock moves, so it
        // shows the old frame and leaves nothing pending.
        FillBack(frame % 2 == 0 ? Pattern2 : Pattern3);
        PresentScreen();
        const auto background = frame % 2 == 0 ? Pattern2 : Pattern3;
        // One more than the frame time of 100, so exactly one frame change is due.
        now += 101;
        m_now = now;
        // Nothing is drawn on the screen by the step itself.
        const int before = video.ShowCount();
        ASSERT_TRUE(m_pointer->StepFrame());
        frame = 1 - frame;
        EXPECT_EQ(video.ShowCount(), before);
        EXPECT_FALSE(m_pointer->StepFrame()) << "once per frame time";
        // A present over the cursor shows its new frame (one beside it holds no change).
        if (!c.presented.IsRectEmpty()) {
            PresentRect(&c.presented);
            if (c.updatePresents == 0) {
                EXPECT_EQ(video.ShowCount(), before + 1);
            }
        }
        // Counted again after the optional present, so that the next check measures what Update
        // alone adds.
        const int presented = video.ShowCount();
        m_pointer->Update();
        EXPECT_EQ(video.ShowCount(), presented + c.updatePresents);
        EXPECT_EQ(m_pointer->CurrentFrame(), frame);
        EXPECT_TRUE(ScreenIs(background, true, frame));
        // What is under the cursor comes back when it moves away.
        m_input.SetCursorPos(200, 200);
        m_pointer->Update();
        EXPECT_TRUE(ScreenIs(background, true, frame));
        // Returns the cursor to where the rectangles in the cases expect it. The clock has not
        // moved, so these updates change the place but not the frame.
        m_input.SetCursorPos(60, 60);
        m_pointer->Update();
    }
    // Over the screen's corner: a present of the whole screen shows what of it lies there.
    m_input.SetCursorPos(kW - 2, kH - 2);
    m_pointer->Update();
    // CursorRect is not clipped: at x 638 it reaches from 635 to 642. The full present doesn't
    // contain that rectangle, yet it must count as covering the cursor because it holds the whole
    // visible part.
    ASSERT_GT(m_pointer->CursorRect().right, kW);
    m_now = now += 101;
    ASSERT_TRUE(m_pointer->StepFrame());
    PresentScreen();
    const int presented = video.ShowCount();
    m_pointer->Update();
    EXPECT_EQ(video.ShowCount(), presented);
    // Neither the frame variable nor the background was updated after the loop. Five rounds leave
    // frame at 1, so this expects Pattern2 from the last round, under frame 0.
    EXPECT_TRUE(ScreenIs(frame % 2 == 0 ? Pattern3 : Pattern2, true, 1 - frame));
}

// A present of several rectangles in one go shows the cursor's new frame where one of them
// covers it, beside a change far from it: one update of the screen, of those pixels alone, and
// the pointer's update then has nothing to show.
TEST_F(PointerTest, APresentOfSeveralRectanglesShowsTheCursorsNewFrameWithThem) {
    auto& video = dynamic_cast<platform::CHeadlessVideo&>(DirectDraw->Backend());
    m_now = 0;
    ShowAt(60, 60, 100);
    FillBack(Pattern2);
    PresentScreen();
    m_now = 101;
    ASSERT_TRUE(m_pointer->StepFrame());
    const CRect far(400, 300, 450, 350);
    // Only the far area changes, so the back buffer now differs from the screen there and nowhere
    // else. The new cursor frame is the one other thing waiting to be shown.
    for (int y = far.top; y < far.bottom; ++y)
        for (int x = far.left; x < far.right; ++x)
            Pixel(BackBuffer, x, y) = Pattern3(x, y);
    const CRect cursor = m_pointer->CursorRect();
    const int shows = video.ShowCount();
    const LONGLONG pixels = video.ShownPixels();
    const RECT rects[] = {cursor, far};
    PresentRects(rects, 2);
    EXPECT_EQ(video.ShowCount(), shows + 1);
    ASSERT_EQ(video.LastShownRects().size(), 2u);
    EXPECT_TRUE(Same(video.LastShownRects()[0], cursor));
    EXPECT_TRUE(Same(video.LastShownRects()[1], far));
    // The cursor's 7 x 5 and the far 50 x 50 make 2535 pixels. Presenting a box around both
    // rectangles would also be one update, but would show far more.
    EXPECT_EQ(video.ShownPixels() - pixels, cursor.Width() * cursor.Height() + 50 * 50);
    EXPECT_FALSE(m_pointer->IsFrameUnshown());
    m_pointer->Update();
    EXPECT_EQ(video.ShowCount(), shows + 1);
    const auto inFar = [&far](int x, int y) { return far.PtInRect(CPoint(x, y)) != FALSE; };
    EXPECT_TRUE(ScreenIs(
        [&inFar](int x, int y) { return inFar(x, y) ? Pattern3(x, y) : Pattern2(x, y); }, true,
        1));
    // The back buffer is left as it was, and the cursor's save-under took the present.
    for (int y = cursor.top; y < cursor.bottom; ++y)
        for (int x = cursor.left; x < cursor.right; ++x)
            ASSERT_EQ(Back(x, y), Pattern2(x, y)) << x << ", " << y;
    m_input.SetCursorPos(200, 200);
    m_pointer->Update();
    EXPECT_TRUE(ScreenIs(
        [&inFar](int x, int y) { return inFar(x, y) ? Pattern3(x, y) : Pattern2(x, y); }, true,
        1));
}

// A frame that holds no pixels sizes nothing, however long its other side: two such frames
// once made a 30976 x 23040 save-under, twice. A picture with a frame larger than a cursor
// shows nothing and takes no save-under.
TEST_F(PointerTest, OnlyFramesThatHoldPixelsSizeThePictureUpToACursorsSize) {
    spritec::Palette palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {BYTE(i), BYTE(255 - i), BYTE((i * 3) & 0xFF)};
    // Builds a sprite from the given frames with the same palette formula as the fixture. The
    // caller owns the result and must keep it alive while the pointer uses it, since SetImage
    // keeps the address.
    const auto setOf = [&palette](const std::vector<Frame>& frames) {
        auto sprite = std::make_unique<CSprite256>();
        std::vector<BYTE> bytes;
        std::string error;
        EXPECT_TRUE(
            spritec::BuildSpriteSet(spritec::SetKind::Sprite256, frames, &palette, &bytes, &error))
            << error;
        CMemFile file(bytes);
        EXPECT_TRUE(sprite->Read(file, &error)) << error;
        sprite->BuildPalette(1, CGamePalette::Plain, FALSE);
        return sprite;
    };
    constexpr LONG kMax = CMousePointer::MaxCursorSide;
    const auto line = [](LONG width, LONG height) {
        Frame f(width, height);
        // Sets the last pixel alone, so the frame holds something at its far end and its full
        // length has to count.
        f.Set(int(width - 1), int(height - 1), 10);
        return f;
    };
    m_input.SetCursorPos(100, 100);
    m_pointer->MoveTo(100, 100);
    m_pointer->Show();

    // One real frame beside two that are long on one side and zero on the other. The size must
    // come from the real one, 7 x 5, instead of combining 30976 with 23040.
    const auto flat = setOf({CursorFrame(0), Frame(30976, 0), Frame(0, 23040)});
    m_pointer->SetImage(flat.get(), kHotX, kHotY, 3, CursorStillTime);
    EXPECT_EQ(m_pointer->Image(), flat.get());
    EXPECT_EQ(m_pointer->CursorRect().Width(), 7);
    EXPECT_EQ(m_pointer->CursorRect().Height(), 5);
    EXPECT_TRUE(ScreenIs(Pattern1));

    // One pixel too many is tried in each direction. The first frame would fit, but a single
    // oversized one refuses the whole picture, leaving Image null; that also means no address of
    // the sprite remains when the round destroys it.
    for (const Frame& big : {line(kMax + 1, 1), line(1, kMax + 1)}) {
        const auto oversized = setOf({CursorFrame(0), big});
        m_pointer->SetImage(oversized.get(), kHotX, kHotY, 2, CursorStillTime);
        EXPECT_EQ(m_pointer->Image(), nullptr);
        EXPECT_EQ(m_pointer->CursorRect().Width(), 0);
        EXPECT_TRUE(ScreenIs(Pattern1, false));
    }

    // The limit itself is allowed. Width comes from one frame and height from another, so the
    // rectangle is kMax on both sides although no single frame is that large.
    const auto largest = setOf({CursorFrame(0), line(kMax, 1), line(1, kMax)});
    m_pointer->SetImage(largest.get(), kHotX, kHotY, 3, CursorStillTime);
    EXPECT_EQ(m_pointer->Image(), largest.get());
    EXPECT_EQ(m_pointer->CursorRect().Width(), kMax);
    EXPECT_EQ(m_pointer->CursorRect().Height(), kMax);
    EXPECT_TRUE(ScreenIs(Pattern1, true, 0, [](int x, int y) { return x >= 100 || y >= 100; }));
    // The picture is dropped while the sprite still exists: this local is destroyed at the end of
    // the test, before TearDown resets the pointer.
    m_pointer->SetImage(nullptr, 0, 0, 0, CursorStillTime);
    EXPECT_TRUE(ScreenIs(Pattern1, false));
}

TEST_F(PointerTest, TooltipShowsAfterHalfASecondAndGoesOnAMoveOrAfter25Seconds) {
    LoadSampleFonts();
    m_pointer->SetTooltipsEnabled(true);
    m_window.text = "First line#Second";
    // Set before ShowAt, so the half second of rest counts from 5000. The tooltip comes at 5500
    // exactly, unlike the button repeat, which needs one millisecond more than its limit.
    m_now = 5000;
    ShowAt(100, 200);
    Step(5000);
    ASSERT_EQ(m_pointer->X(), 100);
    EXPECT_EQ(m_pointer->NextDue(5000), 500u);
    Step(5499);
    EXPECT_EQ(m_pointer->NextDue(5499), 1u);
    EXPECT_FALSE(m_pointer->IsTooltipShown());
    EXPECT_EQ(m_window.searches, 0);
    Step(5500);
    ASSERT_TRUE(m_pointer->IsTooltipShown());
    EXPECT_EQ(m_window.searches, 1);
    EXPECT_EQ(m_window.searchedAt.x, 100);
    EXPECT_EQ(m_window.searchedAt.y, 200);
    const LONG widest = std::max(Font2->GetTextWidth("First line"), Font2->GetTextWidth("Second"));
    const CRect box = m_pointer->TooltipRect();
    // The # splits the text into two lines. Each takes 14 pixels of height plus 5 for the box, so
    // the box reaches from 167 to 200, ending at the pointer's row. Its width is that of the
    // widest line plus 11.
    EXPECT_TRUE(Same(box, {100, 200 - 14 * 2 - 5, 100 + widest + 11, 200}));
    // The box's background and its edge lines; nothing else changed.
    EXPECT_EQ(Screen(box.left + 3, box.top + 3), PixelFormat.MakePixel(36, 44, 39));
    EXPECT_EQ(Screen(box.left + 10, box.top + 1), PixelFormat.MakePixel(160, 120, 50));
    EXPECT_EQ(Screen(box.left + 10, box.top + 2), PixelFormat.MakePixel(80, 60, 24));
    EXPECT_EQ(Screen(box.right - 1, box.top + 10), PixelFormat.MakePixel(80, 60, 24));
    EXPECT_TRUE(ScreenIs(Pattern1, true, 0, [&box](int x, int y) { return box.PtInRect({x, y}); }));
    // Shown once only.
    Step(5600);
    Step(20000);
    EXPECT_EQ(m_window.searches, 1);
    // The 25 seconds run from 5500, when the box appeared, so it goes at 30500. The steps in
    // between must neither search again nor extend that time.
    EXPECT_EQ(m_pointer->NextDue(20000), 10500u) << "until it goes";
    Step(30499);
    EXPECT_TRUE(m_pointer->IsTooltipShown());
    Step(30500);
    EXPECT_FALSE(m_pointer->IsTooltipShown());
    EXPECT_GT(m_pointer->NextDue(30500), 1000000u) << "nothing comes (the picture is still)";
    EXPECT_TRUE(ScreenIs(Pattern1));

    // Again after a move; a one-pixel move takes it away.
    m_input.SetCursorPos(101, 200);
    // This step notices the move and starts a new wait, which ends at 31500. The same happens at
    // 31510, giving 32010 for the third tooltip.
    Step(31000);
    Step(31500);
    ASSERT_TRUE(m_pointer->IsTooltipShown());
    m_input.SetCursorPos(102, 200);
    Step(31510);
    EXPECT_FALSE(m_pointer->IsTooltipShown());
    EXPECT_TRUE(ScreenIs(Pattern1));
    // A key or a button drops it too.
    Step(32010);
    ASSERT_TRUE(m_pointer->IsTooltipShown());
    m_pointer->DropTooltip();
    EXPECT_FALSE(m_pointer->IsTooltipShown());
    EXPECT_TRUE(ScreenIs(Pattern1));
}

TEST_F(PointerTest, NoTooltipWithoutTextRootOrPermission) {
    LoadSampleFonts();
    ShowAt(100, 200);
    struct Case {
        bool enabled;
        bool hasRoot;
        const char* text;
        int searches;
    } cases[] = {{false, true, "text", 0}, {true, false, "text", 1}, {true, true, "", 1}};
    DWORD now = 10000;
    for (const Case& c : cases) {
        m_pointer->SetTooltipsEnabled(c.enabled);
        m_window.hasRoot = c.hasRoot;
        m_window.text = c.text;
        m_window.searches = 0;
        m_pointer->MoveTo(100, 200);
        Step(now);
        // 600 ms after the step before, past the half second that a tooltip needs.
        Step(now + 600);
        EXPECT_FALSE(m_pointer->IsTooltipShown());
        EXPECT_EQ(m_window.searches, c.searches);
        now += 1000;
    }
}

TEST_F(PointerTest, TooltipsStayOnTheScreenAndInsideTheirSaveUnders) {
    LoadSampleFonts();
    m_pointer->SetTooltipsEnabled(true);
    m_window.text = "Near the corner";
    ShowAt(635, 10);
    Step(1000);
    Step(1500);
    ASSERT_TRUE(m_pointer->IsTooltipShown());
    const LONG width = Font2->GetTextWidth("Near the corner") + 11;
    CRect box = m_pointer->TooltipRect();
    // The box would start at 635 and run off the right side, so it is shifted left to end at 640.
    // One line is 14 + 5 = 19 pixels high, and standing on row 10 it would begin at -9, so it is
    // moved down to 0.
    EXPECT_EQ(box.right, 640);
    EXPECT_EQ(box.left, 640 - width);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.bottom, 19);
    m_pointer->DropTooltip();
    EXPECT_TRUE(ScreenIs(Pattern1));

    // Ten lines and a line too wide: cut to eight lines and 640 pixels.
    std::string text = std::string(300, 'W');
    for (int i = 1; i < 10; ++i)
        text += "#line " + std::to_string(i);
    m_window.text = text;
    m_input.SetCursorPos(300, 400);
    Step(2000);
    Step(2500);
    ASSERT_TRUE(m_pointer->IsTooltipShown());
    ASSERT_EQ(m_pointer->TooltipLines().size(), 8u);
    EXPECT_EQ(m_pointer->TooltipLines()[7], "line 7");
    const std::string& cut = m_pointer->TooltipLines()[0];
    // Together these two checks show that the cut is as long as possible: the text fits beside the
    // 11 pixels of border, and one more W would not.
    EXPECT_LE(Font2->GetTextWidth(cut), 640 - 11);
    EXPECT_GT(Font2->GetTextWidth(cut + "W"), 640 - 11);
    box = m_pointer->TooltipRect();
    EXPECT_LE(box.Width(), 640);
    EXPECT_EQ(box.Height(), 117);
    EXPECT_EQ(box.right, 640);
    EXPECT_GE(box.left, 0);
    m_pointer->DropTooltip();
    EXPECT_TRUE(ScreenIs(Pattern1));
}

TEST_F(PointerTest, PresentsKeepAShownTooltip) {
    LoadSampleFonts();
    m_pointer->SetTooltipsEnabled(true);
    m_window.text = "Help";
    ShowAt(200, 200);
    Step(1000);
    Step(1500);
    ASSERT_TRUE(m_pointer->IsTooltipShown());
    const CRect box = m_pointer->TooltipRect();
    std::vector<WORD> shown;
    // Saves the box row by row. The comparison below walks in the same order, so one running index
    // is enough.
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            shown.push_back(Screen(x, y));
    FillBack(Pattern2);
    PresentScreen();
    EXPECT_TRUE(BackIs(Pattern2));
    // What the box drew stays; the few pixels it leaves alone (its corners) show the new
    // picture.
    size_t i = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x, ++i) {
            // A pixel that still had the Pattern1 value when the box was up counts as one the box
            // never drew, and it must follow the new background.
            if (shown[i] == Pattern1(x, y))
                ASSERT_EQ(Screen(x, y), Pattern2(x, y)) << x << ", " << y;
            else
                ASSERT_EQ(Screen(x, y), shown[i]) << x << ", " << y;
        }
    }
    m_pointer->DropTooltip();
    EXPECT_TRUE(ScreenIs(Pattern2));
}

TEST_F(PointerTest, SelectionFrameIsNormalisedAndLeavesNoTrace) {
    ShowAt(0, 0);
    // The white pixels drawn for a frame dragged from a to b.
    auto frameOf = [&](POINT a, POINT b) {
        m_pointer->MoveTo(a.x, a.y);
        m_pointer->BeginFrame(&a);
        // Going through the midpoint draws an intermediate frame first, so the final check also
        // proves that a smaller frame is erased as the drag goes on.
        m_pointer->MoveTo((a.x + b.x) / 2, (a.y + b.y) / 2);
        m_pointer->MoveTo(b.x, b.y);
        // Without the cursor on top, the frame alone.
        m_pointer->Hide();
        std::vector<POINT> white;
        const WORD w = PixelFormat.MakePixel(255, 255, 255);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (Screen(x, y) == w && Pattern1(x, y) != w)
                    white.push_back({x, y});
        // Apart from the one-pixel edges the screen must be plain Pattern1, inside the frame as
        // well as outside. Both drags are expected to give this same rectangle, so its numbers are
        // fixed.
        EXPECT_TRUE(ScreenIs(Pattern1, false, 0, [&](int x, int y) {
            return ((x == 150 || x == 199) && y >= 100 && y <= 149) ||
                   ((y == 100 || y == 149) && x >= 150 && x <= 199);
        }));
        m_pointer->Show();
        m_pointer->EndFrame();
        EXPECT_FALSE(m_pointer->IsFrameActive());
        EXPECT_TRUE(ScreenIs(Pattern1));
        return white;
    };
    const std::vector<POINT> up = frameOf({200, 150}, {150, 100});
    const std::vector<POINT> down = frameOf({150, 100}, {200, 150});
    // The normalised rectangle's edges, 150..199 by 100..149, both ways.
    ASSERT_EQ(up.size(), size_t(2 * 50 + 2 * 48));
    ASSERT_EQ(down.size(), up.size());
    // Both lists were collected row by row from the top left, so equal frames match entry by
    // entry.
    for (size_t i = 0; i < up.size(); ++i) {
        EXPECT_EQ(up[i].x, down[i].x);
        EXPECT_EQ(up[i].y, down[i].y);
    }
}

TEST_F(PointerTest, PresentsKeepTheSelectionFrame) {
    ShowAt(0, 0);
    const POINT anchor = {100, 100};
    m_pointer->MoveTo(anchor.x, anchor.y);
    m_pointer->BeginFrame(&anchor);
    m_pointer->MoveTo(300, 250);
    EXPECT_TRUE(m_pointer->IsFrameActive());
    FillBack(Pattern2);
    PresentScreen();
    EXPECT_TRUE(BackIs(Pattern2));
    const WORD white = PixelFormat.MakePixel(255, 255, 255);
    EXPECT_EQ(Screen(100, 100), white);
    // The far edges lie one pixel inside the end point: dragging to (300, 250) puts them at column
    // 299 and row 249.
    EXPECT_EQ(Screen(299, 180), white);
    EXPECT_EQ(Screen(200, 249), white);
    // Moving on and ending leave the new picture.
    m_pointer->MoveTo(250, 300);
    // The drag crosses to the other side of the anchor in both directions, so the rectangle turns
    // over before it ends. What it uncovers must be Pattern2, although the frame was begun over
    // Pattern1.
    m_pointer->MoveTo(50, 60);
    m_pointer->EndFrame();
    EXPECT_TRUE(ScreenIs(Pattern2));
}

TEST(PointerInput, HeadlessInputKeepsTheCursorInsideItsClip) {
    platform::CHeadlessInput input(640, 480);
    platform::SetInputBackend(&input);
    SetCursorPos(700, -5);
    POINT p;
    ASSERT_TRUE(GetCursorPos(&p));
    // The default clip is the 640 x 480 screen with exclusive right and bottom, so 700 becomes 639
    // and -5 becomes 0.
    EXPECT_EQ(p.x, 639);
    EXPECT_EQ(p.y, 0);
    const RECT clip = {100, 100, 200, 150};
    ClipCursor(&clip);
    GetCursorPos(&p);
    // Setting a clip moves a cursor that lies outside it at once, without another SetCursorPos:
    // from (639, 0) to (199, 100), the nearest place inside.
    EXPECT_EQ(p.x, 199);
    EXPECT_EQ(p.y, 100);
    RECT got;
    GetClipCursor(&got);
    EXPECT_TRUE(Same(got, clip));
    ClipCursor(nullptr);
    SetCursorPos(5, 6);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(GetAsyncKeyState(VK_RBUTTON), 0);
    input.SetKeyDown(VK_RBUTTON, true);
    // The high bit of the result says that the key is down at the moment.
    EXPECT_NE(GetAsyncKeyState(VK_RBUTTON) & 0x8000, 0);
    // The input is a local variable, so it is taken out of use before it is destroyed.
    platform::SetInputBackend(nullptr);
}
