/*
 * Runs the golden picture checks on a headless display whose back buffer is blue but for one
 * pixel. A test makes its golden file by matching with the update variable set, repaints the pixel
 * in another colour, and then reads the result, the message and the files left behind. Variables
 * are set through scoped objects, so what a test sees of CI and the update switch depends on the
 * block it is in.
 */
#include "tests/support/goldenpicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "tests/support/tempdir.h"

namespace {

// An environment variable set for one test and put back after it.
class EnvVar {
public:
    // A null value unsets the variable for the scope. The name is kept as a pointer and must
    // outlive the object, as a literal does.
    EnvVar(const char* name, const char* value) : m_name(name) {
        // The old text is copied before setenv can overwrite it; m_old stays empty for a variable
        // that was unset, so the destructor unsets it again and doesn't leave it empty.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class GoldenPicture : public testing::Test {
protected:
    void SetUp() override {
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::UseHeadlessVideo();
        ASSERT_EQ(InitDisplay(), TRUE);
        // The colour is made from PixelFormat, so painting waits until InitDisplay has succeeded.
        Paint(PixelFormat.MakePixel(255, 0, 0));
    }
    void TearDown() override {
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
    }
    static void Paint(WORD spot) {
        LockBackBuffer();
        FillRect(0, 0, 640, 480, PixelFormat.MakePixel(0, 0, 255));
        // One pixel, as right and bottom are exclusive; inside the area that starts at (10, 20) it
        // is (3, 2).
        FillRect(13, 22, 14, 23, spot);
        UnlockBackBuffer();
    }

    testing_support::TempDir dir;
    // The temporary folder is the test's own: the pictures a difference keeps go with it.
    testing_support::TempDir temp;
    // Declared after temp, whose path it uses, and so destroyed before it: TMPDIR is put back
    // before the folder goes.
    EnvVar tmpdir{"TMPDIR", temp.Path().c_str()};
    const RECT area{10, 20, 30, 30};
};

TEST_F(GoldenPicture, RewrittenOnlyWhenAskedAndOutsideCi) {
    // The tests may themselves run in CI, where the rewrite below would be refused.
    EnvVar ci("CI", nullptr);
    {
        EnvVar update("TARVEL_UPDATE_GOLDEN", nullptr);
        const auto missing = testing_support::MatchesGolden(dir.Path(), "spot", area);
        EXPECT_FALSE(missing);
        EXPECT_NE(std::string(missing.message()).find("TARVEL_UPDATE_GOLDEN=1"), std::string::npos);
    }
    {
        EnvVar update("TARVEL_UPDATE_GOLDEN", "1");
        EXPECT_TRUE(testing_support::MatchesGolden(dir.Path(), "spot", area));
        EnvVar inCi("CI", "true");
        // The repaint makes a difference; an unchanged picture would pass before the variables are
        // looked at.
        Paint(PixelFormat.MakePixel(0, 255, 0));
        EXPECT_FALSE(testing_support::MatchesGolden(dir.Path(), "spot", area));
    }
    testing_support::Picture kept;
    std::string error;
    ASSERT_TRUE(testing_support::ReadPng(dir / "spot.png", &kept, &error)) << error;
    EXPECT_EQ(kept.width, 20);
    EXPECT_EQ(kept.height, 10);
    // The spot is red, the rest blue (16-bit colours: 248 is the brightest red and blue).
    const size_t spot = (2 * 20 + 3) * 3;
    // The spot's bytes start at (2 * 20 + 3) * 3 = 129. Red there shows that the refused rewrite
    // left the first picture; the green one would give 0.
    EXPECT_EQ(kept.rgb[spot], 248);
    EXPECT_EQ(kept.rgb[spot + 2], 0);
    EXPECT_EQ(kept.rgb[2], 248);
}

TEST_F(GoldenPicture, ADifferenceNamesTheFirstDifferingPixel) {
    EnvVar ci("CI", nullptr);
    {
        EnvVar update("TARVEL_UPDATE_GOLDEN", "1");
        ASSERT_TRUE(testing_support::MatchesGolden(dir.Path(), "spot", area));
    }
    EnvVar update("TARVEL_UPDATE_GOLDEN", nullptr);
    EXPECT_TRUE(testing_support::MatchesGolden(dir.Path(), "spot", area));
    Paint(PixelFormat.MakePixel(0, 255, 0));
    const auto differs = testing_support::MatchesGolden(dir.Path(), "spot", area);
    ASSERT_FALSE(differs);
    const std::string message = differs.message();
    EXPECT_NE(message.find("at (3, 2) (screen (13, 22))"), std::string::npos) << message;
    // Five bits of red reach 31 * 8 = f8 and six bits of green 63 * 4 = fc.
    EXPECT_NE(message.find("expected #f80000, drawn #00fc00; 1 pixels differ"), std::string::npos)
        << message;
    // One column more makes 21 x 10 against the golden 20 x 10, which fails on size before pixels
    // are compared.
    const RECT wider{10, 20, 31, 30};
    EXPECT_FALSE(testing_support::MatchesGolden(dir.Path(), "spot", wider));
}

TEST_F(GoldenPicture, APictureThatDiffersIsKeptInAFolderOfTheProgramsOwn) {
    namespace fs = std::filesystem;
    EnvVar ci("CI", nullptr);
    {
        EnvVar update("TARVEL_UPDATE_GOLDEN", "1");
        ASSERT_TRUE(testing_support::MatchesGolden(dir.Path(), "spot", area));
    }
    EnvVar update("TARVEL_UPDATE_GOLDEN", nullptr);
    EXPECT_TRUE(testing_support::MatchesGolden(dir.Path(), "spot", area));
    EXPECT_TRUE(fs::is_empty(temp.Path())) << "a match keeps nothing";

    Paint(PixelFormat.MakePixel(0, 255, 0));
    const std::string message = testing_support::MatchesGolden(dir.Path(), "spot", area).message();
    const std::string named = "the picture drawn is in ";
    const size_t at = message.find(named);
    ASSERT_NE(at, std::string::npos) << message;
    // The kept path ends the message, so all that follows the words is the path.
    const fs::path kept = message.substr(at + named.size());
    EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_EQ(kept.filename(), "spot.actual.png");
    EXPECT_EQ(kept.parent_path().parent_path(), fs::path(temp.Path()));
    const std::string folder = kept.parent_path().filename().string();
    EXPECT_EQ(folder.rfind("tarvel-golden-", 0), 0u) << folder << ": a name no other run has";

    // Another difference in the same program goes to the same folder.
    const std::string again =
        testing_support::MatchesGolden(dir.Path(), "other", area).message();
    // No golden picture named "other" exists, so this also shows that a missing one keeps the
    // picture drawn.
    EXPECT_NE(again.find((kept.parent_path() / "other.actual.png").string()), std::string::npos)
        << again;
}

} // namespace
