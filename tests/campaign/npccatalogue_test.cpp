// The NPC catalogue: records read from a registry file (an NPC exists only with its condition
// words), the words and their "!" forms, the companion's look and row beside the hero, names
// by line, the party NPCs' test, and the sample catalogue of the game folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "tests/support/tempdir.h"
#include "world/npcs/npccatalogue.h"

namespace {

CNpcRecord Record(int number, const char* words, int kindRow = 5, int face = 0) {
    CNpcRecord r;
    r.number = number;
    r.conditions = words;
    r.kindRow = kindRow;
    r.face = face;
    return r;
}

// A file system over a folder of its own holding the files the catalogue reads.
class NpcFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "scenario");
        std::filesystem::create_directories(dir / "main/text");
        saved = ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
    }
    void TearDown() override { ReplaceFileSystem(std::move(saved)); }
    void Write(const std::string& rel, const std::string& text) {
        std::ofstream(dir / rel, std::ios::binary) << text;
    }
    void WriteRegistry(const std::string& text) {
        Write("npc.txt", text);
        CRegistry reg;
        reg.ImportText((dir / "npc.txt").c_str(), (dir / "scenario/npc.reg").c_str());
    }

    testing_support::TempDir dir;
    std::unique_ptr<CFileSystem> saved;
};

} // namespace

TEST(NpcRecord, AWordHoldsUnlessItsBangFormIsThere) {
    const CNpcRecord r = Record(1, "!Mage MySex Hero");
    EXPECT_FALSE(r.HasCondition("Mage"));
    EXPECT_TRUE(r.HasCondition("!Mage"));
    EXPECT_TRUE(r.HasCondition("MySex"));
    EXPECT_TRUE(r.IsHero());
    EXPECT_FALSE(r.HasCondition("Female"));
    EXPECT_FALSE(Record(1, "!MySex").HasCondition("MySex")) << "the bang form cancels the word";
    EXPECT_FALSE(Record(1, "Human").IsHero());
}

TEST(NpcRecord, TheCompanionsRowFollowsTheHerosLookAndTheMission) {
    CNpcCatalogue c;
    c.SetNames({"Old Tomas", "Marta", "Berin", "", "",       "",       "",       "",
                "",          "",      "",      "", "",       "",       "",       "",
                "",          "",      "",      "", "Aldric", "Brenna", "Corvin", "Dalia"});
    struct Case {
        const char* words;
        int heroKind;
        int mission;
        int row;
        const char* name;
    } cases[] = {
        {"MySex", 27, 10, 27, "Brenna"},   // a female hero: look 1
        {"MySex", 27, 40, 31, "Brenna"},   // a block of four rows further every 40 missions
        {"!MyClass", 26, 1, 28, "Corvin"}, // a fighter hero: a mage
        {"MySex MyClass", 29, 79, 33, "Dalia"}, {"!MySex !MyClass", 26, 0, 29, "Dalia"},
        {"Mage Female", 26, 0, 29, "Dalia"},
    };
    for (const Case& k : cases) {
        c.Set(Record(21, k.words, kNpcCompanionRow));
        std::string name;
        EXPECT_EQ(c.At(21)->ChooseName(k.heroKind, k.mission, &name), k.row) << k.words;
        EXPECT_EQ(name, k.name) << k.words;
    }
    // Any other NPC: its own row and line.
    c.Set(Record(3, "Human Hero", 17));
    std::string name;
    EXPECT_EQ(c.At(3)->ChooseName(27, 50, &name), 17);
    EXPECT_EQ(name, "Berin");
    c.Set(Record(40, "Human", 17));
    EXPECT_EQ(c.At(40)->ChooseName(27, 50, &name), 17);
    EXPECT_EQ(name, "") << "no such line";
    EXPECT_EQ(c.At(41), nullptr);
    EXPECT_EQ(c.At(256), nullptr);
    EXPECT_EQ(c.At(-1), nullptr);
}

