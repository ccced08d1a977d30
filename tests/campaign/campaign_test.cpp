// The campaign's rules on a small scenario of its own: the reset, main missions that only move
// forward, side missions on offer and their ageing, taking missions from the inn, the shop and
// the school, completing them, mercenaries, the party kept after a battle, documents and the
// global map's pictures.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "campaign/state/campaign.h"
#include "tests/campaign/campaignfixture.h"

using namespace campaign_test;

namespace {

using Words = std::vector<WORD>;

class Campaign : public CampaignFiles {
protected:
    void SetUp() override {
        CampaignFiles::SetUp();
        c.ReadGeneral();
        ASSERT_TRUE(c.ScenarioError().empty()) << c.ScenarioError();
    }
    CCampaign c;
};

} // namespace

TEST_F(Campaign, TheResetStartsAtMissionTenWithItsOffers) {
    EXPECT_EQ(c.number, 10);
    EXPECT_EQ(c.activeMission, 10);
    EXPECT_EQ(c.mapObject, 1);
    EXPECT_EQ(c.payment, 100);
    EXPECT_EQ(c.shopMinPrice, 10);
    EXPECT_EQ(c.shopMaxPrice, 500);
    EXPECT_EQ(c.autoNextMission, -1);
    EXPECT_EQ(c.taken, 0);
    const std::array<WORD, 15> counts{3, 2, 0, 5};
    EXPECT_EQ(c.mercenaryMaxima, counts);
    EXPECT_EQ(c.mercenaryCounts, counts);
    EXPECT_EQ(c.hired, (std::array<int, 15>{}));
    EXPECT_EQ(c.innMercenaries, (Words{1, 2}));
    EXPECT_EQ(c.enableList, (Words{1, 2}));
    EXPECT_TRUE(c.enabledMercenaries.empty());
    EXPECT_EQ(c.innNpcs, (Words{7, 8}));
    EXPECT_EQ(c.innMissions, (Words{15, 20}));
    EXPECT_EQ(c.shopMissions, (Words{16}));
    EXPECT_EQ(c.schoolMissions, (Words{17}));
    EXPECT_EQ(c.joiningHeroes, (Words{21, 5}));
    // Side missions get records, in inn, shop, school order; main mission 20 gets none.
    EXPECT_EQ(RecordNumbers(c), (std::vector<int>{15, 16, 17}));
    EXPECT_EQ(c.records[0].payment, 40);
    EXPECT_EQ(c.records[0].mapObject, 2);
    EXPECT_EQ(c.records[0].enableList, (Words{3, 4}));
    EXPECT_EQ(c.records[0].joiningHeroes, (Words{6}));
    EXPECT_EQ(c.records[1].mapObject, 0) << "a mission without a map object lies on object 0";
    ASSERT_EQ(c.documents.size(), 2u);
    EXPECT_EQ(c.documents[0].number, 3);
    EXPECT_EQ(c.documents[0].kind, CDocumentRecord::kText);
    EXPECT_EQ(c.documents[1].number, 4);
    EXPECT_EQ(c.documents[1].kind, CDocumentRecord::kPicture);
}

TEST_F(Campaign, MainMissionsOnlyMoveForward) {
    EXPECT_EQ(c.SetMission(20), 1);
    EXPECT_EQ(c.SetMission(10), 0);
    EXPECT_EQ(c.number, 20);
    EXPECT_EQ(c.activeMission, 20);
    EXPECT_EQ(c.autoNextMission, 30);
    // A mission beyond the scenario is not read, yet it is made current.
    EXPECT_EQ(c.ReadMission(50), 0);
    EXPECT_EQ(c.number, 20);
    EXPECT_EQ(c.SetMission(50), 1);
    EXPECT_EQ(c.number, 50);
    EXPECT_EQ(c.payment, 200) << "what mission 20 said stays";
    // -1 makes the current main mission active again.
    c.activeMission = 15;
    EXPECT_EQ(c.SetMission(-1), 1);
    EXPECT_EQ(c.activeMission, 50);
}

