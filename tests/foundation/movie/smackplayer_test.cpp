// The movie player over a scripted decoder, on a headless screen and a hand-driven clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/movie/movieblit.h"
#include "foundation/movie/movielog.h"
#include "foundation/movie/smackplayer.h"
#include "platform/clock.h"
#include "platform/ddraw.h"
#include "platform/msgbox.h"
#include "tests/support/scripteddecoder.h"
#include "tests/support/tempdir.h"

namespace {

using testing_support::ScriptedMovie;
using testing_support::ScriptedPalette;
using testing_support::ScriptedPixel;

// Runs CSmackPlayer with a temporary folder as its file system, scripted decoders, a clock that
// moves only when now changes, and log lines gathered in logged. The usual order is to call
// Screen, write a file with Movie, give the player its target surface and then open it; StepDue
// plays frame by frame.
class MoviePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetClockSource([this] { return now; });
        m_savedFs = ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
        m_savedLog = SetMovieLog([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override {
        // The display is shut down before the hooks and factories are cleared. The clock and log
        // functions capture this, and a message box hook may capture a test's locals, so none may
        // stay installed.
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
        platform::SetMessageBoxHook(nullptr);
        SetMovieLog(std::move(m_savedLog));
        ReplaceFileSystem(std::move(m_savedFs));
        platform::SetClockSource(nullptr);
    }

    // A 640 x 480 headless screen in 5-6-5 (or 5-5-5).
    void Screen(bool format555 = false) {
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::HeadlessVideoOptions options;
        options.format555 = format555;
        platform::UseHeadlessVideo(options);
        ASSERT_EQ(InitDisplay(), TRUE);
    }

    // A movie file (its bytes are the scripted decoder's business) and, when given, its
    // script in text form.
    void Movie(const std::string& name, const std::string& script = std::string()) {
        dir.Write(name + ".smk", "movie");
        // Without a script no .reg file is written, and one left from an earlier call stays in
        // place.
        if (!script.empty()) {
            CRegistry reg;
            reg.CompileText(script);
            CFile out;
            ASSERT_TRUE(
                out.Open((dir / (name + ".reg")).c_str(), CFile::modeCreate | CFile::modeWrite));
            reg.Write(&out);
        }
    }

    static WORD At(LONG x, LONG y) {
        return *reinterpret_cast<const WORD*>(PrimarySurface->Pixels() +
                                              y * PrimarySurface->Pitch() + 2 * x);
    }
    // The screen colour of index i of a palette scaled by a factor.
    static WORD Colour(const std::vector<BYTE>& palette, int i, double factor = 1.0) {
        // Each component is cut to an integer after scaling, matching the truncation of the
        // player's fade.
        auto c = [&](int k) { return static_cast<int>(palette[3 * i + k] * factor); };
        return PixelFormat.MakePixel(c(0), c(1), c(2));
    }

    // Steps once at the next frame's time.
    BOOL StepDue(CSmackPlayer& p) {
        now += p.TimeToNextFrame();
        return p.Step(0);
    }

    testing_support::TempDir dir;
    // Supplies the decoders; fallback describes the movie a test opens unless onlyNamed is set,
    // and must be changed before opening.
    testing_support::ScriptedMovies movies;
    DWORD now = 1000;
    std::vector<std::string> logged;

private:
    std::unique_ptr<CFileSystem> m_savedFs;
    std::function<void(const std::string&)> m_savedLog;
};

TEST_F(MoviePlayer, AMovieHalfTheBoxIsDoubledWithHalvedPositionsUntilClosed) {
    Screen();
    Movie("small");
    CSmackPlayer p;
    p.SetTargetSurface(PrimarySurface);
    // The position is set in screen units before opening, because OpenWithScript halves it when it
    // doubles the movie: 60 becomes 30.
    p.destX = 0;
    p.destY = 60;
    ASSERT_TRUE(p.OpenWithScript("small.smk", 640, 360));
    EXPECT_TRUE(p.doubled);
    // Half of the 640 x 360 box is 320 x 180, so only 180 of the movie's 240 rows are shown.
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 180);
    EXPECT_EQ(p.destY, 30);
    EXPECT_EQ(p.GetMovieSize().cx, 320);
    ASSERT_TRUE(p.Step(0));
    // Movie pixel (x, y) covers the screen's 2 x 2 block at (2x, 60 + 2y).
    const auto palette = ScriptedPalette(0);
    for (LONG y : {0, 1, 179})
        for (LONG x : {0, 5, 319})
            for (LONG d : {0, 1}) {
                SCOPED_TRACE(testing::Message() << x << "," << y << " +" << d);
                const WORD want = Colour(palette, ScriptedPixel(x, y, 0));
                EXPECT_EQ(At(2 * x + d, 60 + 2 * y), want);
                EXPECT_EQ(At(2 * x, 60 + 2 * y + d), want);
            }
    // The picture covers rows 60 to 60 + 2 * 180 - 1 = 419, so rows 59 and 420 must still be
    // black.
    EXPECT_EQ(At(0, 59), 0) << "drawn above the box";
    EXPECT_EQ(At(0, 420), 0) << "drawn below the box";
    // Close undoes the halving, so the player's size and position are in screen units again.
    p.Close();
    EXPECT_FALSE(p.doubled);
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 360);
    EXPECT_EQ(p.destY, 60);
    EXPECT_EQ(p.GetMovieSize().cx, 0);
}