TEST(NpcCatalogue, PartyNpcsAreTestedByTheirWordsAndFaces) {
    CNpcCatalogue c;
    c.classFaces = {11, 12, 13, 14};
    // Party NPC 1 is entry 22.
    c.Set(Record(22, "MySex !MyClass"));
    c.Set(Record(23, "Mage Face", 5, 7));
    // A male fighter hero of face 3: party NPC 1 is a male mage with the male mage's face.
    EXPECT_TRUE(c.MatchesPartyNpc(false, false, 3, false, true, 13, 1));
    EXPECT_FALSE(c.MatchesPartyNpc(false, false, 3, false, true, 3, 1)) << "not the class face";
    EXPECT_FALSE(c.MatchesPartyNpc(false, false, 3, true, true, 14, 1)) << "not my sex";
    EXPECT_FALSE(c.MatchesPartyNpc(false, false, 3, false, false, 11, 1)) << "my class";
    // "Face": the record's own face.
    EXPECT_TRUE(c.MatchesPartyNpc(false, false, 3, true, true, 7, 2));
    EXPECT_FALSE(c.MatchesPartyNpc(false, false, 3, true, true, 14, 2));
    // k = 0 is the hero's own look and face; an NPC the catalogue lacks matches nothing.
    EXPECT_TRUE(c.MatchesPartyNpc(true, false, 4, true, false, 4, 0));
    EXPECT_FALSE(c.MatchesPartyNpc(true, false, 4, true, false, 5, 0));
    EXPECT_FALSE(c.MatchesPartyNpc(false, false, 3, false, true, 13, 5));
    EXPECT_FALSE(c.MatchesPartyNpc(false, false, 3, false, true, 13, 1000));
}

TEST_F(NpcFiles, AnNpcExistsOnlyWithItsConditionWords) {
    WriteRegistry("[npc1]\nFlags=Human\nDataBinID=19\nPriceA=40\nPriceB=4\nFace=3\n"
                  "[npc2]\nFace=5\nDataBinID=16\n[npc3]\nFlags=\nFace=1\n"
                  "[npc255]\nFlags=Hero\nPortraitX1=1\nPortraitY1=2\nPortraitX2=3\nPortraitY2=4\n"
                  "[FemaleMage]\nFace=9\n");
    Write("main/text/npcnames.txt", "Old Tomas\r\nMarta\r\n");
    CNpcCatalogue c;
    std::string error;
    ASSERT_TRUE(c.Load(&error)) << error;
    ASSERT_NE(c.At(1), nullptr);
    EXPECT_EQ(c.At(1)->kindRow, 19);
    EXPECT_EQ(c.At(1)->priceA, 40);
    EXPECT_EQ(c.At(1)->priceB, 4);
    EXPECT_EQ(c.At(1)->face, 3);
    EXPECT_EQ(c.At(1)->portrait, (std::array<int, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(c.At(2), nullptr) << "no words";
    EXPECT_EQ(c.At(3), nullptr) << "empty words";
    ASSERT_NE(c.At(255), nullptr);
    EXPECT_EQ(c.At(255)->portrait, (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_EQ(c.classFaces, (std::array<int, 4>{1, 1, 1, 9}));
    EXPECT_EQ(c.Names(), (std::vector<std::string>{"Old Tomas", "Marta"}));
    std::string name;
    c.At(1)->ChooseName(0, 0, &name);
    EXPECT_EQ(name, "Old Tomas");

    // A loaded catalogue is not read again.
    WriteRegistry("[npc1]\nFlags=Hero\n");
    EXPECT_TRUE(c.Load());
    EXPECT_EQ(c.At(1)->conditions, "Human");
}

TEST_F(NpcFiles, ACatalogueThatCantBeReadStaysEmptyWithTheReason) {
    CNpcCatalogue c;
    std::string error;
    EXPECT_FALSE(c.Load(&error));
    EXPECT_NE(error.find("scenario\\npc.reg"), std::string::npos) << error;
    EXPECT_TRUE(c.IsEmpty());
    // A key of the wrong type.
    WriteRegistry("[npc1]\nFlags=Human\nFace=one\n");
    EXPECT_FALSE(c.Load(&error));
    EXPECT_TRUE(c.IsEmpty());
}

TEST(NpcCatalogue, TheSampleCatalogueNamesItsNpcs) {
    auto saved =
        ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    MountArchive("scenario.res");
    MountArchive("main.res");
    CNpcCatalogue c;
    std::string error;
    ASSERT_TRUE(c.Load(&error)) << error;
    ReplaceFileSystem(std::move(saved));
    ASSERT_NE(c.At(3), nullptr);
    std::string name;
    EXPECT_EQ(c.At(3)->ChooseName(26, 1, &name), 2);
    EXPECT_EQ(name, "Berin");
    EXPECT_TRUE(c.At(3)->IsHero());
    for (int n = kFirstCompanionNpc; n < kFirstCompanionNpc + 4; ++n) {
        ASSERT_NE(c.At(n), nullptr) << n;
        EXPECT_EQ(c.At(n)->kindRow, kNpcCompanionRow);
    }
    EXPECT_EQ(c.At(21)->ChooseName(26, 1, &name), 26);
    EXPECT_EQ(name, "Aldric");
}
