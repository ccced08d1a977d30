// The hero's figure and portrait as the build drew them (graphics.res): every item the static
// tables can make has its portrait pictures in the folder of each class that may wear it (the
// second picture too where the portrait draws one), every face a hero can have is there, and
// the armour folder of every material fighters' body armour is made in holds their battle
// figures.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/text/texttable.h"
#include "platform/msgbox.h"
#include "tests/support/tempdir.h"
#include "world/staticdata/staticdata.h"

namespace {

struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class HeroArt : public testing::Test {
protected:
    void SetUp() override {
        saved =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("graphics.res");
        MountArchive("main.res");
        savedFatal = platform::SetFatalHook([](const char* text) { throw Fatal(text); });
        ASSERT_EQ(tables.Load(testing_support::GameDir() + "/World/Data/"), 0);
    }
    void TearDown() override {
        platform::SetFatalHook(savedFatal);
        ReplaceFileSystem(std::move(saved));
    }

    std::unique_ptr<CFileSystem> saved;
    FatalHook savedFatal;
    CStaticData tables;
};

bool Exists(const std::string& name) {
    CResFile file;
    return file.Open(name.c_str(), CFile::modeRead) == TRUE;
}

// A portrait picture: one frame of the portrait's 160 x 240, or a failure naming it.
void ExpectPortraitPicture(const std::string& name) {
    CResFile file;
    ASSERT_TRUE(file.Open(name.c_str(), CFile::modeRead)) << name;
    CSprite256 set;
    std::string error;
    ASSERT_TRUE(set.Read(file, &error)) << name << ": " << error;
    EXPECT_EQ(set.FrameCount(), 1) << name;
    EXPECT_EQ(set.GetWidth(0), 160) << name;
    EXPECT_EQ(set.GetHeight(0), 240) << name;
}

// An item code's picture name: material, class, shape and row (as the client item names it).
std::string PictureName(int code) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d%02d%1d%02d", code >> 12, (code >> 8) & 15,
                  (code >> 5) & 7, code & 31);
    return name;
}

const char* const kFolders[4] = {"mfighter", "ffighter", "mmage", "fmage"};
constexpr int kPlainMaterial = 15;

bool MageFolder(int folder) {
    return folder >= 2;
}

// The second picture the portrait draws for slots 3, 8 and 9 (classes 4, 9, 10), and for a
// mage's armour (class 8).
bool HasSecondary(int itemClass, bool mage) {
    return itemClass == 4 || itemClass == 9 || itemClass == 10 || (mage && itemClass == 8);
}

struct WornItem {
    int code;
    int users; // bit 0 fighters, bit 1 mages
};

// Every worn item the tables make: each shape and material of a row, and the plain material.
std::vector<WornItem> TableItems(const CStaticData& t) {
    std::vector<WornItem> items;
    auto add = [&](const StaticTable<ItemLine>& table, int fixedClass) {
        for (int row = 1; row < table.Count(); ++row) {
            const ItemLine& line = table[row];
            if (line.name.empty())
                continue;
            const int itemClass = fixedClass ? fixedClass : line.Value(ItemColumn::BodyPart);
            const int users = line.Value(ItemColumn::Users);
            for (int shape = 0; shape < int(line.masks.size()); ++shape) {
                if (line.masks[size_t(shape)] == 0)
                    continue;
                for (int m = 0; m < 16; ++m)
                    if ((line.masks[size_t(shape)] >> m & 1) || m == kPlainMaterial)
                        items.push_back({(m << 12) | (itemClass << 8) | (shape << 5) | row, users});
            }
        }
    };
    add(t.weapons, 1);
    add(t.shields, 2);
    add(t.armors, 0);
    return items;
}

TEST_F(HeroArt, EveryItemTheTablesMakeHasItsPortraitPictures) {
    const std::vector<WornItem> items = TableItems(tables);
    ASSERT_GT(items.size(), 500u);
    int checked = 0;
    std::set<std::string> loaded;
    for (const WornItem& item : items)
        for (int f = 0; f < 4; ++f) {
            if (!(item.users >> (MageFolder(f) ? 1 : 0) & 1))
                continue;
            const std::string dir = std::string("graphics\\equipment\\") + kFolders[f] + "\\";
            const std::string name = PictureName(item.code) + ".256";
            ASSERT_TRUE(Exists(dir + "primary\\" + name)) << dir << "primary\\" << name;
            if (HasSecondary((item.code >> 8) & 15, MageFolder(f))) {
                ASSERT_TRUE(Exists(dir + "secondary\\" + name)) << dir << "secondary\\" << name;
            }
            // One picture of each row and folder read whole.
            const std::string row =
                dir + std::to_string((item.code >> 8) & 15) + "-" + std::to_string(item.code & 31);
            if (loaded.insert(row).second)
                ExpectPortraitPicture(dir + "primary\\" + name);
            ++checked;
        }
    EXPECT_GT(checked, 1000);
}