// A side mission stays on offer while its own main mission and the next one are current.
TEST_F(Campaign, SideMissionsAgeOutAfterTheNextMainMission) {
    const struct {
        int mission;
        std::vector<int> records;
        std::vector<int> ages;
    } steps[] = {
        {20, {15, 16, 17, 25}, {1, 1, 1, 0}},
        {30, {25}, {1}},
        {40, {}, {}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.mission);
        ASSERT_EQ(c.SetMission(s.mission), 1);
        EXPECT_EQ(RecordNumbers(c), s.records);
        std::vector<int> ages;
        for (const CMissionRecord& r : c.records)
            ages.push_back(r.age);
        EXPECT_EQ(ages, s.ages);
    }
}

TEST_F(Campaign, TakingFromTheInnShopAndSchool) {
    // The inn's side mission: its offer and NPC go, it becomes active and taken, and its map
    // object's picture is added (drawn when the global map loads it).
    c.TakeMission(15);
    EXPECT_EQ(c.innMissions, (Words{20}));
    EXPECT_EQ(c.innNpcs, (Words{8}));
    EXPECT_EQ(c.shopMissions, (Words{16}));
    EXPECT_EQ(c.schoolMissions, (Words{17}));
    EXPECT_EQ(c.activeMission, 15);
    EXPECT_EQ(c.IsTaken(15), 1);
    EXPECT_EQ(c.IsTaken(10), 0);
    ASSERT_EQ(c.mapPictures.size(), 1u);
    EXPECT_EQ(c.mapPictures[0].mission, 15);
    EXPECT_EQ(c.mapPictures[0].fileName, "main\\graphics\\Global.Map\\scroll15.256");
    EXPECT_EQ(c.mapPictures[0].picture, nullptr) << "the sample has no such picture";
    c.TakeMission(15);
    EXPECT_EQ(c.mapPictures.size(), 1u) << "one picture a mission";

    // The shop's mission: the shop removes its own entry; taking it touches no inn list.
    c.TakeMission(16);
    EXPECT_EQ(c.shopMissions, (Words{16}));
    EXPECT_EQ(c.innMissions, (Words{20}));
    EXPECT_EQ(c.activeMission, 16);
    EXPECT_EQ(c.FirstTaken(), 15);
    EXPECT_EQ(c.NextTaken(), 16);
    EXPECT_EQ(c.NextTaken(), -1);

    // A main mission at the inn has no record: taking it moves the campaign on, and its map
    // object's picture ("nothing ...") adds nothing.
    c.TakeMission(20);
    EXPECT_EQ(c.number, 20);
    EXPECT_EQ(c.activeMission, 20);
    EXPECT_EQ(c.IsTaken(20), 1);
    EXPECT_EQ(c.innMissions, (Words{25})) << "mission 20's own offers";
    EXPECT_EQ(c.FirstTaken(), 20);
    EXPECT_EQ(c.mapPictures.size(), 1u);

    // A side mission without a record is neither active nor taken.
    c.TakeMission(19);
    EXPECT_EQ(c.activeMission, 20);
    EXPECT_EQ(c.IsTaken(19), 0);
    // Mission 0, the way home, only looks for a picture.
    c.TakeMission(0);
    EXPECT_EQ(c.activeMission, 20);
}

// The inn's two lists go entry for entry; a scenario may give them different lengths, and the
// offer is then looked for only where both have an entry.
TEST_F(Campaign, AnInnOfferIsRemovedWithinTheShorterList) {
    const struct {
        Words npcs, missions;
        int taken;
        Words npcsAfter, missionsAfter;
    } cases[] = {
        {{7, 8}, {15, 20}, 20, {7}, {15}},
        {{7, 8, 9, 10}, {15}, 20, {7, 8, 9, 10}, {15}},
        {{7, 8, 9, 10}, {15}, 15, {8, 9, 10}, {}},
        {{7}, {15, 20, 25}, 20, {7}, {15, 20, 25}},
        {{}, {15}, 15, {}, {15}},
        {{7, 8}, {}, 15, {7, 8}, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.taken);
        c.innNpcs = k.npcs;
        c.innMissions = k.missions;
        c.RemoveInnOffer(k.taken);
        EXPECT_EQ(c.innNpcs, k.npcsAfter);
        EXPECT_EQ(c.innMissions, k.missionsAfter);
    }
}

