// The hall of fame: heroes put in their place, the score of a campaign (held within 32 bits),
// the default hall from the sample main texts and the game's generator, the file written and
// read back, damaged files refused whole, and the file kept in the player's data folder,
// written beside itself and renamed.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "campaign/state/campaign.h"
#include "campaign/state/famehallfile.h"
#include "foundation/files/filesystem.h"
#include "foundation/text/texttable.h"
#include "platform/crtrand.h"
#include "platform/datadir.h"
#include "platform/diskpath.h"
#include "platform/endian.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<BYTE>;

std::vector<int> Scores(const CCampaign& c) {
    std::vector<int> s;
    for (const CFameEntry& e : c.fameEntries)
        s.push_back(e.score);
    return s;
}

void PutInt(Bytes& b, int v) {
    BYTE x[4];
    PutLE32(x, static_cast<DWORD>(v));
    b.insert(b.end(), x, x + 4);
}

} // namespace

TEST(FameHall, AHeroGoesAboveEqualScoresAndTheTenthPlaceIsTheLast) {
    CCampaign c;
    for (int score : {900, 800, 700, 600, 500, 400, 300, 200, 100, 50})
        c.InsertFameEntry({"h" + std::to_string(score), score, 0, 0});
    c.InsertFameEntry({"Equal", 700, 0, 0});
    ASSERT_EQ(c.fameEntries.size(), 10u);
    EXPECT_EQ(c.fameEntries[2].name, "Equal");
    EXPECT_EQ(c.fameEntries[3].name, "h700");
    EXPECT_EQ(c.fameEntries.back().name, "h100") << "the lowest fell out";
    const std::vector<CFameEntry> before = c.fameEntries;
    c.InsertFameEntry({"Low", 10, 0, 0});
    EXPECT_EQ(c.fameEntries, before);
    CCampaign empty;
    empty.InsertFameEntry({"First", -5, 0, 0});
    EXPECT_EQ(Scores(empty), (std::vector<int>{-5}));
}

// E / (T x 10) x K, or E x 0.000002 x K without time, truncated toward zero; a score past 32
// bits is held at the end of the range.
TEST(FameHall, TheScoreOfACampaign) {
    const struct {
        int experience, kills, time, score;
    } cases[] = {
        {1000, 50, 0, 0},
        {1000, 50, 100, 50},
        {999, 7, 10, 69},
        {INT_MAX, INT_MAX, 1, INT_MAX},
        {INT_MAX, INT_MAX, 0, INT_MAX},
        {INT_MIN, INT_MAX, 1, INT_MIN},
        {-1000, 50, 100, -50},
        {0, 0, 0, 0},
    };
    for (const auto& k : cases)
        EXPECT_EQ(CCampaign::FameScore(k.experience, k.kills, k.time), k.score)
            << k.experience << " " << k.kills << " " << k.time;
}

// With no file: the nine names of main text lines 263 to 271 in bands 5000 wide from 70000
// down by 7000, the added part from the game's generator (0..32767), then line 272 with 0.
TEST(FameHall, TheDefaultHallFromTheMainTextsAndTheGamesGenerator) {
    auto saved = ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    MountArchive("main.res");
    GameText(TextMain).Load("main\\text\\main.txt");
    for (UINT seed : {1u, 77u, 123456u}) {
        SCOPED_TRACE(seed);
        crt_srand(seed);
        CRunTimeRandom same;
        same.Seed(seed);
        CCampaign c;
        c.DefaultFameHall();
        ASSERT_EQ(c.fameEntries.size(), 10u);
        for (int k = 0; k < 9; ++k) {
            const int r = same.Next();
            EXPECT_EQ(c.fameEntries[static_cast<size_t>(k)].name, TextLine(263 + k));
            EXPECT_EQ(c.fameEntries[static_cast<size_t>(k)].score,
                      70000 - 7000 * k + (r * 5000 / 32767) % 5000);
            EXPECT_GE(c.fameEntries[static_cast<size_t>(k)].score, 70000 - 7000 * k);
            EXPECT_LT(c.fameEntries[static_cast<size_t>(k)].score, 75000 - 7000 * k);
        }
        EXPECT_EQ(c.fameEntries[9].name, TextLine(272));
        EXPECT_EQ(c.fameEntries[9].score, 0);
    }
    EXPECT_EQ(std::string(TextLine(263)), "Aldric");
    GameText(TextMain).Free();
    ReplaceFileSystem(std::move(saved));
}

