// The campaign's block of a saved game: its layout byte by byte, a played campaign written,
// read into a new campaign and written again the same, and damaged blocks refused whole with
// their reason, the campaign left as it was. With TARVEL_WRITE_CAMPAIGN_SEEDS set to a folder
// the played campaign's block is kept there as the fuzz target's seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "campaign/state/campaign.h"
#include "campaign/state/campaignblock.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "tests/campaign/campaignfixture.h"
#include "tests/support/tempdir.h"

using namespace campaign_test;

namespace {

using Bytes = std::vector<BYTE>;

void PutInt(Bytes& b, int v) {
    BYTE x[4];
    PutLE32(x, static_cast<DWORD>(v));
    b.insert(b.end(), x, x + 4);
}
void PutWords(Bytes& b, const std::vector<WORD>& words) {
    PutInt(b, static_cast<int>(words.size()));
    for (WORD w : words) {
        BYTE x[2];
        PutLE16(x, w);
        b.insert(b.end(), x, x + 2);
    }
}

// A campaign played a while on the small scenario: a side mission taken, mercenaries enabled
// and hired, documents, a map picture moved, the level, time and kills.
class PlayedCampaign : public CampaignFiles {
protected:
    void SetUp() override {
        CampaignFiles::SetUp();
        c.ReadGeneral();
        c.TakeMission(15);
        c.ApplyActiveMission();
        c.EnableMercenary(2);
        c.HireMercenary(2);
        c.AddPictureDocument(3);
        ASSERT_EQ(c.mapPictures.size(), 1u);
        c.mapPictures[0].xOffset = -4;
        c.mapPictures[0].yOffset = 7;
        c.level = 2;
        c.timePlayed = 123456;
        c.enemiesKilled = 78;
    }
    Bytes Saved(const CCampaign& campaign) {
        CMemFile file;
        campaign.Save(file);
        return file.Data();
    }
    CCampaign c;
};

} // namespace

// The layout: the mission data, the records, the mercenary tables, the word lists in their
// order, the documents, the seven figures, the map pictures with their names' NULs.
TEST(CampaignBlock, TheLayoutIsKeptByteForByte) {
    CCampaignBlock b;
    b.main = {10, 1, 100, 5, 500, 1, {21}, {1, 2}, 0};
    b.records = {{15, 2, 40, 0, 0, 1, {}, {3}, 1}};
    b.mercenaryCounts.assign(15, 0);
    b.mercenaryCounts[0] = 3;
    b.mercenaryMaxima.assign(15, 4);
    b.hired.assign(15, 0);
    b.hired[14] = 1;
    b.innMercenaries = {1};
    b.enabledMercenaries = {1, 2};
    b.innNpcs = {7};
    b.innMissions = {25};
    b.schoolMissions = {17};
    b.shopMissions = {16, 18};
    b.documents = {{3, 1}, {4, 0}};
    b.activeMission = 15;
    b.level = 1;
    b.autoNextMission = -1;
    b.lastMission = 0;
    b.homeFlag = 1;
    b.timePlayed = 9;
    b.enemiesKilled = 8;
    b.mapPictures = {{15, "a\\b.256", -1, 2}};

    Bytes want;
    for (int v : {10, 1, 100, 5, 500, 1})
        PutInt(want, v);
    PutWords(want, {21});
    PutWords(want, {1, 2});
    PutInt(want, 1);
    for (int v : {15, 2, 40, 0, 0, 1})
        PutInt(want, v);
    PutWords(want, {});
    PutWords(want, {3});
    PutInt(want, 1);
    PutInt(want, 15);
    for (WORD w : b.mercenaryCounts)
        want.insert(want.end(), {static_cast<BYTE>(w), 0});
    for (WORD w : b.mercenaryMaxima)
        want.insert(want.end(), {static_cast<BYTE>(w), 0});
    PutInt(want, 15);
    for (int m : b.hired)
        PutInt(want, m);
    for (const auto* list : {&b.innMercenaries, &b.enabledMercenaries, &b.innNpcs, &b.innMissions,
                             &b.schoolMissions, &b.shopMissions})
        PutWords(want, *list);
    for (int v : {2, 3, 1, 4, 0, 15, 1, -1, 0, 1, 9, 8, 1, 15, 8})
        PutInt(want, v);
    const char name[] = "a\\b.256";
    want.insert(want.end(), name, name + sizeof name);
    PutInt(want, -1);
    PutInt(want, 2);

    EXPECT_EQ(CampaignBlockBytes(b), want);
    CCampaignBlock back;
    size_t used = 0;
    std::string error;
    ASSERT_TRUE(ParseCampaignBlock(want, &back, &used, &error)) << error;
    EXPECT_EQ(used, want.size());
    EXPECT_EQ(back, b);
}

