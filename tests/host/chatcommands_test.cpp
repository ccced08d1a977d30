// The cheat commands of the chat line: the count in front of a name, the code word, money and
// items for the hero, the hero's and the army's changes, summoned units, killed sides, every
// sack collected, the map and the victory notices; all of them nothing on a multiplayer host.
#include <climits>

#include "ai/aicontroller.h"
#include "host/requests.h"
#include "tests/host/requestfixture.h"
#include "world/lists/itemlist.h"
#include "world/lists/sacklist.h"
#include "world/objects/item.h"
#include "world/objects/itemmaking.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"

using namespace host_test;

namespace {

// Each test starts a game, sends chat lines as the client would and then checks both the state of
// the world and the messages that came back. Reading the messages empties the queue, so a check
// sees just what arrived since the last read, and the order of commands and reads matters. System
// texts are compared as pairs: a text number, where 5 answers the code word, 6 a refusal and 7 a
// command carried out, and the id of the player it concerns.
class ChatCommandTest : public RequestTest {
protected:
    void Say(const std::string& text) { SendText(MsgChat, 0, text); }
    // The player gives the code word; what it was told is dropped.
    void EnableCheats() {
        Say("#Lantern");
        Received(kClient);
    }
    // Takes the client's whole queue, so other messages waiting there are lost to later checks.
    std::vector<LONG> Notices() {
        std::vector<LONG> out;
        for (const auto& e : Events(Received(kClient), MsgCheatNotice))
            out.push_back(e->value1);
        return out;
    }
    using Texts = std::vector<std::pair<LONG, LONG>>;
};

} // namespace