TEST(FameHall, AHallWrittenIsReadBackWithEveryValue) {
    const std::vector<CFameEntry> hall = {
        {"Aldric", 74000, 3, -4}, {"", 0, 0, 0}, {std::string(1023, 'x'), -7, 1, 2}};
    const Bytes bytes = FameHallBytes(hall);
    Bytes want;
    PutInt(want, 3);
    PutInt(want, 7);
    want.insert(want.end(), {'A', 'l', 'd', 'r', 'i', 'c', 0});
    for (int v : {74000, 3, -4, 1})
        PutInt(want, v);
    want.push_back(0);
    for (int v : {0, 0, 0})
        PutInt(want, v);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), bytes.begin()));
    std::vector<CFameEntry> back;
    std::string error;
    ASSERT_TRUE(ParseFameHall(bytes, &back, &error)) << error;
    EXPECT_EQ(back, hall);
    // A count of 0 is an empty hall, not the default one.
    ASSERT_TRUE(ParseFameHall(Bytes(4, 0), &back, &error)) << error;
    EXPECT_TRUE(back.empty());
}

TEST(FameHall, ADamagedHallIsRefusedWhole) {
    const Bytes good = FameHallBytes({{"Aldric", 74000, 0, 0}, {"Brenna", 67000, 0, 0}});
    auto with = [&](size_t at, int value) {
        Bytes b = good;
        PutLE32(b.data() + at, static_cast<DWORD>(value));
        return b;
    };
    Bytes innerNul = good;
    innerNul[4 + 4 + 2] = 0;
    Bytes noNul = good;
    noNul[4 + 4 + 6] = 'x';
    Bytes longer = good;
    longer.push_back(1);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"a negative count", with(0, -1)},
        {"eleven heroes", with(0, 11)},
        {"more heroes than bytes", with(0, 3)},
        {"a name of no bytes", with(4, 0)},
        {"a name past 1024 bytes", with(4, 1025)},
        {"a name longer than the file", with(4, 1000)},
        {"a NUL inside a name", innerNul},
        {"a name without its NUL", noNul},
        {"bytes after the last hero", longer},
    };
    for (const auto& k : cases) {
        std::vector<CFameEntry> entries = {{"Kept", 1, 0, 0}};
        std::string error;
        EXPECT_FALSE(ParseFameHall(k.bytes, &entries, &error)) << k.what;
        EXPECT_FALSE(error.empty()) << k.what;
        EXPECT_EQ(entries.size(), 1u) << k.what;
    }
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<CFameEntry> entries;
        std::string error;
        ASSERT_FALSE(ParseFameHall(Bytes(good.begin(), good.begin() + static_cast<long>(n)),
                                   &entries, &error))
            << n;
    }
}

