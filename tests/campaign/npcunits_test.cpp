// The campaign's NPCs in the client's world of a battle played with the game's own host: the
// living unit that answers a record, the display unit made from one, the portrait, and numbers
// that are no NPC at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "battle/clientunit.h"
#include "campaign/state/campaign.h"
#include "campaign/state/npcunits.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/gamebitmap.h"
#include "tests/frontend/hostsession.h"
#include "world/npcs/npccatalogue.h"

using namespace frontend_test;

namespace {

class NpcUnits : public HostSession {
protected:
    void SetUp() override {
        HostSession::SetUp();
        AppServices().currentMission = [] { return 1; };
        SetCampaignLog([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        SetCampaignLog({});
        AppServices().currentMission = nullptr;
        TheNpcCatalogue().Clear();
        FreeInterfaceArt();
        HostSession::TearDown();
    }
    void StartBattle() {
        OpenWithView("-nameBob");
        window->StartFromCommandLine();
        AppServices().heroFromCommandLine();
        ASSERT_TRUE(testView().ConnectToServer());
        ASSERT_TRUE(AppServices().waitForServer());
        ASSERT_EQ(window->StartBattle(0), 1);
        ASSERT_NE(testView().HeroUnit(), nullptr);
    }
    // The view's units in the order of its objects.
    std::vector<CUnit*> Units() {
        std::vector<CUnit*> units;
        testView().Objects().ForEach([&](WORD, const std::unique_ptr<CGameObject>& o) {
            if (CUnit* u = AsUnit(o.get()))
                units.push_back(u);
        });
        return units;
    }
    static void Add(int number, const char* words, int face = 0, int picture = 0) {
        CNpcRecord r;
        r.number = number;
        r.conditions = words;
        r.face = face;
        r.picture = picture;
        TheNpcCatalogue().Set(r);
    }
    CUnit* Hero() { return AsUnit(testView().HeroUnit()); }

    std::vector<std::string> log;
};

// A record without words matches the first living unit; "Platoon" only one carrying the NPC's
// number; "Me" the player's own hero; a dying unit never matches.
TEST_F(NpcUnits, TheWordsOfARecordFindItsLivingUnit) {
    StartBattle();
    TheNpcCatalogue().Clear();
    std::vector<CUnit*> units = Units();
    ASSERT_GE(units.size(), 2u);
    Add(40, "");
    Add(41, "Platoon");
    Add(42, "Me");
    Add(43, "!Me Platoon");
    EXPECT_EQ(FindNpcUnit(testView(), 40), units[0]);
    EXPECT_EQ(FindNpcUnit(testView(), 41), nullptr);
    CUnit* other = units[0] == Hero() ? units[1] : units[0];
    other->npcId = 41;
    EXPECT_EQ(FindNpcUnit(testView(), 41), other);
    EXPECT_EQ(FindNpcUnit(testView(), 42), Hero());
    Hero()->npcId = 43;
    EXPECT_EQ(FindNpcUnit(testView(), 43), nullptr) << "the hero is no \"!Me\"";
    other->lifeState = LifeFalling;
    EXPECT_EQ(FindNpcUnit(testView(), 41), other) << "a falling unit still lives";
    other->lifeState = LifeRemains;
    EXPECT_EQ(FindNpcUnit(testView(), 41), nullptr) << "a dying unit is gone";
    // Numbers that are no NPC.
    for (int npc : {-1, 256, 70000, 44})
        EXPECT_EQ(FindNpcUnit(testView(), npc), nullptr) << npc;
}

// A display unit takes the NPC's number, an id of its own and the looks its words give beside
// the hero; "Start" takes the face of its class from the catalogue file.
TEST_F(NpcUnits, ADisplayUnitIsMadeFromTheRecord) {
    StartBattle();
    TheNpcCatalogue().Clear();
    const DWORD heroLooks = Hero()->unitFlags & (UnitFlagMage | UnitFlagFemale);
    Add(5, "Human Female Mage Picture", 7, 12);
    Add(21, "Hero Human !MySex MyClass Start");
    std::unique_ptr<CUnit> five = MakeNpcUnit(testView(), 5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->id, 65530);
    EXPECT_EQ(five->npcId, 5);
    EXPECT_EQ(five->owner, testView().OwnPlayerIndex());
    EXPECT_EQ(five->unitFlags, UnitFlagDisplayOnly | UnitFlagPortraitStale | UnitFlagHuman |
                                   UnitFlagFemale | UnitFlagMage);
    EXPECT_EQ(five->kind, 12);
    EXPECT_EQ(five->variant, 7);
    std::unique_ptr<CUnit> companion = MakeNpcUnit(testView(), 21);
    ASSERT_NE(companion, nullptr);
    DWORD expected = UnitFlagDisplayOnly | UnitFlagPortraitStale | UnitFlagHuman |
                     UnitFlagComposedHuman | (heroLooks & UnitFlagMage);
    if (!(heroLooks & UnitFlagFemale))
        expected |= UnitFlagFemale;
    EXPECT_EQ(companion->unitFlags, expected);
    // The class faces of the sample catalogue file: male fighter 1, female fighter 2, male
    // mage 3, female mage 4.
    const int faces[] = {1, 2, 3, 4};
    const DWORD f = companion->unitFlags;
    EXPECT_EQ(companion->variant,
              faces[((f & UnitFlagFemale) ? 1 : 0) + ((f & UnitFlagMage) ? 2 : 0)]);
    EXPECT_EQ(MakeNpcUnit(testView(), 300), nullptr);
    // GetNpcUnit: the world's unit, else a display unit it holds.
    NpcUnit found = GetNpcUnit(testView(), 5);
    EXPECT_EQ(found.unit, found.made.get());
    Add(6, "Me");
    found = GetNpcUnit(testView(), 6);
    EXPECT_EQ(found.unit, Hero());
    EXPECT_EQ(found.made, nullptr);
}

// The portrait is 88 x 108 in its frame: a human's figure, or a blank one for a number that is
// no NPC and for a unit kind the catalogue does not have.
TEST_F(NpcUnits, ThePortraitIsCutFromTheFigureInItsFrame) {
    StartBattle();
    LoadInterfaceArt();
    TheNpcCatalogue().Clear();
    Add(6, "Me");
    Add(7, "Picture", 1, 9999);
    Add(8, "Human Platoon", 7);
    auto lit = [](const CBmp64k& p) {
        return std::count_if(p.Pixels(), p.Pixels() + p.GetWidth(0) * p.GetHeight(0),
                             [](WORD w) { return w != 0; });
    };
    auto differ = [](const CBmp64k& a, const CBmp64k& b) {
        return !std::equal(a.Pixels(), a.Pixels() + a.GetWidth(0) * a.GetHeight(0), b.Pixels());
    };
    const std::unique_ptr<CBmp64k> hero = BuildNpcPortrait(testView(), 6);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->GetWidth(0), NpcPortraitWidth);
    EXPECT_EQ(hero->GetHeight(0), NpcPortraitHeight);
    const std::unique_ptr<CBmp64k> frameOnly = BuildNpcPortrait(testView(), 7);
    ASSERT_NE(frameOnly, nullptr);
    EXPECT_EQ(lit(*frameOnly), NpcPortraitWidth * NpcPortraitHeight)
        << "the background and the frame fill the portrait";
    EXPECT_TRUE(differ(*hero, *frameOnly)) << "the hero's figure is drawn into its frame";
    const std::unique_ptr<CBmp64k> display = BuildNpcPortrait(testView(), 8);
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(differ(*display, *frameOnly)) << "a display unit's figure is drawn too";
    for (int npc : {-5, 256, 99}) {
        const std::unique_ptr<CBmp64k> blank = BuildNpcPortrait(testView(), npc);
        ASSERT_NE(blank, nullptr);
        EXPECT_EQ(lit(*blank), 0) << npc;
    }
}

// The join message of a number that is no NPC sends nothing.
TEST_F(NpcUnits, NoJoinMessageForANumberThatIsNoNpc) {
    StartBattle();
    TheNpcCatalogue().Clear();
    Add(3, "Human Hero");
    for (int npc : {-1, 256, 4})
        EXPECT_FALSE(SendNpcText(testView(), npc)) << npc;
    EXPECT_TRUE(SendNpcText(testView(), 3));
}

} // namespace