// The count is cut from the text in place, together with the blank behind it. Where no positive
// number comes before a blank, the result is 1 and the text stays whole: "12" has no blank and is
// therefore a name, and " 5 gold" has nothing in front of its first blank.
TEST(ParseLeadingCount, TakesAPositiveNumberBeforeTheFirstBlank) {
    struct Case {
        const char* text;
        int count;
        const char* rest;
    };
    const Case cases[] = {
        {"5000 gold", 5000, "gold"},
        {"0 gold", 1, "0 gold"},
        {"gold", 1, "gold"},
        {"-3 gold", 1, "-3 gold"},
        {" 5 gold", 1, " 5 gold"},
        {"12", 1, "12"},
        {"3 Great Wolf", 3, "Great Wolf"},
        {"99999999999999 gold", INT_MAX, "gold"},
        // The number the text before the blank begins with, as any decimal value is read.
        {"3x Gold", 3, "Gold"},
        {"+4 gold", 4, "gold"},
        {"x3 gold", 1, "x3 gold"},
        {"-0 gold", 1, "-0 gold"},
    };
    for (const Case& c : cases) {
        // A fresh copy, since the call shortens the string it is given.
        std::string text = c.text;
        EXPECT_EQ(ParseLeadingCount(text), c.count) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST_F(ChatCommandTest, TheCodeWordEnablesCheatsOnlyInSinglePlayer) {
    // On this kind of host the word is ignored without even a refusal text.
    Start(kServerNetworkPlaying);
    Say("#Lantern");
    EXPECT_EQ(player->cheatLevel, 0);
    EXPECT_FALSE(Posted("Player Anna enable cheating."));
    EXPECT_TRUE(SystemTexts().empty());

    EndGame();
    Start();
    Say("#Lantern");
    EXPECT_EQ(player->cheatLevel, 255);
    EXPECT_TRUE(Posted("Player Anna enable cheating."));
    EXPECT_EQ(SystemTexts(), (Texts{{5, kClient}}));

    // The word is a setting of the host.
    player->cheatLevel = 0;
    // Changed while the game runs, so the host has to compare each line with the present setting.
    // The level was put back to 0 first, so the 255 below can come from the new word alone.
    host->cheatWord = "Lighthouse";
    Say("#Lantern");
    EXPECT_EQ(player->cheatLevel, 0);
    Say("#Lighthouse");
    EXPECT_EQ(player->cheatLevel, 255);
}

TEST_F(ChatCommandTest, CreateGivesGoldAndItemsWithinTheirLimits) {
    Start();
    player->money = 100;
    Say("#create 5000 gold");
    EXPECT_EQ(player->money, 100) << "no cheats yet";
    EXPECT_EQ(SystemTexts(), (Texts{{6, kClient}}));

    EnableCheats();
    Say("#create 5000 gold");
    EXPECT_EQ(player->money, 5100);
    EXPECT_EQ(SystemTexts(), (Texts{{7, kClient}}));
    Say("#create Gold");
    EXPECT_EQ(player->money, 5101);
    // The count is the number the word before the blank begins with.
    Say("#create 3x Gold");
    EXPECT_EQ(player->money, 5104);
    // A zero is no count, so the name looked for is the whole "0 gold". It matches nothing and is
    // answered with 6, the last of the three texts below.
    Say("#create 0 gold");
    EXPECT_EQ(player->money, 5104);
    EXPECT_EQ(SystemTexts(), (Texts{{7, kClient}, {7, kClient}, {6, kClient}}));
    // Only 10 below the top: a plain sum with 2000000000 would overflow, so the money has to stop
    // at INT_MAX.
    player->money = INT_MAX - 10;
    Say("#create 2000000000 gold");
    EXPECT_EQ(player->money, INT_MAX);

    const int stacks = hero->Bag().Count();
    // 70000 is more than a stack holds, so one new stack of 0xFFFF (65535) appears and the rest is
    // dropped.
    Say("#create 70000 Potion Medium Healing");
    ASSERT_EQ(hero->Bag().Count(), stacks + 1);
    Item* potions = nullptr;
    ItemList::Iter it;
    // Ends on the last item of the bag, which is where the new stack is expected.
    for (Item* item = it.First(hero->Bag()); item; item = it.Next())
        potions = item;
    ASSERT_NE(potions, nullptr);
    EXPECT_EQ(potions->count, 0xFFFF);
    Say("#create Nothing Like It");
    EXPECT_EQ(hero->Bag().Count(), stacks + 1);

    // Without a hero, or with a fallen one: refused.
    Received(kClient);
    hero->decayStage = 1;
    Say("#create 5 Potion Medium Healing");
    player->hero = nullptr;
    Say("#create 5 gold");
    // The first refusal is for the fallen hero, the second for the missing one, which stops even
    // gold although gold does not go into the bag.
    EXPECT_EQ(SystemTexts(), (Texts{{6, kClient}, {6, kClient}}));
    EXPECT_EQ(player->money, INT_MAX);
}

TEST_F(ChatCommandTest, ModifyNeedsCheatsAndATarget) {
    Start();
    hero->defence.protections[1] = 10;
    hero->modifiers.defence.protections[1] = 10;
    Say("#modify self +god");
    EXPECT_EQ(SystemTexts(), (Texts{{6, kClient}}));
    EXPECT_EQ(hero->modifiers.defence.protections[1], 10);

    EnableCheats();
    Say("#modify self +god");
    EXPECT_EQ(hero->modifiers.defence.protections[1], 100);
    EXPECT_EQ(SystemTexts(), (Texts{{7, kClient}}));

    // "+spell " is for the hero alone; the army's does nothing, nor does an unknown target.
    hero->AddSpellbook();
    Say("#modify army +spell 3");
    Say("#modify crowd +god");
    EXPECT_EQ(hero->spellbook->At(3), nullptr);
    // Both commands pass in silence; the 6 seen earlier answers a player without cheats.
    EXPECT_TRUE(SystemTexts().empty());
    Say("#modify self +spell 3");
    EXPECT_NE(hero->spellbook->At(3), nullptr);
    Say("#modify self +spell 9999");
    // Spell 3 made the book four slots long, 0 to 3. A number beyond the known spells must not
    // lengthen it.
    EXPECT_EQ(hero->spellbook->SlotCount(), 4);
    Say("#modify self +spells");
    // Slot 0 is not checked, and the loop stops at the shorter of the spell table and the
    // prototypes.
    for (int n = 1; n < tables.spells.Count() && n <= kSpellPrototypes; ++n)
        EXPECT_NE(hero->spellbook->At(n), nullptr) << n;
}

TEST_F(ChatCommandTest, SummonPlacesUnitsNextToTheHeroUpToItsLimit) {
    Start();
    EnableCheats();
    const int before = player->units.Count();
    Say("#summon 3 NPC_Watchdog");
    EXPECT_EQ(player->units.Count(), before + 3);
    Say("#summon 2 No Such Beast");
    EXPECT_EQ(player->units.Count(), before + 3);
    // The word "hero" in front of the name asks for a human of a hero kind; the loop below leaves
    // out the player's own hero when counting.
    Say("#summon hero Swordsman");
    ASSERT_EQ(player->units.Count(), before + 4);
    int heroKinds = 0;
    TokenListIter units;
    for (Unit* u = units.First(player->units); u; u = units.Next())
        heroKinds += u != hero && u->typeCode >= kHeroFighterKind &&
                     u->typeCode <= kHeroManaCasterKind + 1;
    EXPECT_EQ(heroKinds, 1) << "the summoned human is of a hero kind";
    // A million is held to a few dozen, and fewer when the hero's square fills up.
    Say("#summon 1000000 NPC_Watchdog");
    // At most 50 units may come from one command, whatever the count says.
    EXPECT_LE(player->units.Count(), before + 4 + 50);
    EXPECT_GT(player->units.Count(), before + 4);
    TokenListIter it;
    for (Unit* u = it.First(player->units); u; u = it.Next()) {
        // With the hero at (20, 20), units may stand on squares 17 to 23 each way, a block of 7 by
        // 7.
        EXPECT_LE(std::abs(u->location.X() - 20), 3);
        EXPECT_LE(std::abs(u->location.Y() - 20), 3);
    }
}

TEST_F(ChatCommandTest, KillCommandsKillWholeSides) {
    Start();
    EnableCheats();
    Player& orcs = AddPlayer(3, 1, "Orcs");
    Player& elves = AddPlayer(4, 1, "Elves");
    // The relation to the client decides who dies: the enemy side falls and the allied one is
    // spared.
    host->Ai()->SetRelation(orcs.id, kClient, kRelationEnemy);
    host->Ai()->SetRelation(elves.id, kClient, kRelationAllied);
    // Counts by hit points, so a dead unit still in the list does not matter.
    const auto alive = [&](Player& p) {
        int n = 0;
        TokenListIter it;
        for (Unit* u = it.First(p.units); u; u = it.Next())
            n += u->hitPoints > 0;
        return n;
    };
    for (const char* command : {"#killall", "#kill all"}) {
        SCOPED_TRACE(command);
        // Each spelling needs a living orc of its own, as the first pass has killed the one
        // before.
        AddUnit(orcs, 70, 40, 40);
        AddUnit(elves, 70, 44, 44);
        Say(command);
        EXPECT_EQ(alive(orcs), 0);
        EXPECT_EQ(alive(elves), static_cast<int>(elves.units.Count()));
        EXPECT_EQ(SystemTexts(), (Texts{{7, kClient}}));
    }
    Say("#kill nobody");
    EXPECT_TRUE(SystemTexts().empty());
    // Named outright, a side dies even when allied. The text carries 4, the id of the Elves,
    // instead of the client's.
    Say("#kill Elves");
    EXPECT_EQ(alive(elves), 0);
    EXPECT_EQ(SystemTexts(), (Texts{{7, 4}}));

    // Cheaters lose their units and their cheats; the commanding player keeps both.
    AddUnit(orcs, 70, 40, 40);
    // Any level above 0 should count as cheating, so this one differs from the 255 the code word
    // gives.
    orcs.cheatLevel = 200;
    Say("#kill cheaters");
    EXPECT_EQ(orcs.cheatLevel, 0);
    EXPECT_EQ(alive(orcs), 0);
    EXPECT_EQ(player->cheatLevel, 255);
    EXPECT_GT(alive(*player), 0);
}

TEST_F(ChatCommandTest, PickupAllTakesEverySack) {
    Start();
    EnableCheats();
    player->money = 0;
    for (int x : {10, 30, 50}) {
        // Each sack gets its own list with one potion and 10 gold, so three sacks bring 30 gold
        // and a single stack.
        std::unique_ptr<ItemList> items = std::make_unique<ItemList>();
        items->Add(FindItem(world(), "Potion Medium Healing"));
        ASSERT_NE(world().Sacks().DropAt(CLocation(x, x, world().Map()), items, 10), nullptr);
    }
    const int bag = hero->Bag().Count();
    Say("#pickup all");
    EXPECT_TRUE(world().Sacks().IsEmpty());
    EXPECT_EQ(player->money, 30);
    EXPECT_EQ(hero->Bag().Count(), bag + 1) << "the potions stack";
    EXPECT_TRUE(Posted("All sacks picked up"));
    EXPECT_EQ(SystemTexts(), (Texts{{7, kClient}}));
}

TEST_F(ChatCommandTest, MapVictoryAndEventNotices) {
    Start();
    // Refused silently without cheats.
    Say("#show map");
    Say("#hide map");
    Say("#victory");
    // These three send nothing at all when refused, unlike "#create" and "#modify", which answer
    // with 6.
    EXPECT_TRUE(Received(kClient).empty());

    EnableCheats();
    Say("#show map");
    // One message type serves all three commands, told apart by its value: 1 shows the map, 0
    // hides it and 2 is victory.
    EXPECT_EQ(Notices(), std::vector<LONG>{1});
    Say("#hide map");
    EXPECT_EQ(Notices(), std::vector<LONG>{0});
    Say("#victory");
    EXPECT_EQ(Notices(), std::vector<LONG>{2});
    // The event's number keeps its sign; it is held to the range of an int.
    const std::pair<const char*, LONG> numbered[] = {
        {"#event 12", 12}, {"#event -5", -5}, {"#event   7 and more", 7}, {"#event x", 0},
        {"#event 99999999999", INT_MAX}, {"#event -99999999999", INT_MIN},
    };
    // Blanks before the number are skipped and text after it is ignored, so "   7 and more" gives
    // 7. Without a number the event is still sent, with 0.
    for (const auto& [command, value] : numbered) {
        Say(command);
        auto events = Events(Received(kClient), MsgSrvEvent182);
        // Stops the test here if nothing came, before the first event is read.
        ASSERT_EQ(events.size(), 1u) << command;
        EXPECT_EQ(events[0]->value1, value) << command;
    }
}

TEST_F(ChatCommandTest, EveryCommandIsIgnoredOnAMultiplayerHost) {
    Start(kServerNetworkPlaying);
    // Set directly, because the code word does not work on this host. The commands are then
    // ignored for the kind of game and not for a missing level.
    player->cheatLevel = 255;
    player->money = 100;
    for (const char* command : {"#create 5000 gold", "#show map", "#victory", "#summon 3 NPC_Watchdog",
                                "#event 3", "#modify self +god"})
        Say(command);
    EXPECT_EQ(player->money, 100);
    EXPECT_EQ(player->units.Count(), 1);
    EXPECT_TRUE(Received(kClient).empty());
}