// The hall lives in the player's data folder: read from there at start-up (from the
// installation's file while the folder has none), written there at exit beside the old file
// and renamed over it; the installation folder is never written.
class FameHallFolders : public ::testing::Test {
protected:
    void SetUp() override {
        m_cwd = platform::GetCurrentDirectoryPath();
        fs::create_directories(dir / "install");
        ASSERT_TRUE(platform::SetCurrentDirectoryPath(dir / "install"));
        ::setenv("TARVEL_DATA_DIR", (dir / "data").c_str(), 1);
        SetCampaignLog([this](const std::string& line) { log.push_back(line); });
        c.fameEntries = {{"Old", 1, 0, 0}};
    }
    void TearDown() override {
        SetCampaignLog({});
        ::unsetenv("TARVEL_DATA_DIR");
        platform::SetCurrentDirectoryPath(m_cwd);
    }
    static void WriteHall(const std::string& path, const std::vector<CFameEntry>& hall) {
        const Bytes b = FameHallBytes(hall);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

    testing_support::TempDir dir;
    std::vector<std::string> log;
    CCampaign c;

private:
    std::string m_cwd;
};

TEST_F(FameHallFolders, StartUpReadsTheDataFolderThenTheInstallation) {
    EXPECT_EQ(FameHallPath(), dir / "data/famehall.dat");
    // Only the installation's file.
    WriteHall(dir / "install/famehall.dat", {{"Installed", 5, 0, 0}});
    c.LoadFameHall();
    ASSERT_EQ(c.fameEntries.size(), 1u);
    EXPECT_EQ(c.fameEntries[0].name, "Installed");
    // The data folder's file comes first.
    WriteHall(dir / "data/famehall.dat", {{"Player's", 9, 1, 2}, {"Second", 3, 0, 0}});
    c.LoadFameHall();
    ASSERT_EQ(c.fameEntries.size(), 2u);
    EXPECT_EQ(c.fameEntries[0], (CFameEntry{"Player's", 9, 1, 2}));
    // A hall of no heroes is an empty hall.
    WriteHall(dir / "data/famehall.dat", {});
    c.LoadFameHall();
    EXPECT_TRUE(c.fameEntries.empty());
    EXPECT_TRUE(log.empty());
}

TEST_F(FameHallFolders, ADamagedOrEmptyFileGivesTheDefaultHall) {
    for (const char* bytes : {"", "\xff\xff\xff\xff", "\x02\0\0\0\x05\0\0\0abc"}) {
        SCOPED_TRACE(bytes);
        log.clear();
        fs::create_directories(dir / "data");
        std::ofstream(dir / "data/famehall.dat", std::ios::binary)
            << std::string(bytes, bytes[0] == 2 ? 11 : std::strlen(bytes));
        c.fameEntries.clear();
        c.LoadFameHall();
        EXPECT_EQ(c.fameEntries.size(), 10u) << "the default hall";
        EXPECT_EQ(log.size(), bytes[0] ? 1u : 0u);
    }
}

TEST_F(FameHallFolders, ExitWritesTheDataFolderByRename) {
    WriteHall(dir / "install/famehall.dat", {{"Installed", 5, 0, 0}});
    const Bytes installed = testing_support::ReadAll(dir / "install/famehall.dat");
    c.fameEntries = {{"Winner", 123, 0, 0}, {"Old", 1, 7, 8}};
    ASSERT_TRUE(c.KeepFameHall());
    EXPECT_EQ(testing_support::ReadAll(dir / "data/famehall.dat"), FameHallBytes(c.fameEntries));
    EXPECT_EQ(testing_support::ReadAll(dir / "install/famehall.dat"), installed);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "data"), fs::directory_iterator()), 1)
        << "nothing left beside it";
    EXPECT_EQ(fs::status(dir / "data").permissions() & fs::perms::all, fs::perms::owner_all);
    CCampaign next;
    next.LoadFameHall();
    EXPECT_EQ(next.fameEntries, c.fameEntries);
}

// A write that fails leaves the old file as it was and says so: a data folder that is a file,
// and a hall whose place is taken by a folder.
TEST_F(FameHallFolders, AFailedWriteLeavesTheOldHall) {
    std::ofstream(dir / "data") << "not a folder";
    EXPECT_FALSE(c.KeepFameHall());
    EXPECT_EQ(log.size(), 1u);

    ::setenv("TARVEL_DATA_DIR", (dir / "data2").c_str(), 1);
    fs::create_directories(dir / "data2/famehall.dat/inside");
    log.clear();
    EXPECT_FALSE(c.KeepFameHall());
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(fs::is_directory(dir / "data2/famehall.dat/inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "data2"), fs::directory_iterator()), 1)
        << "the file written beside it is gone";
}