TEST_F(PlayedCampaign, ASavedCampaignLoadsIntoANewOneAndSavesTheSameBytes) {
    const Bytes first = Saved(c);
    if (const char* seeds = std::getenv("TARVEL_WRITE_CAMPAIGN_SEEDS"))
        testing_support::TempDir::WriteTo(std::string(seeds) + "/played.blk",
                                          std::string(first.begin(), first.end()));

    CCampaign loaded;
    loaded.fameEntries = {{"Kept", 1, 0, 0}};
    CMemFile file(first);
    std::string error;
    ASSERT_TRUE(loaded.Load(file, &error)) << error;
    EXPECT_EQ(Saved(loaded), first);
    EXPECT_EQ(loaded.Block(), c.Block());
    EXPECT_EQ(loaded.number, 10);
    EXPECT_EQ(loaded.activeMission, 15);
    EXPECT_EQ(loaded.IsTaken(15), 1);
    EXPECT_EQ(loaded.hired[1], 1);
    EXPECT_EQ(loaded.level, 2);
    EXPECT_EQ(loaded.timePlayed, 123456);
    ASSERT_EQ(loaded.mapPictures.size(), 1u);
    EXPECT_EQ(loaded.mapPictures[0].fileName, "main\\graphics\\Global.Map\\scroll15.256");
    EXPECT_EQ(loaded.mapPictures[0].xOffset, -4);
    EXPECT_EQ(loaded.documents.size(), 3u);
    EXPECT_EQ(loaded.fameEntries.size(), 1u) << "the hall of fame is not the block's";
    // The records belong to the campaign that read them: its rules act on them.
    loaded.CompleteActiveMission();
    EXPECT_EQ(RecordNumbers(loaded), (std::vector<int>{16, 17}));
}

// Every block that can't be right is refused whole with its reason, and the campaign keeps
// what it held. The offsets are those of the played campaign's block.
TEST_F(PlayedCampaign, ADamagedBlockIsRefusedAndChangesNothing) {
    const Bytes good = Saved(c);
    // The places of the counts in the played campaign's block.
    const size_t records = 6 * 4 + 4 + 2 * 2 + 4 + 2 * 2; // heroes 21, 5; enable list 1, 2
    size_t at = records + 4;
    for (const CMissionRecord& r : c.records)
        at += 6 * 4 + 4 + 2 * r.joiningHeroes.size() + 4 + 2 * r.enableList.size() + 4;
    const size_t mercenaries = at;
    const size_t hiredMarks = mercenaries + 4 + 15 * 4;
    const size_t lists = hiredMarks + 4 + 15 * 4;
    ASSERT_EQ(GetLE32(good.data() + mercenaries), 15u);
    ASSERT_EQ(GetLE32(good.data() + hiredMarks), 15u);
    const size_t pictureName = good.size() - 8 - c.mapPictures[0].fileName.size() - 1;
    const size_t pictureLength = pictureName - 4;
    ASSERT_EQ(GetLE32(good.data() + pictureLength), c.mapPictures[0].fileName.size() + 1);
    const size_t level = pictureLength - 4 - 4 - 4 * 6;

    const struct {
        const char* what;
        size_t at;
        int value;
    } cases[] = {
        {"a negative count of side missions", records, -1},
        {"more side missions than bytes", records, 0x7FFFFFFF},
        {"more joining heroes than bytes", 6 * 4, 1 << 30},
        {"fourteen mercenary counts", mercenaries, 14},
        {"sixteen hired marks", hiredMarks, 16},
        {"a hired mark of 2", hiredMarks + 4, 2},
        {"a negative list", lists, -5},
        {"level 3", level, 3},
        {"a home flag of 5", level + 12, 5},
        {"no room for a picture's name", pictureLength, 0},
        {"a picture's name past 1024 bytes", pictureLength, 1025},
        {"a picture's name longer than the block", pictureLength, 1000},
        {"a map picture's name without its NUL", pictureLength,
         static_cast<int>(c.mapPictures[0].fileName.size())},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes bad = good;
        PutLE32(bad.data() + k.at, static_cast<DWORD>(k.value));
        CCampaign target;
        target.ReadGeneral();
        const Bytes before = Saved(target);
        CMemFile file(bad);
        std::string error;
        EXPECT_FALSE(target.Load(file, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Saved(target), before);
    }
    // Names: one with a NUL inside, one that leaves the game's folders.
    for (const char* name : {"main\\gr\0phics\\x.256", "..\\..\\etc\\passwd"}) {
        const std::string text(name, std::strlen(name) + (name[7] == '\0' ? 12 : 0));
        Bytes bad(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(pictureLength));
        PutInt(bad, static_cast<int>(text.size() + 1));
        bad.insert(bad.end(), text.begin(), text.end());
        bad.push_back(0);
        PutInt(bad, 0);
        PutInt(bad, 0);
        CCampaign target;
        CMemFile file(bad);
        std::string error;
        EXPECT_FALSE(target.Load(file, &error)) << text;
        EXPECT_EQ(target.number, -1);
    }
    // Every block cut short, and one with bytes after it.
    for (size_t n = 1; n < good.size(); ++n) {
        CCampaign target;
        CMemFile file(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
        std::string error;
        ASSERT_FALSE(target.Load(file, &error)) << n;
        ASSERT_EQ(target.number, -1);
    }
    Bytes longer = good;
    longer.push_back(0);
    CCampaign target;
    CMemFile file(longer);
    std::string error;
    EXPECT_FALSE(target.Load(file, &error));
    EXPECT_EQ(error, "bytes follow the campaign's block");
}

// A save that ends where the block would begin was made without one: the campaign stays.
TEST_F(PlayedCampaign, ASaveWithoutABlockLeavesTheCampaign) {
    const Bytes before = Saved(c);
    CMemFile file;
    std::string error;
    EXPECT_TRUE(c.Load(file, &error)) << error;
    EXPECT_EQ(Saved(c), before);
}
