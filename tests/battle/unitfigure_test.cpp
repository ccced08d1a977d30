// Composed hero figures: the weapon folder and kind, when the sets are built again, fallbacks
// for codes and sets that are not there; portraits: the layer order, the slot mask, the cache,
// golden portraits in 565 and 555, and nothing written to disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <utility>
#include <vector>

#include "battle/clientitem.h"
#include "battle/clientunit.h"
#include "battle/unitlooks.h"
#include "foundation/catalogues/catalogue.h"
#include "foundation/core/gameglobals.h"
#include "tests/battle/unitlooksfixture.h"
#include "tests/support/goldenpicture.h"
#include "tests/support/tempdir.h"

namespace battle_test {
namespace {

// Item codes: material << 12 | kind << 8 | shape << 5 | row (the row's low bits are the weapon
// class: line class - 1 of the hero pictures). Those the portraits draw are items of the sample
// tables, which have portrait pictures.
constexpr WORD kSword = 0x8102;     // class 2: "swordsman" (an iron short sword)
constexpr WORD kTwoHanded = 0x0103; // class 3: "swordsman2h"
constexpr WORD kStaff = 0x510B;     // class 11: "mage_st" (a wooden staff)
constexpr WORD kNoClass = 0x0100;   // class 0
constexpr WORD kShield = 0x8201;    // an iron buckler
constexpr WORD kHelmet = 0x8607;    // an iron helmet
constexpr WORD kBoots = 0x890F;     // iron boots
constexpr WORD kLeather = 0x1808;   // armour of class 1 ("leather"): a leather jerkin
constexpr WORD kChain = 0x2801;     // class 2 ("chain")
constexpr WORD kGold = 0xB801;      // class 11 ("gold"): no fighter's armour is made of it
constexpr WORD kAxe = 0x0104;       // class 4: "axeman"
constexpr WORD kRobe = 0x4801;      // class 4 ("cloth"): a cloth robe
constexpr WORD kCloak = 0x0B12;     // a linen cloak
constexpr WORD kRing = 0xB303;      // a gold ring

// Host kinds of equipped humans: 33 + j, the first bit of j female, the second mage.
constexpr int kMaleFighter = 33;
constexpr int kFemaleMage = 36;
constexpr int kMaleMage = 35;

class UnitFigureTest : public UnitLooksTest {
protected:
    void SetUp() override {
        UnitLooksTest::SetUp();
        OpenUnits();
        LoadMaterials();
        ClearPortraitCache();
        m_log = SetCatalogueLogHook([this](const char* line) { log.emplace_back(line); });
    }
    void TearDown() override {
        SetCatalogueLogHook(std::move(m_log));
        ClearPortraitCache();
        UnitLooksTest::TearDown();
    }
    CUnit& Hero(WORD id, int hostKind, int face = 1) {
        CUnit& u = AddUnit(id, hostKind, kOwn, 20, 20);
        u.kind = hostKind;
        u.ApplyKind(face);
        return u;
    }
    static void Wear(CUnit& u, int slot, WORD code) {
        auto item = std::make_unique<CClientItem>();
        item->type = code;
        u.wornItems[static_cast<size_t>(slot)] = std::move(item);
    }
    static std::string Folder(const CUnit& u) {
        return std::string(u.spriteFolder, strnlen(u.spriteFolder, sizeof u.spriteFolder));
    }
    std::vector<std::string> log;

private:
    CatalogueLogHook m_log;
};

TEST_F(UnitFigureTest, TheWeaponFolderGivesTheSetAndTheKind) {
    CUnit& mage = Hero(1, kMaleMage);
    mage.ChooseSpriteSet();
    EXPECT_EQ(Folder(mage), "mage");
    EXPECT_EQ(mage.kind, 23);
    ASSERT_NE(mage.bodySprites, nullptr);
    mage.command = CommandPlace;
    mage.ChooseSpriteSet();
    EXPECT_EQ(Folder(mage), "mage_st");
    EXPECT_EQ(mage.kind, 24);

    CUnit& fighter = Hero(2, kMaleFighter);
    Wear(fighter, 0, kSword);
    Wear(fighter, 1, kShield);
    fighter.ChooseSpriteSet();
    EXPECT_EQ(Folder(fighter), "swordsman_");
    EXPECT_EQ(fighter.kind, 4);
    fighter.wornItems[1].reset();
    fighter.ChooseSpriteSet();
    EXPECT_EQ(Folder(fighter), "swordsman");
    EXPECT_EQ(fighter.kind, 3);
    fighter.command = CommandPlace;
    EXPECT_EQ(fighter.WeaponFolder(), "unarmed");
    // Other units have no composed sets.
    CUnit& wolf = AddUnit(3, 64, kEnemy, 22, 20);
    wolf.ChooseSpriteSet();
    EXPECT_EQ(wolf.bodySprites, nullptr);
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(UnitFigureTest, OnlyTheWeaponAndWhetherArmourIsWornBuildTheSetsAgain) {
    CUnit& u = Hero(1, kMaleFighter);
    Wear(u, 0, kSword);
    Wear(u, 7, kLeather);
    u.ChooseSpriteSet();
    EXPECT_EQ(u.armourClass, 1);
    // An empty marker set shows whether the sets are built again: a rebuild loads frames.
    auto mark = [](CUnit& unit) { unit.bodySprites = std::make_unique<CSprite256>(); };
    auto rebuilt = [](const CUnit& unit) {
        return unit.bodySprites && unit.bodySprites->FrameCount() > 0;
    };
    mark(u);
    Wear(u, 7, kChain);
    u.ChooseSpriteSet();
    EXPECT_FALSE(rebuilt(u));
    EXPECT_EQ(u.armourClass, 1);
    // Taking the armour off builds them again, so does a new weapon.
    u.wornItems[7].reset();
    u.ChooseSpriteSet();
    EXPECT_TRUE(rebuilt(u));
    EXPECT_EQ(u.armourClass, -1);
    mark(u);
    Wear(u, 0, kTwoHanded);
    u.ChooseSpriteSet();
    EXPECT_TRUE(rebuilt(u));
    EXPECT_EQ(Folder(u), "swordsman2h");
    EXPECT_EQ(u.kind, 5);
    // A mage's armour never counts.
    CUnit& mage = Hero(2, kMaleMage);
    mage.ChooseSpriteSet();
    mark(mage);
    Wear(mage, 7, kRobe);
    mage.ChooseSpriteSet();
    EXPECT_FALSE(rebuilt(mage));
}

TEST_F(UnitFigureTest, BadCodesAndMissingSetsFallBackAndAreLogged) {
    // A weapon of class 0 is drawn unarmed.
    CUnit& u = Hero(1, kMaleFighter);
    Wear(u, 0, kNoClass);
    EXPECT_EQ(u.WeaponFolder(), "unarmed");
    u.ChooseSpriteSet();
    EXPECT_EQ(u.kind, 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Weapon class 0"), std::string::npos) << log[0];
    // Gold armour has no folder of its own in the sample art (no body armour of fighters is
    // made of gold): the plain one serves. (Each missing set is logged once a run; no other
    // test asks for this one.)
    log.clear();
    Wear(u, 0, kAxe);
    Wear(u, 7, kGold);
    u.ChooseSpriteSet();
    ASSERT_NE(u.bodySprites, nullptr);
    EXPECT_EQ(u.kind, 7);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find("graphics\\units\\gold\\axeman\\sprites"), std::string::npos) << log[0];
    // The drawn figure has frames for what it shows.
    EXPECT_LT(u.ChooseLook().frame, u.bodySprites->FrameCount());
}

TEST_F(UnitFigureTest, ItemsAreUsableByTheirFlags) {
    CUnit& mage = Hero(1, kMaleMage);
    CUnit& fighter = Hero(2, kMaleFighter);
    CClientItem item;
    for (const auto& [flags, byMage, byFighter] :
         {std::tuple{0, 0, 0}, {2, 0, 1}, {4, 1, 0}, {6, 1, 1}}) {
        item.flags = static_cast<BYTE>(flags);
        EXPECT_EQ(mage.CanUseItem(item), byMage) << flags;
        EXPECT_EQ(fighter.CanUseItem(item), byFighter) << flags;
    }
}

TEST_F(UnitFigureTest, PortraitLayersAndTheSlotMask) {
    using L = PortraitLayer;
    CUnit& mage = Hero(1, kFemaleMage);
    const std::vector<L> mageLayers{{7, false}, {-1, false}, {11, false}, {9, false},
                                    {9, true},  {3, false},  {3, true},   {6, false},
                                    {4, false}, {0, false},  {5, false},  {7, true}};
    EXPECT_EQ(PortraitLayers(mage, false), mageLayers);
    std::vector<L> mageMask = mageLayers;
    mageMask.insert(mageMask.begin() + 9, L{8, false});
    EXPECT_EQ(PortraitLayers(mage, true), mageMask);

    CUnit& fighter = Hero(2, kMaleFighter);
    Wear(fighter, 0, kSword);
    const std::vector<L> behind{{-1, false}, {11, false}, {10, false}, {6, false}, {3, false},
                                {4, false},  {8, false},  {9, false},  {0, false}, {7, false},
                                {3, true},   {5, false},  {8, true},   {9, true},  {1, false}};
    EXPECT_EQ(PortraitLayers(fighter, false), behind);
    EXPECT_EQ(PortraitLayers(fighter, true), behind);
    // A two-handed weapon comes last, over the second hand, which is not drawn.
    Wear(fighter, 0, kTwoHanded);
    std::vector<L> front = behind;
    front.erase(front.begin() + 8);
    front.back() = {0, false};
    EXPECT_EQ(PortraitLayers(fighter, false), front);

    // The mask names the slot under each pixel: boots, armour, the helmet over the face, the
    // shield; the face and the bare background are 0.
    Wear(fighter, 0, kSword);
    Wear(fighter, 1, kShield);
    Wear(fighter, 3, kHelmet);
    Wear(fighter, 5, kBoots);
    Wear(fighter, 7, kLeather);
    const CPortrait& p = UnitPortrait(fighter);
    auto mask = [&](int x, int y) { return int(p.mask->Pixels()[y * CPortrait::Width + x]); };
    EXPECT_EQ(mask(62, 230), 6);
    EXPECT_EQ(mask(80, 110), 8);
    EXPECT_EQ(mask(80, 22), 4);
    EXPECT_EQ(mask(80, 56), 0);
    EXPECT_EQ(mask(20, 130), 2);
    EXPECT_EQ(mask(2, 2), 0);
    // Drawing a portrait cuts a strike short.
    fighter.command = CommandStrike;
    fighter.ticksLeft = 5;
    fighter.stepCounter = 2;
    CBmp64k picture(CPortrait::Width, CPortrait::Height);
    fighter.RenderPortrait(picture, nullptr);
    EXPECT_EQ(fighter.command, 0);
    EXPECT_EQ(fighter.ticksLeft, 0);
    EXPECT_EQ(fighter.stepCounter, 0);
}

TEST_F(UnitFigureTest, PortraitsAreKeptInMemoryAndDrawnAgainOnlyForNewEquipment) {
    // The temporary folder is a folder of this test's own, which stays empty.
    namespace fs = std::filesystem;
    testing_support::TempDir temp;
    struct TempFolder {
        explicit TempFolder(const std::string& path) {
            if (const char* old = std::getenv("TMPDIR"))
                saved = old;
            ::setenv("TMPDIR", path.c_str(), 1);
        }
        ~TempFolder() {
            if (saved.empty())
                ::unsetenv("TMPDIR");
            else
                ::setenv("TMPDIR", saved.c_str(), 1);
        }
        std::string saved;
    } folder(temp.Path());
    ASSERT_EQ(fs::temp_directory_path(), fs::path(temp.Path()));
    CUnit& u = Hero(1, kMaleFighter);
    Wear(u, 0, kSword);
    Wear(u, 7, kLeather);
    EXPECT_TRUE(u.unitFlags & UnitFlagPortraitStale);
    const CPortrait* first = &UnitPortrait(u);
    EXPECT_FALSE(u.unitFlags & UnitFlagPortraitStale);
    const int reads = PortraitPicturesRead();
    EXPECT_GT(reads, 0);
    const std::vector<WORD> pixels(first->picture->Pixels(),
                                   first->picture->Pixels() + CPortrait::Width * CPortrait::Height);
    // The same equipment: the same picture, nothing read.
    EXPECT_EQ(&UnitPortrait(u), first);
    EXPECT_EQ(PortraitPicturesRead(), reads);
    // New boots: drawn again, reading only the boots.
    Wear(u, 5, kBoots);
    const CPortrait& second = UnitPortrait(u);
    EXPECT_EQ(PortraitPicturesRead(), reads + 1);
    EXPECT_NE(std::vector<WORD>(second.picture->Pixels(),
                                second.picture->Pixels() + CPortrait::Width * CPortrait::Height),
              pixels);
    // A picture that is not there is tried once.
    Wear(u, 4, 0x0509);
    UnitPortrait(u);
    const int afterMissing = PortraitPicturesRead();
    EXPECT_EQ(afterMissing, reads + 2);
    u.wornItems[5].reset();
    UnitPortrait(u);
    EXPECT_EQ(PortraitPicturesRead(), afterMissing);
    // No file was written.
    EXPECT_TRUE(fs::is_empty(temp.Path()));
}

// --- Pictures

class PortraitPicture : public UnitFigureTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        UnitLooksTest::SetUp();
        OpenUnits(GetParam());
        LoadMaterials();
        ClearPortraitCache();
    }
    std::string Name(const char* base) const {
        return std::string(base) + (GetParam() ? "_555" : "_565");
    }
};

TEST_P(PortraitPicture, AMaleFighterAndAFemaleMage) {
    CUnit& fighter = Hero(1, kMaleFighter, 2);
    Wear(fighter, 0, kSword);
    Wear(fighter, 1, kShield);
    Wear(fighter, 3, kHelmet);
    Wear(fighter, 5, kBoots);
    Wear(fighter, 7, kLeather);
    CUnit& mage = Hero(2, kFemaleMage, 3);
    Wear(mage, 0, kStaff);
    Wear(mage, 7, kRobe);
    Wear(mage, 8, kCloak);
    Wear(mage, 10, kRing);
    const RECT area{0, 0, 2 * CPortrait::Width, CPortrait::Height};
    LockBackBuffer();
    FillRect(area.left, area.top, area.right, area.bottom, PixelFormat.MakePixel(40, 44, 58));
    UnitPortrait(fighter).picture->DrawRectTransparent(0, 0, 0, 0, CPortrait::Width,
                                                       CPortrait::Height);
    UnitPortrait(mage).picture->DrawRectTransparent(CPortrait::Width, 0, 0, 0, CPortrait::Width,
                                                    CPortrait::Height);
    UnlockBackBuffer();
    EXPECT_TRUE(testing_support::MatchesGolden(TARVEL_GOLDEN_DIR, Name("portraits"), area));
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, PortraitPicture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rgb555" : "Rgb565"; });

// --- Portraits after a display of the other layout

// The display opened in one layout, closed, and opened again in the parameter's layout, as the
// game does when it changes its display: portraits drawn after that are in the new layout.
class PortraitLayout : public UnitFigureTest, public ::testing::WithParamInterface<bool> {
protected:
    void Reopen(bool format555) {
        window.reset();
        SetDisplayPointerHooks(nullptr);
        testing_support::FreeBattleArtAndDisplay();
        FreeGameTexts();
        OpenUnits(format555);
        LoadMaterials();
    }
    // A male fighter with a sword and no helmet, so that the face shows.
    CUnit& Fighter() {
        CUnit& u = Hero(1, kMaleFighter);
        Wear(u, 0, kSword);
        Wear(u, 7, kLeather);
        return u;
    }
    // The portrait's pixel at (x, y) from the top.
    static WORD At(const CPortrait& p, int x, int y) {
        return p.picture->Pixels()[size_t(CPortrait::Height - 1 - y) * CPortrait::Width +
                                   size_t(x)];
    }
};

TEST_P(PortraitLayout, AFaceHasTheSourceColourInTheNewLayout) {
    const bool second = GetParam();
    Reopen(!second);
    const CPortrait& before = UnitPortrait(Fighter());
    ASSERT_NE(before.picture, nullptr);
    Reopen(second);
    CUnit& fighter = Fighter();
    const CPortrait& portrait = UnitPortrait(fighter);
    ASSERT_NE(portrait.picture, nullptr);

    // The face picture read here and its source palette made into pixels of this layout.
    CResFile file;
    ASSERT_TRUE(file.Open("graphics\\equipment\\mfighter\\1.256", CFile::modeRead));
    CSprite256 face;
    std::string reason;
    ASSERT_TRUE(face.Read(file, &reason)) << reason;
    face.BuildPalette(1, CGamePalette::Plain, FALSE);
    CBmp64k alone(CPortrait::Width, CPortrait::Height);
    std::fill_n(alone.Pixels(), size_t(CPortrait::Width) * CPortrait::Height, WORD{0});
    const DDSURFACEDESC saved = SurfaceDesc;
    RECT clip;
    GetClipRect(&clip);
    alone.SelectAsTarget();
    SetClipRectLTRB(0, 0, CPortrait::Width, CPortrait::Height);
    face.DrawOwn(0, 0, 0, 0, FALSE);
    SurfaceDesc = saved;
    SetClipRect(&clip);
    // The skin between the eyes and the mouth, and the hair over the forehead.
    for (const auto& [x, y] : {std::pair{80, 48}, std::pair{72, 52}, std::pair{80, 22}}) {
        SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
        const WORD expected = alone.Pixels()[size_t(y) * CPortrait::Width + size_t(x)];
        ASSERT_NE(expected, 0) << "the face covers the point";
        EXPECT_EQ(At(portrait, x, y), expected);
    }
    // Skin is reddish: more red than blue in either layout.
    int r = 0, g = 0, b = 0;
    PixelFormat.SplitPixel(At(portrait, 80, 48), &r, &g, &b);
    EXPECT_GT(r, b);

    // The whole portrait as a fresh start in this layout draws it.
    const std::vector<WORD> shown(portrait.picture->Pixels(),
                                  portrait.picture->Pixels() +
                                      size_t(CPortrait::Width) * CPortrait::Height);
    ClearPortraitCache();
    const CPortrait& fresh = UnitPortrait(fighter);
    EXPECT_EQ(std::vector<WORD>(fresh.picture->Pixels(),
                                fresh.picture->Pixels() +
                                    size_t(CPortrait::Width) * CPortrait::Height),
              shown);
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, PortraitLayout, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rgb555" : "Rgb565"; });

} // namespace
} // namespace battle_test