TEST_F(Campaign, CompletingTheActiveMission) {
    // A side mission: its record goes and the main mission is active again.
    c.TakeMission(15);
    c.CompleteActiveMission();
    EXPECT_EQ(RecordNumbers(c), (std::vector<int>{16, 17}));
    EXPECT_EQ(c.activeMission, 10);
    EXPECT_EQ(c.number, 10);
    // A side mission whose record is gone: nothing is removed, the main mission is active.
    c.activeMission = 15;
    c.CompleteActiveMission();
    EXPECT_EQ(RecordNumbers(c), (std::vector<int>{16, 17}));
    EXPECT_EQ(c.activeMission, 10);
    // The main mission: the next one is read.
    c.CompleteActiveMission();
    EXPECT_EQ(c.number, 20);
    EXPECT_EQ(c.activeMission, 20);
    EXPECT_EQ(c.payment, 200);
}

TEST_F(Campaign, TheNextMissionByItselfIsTakenAtOnce) {
    EXPECT_EQ(c.GoToNextMission(), 0);
    EXPECT_EQ(c.number, 10);
    c.SetMission(20);
    EXPECT_EQ(c.GoToNextMission(), 1);
    EXPECT_EQ(c.number, 30);
    EXPECT_EQ(c.activeMission, 30);
    EXPECT_EQ(c.IsTaken(30), 1);
    EXPECT_EQ(c.FirstTaken(), 30);
}

TEST_F(Campaign, PaymentsOfTheMainMissionAndOfferedOnes) {
    const struct {
        int mission, payment;
    } cases[] = {{10, 100}, {15, 40}, {16, 60}, {17, 70}, {20, 0}, {99, 0}};
    for (const auto& k : cases)
        EXPECT_EQ(c.GetPayment(k.mission), k.payment) << k.mission;
}

// Only kinds 1 to 15 are mercenaries: others are neither enabled nor hired, and their units
// count for no kind after a battle.
TEST_F(Campaign, MercenariesAreEnabledHiredAndDismissedByKind) {
    c.ApplyActiveMission();
    EXPECT_EQ(c.enabledMercenaries, (Words{1, 2}));
    EXPECT_TRUE(c.enableList.empty());
    for (int kind : {0, -1, 16, 99, 65535})
        c.EnableMercenary(kind);
    EXPECT_EQ(c.enabledMercenaries, (Words{1, 2})) << "kinds outside 1..15 are ignored";
    const struct {
        int kind;
        int enabled, hire, hireAgain, dismiss;
    } cases[] = {
        {1, 1, 1, 0, 1}, {2, 1, 1, 0, 1}, {3, 0, 0, 0, 0}, {0, 0, 0, 0, 0},
        {16, 0, 0, 0, 0}, {99, 0, 0, 0, 0}, {-5, 0, 0, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kind);
        EXPECT_EQ(c.IsMercenaryEnabled(k.kind), k.enabled);
        EXPECT_EQ(c.HireMercenary(k.kind), k.hire);
        EXPECT_EQ(c.HireMercenary(k.kind), k.hireAgain);
        if (k.kind == 2)
            continue; // stays hired
        EXPECT_EQ(c.DismissMercenary(k.kind), k.dismiss);
    }
    std::vector<WORD> order = {9, 9};
    c.FillScaledTable(order);
    ASSERT_EQ(order.size(), 15u);
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[1], 2) << "kind 2: two available, hired";
    EXPECT_EQ(order[3], 0) << "kind 4: five available, not hired";

    // A side mission won applies its own record's list.
    c.TakeMission(15);
    c.ApplyActiveMission();
    EXPECT_EQ(c.enabledMercenaries, (Words{1, 2, 3, 4}));
    EXPECT_TRUE(c.records[0].enableList.empty());
}

// After a battle a hired kind keeps the units that lived; a kind not hired gets one back up
// to its maximum; every mark is cleared.
TEST_F(Campaign, ThePartyIsKeptAfterABattle) {
    c.enabledMercenaries = {1, 2, 3, 4};
    c.mercenaryCounts = {3, 1, 0, 5};
    ASSERT_EQ(c.HireMercenary(1), 1);
    ASSERT_EQ(c.HireMercenary(4), 1);
    std::array<int, 15> living{};
    living[3] = 2; // kind 4: two of five lived; kind 1: all three lost
    c.StoreParty(living);
    EXPECT_EQ(c.mercenaryCounts, (std::array<WORD, 15>{0, 2, 0, 2}));
    EXPECT_EQ(c.hired, (std::array<int, 15>{}));
    c.StoreParty({});
    EXPECT_EQ(c.mercenaryCounts, (std::array<WORD, 15>{1, 2, 0, 3}));
}

