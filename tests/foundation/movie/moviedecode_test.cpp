// The sample movies of the built game folder through the real decoder (ffmpeg's libraries).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/movie/movielog.h"
#include "foundation/movie/smackplayer.h"
#include "foundation/sound/sound.h"
#include "platform/audio_null.h"
#include "platform/clock.h"
#include "platform/movie/moviedecoder.h"
#include "tests/support/tempdir.h"

namespace {

// Runs each test on the built game folder with video4.res mounted, a clock that moves only when
// now is changed, and the movie log gathered in logged. The replaced file system and log are kept
// so that TearDown can hand them back.
class SampleMovies : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetClockSource([this] { return now; });
        m_savedFs =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("video4.res");
        m_savedLog = SetMovieLog([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override {
        // Sound and display go down first, while the clock and file system they were started under
        // are still installed. The clock source and the log capture this, so both must be replaced
        // before the fixture is destroyed.
        ShutdownSound();
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
        platform::SetAudioBackendFactory(nullptr);
        SetMovieLog(std::move(m_savedLog));
        ReplaceFileSystem(std::move(m_savedFs));
        platform::SetClockSource(nullptr);
    }

    void Screen(bool format555) {
        ScreenWidth = 640;
        ScreenHeight = 480;
        // The backend options must be set before InitDisplay, which creates the screen from them.
        platform::HeadlessVideoOptions options;
        options.format555 = format555;
        platform::UseHeadlessVideo(options);
        ASSERT_EQ(InitDisplay(), TRUE);
    }

    static std::vector<BYTE> Bytes(const char* name) {
        CResFile file(name, CFile::modeRead);
        std::vector<BYTE> bytes(file.GetLength());
        file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
        return bytes;
    }

    // Pitch is in bytes and a pixel takes two of them, hence y * Pitch + 2 * x.
    static WORD At(LONG x, LONG y) {
        return *reinterpret_cast<const WORD*>(PrimarySurface->Pixels() +
                                              y * PrimarySurface->Pitch() + 2 * x);
    }

    DWORD now = 5000;
    std::vector<std::string> logged;

private:
    std::unique_ptr<CFileSystem> m_savedFs;
    std::function<void(const std::string&)> m_savedLog;
};

// The generator's drawing (tools/moviegen): index (x / 2 + y / 2 + 3 f) mod 256; the third
// logo (seed 3) has palette entry i = (i, i / 2, 255 - i) until frame 8 and
// (255 - i, i, i / 2) from it on.
TEST_F(SampleMovies, ALogoDecodesWithItsSizeFramesAndPalettesInBothPixelFormats) {
    for (bool format555 : {false, true}) {
        SCOPED_TRACE(format555 ? "5-5-5" : "5-6-5");
        Screen(format555);
        CSmackPlayer p;
        EXPECT_EQ(p.SetTargetSurface(PrimarySurface), format555 ? MovieBlit555 : MovieBlit565);
        ASSERT_TRUE(p.OpenWithScript("video4\\logos\\orvenn.smk", 640, 480));
        EXPECT_EQ(p.GetMovieSize().cx, 640);
        EXPECT_EQ(p.GetMovieSize().cy, 480);
        EXPECT_EQ(p.FrameCount(), 15);
        EXPECT_FALSE(p.doubled);
        std::vector<WORD> seen;
        BOOL going = TRUE;
        // The clock moves by exactly the wait asked for, so each Step draws one frame. Step
        // returns FALSE together with the last frame, which is still recorded: 15 entries come
        // from 14 TRUE results and one FALSE.
        while (going) {
            now += p.TimeToNextFrame();
            going = p.Step(0);
            seen.push_back(At(10, 20));
        }
        ASSERT_EQ(seen.size(), 15u);
        // Pixel (10, 20) has index 5 + 10 = 15 in frame 0 and 15 + 27 = 42 in frame 9, giving the
        // colours (15, 7, 240) and (213, 42, 21) on the two sides of the palette change.
        const int before = (10 / 2 + 20 / 2) & 255;
        const int after = (10 / 2 + 20 / 2 + 3 * 9) & 255;
        EXPECT_EQ(seen[0], PixelFormat.MakePixel(before, before / 2, 255 - before));
        EXPECT_EQ(seen[9], PixelFormat.MakePixel(255 - after, after, after / 2));
        // The message is evaluated only on failure, so front() is not called on an empty list.
        EXPECT_TRUE(logged.empty()) << logged.front();
        // The player draws to PrimarySurface, so it closes before the display that owns it goes
        // away.
        p.Close();
        ShutdownDisplay();
    }
}

TEST_F(SampleMovies, BrokenFilesAreRefusedOrEndEarlyWithAReason) {
    const std::vector<BYTE> good = Bytes("video4\\logos\\velkor.smk");
    std::string error;
    // The undamaged file must open first, otherwise the refusals below would prove nothing about
    // the damage.
    ASSERT_NE(platform::OpenMovieDecoder(
                  "good", platform::MakeMemoryMovieSource(good.data(), good.size()), &error),
              nullptr)
        << error;

    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        const char* refusal; // null: opens, with fewer frames
    } cases[] = {
        {"empty", {}, "the file is not a movie"},
        {"a wave file", Bytes("video4\\logos\\velkor.reg"), "the file is not a movie"},
        {"a cut header", std::vector<BYTE>(good.begin(), good.begin() + 60),
         "the file is not a movie"},
        {"cut in half", std::vector<BYTE>(good.begin(), good.begin() + good.size() / 2), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        error.clear();
        auto decoder = platform::OpenMovieDecoder(
            "x", platform::MakeMemoryMovieSource(c.bytes.data(), c.bytes.size()), &error);
        if (c.refusal) {
            EXPECT_EQ(decoder, nullptr);
            EXPECT_EQ(error, c.refusal);
            continue;
        }
        ASSERT_NE(decoder, nullptr) << error;
        // Info must count only the frames the cut file holds, not those of the whole movie.
        const LONG frames = decoder->Info().frameCount;
        EXPECT_GT(frames, 0);
        EXPECT_LT(frames, 15);
        std::vector<BYTE> pixels(320 * 240), palette(768);
        bool changed = false;
        LONG decoded = 0;
        while (decoder->DecodeFrame(pixels.data(), 320, palette.data(), &changed))
            ++decoded;
        // The cut can fall inside a frame, so the last announced frame may fail to decode.
        EXPECT_GE(decoded, frames - 1);
        EXPECT_LE(decoded, frames);
    }
}

TEST_F(SampleMovies, TheMoviesSoundPlaysAsAStreamOfTheMixer) {
    Screen(false);
    platform::UseNullAudio({});
    ASSERT_EQ(InitSound(nullptr, 4, nullptr), DS_OK);
    CSmackPlayer p;
    p.SetTargetSurface(PrimarySurface);
    ASSERT_TRUE(p.OpenWithScript("video4\\logos\\velkor.smk", 640, 360));
    for (int f = 0; f < 5; ++f) {
        now += p.TimeToNextFrame();
        ASSERT_TRUE(p.Step(0));
    }
    const std::vector<std::int16_t> out = platform::CurrentNullAudio()->Render(2205);
    // Compares magnitudes, so a negative peak counts as much as a positive one.
    const auto loudest = std::max_element(out.begin(), out.end(),
                                          [](auto a, auto b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(std::abs(*loudest), 1000) << "the tone is heard";
    p.Close();
    // 64 rendered frames give 128 samples, two per frame, and all must be zero after Close.
    EXPECT_EQ(platform::CurrentNullAudio()->Render(64), std::vector<std::int16_t>(128, 0))
        << "closing stops it";
}

} // namespace