TEST_F(MoviePlayer, AMovieAsLargeAsTheBoxIsNotDoubled) {
    Screen();
    // At 640 pixels wide the movie already fills the box, so nothing is halved; the height is cut
    // to 360 of its 480 rows.
    movies.fallback.width = 640;
    movies.fallback.height = 480;
    Movie("big");
    CSmackPlayer p;
    p.SetTargetSurface(PrimarySurface);
    ASSERT_TRUE(p.OpenWithScript("big.smk", 640, 360));
    EXPECT_FALSE(p.doubled);
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 360);
}

TEST_F(MoviePlayer, AFadingFromTenToFortyReachesTheFullPaletteByFrameThirtyNine) {
    Screen();
    movies.fallback.frames = 50;
    Movie("fade", "[Common]\nnFadings=1\n[Fading1]\nstartframe=10\nendframe=40\n"
                  "startfade=0.0\nendfade=1.0\n");
    CSmackPlayer p;
    p.SetTargetSurface(PrimarySurface);
    ASSERT_TRUE(p.OpenWithScript("fade.smk", 640, 360));
    const auto full = ScriptedPalette(0);
    auto faded = [&](double factor) {
        std::vector<BYTE> out(768);
        for (int i = 0; i < 768; ++i)
            out[i] = static_cast<BYTE>(std::trunc(full[i] * factor));
        return out;
    };
    std::vector<std::vector<BYTE>> seen;
    for (int f = 0; f <= 45; ++f) {
        ASSERT_TRUE(StepDue(p));
        // The palette is copied, as the player rewrites its buffer on later frames.
        seen.emplace_back(p.FadedPalette(), p.FadedPalette() + 768);
    }
    // Frame f has the factor (f - 10 + 1) / 30: 1 / 30 at 10, 16 / 30 at 25 and 30 / 30 at 39. The
    // fade therefore ends one frame before endframe.
    EXPECT_EQ(seen[10], faded(1.0 / 30));
    EXPECT_EQ(seen[25], faded(16.0 / 30));
    EXPECT_EQ(seen[39], full);
    EXPECT_FALSE(p.fading) << "the fade ends at frame 39";
    // The screen shows the faded palette while the fade runs, and the movie's after it.
    EXPECT_EQ(At(2 * 3, 2 * 30), Colour(full, ScriptedPixel(3, 30, 45)));
}

// Start and end are both 3, so a factor divided by their difference would divide by zero. The end
// factor 1.0 must apply as soon as frame 3 is drawn, and the fade must be over.
TEST_F(MoviePlayer, AFadingOfNoFramesGivesItsEndFactorAtOnce) {
    Screen();
    Movie("cut", "[Common]\nnFadings=1\n[Fading1]\nstartframe=3\nendframe=3\n"
                 "startfade=0.0\nendfade=1.0\n");
    CSmackPlayer p;
    p.SetTargetSurface(PrimarySurface);
    ASSERT_TRUE(p.OpenWithScript("cut.smk", 640, 360));
    for (int f = 0; f <= 3; ++f)
        ASSERT_TRUE(StepDue(p));
    const auto full = ScriptedPalette(0);
    EXPECT_EQ(std::vector<BYTE>(p.FadedPalette(), p.FadedPalette() + 768), full);
    EXPECT_FALSE(p.fading);
    EXPECT_EQ(At(10, 100), Colour(full, ScriptedPixel(5, 50, 3)));
}

