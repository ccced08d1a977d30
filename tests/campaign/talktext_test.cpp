// Talk texts: which header is page n, the conditions on the hero and the NPCs, the header's
// speech name, tune and tips, the page's text, and the speech names made from a talk name.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "world/npcs/talktext.h"

namespace {

// A world with a female mage hero unless told otherwise, the given living NPC units and the
// given "Start" NPCs.
struct World {
    bool female = true;
    bool mage = true;
    std::map<int, DWORD> units;
    std::set<int> starts;
    TalkWorld Get() const {
        TalkWorld w;
        w.heroFemale = female;
        w.heroMage = mage;
        w.npcUnit = [this](int npc) -> std::optional<DWORD> {
            const auto it = units.find(npc);
            if (it == units.end())
                return std::nullopt;
            return it->second;
        };
        w.isStart = [this](int npc) { return starts.count(npc) != 0; };
        return w;
    }
};

std::string Text(const std::optional<TalkPage>& page) {
    return page ? page->text : std::string("<none>");
}

TEST(TalkText, PagesAreFoundByTheirNumberFromTheStart) {
    const World world;
    const std::string text = "<Part=12>\r\ntwelve\r\n<PART=1 npc=7>ignored\r\none\r\nmore\r\n"
                             "<part=2>\r\ntwo";
    // "part=1" is found inside "part=12": the first header wins.
    EXPECT_EQ(Text(FindTalkPage(text, 1, world.Get())), "twelve");
    EXPECT_EQ(Text(FindTalkPage(text, 2, world.Get())), "two");
    EXPECT_EQ(Text(FindTalkPage(text, 3, world.Get())), "<none>");
    const std::string two = "<part=2>\r\nfirst\r\n<part=1 npc=7>rest of the line\r\none\r\nmore";
    const std::optional<TalkPage> page = FindTalkPage(two, 1, world.Get());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->text, "one\r\nmore") << "the rest of the header's line is not shown";
    EXPECT_TRUE(page->hasNpc);
    EXPECT_EQ(page->npc, 7);
    // An unterminated header ends the search.
    EXPECT_EQ(Text(FindTalkPage("<part=1\r\nno end", 1, world.Get())), "<none>");
    EXPECT_EQ(Text(FindTalkPage("", 1, world.Get())), "<none>");
}

TEST(TalkText, HeroAndNpcConditionsChooseThePage) {
    struct Case {
        const char* header;
        World world;
        bool shown;
    };
    World maleFighter;
    maleFighter.female = false;
    maleFighter.mage = false;
    World withNpc5;
    withNpc5.units = {{5, 0x10}};
    World startMale;
    startMale.units = {{9, 0x10}};
    startMale.starts = {9};
    World startFemale = startMale;
    startFemale.units = {{9, 0x14}};
    const Case cases[] = {
        {"<part=1 iamfemale>", World{}, true},
        {"<part=1 iamfemale>", maleFighter, false},
        {"<part=1 iammale>", maleFighter, true},
        {"<part=1 iammage>", maleFighter, false},
        {"<part=1 iamfighter>", maleFighter, true},
        {"<part=1 npcalive=5>", withNpc5, true},
        {"<part=1 npcalive=5>", World{}, false},
        {"<part=1 npcalive=5 npcalive=6>", withNpc5, false},
        {"<part=1 npcdead=6>", withNpc5, true},
        {"<part=1 npcdead=5>", withNpc5, false},
        // A "Start" NPC's unit: "female" is found inside "iamfemale" too.
        {"<part=1 npc=9 iamfemale>", startMale, false},
        {"<part=1 npc=9 iamfemale>", startFemale, true},
        {"<part=1 npc=9 male>", startFemale, false},
        {"<part=1 npc=9 fighter>", startMale, true},
        {"<part=1 npc=9 mage>", startMale, false},
        // Not a "Start" NPC: its words are not tested.
        {"<part=1 npc=5 mage>", withNpc5, true},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(c.header) + "\r\nshown";
        EXPECT_EQ(FindTalkPage(text, 1, c.world.Get()).has_value(), c.shown) << c.header;
    }
    // A page whose conditions fail gives way to a later header of the same number.
    const std::string text = "<part=1 iammale>\r\nfor men\r\n<part=1>\r\nfor all";
    EXPECT_EQ(Text(FindTalkPage(text, 1, World{}.Get())), "for all");
}

TEST(TalkText, TheHeaderGivesSpeechTuneAndTipsWithinBounds) {
    struct Case {
        const char* header;
        const char* sound;
        std::optional<int> tune;
        std::optional<int> tips;
    };
    const Case cases[] = {
        {"<part=1 sound=\"Hello_1\">", "hello_1", std::nullopt, std::nullopt},
        {"<part=1 sound=bye;>", "bye", std::nullopt, std::nullopt},
        {"<part=1 sound=\"open>", "", std::nullopt, std::nullopt},
        {"<part=1 sound=noend>", "", std::nullopt, std::nullopt},
        {"<part=1 sound=\"..\\..\\secret\">", "", std::nullopt, std::nullopt},
        {"<part=1 sound=\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">",
         "", std::nullopt, std::nullopt},
        {"<part=1 tune=3 tips=12>", "", 3, 12},
        {"<part=1 tune=99999999999 tips=-5>", "", 99999, -5},
        {"<part=1 tune=x tips=>", "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<TalkPage> page =
            FindTalkPage(std::string(c.header) + "\r\ntext", 1, World{}.Get());
        ASSERT_TRUE(page) << c.header;
        EXPECT_EQ(page->sound, c.sound) << c.header;
        EXPECT_EQ(page->tune, c.tune) << c.header;
        EXPECT_EQ(page->tips, c.tips) << c.header;
    }
    // Numbers are read from at most five characters: the NPC too.
    const std::optional<TalkPage> page = FindTalkPage("<part=1 npc=1234567>\r\n", 1, World{}.Get());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->npc, 12345);
}

TEST(TalkText, SpeechNamesFollowTheTalkName) {
    struct Case {
        const char* talk;
        int npc;
        int page;
        std::optional<DWORD> companion;
        const char* file;
    };
    const Case cases[] = {
        {"inn\\mercenary\\npc05", 0, 1, std::nullopt, "speech\\inn\\mercenary\\npc05p1.wav"},
        {"inn\\NPC\\npc12m30", 12, 3, std::nullopt, "speech\\inn\\NPC\\npc12m30p3.wav"},
        {"battle\\m10\\event05", 7, 2, std::nullopt, "speech\\battle\\m10\\npc07e5p2.wav"},
        // Both digits of the event: event15 is not event05.
        {"battle\\m10\\event15", 7, 2, std::nullopt, "speech\\battle\\m10\\npc07e15p2.wav"},
        {"school\\salute", 0, 4, std::nullopt, "speech\\school\\salute.wav"},
        {"inn\\NPC\\npc22m20", 22, 1, DWORD{0x02}, "speech\\inn\\NPC\\mm_22m20p1.wav"},
        {"inn\\NPC\\npc23m20", 23, 2, DWORD{0x04}, "speech\\inn\\NPC\\ff_23m20p2.wav"},
        {"plain", 0, 1, std::nullopt, "speech\\plainp1.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TalkSpeechFile(c.talk, TalkSpeechName(c.talk, c.npc, c.page, c.companion)),
                  c.file)
            << c.talk;
    EXPECT_EQ(TalkTextFile("inn\\mercenary\\npc35"), "main\\text\\inn\\mercenary\\npc35.txt");
}

} // namespace