// The heroes of a main mission wait until the town is shown, with those of the missions before
// (mission 10 is never current in the town), each once; a side mission's heroes come with it
// once it is taken. The town sends and empties every list; a new campaign waits for mission
// 10's alone.
TEST_F(Campaign, HeroesWaitForTheTownAndATakenSideMissionBringsItsOwn) {
    EXPECT_EQ(c.joiningHeroes, (Words{21, 5}));
    ASSERT_EQ(c.SetMission(20), 1);
    EXPECT_EQ(c.joiningHeroes, (Words{21, 5, 22})) << "mission 10's heroes still wait";
    c.TakeMission(15);
    ASSERT_GE(c.FindRecord(16), 0);
    c.SendAddHeroes(nullptr);
    EXPECT_TRUE(c.joiningHeroes.empty());
    EXPECT_TRUE(c.records[static_cast<size_t>(c.FindRecord(15))].joiningHeroes.empty());
    EXPECT_EQ(c.records[static_cast<size_t>(c.FindRecord(16))].joiningHeroes, (Words{7}))
        << "mission 16 is not taken";
    c.joiningHeroes = {9};
    c.ReadGeneral();
    EXPECT_EQ(c.joiningHeroes, (Words{21, 5}));
}

// A document is held once by number and kind; a mission that names it again adds nothing.
TEST_F(Campaign, DocumentsAreHeldWithoutDuplicates) {
    EXPECT_EQ(c.AddTextDocument(3), 0);
    EXPECT_EQ(c.AddPictureDocument(3), 1);
    EXPECT_EQ(c.AddPictureDocument(3), 0);
    c.SetMission(20);
    std::vector<std::pair<int, int>> held;
    for (const CDocumentRecord& d : c.documents)
        held.emplace_back(d.number, d.kind);
    EXPECT_EQ(held, (std::vector<std::pair<int, int>>{{3, 1}, {4, 0}, {3, 0}, {9, 1}}));
}

// The reset keeps the documents and the fame entries; a new campaign is level 1, its first
// mission taken.
TEST_F(Campaign, ANewCampaignStartsOverAtLevelOne) {
    c.SetMission(30);
    c.TakeMission(25);
    c.timePlayed = 500;
    c.enemiesKilled = 12;
    c.EnableMercenary(3);
    c.fameEntries.push_back({"Ada", 5, 0, 0});
    const size_t documents = c.documents.size();
    c.NewCampaign();
    EXPECT_EQ(c.number, 10);
    EXPECT_EQ(c.activeMission, 10);
    EXPECT_TRUE(c.IsTaken(10)) << "the campaign begins with its first mission taken";
    EXPECT_EQ(c.level, 1);
    EXPECT_EQ(c.timePlayed, 0);
    EXPECT_EQ(c.enemiesKilled, 0);
    EXPECT_TRUE(c.enabledMercenaries.empty());
    EXPECT_TRUE(c.mapPictures.empty());
    EXPECT_EQ(RecordNumbers(c), (std::vector<int>{15, 16, 17}));
    EXPECT_EQ(c.documents.size(), documents);
    EXPECT_EQ(c.fameEntries.size(), 1u);
}

// A scenario that can't be read is said on the log with its reason; the campaign still
// stands at mission 10, with nothing on offer.
TEST_F(CampaignFiles, AMissingScenarioIsSaidAndLeavesAnEmptyCampaign) {
    std::filesystem::remove(dir / "Scenario/Scenario.reg");
    CCampaign c;
    c.ReadGeneral();
    EXPECT_FALSE(c.ScenarioError().empty());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(c.number, 10);
    EXPECT_EQ(c.activeMission, 10);
    EXPECT_TRUE(c.records.empty());
    EXPECT_EQ(c.mercenaryCounts, (std::array<WORD, 15>{}));
}