// The 320 x 240 movie is shown through a 320 x 180 window, so srcX can only be 0 and srcY runs
// from 0 to 60. Steps of 7 stop at 60, steps of -9 from 50 stop at 0, and start values of -40 and
// 9999 are clamped to 0 and 60.
TEST_F(MoviePlayer, PanningsStayInsideTheDecodeBuffer) {
    Screen();
    movies.fallback.frames = 200;
    struct Case {
        const char* script;
        LONG endX, endY; // after every frame
    } cases[] = {
        // Start equal to end: the pan never ends, and stops at the buffer's edge.
        {"[Common]\nnPanaramings=1\n[Panaraming1]\nstartframe=2\nendframe=2\nstepx=0\nstepy=7\n", 0,
         60},
        {"[Common]\nstarty=50\nnPanaramings=1\n[Panaraming1]\nstartframe=0\nendframe=150\n"
         "stepx=-5\nstepy=-9\n",
         0, 0},
        {"[Common]\nstartx=-40\nstarty=9999\n", 0, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Movie("pan", c.script);
        CSmackPlayer p;
        p.SetTargetSurface(PrimarySurface);
        ASSERT_TRUE(p.OpenWithScript("pan.smk", 640, 360));
        // 199 steps of a 200-frame movie keep it open, and the bounds are checked after each one,
        // since a single frame outside them would read past the buffer.
        for (int f = 0; f < 199; ++f) {
            ASSERT_TRUE(StepDue(p));
            ASSERT_GE(p.srcX, 0);
            ASSERT_GE(p.srcY, 0);
            ASSERT_LE(p.srcX + p.width, 320);
            ASSERT_LE(p.srcY + p.height, 240);
        }
        EXPECT_EQ(p.srcX, c.endX);
        EXPECT_EQ(p.srcY, c.endY);
    }
}

TEST_F(MoviePlayer, FramesFollowTheFrameRateAndTheMovieEndsAfterItsLast) {
    Screen();
    movies.fallback.frames = 3;
    // 20 frames a second make one frame last 1000 / 20 = 50 ms.
    movies.fallback.framesPerSecond = 20;
    Movie("timed");
    CSmackPlayer p;
    p.SetTargetSurface(PrimarySurface);
    ASSERT_TRUE(p.OpenWithScript("timed.smk", 640, 360));
    ASSERT_TRUE(p.Step(0));
    EXPECT_EQ(p.FramesDrawn(), 1);
    // Sooner than 50 ms: nothing is drawn and the movie goes on.
    const int shown = static_cast<platform::CHeadlessVideo&>(DirectDraw->Backend()).ShowCount();
    now += 49;
    EXPECT_EQ(p.TimeToNextFrame(), 1u);
    EXPECT_TRUE(p.Step(0));
    EXPECT_EQ(p.FramesDrawn(), 1);
    // An unchanged show count proves that the early Step did not present the screen again.
    EXPECT_EQ(static_cast<platform::CHeadlessVideo&>(DirectDraw->Backend()).ShowCount(), shown);
    now += 1;
    EXPECT_TRUE(p.Step(0));
    EXPECT_EQ(p.FramesDrawn(), 2);
    // FALSE comes with the third frame's drawing, not on a further call, so the count still
    // reaches 3.
    EXPECT_FALSE(StepDue(p)) << "the last frame ends the movie";
    EXPECT_EQ(p.FramesDrawn(), 3);
}

TEST_F(MoviePlayer, AMovieWaitsWhileTheWindowIsInTheBackground) {
    struct Window : CDisplayWindowHooks {
        bool background = false;
        bool IsInBackground() override { return background; }
    } window;
    // The hooks point to a local object, so the previous ones must be put back before the test
    // returns.
    CDisplayWindowHooks* previous = SetDisplayWindowHooks(&window);
    Screen();
    movies.fallback.framesPerSecond = 10;
    Movie("m");
    CSmackPlayer p;
    p.SetTargetSurface(PrimarySurface);
    ASSERT_TRUE(p.OpenWithScript("m.smk", 640, 360));
    ASSERT_TRUE(StepDue(p));
    window.background = true;
    // 5000 ms are worth 50 frames at 10 a second. A paused movie returns TRUE but draws none of
    // them.
    now += 5000;
    EXPECT_TRUE(p.Step(0));
    EXPECT_TRUE(p.IsPaused());
    EXPECT_EQ(p.FramesDrawn(), 1);
    // Back in front, the next frame comes at once and the one after a frame's time later.
    window.background = false;
    EXPECT_TRUE(p.Step(0));
    EXPECT_EQ(p.FramesDrawn(), 2);
    // The schedule restarts at the resumed frame instead of catching up, so the wait is a full
    // 1000 / 10 = 100 ms.
    EXPECT_EQ(p.TimeToNextFrame(), 100u);
    SetDisplayWindowHooks(previous);
}

TEST_F(MoviePlayer, AFailedLockOrAFrameThatCantBeDecodedEndsTheMovie) {
    Screen();
    Movie("m");
    {
        CSmackPlayer p;
        p.SetTargetSurface(PrimarySurface);
        ASSERT_TRUE(p.OpenWithScript("m.smk", 640, 360));
        // Locking the surface now fails, so Step cannot draw and must end the movie; the fault is
        // cleared afterwards for the second player.
        DirectDraw->SetLockFault(DDERR_SURFACEBUSY);
        EXPECT_FALSE(p.Step(0));
        DirectDraw->SetLockFault(DD_OK);
    }
    // Frames count from 0: frame 0 still decodes and frame 1 fails, so the second step ends the
    // movie and logs the decoder's reason.
    movies.fallback.failAt = 1;
    CSmackPlayer p;
    p.SetTargetSurface(PrimarySurface);
    ASSERT_TRUE(p.OpenWithScript("m.smk", 640, 360));
    EXPECT_TRUE(StepDue(p));
    EXPECT_FALSE(StepDue(p));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "Movie m.smk: scripted end");
}