// The items the sample names (maps, starting kits: the first battle's hero carries an iron short
// sword) are among them.
TEST_F(HeroArt, EveryNamedWornItemHasItsPortraitPicture) {
    CResFile file;
    ASSERT_TRUE(file.Open("main\\text\\itemname.bin", CFile::modeRead));
    std::vector<BYTE> bytes(file.GetLength());
    ASSERT_EQ(file.Read(bytes.data(), UINT(bytes.size())), bytes.size());
    int worn = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const int code = bytes[i] | bytes[i + 1] << 8;
        const int itemClass = (code >> 8) & 15;
        if (itemClass < 1 || itemClass > 12)
            continue;
        const StaticTable<ItemLine>& table = itemClass == 1   ? tables.weapons
                                             : itemClass == 2 ? tables.shields
                                                              : tables.armors;
        const ItemLine* line = table.At(code & 31);
        ASSERT_NE(line, nullptr) << code;
        const int users = line->Value(ItemColumn::Users);
        for (int f = 0; f < 4; ++f)
            if (users >> (MageFolder(f) ? 1 : 0) & 1)
                ExpectPortraitPicture(std::string("graphics\\equipment\\") + kFolders[f] +
                                      "\\primary\\" + PictureName(code) + ".256");
        ++worn;
    }
    EXPECT_GE(worn, 20);
    ExpectPortraitPicture("graphics\\equipment\\mfighter\\primary\\0801002.256");
}

// Faces: men's 1 to 9 and women's 1 to 6 are the faces the host gives heroes.
TEST_F(HeroArt, EveryFaceOfAHeroHasItsPicture) {
    for (int f = 0; f < 4; ++f) {
        const bool female = f % 2 == 1;
        for (int face = 1; face <= (female ? 6 : 9); ++face)
            ExpectPortraitPicture(std::string("graphics\\equipment\\") + kFolders[f] + "\\" +
                                  std::to_string(face) + ".256");
    }
}

// A fighter in body armour of any material the tables make it in (a bronze mail shirt too, not
// only the named armour) is drawn from that material's folder, with every weapon.
TEST_F(HeroArt, ArmouredFightersHaveTheirBattleFigures) {
    LoadMaterials();
    CTextTable weapons;
    weapons.Load("main\\text\\heropicture.txt");
    std::set<std::string> folders;
    for (int i = 0; i < weapons.Count(); ++i)
        if (std::string(weapons.GetText(i)).rfind("mage", 0) != 0) {
            folders.insert(weapons.GetText(i));
            folders.insert(std::string(weapons.GetText(i)) + "_");
        }
    CResFile file;
    ASSERT_TRUE(file.Open("main\\text\\itemname.bin", CFile::modeRead));
    std::vector<BYTE> bytes(file.GetLength());
    ASSERT_EQ(file.Read(bytes.data(), UINT(bytes.size())), bytes.size());
    std::set<int> materials;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const int code = bytes[i] | bytes[i + 1] << 8;
        const ItemLine* line = tables.armors.At(code & 31);
        if (((code >> 8) & 15) == 8 && line && (line->Value(ItemColumn::Users) & 1))
            materials.insert(code >> 12);
    }
    for (const WornItem& item : TableItems(tables))
        if (((item.code >> 8) & 15) == 8 && (item.users & 1))
            materials.insert(item.code >> 12);
    ASSERT_TRUE(materials.count(7)) << "bronze mail shirts";
    for (int m : materials) {
        ASSERT_LT(size_t(m), MaterialPaths.size());
        for (const std::string& weapon : folders) {
            const std::string base = "graphics\\units\\" + MaterialPaths[size_t(m)] + "\\" + weapon;
            const std::string plain = "graphics\\units\\heroes_l\\" + weapon;
            CSprite256 body((base + "\\sprites.256").c_str());
            CSprite256 overlay((base + "\\spritesb.256").c_str());
            CSprite256 unarmoured((plain + "\\sprites.256").c_str());
            EXPECT_EQ(body.FrameCount(), unarmoured.FrameCount()) << base;
            EXPECT_EQ(overlay.FrameCount(), body.FrameCount()) << base;
        }
    }
}

} // namespace
