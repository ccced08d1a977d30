// The unit information page: the knowledge level, what each level shows, the explanations by
// zone, the spell list, and golden pictures of the page in 565 and 555.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "tests/battle/recordingfont.h"
#include "tests/battle/unitlooksfixture.h"
#include "tests/support/goldenpicture.h"
#include "tools/spritec/spritewriter.h"

namespace battle_test {
namespace {

constexpr int kWolf = 64;
constexpr int kPeasant = 1;
constexpr int kMageKind = 23;

class UnitInfoTest : public UnitLooksTest {
protected:
    void SetUp() override {
        UnitLooksTest::SetUp();
        Open565();
    }
    virtual void Open565() {
        OpenUnits();
        recording = MakeRecordingFont();
        Font2 = recording.get();
    }
    // A wolf of the enemy with every value set.
    CUnit& Wolf(WORD id, int variant) {
        CUnit& u = AddUnit(id, kWolf, kEnemy, 20, 20);
        u.variant = variant;
        Fill(u);
        return u;
    }
    static void Fill(CUnit& u) {
        u.body = 11;
        u.reaction = 12;
        u.mind = 13;
        u.spirit = 14;
        u.hitPoints = 18;
        u.maxHitPoints = 30;
        u.mana = 4;
        u.maxMana = 9;
        u.damageMin = 3;
        u.damageRange = 4;
        u.combatValueA = 55;
        u.combatValueB = 21;
        u.combatValueC = 6;
        u.sight = 384;
        u.infoValueA = 8;
        u.infoValueB = 123;
        u.infoValueC = 900;
        u.skills = {1, 2, 3, 4, 5};
        u.protections = {6, 7, 8, 9, 10};
    }
    std::vector<RecordingFont::Drawn> Page(const CUnit& u) {
        recording->drawn.clear();
        LockBackBuffer();
        u.FormatDamageText(RECT{100, 50, 260, 290});
        UnlockBackBuffer();
        return recording->drawn;
    }
    std::unique_ptr<RecordingFont> recording;
};

TEST_F(UnitInfoTest, TheKnowledgeLevelByOwnerSightKnowledgeAndReveal) {
    view().knowledgeWords = {0x4321, 0x00F0};
    struct Case {
        const char* what;
        int kind, owner, variant, reveal, want;
    };
    const Case cases[] = {
        {"own", kPeasant, kOwn, 0, 0, 7},
        {"sharing sight", kPeasant, kAlly, 0, 0, 7},
        {"neutral", kPeasant, 0, 0, 0, 7},
        {"hostile human", kPeasant, kEnemy, 0, 0, 0},
        {"monster variant 1", kWolf, kEnemy, 1, 0, 1},
        {"monster variant 3", kWolf, kEnemy, 3, 0, 3},
        {"monster variant 4", kWolf, kEnemy, 4, 0, 4},
        {"allied monster by its words", kWolf, kAlly, 2, 0, 2},
        {"variant 0 knows nothing", kWolf, kAlly, 0, 0, 0},
        {"variant 5 knows nothing", kWolf, kEnemy, 5, 0, 0},
        {"a level above 7", kWolf + 1, kEnemy, 2, 0, 7},
        {"a kind without a word", kWolf + 2, kEnemy, 1, 0, 0},
        {"an allied kind without a word", kWolf + 2, kAlly, 1, 0, 7},
        {"revealed", kWolf, kEnemy, 0, 1, 7},
    };
    CUnit& u = AddUnit(1, kPeasant, kOwn, 20, 20);
    for (const Case& c : cases) {
        u.kind = c.kind;
        u.owner = c.owner;
        u.variant = c.variant;
        RevealMap = c.reveal;
        EXPECT_EQ(u.KnowledgeLevel(), c.want) << c.what;
    }
    RevealMap = 0;
}

TEST_F(UnitInfoTest, EachLevelShowsMore) {
    CUnit& u = Wolf(1, 1);
    u.monsterFlag = 2;
    u.spellMask = 0x6;
    // Header only; then health (+4), sight (+4), damage (+4), defence (+4), statistics (+8),
    // protections (+11), skills, spells and the monster mark (+13).
    const size_t counts[] = {1, 5, 9, 13, 17, 25, 36, 49};
    for (int level = 0; level <= 7; ++level) {
        view().knowledgeWords = {static_cast<WORD>(level)};
        ASSERT_EQ(u.KnowledgeLevel(), level);
        const auto page = Page(u);
        EXPECT_EQ(page.size(), counts[level]) << level;
        EXPECT_EQ(page[0].text, "Wolf");
        EXPECT_EQ(page[0].y, 50 + 28);
        EXPECT_EQ(page[0].x, 260 - 88);
    }
    // The values as they are shown.
    EXPECT_TRUE(recording->Has("18/30"));
    EXPECT_TRUE(recording->Has("4/9"));
    EXPECT_TRUE(recording->Has("1.5"));
    EXPECT_TRUE(recording->Has("3-7"));
    EXPECT_TRUE(recording->Has("Casts spells"));
    EXPECT_TRUE(recording->Has("Monster"));
    EXPECT_TRUE(recording->Has("Blade"));
    EXPECT_TRUE(recording->Has("vs fire"));
}

TEST_F(UnitInfoTest, HeadersMagesAndHeroes) {
    // A named unit shows its name and title.
    CUnit& hero = AddUnit(1, kPeasant, kOwn, 20, 20);
    Fill(hero);
    hero.unitFlags = UnitFlagComposedHuman;
    std::snprintf(hero.name, sizeof hero.name, "Ann");
    std::snprintf(hero.title, sizeof hero.title, "Knight");
    hero.spellMask = 0x2;
    auto page = Page(hero);
    EXPECT_EQ(page[0].text, "Ann");
    EXPECT_EQ(page[1].text, "Knight");
    // A hero shows experience and the next level, and no spells.
    EXPECT_TRUE(recording->Has("12.3"));
    EXPECT_TRUE(recording->Has("900"));
    EXPECT_FALSE(recording->Has("Casts spells"));
    // Unnamed humans: a friend or an enemy.
    CUnit& peasant = AddUnit(2, kPeasant, kAlly, 21, 20);
    peasant.unitFlags = UnitFlagHuman;
    EXPECT_EQ(Page(peasant)[0].text, "Friend");
    peasant.owner = kEnemy;
    EXPECT_EQ(Page(peasant)[0].text, "Enemy");
    // A mage shows no attack value, and no damage without a weapon.
    CUnit& mage = AddUnit(3, kMageKind, kOwn, 22, 20);
    Fill(mage);
    mage.unitFlags = UnitFlagHuman | UnitFlagMage;
    page = Page(mage);
    EXPECT_FALSE(recording->Has("3-7"));
    EXPECT_FALSE(recording->Has("55"));
    EXPECT_TRUE(recording->Has("Fire"));
    EXPECT_FALSE(recording->Has("Blade"));
}

TEST_F(UnitInfoTest, TheExplanationOfEachZone) {
    CUnit& u = AddUnit(1, kPeasant, kOwn, 20, 20);
    Fill(u);
    u.unitFlags = UnitFlagHuman;
    struct Case {
        int x, y;
        const char* want;
    };
    const Case cases[] = {
        {10, 44, "Body: strength and hit points"},
        {10, 74, "Spirit: regeneration"},
        {90, 50, "Hit points"},
        {90, 70, "Mana"},
        {10, 90, "Damage dealt by the weapon"},
        {10, 100, "Chance to hit"},
        {80, 90, "Defence"},
        {80, 100, "Absorption"},
        {50, 205, "Sight range"},
        {50, 215, "Armour"},
        {10, 125, "Blade weapons"},
        {10, 165, "Bows and crossbows"},
        {10, 115, "Skills of this unit"},
        {80, 115, "Protections"},
        {80, 125, "Fire magic"},
        {80, 165, "Astral magic"},
        {159, 50, ""},
        {10, 180, ""},
        {130, 205, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(u.FormatStatsText(c.x, c.y), c.want) << c.x << "," << c.y;
    // Mages' skills are schools; monsters' heading is their abilities.
    u.kind = kMageKind;
    EXPECT_EQ(u.FormatStatsText(10, 125), "Fire magic");
    u.kind = kWolf;
    u.unitFlags = 0;
    u.owner = kAlly;
    EXPECT_EQ(u.FormatStatsText(10, 115), "Abilities of this unit");
    // A hero of the own player explains its experience.
    u.kind = kPeasant;
    u.owner = kOwn;
    u.unitFlags = UnitFlagComposedHuman;
    EXPECT_EQ(u.FormatStatsText(20, 176), "Experience");
    EXPECT_EQ(u.FormatStatsText(20, 190), "Experience needed");
    // An enemy monster known to level 2 explains only health and sight.
    CUnit& w = Wolf(2, 1);
    view().knowledgeWords = {2};
    EXPECT_EQ(w.FormatStatsText(90, 50), "Hit points");
    EXPECT_EQ(w.FormatStatsText(50, 205), "Sight range");
    EXPECT_EQ(w.FormatStatsText(10, 90), "");
    EXPECT_EQ(w.FormatStatsText(10, 50), "");
}

TEST_F(UnitInfoTest, SpellListsTakeAtMostSevenRows) {
    CUnit& u = AddUnit(1, kPeasant, kOwn, 20, 20);
    // Bit 0 names no spell and is passed over.
    u.spellMask = 0x1FF; // bits 0 to 8: eight spells
    EXPECT_EQ(u.FormatStatsText(20, 176),
              "Known spells:#Fire Arrow, Fire Ball,#Wall of Fire, Fire Sacrifice,#"
              "Protection from Fire, Heal,#Freezing Cloud, Poison Cloud");
    u.spellMask = 0xFE; // seven spells
    EXPECT_EQ(u.FormatStatsText(20, 176),
              "Known spells:#Fire Arrow,#Fire Ball,#Wall of Fire,#Fire Sacrifice,#"
              "Protection from Fire,#Heal,#Freezing Cloud");
    u.spellMask = 0x4;
    EXPECT_EQ(u.FormatStatsText(20, 176), "Known spells:#Fire Ball");
    // Bits beyond the spell names are passed over too.
    u.spellMask = 0x80000002u;
    EXPECT_EQ(u.FormatStatsText(20, 176), "Known spells:#Fire Arrow");
}

// In the sample's font and texts, every text of a full page keeps clear of the others on its row
// and inside the sheet's frame, for the widest values a unit shows: the hero screens draw the
// page 12 pixels into a 160-pixel sheet whose frame starts 143 pixels from the page's left, the
// battle's information window into its own 160 pixels. Each text's ink (its glyphs and their
// shadow) is measured as the font draws it.
TEST_F(UnitInfoTest, InTheSampleFontEveryTextStandsClearOfItsNeighboursAndTheFrame) {
    RecordingFont sample("graphics\\font2\\font2", 2);
    Font2 = &sample;
    // The first and one past the last column of a text's ink, from where it is drawn.
    const auto ink = [&](const std::string& text) {
        const CRect scratch(0, 300, 320, 320);
        LockBackBuffer();
        FillRect(scratch.left, scratch.top, scratch.right, scratch.bottom, 0);
        sample.DrawTextShadow(scratch.left + 10, scratch.top + 2, text.c_str(), 0,
                              TextRampGold, 1);
        UnlockBackBuffer();
        const testing_support::Picture p = testing_support::CaptureBackBuffer(scratch);
        LONG first = p.width, last = -1;
        for (LONG y = 0; y < p.height; ++y)
            for (LONG x = 0; x < p.width; ++x) {
                const BYTE* px = &p.rgb[size_t(3 * (y * p.width + x))];
                if (px[0] || px[1] || px[2]) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        return std::pair<LONG, LONG>(first - 10, last + 1 - 10);
    };
    const auto widest = [](CUnit& u) {
        u.body = u.reaction = u.mind = u.spirit = 45;
        u.hitPoints = u.maxHitPoints = u.mana = u.maxMana = 300;
        u.damageMin = u.damageRange = 25;
        u.combatValueA = 150;
        u.combatValueB = u.combatValueC = u.infoValueA = 100;
        u.sight = 9 * 256 + 230;
        u.infoValueB = 9999;
        u.infoValueC = 99999;
        u.skills = {100, 100, 100, 100, 100};
        u.protections = {100, 100, 100, 100, 100};
    };
    CUnit& fighter = AddUnit(1, kPeasant, kOwn, 20, 20);
    fighter.unitFlags = UnitFlagComposedHuman;
    std::snprintf(fighter.name, sizeof fighter.name, "Aldric");
    CUnit& mage = AddUnit(2, kMageKind, kOwn, 21, 20);
    mage.unitFlags = UnitFlagComposedHuman | UnitFlagMage;
    std::snprintf(mage.name, sizeof mage.name, "Ysolde");
    CUnit& guest = AddUnit(3, kPeasant, kOwn, 22, 20);
    guest.unitFlags = UnitFlagHuman;
    guest.spellMask = 0x6;
    CUnit& wolf = AddUnit(4, kWolf, 0, 23, 20);
    wolf.monsterFlag = 1;
    constexpr LONG kLeft = 100, kFrame = kLeft + 143;
    for (CUnit* u : {&fighter, &mage, &guest, &wolf}) {
        SCOPED_TRACE(u->id);
        widest(*u);
        sample.drawn.clear();
        LockBackBuffer();
        u->FormatDamageText(RECT{kLeft, 50, kLeft + 160, 290});
        UnlockBackBuffer();
        // Each text's ink columns, by row.
        struct Span {
            LONG left, right;
            std::string text;
        };
        std::map<LONG, std::vector<Span>> rows;
        const std::vector<RecordingFont::Drawn> page = sample.drawn;
        for (const RecordingFont::Drawn& d : page) {
            const LONG w = sample.GetTextWidth(d.text);
            const LONG x = d.align & TextRight ? d.x - w : d.align & TextCentre ? d.x - w / 2 : d.x;
            const auto [first, end] = ink(d.text);
            rows[d.y].push_back({x + first, x + end, d.text});
        }
        ASSERT_GE(rows.size(), 10u);
        for (auto& [y, spans] : rows) {
            std::sort(spans.begin(), spans.end(),
                      [](const Span& a, const Span& b) { return a.left < b.left; });
            for (size_t i = 0; i < spans.size(); ++i) {
                EXPECT_GE(spans[i].left, kLeft) << spans[i].text << " at " << y;
                EXPECT_LE(spans[i].right, kFrame) << spans[i].text << " at " << y;
                // At least two clear columns between a label and its value.
                if (i > 0) {
                    EXPECT_GE(spans[i].left - spans[i - 1].right, 2)
                        << spans[i - 1].text << " runs into " << spans[i].text << " at " << y;
                }
            }
        }
    }
    Font2 = recording.get();
}

// --- Pictures

class InfoPagePicture : public UnitInfoTest, public ::testing::WithParamInterface<bool> {
protected:
    void Open565() override { OpenUnits(GetParam()); }
    std::string Name(const char* base) const {
        return std::string(base) + (GetParam() ? "_555" : "_565");
    }
};

TEST_P(InfoPagePicture, AWolfKnownInPartAndAnOwnUnitInFull) {
    const RECT area{0, 0, 320, 240};
    CUnit& wolf = Wolf(1, 2);
    view().knowledgeWords = {0x0040};
    CUnit& own = AddUnit(2, kPeasant, kOwn, 21, 20);
    Fill(own);
    own.unitFlags = UnitFlagHuman;
    own.spellMask = 0x6;
    LockBackBuffer();
    FillRect(area.left, area.top, area.right, area.bottom, PixelFormat.MakePixel(40, 30, 20));
    wolf.FormatDamageText(RECT{0, 0, 160, 240});
    own.FormatDamageText(RECT{160, 0, 320, 240});
    UnlockBackBuffer();
    EXPECT_TRUE(testing_support::MatchesGolden(TARVEL_GOLDEN_DIR, Name("infopage"), area));
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, InfoPagePicture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rgb555" : "Rgb565"; });

} // namespace
} // namespace battle_test