TEST_F(MoviePlayer, AMovieThatCantBeOpenedIsLoggedAndRefused) {
    Screen();
    // With the fallback switched off, an existing file still fails in the decoder, which gives
    // another reason than a file that is not there.
    movies.onlyNamed = true;
    Movie("bad");
    CSmackPlayer p;
    p.SetTargetSurface(PrimarySurface);
    EXPECT_FALSE(p.OpenWithScript("bad.smk", 640, 360));
    EXPECT_FALSE(p.OpenWithScript("missing.smk", 640, 360));
    EXPECT_FALSE(p.Step(0));
    EXPECT_EQ(logged, (std::vector<std::string>{"Movie bad.smk: not scripted",
                                                "Movie missing.smk: the file was not found"}));
}

TEST_F(MoviePlayer, BlitFlagsComeFromTheSurfacesMasks) {
    struct Case {
        DDPIXELFORMAT format;
        DWORD flags;
        bool refused;
    } cases[] = {
        {MakePixelFormat565(), MovieBlit565, false},
        {MakePixelFormat555(), MovieBlit555, false},
        {MakePixelFormat888(), 0, true},
    };
    for (const Case& c : cases) {
        platform::HeadlessVideoOptions options;
        options.desktopBits = c.format.dwRGBBitCount;
        // Green mask 0x03E0 is five bits wide, as in 5-5-5; 5-6-5 has 0x07E0.
        options.format555 = c.format.dwGBitMask == 0x03E0;
        CDisplayDevice device(std::make_unique<platform::CHeadlessVideo>(options), 64, 64);
        ASSERT_EQ(device.SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
        DDSURFACEDESC desc;
        desc.dwFlags = DDSD_CAPS;
        desc.dwCaps = DDSCAPS_PRIMARYSURFACE;
        std::unique_ptr<CDisplaySurface> surface;
        ASSERT_EQ(device.CreateSurface(desc, &surface), DD_OK);
        std::string shown;
        // The hook records the text and answers IDOK, so no real box blocks the run.
        platform::SetMessageBoxHook([&](const char* text, const char* caption, UINT) {
            shown = std::string(caption) + ": " + text;
            return IDOK;
        });
        Movie("any");
        CSmackPlayer p;
        EXPECT_EQ(p.SetTargetSurface(surface.get()), c.flags);
        EXPECT_EQ(shown, c.refused ? "Smacker Error: Unsupported pixel format." : "");
        EXPECT_EQ(p.OpenWithScript("any.smk", 64, 64), c.refused ? FALSE : TRUE);
    }
}

// A script is optional: every case opens the movie. A missing section drops only its own entry, so
// Fading2 survives without Fading1, while a count out of range or a value of the wrong type leaves
// the list empty and adds one log line.
TEST_F(MoviePlayer, ScriptsMissingOrFaultyKeepWhatTheyCan) {
    struct Case {
        const char* script; // null: no script file
        size_t fadings, pannings;
        LONG startY;
        std::vector<std::string> log;
    } cases[] = {
        {nullptr, 0, 0, 0, {}},
        {"[Other]\nx=1\n", 0, 0, 0, {}},
        {"[Common]\nstarty=12\nnFadings=2\nnPanaramings=1\n[Fading2]\nstartframe=1\n",
         1,
         0,
         12,
         {"Movie s.reg: Fading1 is missing", "Movie s.reg: Panaraming1 is missing"}},
        {"[Common]\nnFadings=-1\nnPanaramings=5000\n",
         0,
         0,
         0,
         {"Movie s.reg: nFadings -1 is out of range",
          "Movie s.reg: nPanaramings 5000 is out of range"}},
        {"[Common]\nnFadings=1\n[Fading1]\nstartfade=\"loud\"\n",
         0,
         0,
         0,
         {"Movie s.reg: not an double associated with specified key"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script ? c.script : "(none)");
        // Movie writes no script for an empty text, so the last case's file has to be removed
        // first.
        std::remove((dir / "s.reg").c_str());
        Movie("s", c.script ? c.script : "");
        logged.clear();
        CSmackPlayer p;
        Screen();
        p.SetTargetSurface(PrimarySurface);
        EXPECT_TRUE(p.OpenWithScript("s.smk", 640, 360));
        EXPECT_EQ(p.script.fadings.size(), c.fadings);
        EXPECT_EQ(p.script.pannings.size(), c.pannings);
        EXPECT_EQ(p.startY, c.startY);
        EXPECT_EQ(logged, c.log);
        p.Close();
        ShutdownDisplay();
    }
}

TEST(MovieScriptName, IsTheMovieNameUpToItsFirstDotTrimmed) {
    EXPECT_EQ(CMovieScript::ScriptName("video4\\logos\\velkor.smk"), "video4\\logos\\velkor.reg");
    // The leading blank and all from the first dot go: " a.b.smk" leaves "a" for the suffix.
    EXPECT_EQ(CMovieScript::ScriptName(" a.b.smk"), "a.reg");
    EXPECT_EQ(CMovieScript::ScriptName("plain"), "plain.reg");
}

TEST(MovieBlit, DoubledAndSingleAreasAreCutToBufferAndTarget) {
    // An 8 x 4 buffer of indices 0..31 into a 10 x 6 target of 16-bit pixels.
    std::vector<BYTE> buffer(32);
    for (int i = 0; i < 32; ++i)
        buffer[i] = static_cast<BYTE>(i);
    std::vector<BYTE> palette(768);
    // Index i becomes the grey 8 * i. Above 31 this wraps in a byte, but the buffer holds only 0
    // to 31.
    for (int i = 0; i < 256; ++i)
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<BYTE>(8 * i);
    // Each row gives the rectangle left after cutting. In the third, source (6, 2) leaves 2 x 2
    // pixels of the buffer; doubled and placed at 2 * 1 = 2 they cover (2, 0) to (6, 4). In the
    // fourth, position -1 loses the first column and row. The last starts at the right edge and
    // yields an empty rectangle.
    struct Case {
        DWORD flags;
        LONG destX, destY, srcX, srcY, w, h;
        CRect drawn;
    } cases[] = {
        {MovieBlit565 | MovieBlitNormal, 2, 1, 0, 0, 8, 4, CRect(2, 1, 10, 5)},
        {MovieBlit565 | MovieBlitNormal, 4, 3, 1, 1, 8, 4, CRect(4, 3, 10, 6)},
        {MovieBlit555 | MovieBlitDouble, 1, 0, 6, 2, 8, 8, CRect(2, 0, 6, 4)},
        {MovieBlit555 | MovieBlitDouble, -1, -1, 0, 0, 8, 4, CRect(0, 0, 10, 6)},
        {MovieBlit565 | MovieBlitNormal, 10, 0, 0, 0, 8, 4, CRect(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.destX << "," << c.destY << " flags " << c.flags);
        CMovieBlit blit(c.flags);
        blit.SetPalette(palette.data());
        // The filler 0xBEEF shows up any pixel written outside the returned rectangle.
        std::vector<WORD> target(60, 0xBEEF);
        const CRect drawn = blit.Blit(reinterpret_cast<BYTE*>(target.data()), 20, 10, 6, c.destX,
                                      c.destY, buffer.data(), 8, 8, 4, c.srcX, c.srcY, c.w, c.h);
        EXPECT_EQ(drawn.left, c.drawn.left);
        EXPECT_EQ(drawn.top, c.drawn.top);
        EXPECT_EQ(drawn.right, c.drawn.right);
        EXPECT_EQ(drawn.bottom, c.drawn.bottom);
        const LONG scale = blit.Doubled() ? 2 : 1;
        for (LONG y = 0; y < 6; ++y)
            for (LONG x = 0; x < 10; ++x) {
                WORD want = 0xBEEF;
                if (drawn.PtInRect(POINT{x, y})) {
                    // Reverses the placement: in the third case x = 5 gives 5 / 2 - 1 + 6 = 7, the
                    // buffer's last column.
                    const LONG bx = x / scale - c.destX + c.srcX;
                    const LONG by = y / scale - c.destY + c.srcY;
                    const int v = 8 * buffer[by * 8 + bx];
                    const bool is565 = (c.flags & MovieBlit565) == MovieBlit565;
                    // v is a multiple of 8, so no channel loses bits: index 5 gives v = 40, red
                    // and blue 5 and green 10.
                    want = is565 ? WORD((v >> 3) << 11 | (v >> 2) << 5 | (v >> 3))
                                 : WORD((v >> 3) << 10 | (v >> 3) << 5 | (v >> 3));
                }
                ASSERT_EQ(target[y * 10 + x], want) << x << "," << y;
            }
    }
}

// Each case changes one aspect of a copy of good, which passes, so the reason returned can only
// come from that change.
TEST(MovieInfoLimits, RefuseAbsurdMovies) {
    platform::MovieInfo good;
    good.width = 640;
    good.height = 480;
    good.frameCount = 30;
    good.rateNumerator = 15;
    EXPECT_EQ(platform::CheckMovieInfo(good), nullptr);
    struct Case {
        void (*change)(platform::MovieInfo&);
        const char* reason;
    } cases[] = {
        {[](platform::MovieInfo& i) { i.width = 0; }, "the frame size is out of range"},
        {[](platform::MovieInfo& i) { i.height = 5000; }, "the frame size is out of range"},
        {[](platform::MovieInfo& i) { i.frameCount = 0; }, "the movie holds no frame"},
        {[](platform::MovieInfo& i) { i.frameCount = 1 << 30; }, "the movie holds too many frames"},
        {[](platform::MovieInfo& i) { i.rateNumerator = 0; }, "the frame rate is out of range"},
        {[](platform::MovieInfo& i) { i.rateNumerator = 90000; }, "the frame rate is out of range"},
        {[](platform::MovieInfo& i) { i.soundRate = 22050, i.soundChannels = 6, i.soundBits = 16; },
         "the sound format is out of range"},
    };
    for (const Case& c : cases) {
        platform::MovieInfo info = good;
        c.change(info);
        ASSERT_NE(platform::CheckMovieInfo(info), nullptr) << c.reason;
        EXPECT_STREQ(platform::CheckMovieInfo(info), c.reason);
    }
}

} // namespace
