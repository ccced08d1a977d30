/*
 * Exercises the projectile, structure, terrain and interface art loaders against files that each
 * test makes for itself. A test writes registry text, sprite sets and bitmaps into the fixture's
 * scratch folder, calls a load function and then reads the global tables it filled, such as
 * ProjectileDescs, TerrainTiles or InterfaceArt. Those tables outlive a single test, so each
 * fixture class frees its own in TearDown before the base class takes the display and file system
 * away. Files must exist before the call that reads them: a catalogue load reads the descriptions,
 * and an entry's own Load reads its sprite sets later. Expected colours go through
 * PixelFormat.MakePixel, so they follow the display's pixel layout.
 */
#include "foundation/catalogues/artcatalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/graphics/artwork.h"
#include "tests/foundation/artfixture.h"

namespace {

using arttest::ArtTest;
using arttest::Fatal;

// Gives a braced list a type, so that it can stand as an argument of EXPECT_EQ beside a vector of
// DWORD.
std::vector<DWORD> Seq(std::initializer_list<DWORD> v) {
    return v;
}

// Colour i is (i, i, i), so a shift in brightness can be read straight from a channel: index 100
// under a tint of 30 gives 130 in all three.
spritec::Palette Grey() {
    spritec::Palette p{};
    for (int i = 0; i < 256; ++i)
        p[size_t(i)] = {BYTE(i), BYTE(i), BYTE(i)};
    return p;
}

// --- Projectiles

class ProjectileCatalogue : public ArtTest {
protected:
    // The catalogue is freed first, while the display and the file system that the base class
    // removes are still in place.
    void TearDown() override {
        FreeProjectileCatalogue();
        ArtTest::TearDown();
    }
    // The palettes and smoke sets that a catalogue load reads whatever the registry lists. The two
    // palettes start at red 50 and 60, so a test can tell which file ended up in which slot.
    void WriteCommonFiles() {
        WritePaletteFile("graphics/projectiles/projectiles.pal", 50, 0, 0);
        WritePaletteFile("graphics/projectiles/projectile_.pal", 60, 0, 0);
        const spritec::Palette grey = Grey();
        WriteSet("graphics/projectiles/smoke0/sprites.16a", 6, 8, 8, spritec::SetKind::A16, &grey);
        WriteSet("graphics/projectiles/smoke1/sprites.16a", 6, 8, 8, spritec::SetKind::A16, &grey);
    }
};

// Entries are listed out of ID order and with gaps. Projectile0 leaves out RotationPhases, Width,
// Height, Palette and A16, so the values expected for it below, such as 16 and 64 x 64, are the
// loader's defaults.
TEST_F(ProjectileCatalogue, EntriesWithDefaultsStoredAtTheirIds) {
    WriteCommonFiles();
    WriteReg("graphics/projectiles/projectiles.reg",
             "[Global]\nCount=2\n"
             "[Projectile0]\nID=10\nFile=fireball\nPhases=4\nSFX=510\nHoming=1\n"
             "[Projectile1]\nID=3\nFile=arrow\nPhases=1\nRotationPhases=1\nWidth=32\n"
             "Height=16\nPalette=1\nFlip=1\nA16=1\n");
    LoadProjectileCatalogue();
    // The table is indexed by ID, so two entries with a highest ID of 10 need 10 + 1 = 11 slots.
    ASSERT_EQ(ProjectileDescs.size(), 11u);
    const CProjectileSpriteFile& fire = *GetProjectileDesc(10);
    EXPECT_EQ(fire.fileName, "fireball");
    EXPECT_EQ(fire.phases, 4);
    EXPECT_EQ(fire.rotationPhases, 16);
    EXPECT_EQ(fire.width, 64);
    EXPECT_EQ(fire.height, 64);
    EXPECT_EQ(fire.sfx, 510);
    EXPECT_EQ(fire.homing, 1);
    EXPECT_EQ(fire.ownPalette, 0);
    EXPECT_EQ(fire.a16, 0);
    // Loading the catalogue fills in the description alone; the sprite sets wait for Load.
    EXPECT_FALSE(fire.loaded);
    const CProjectileSpriteFile& arrow = *GetProjectileDesc(3);
    EXPECT_EQ(arrow.rotationPhases, 1);
    EXPECT_EQ(arrow.width, 32);
    EXPECT_EQ(arrow.flip, 1);
    EXPECT_EQ(arrow.a16, 1);
    // ID 4 lies inside the table but no entry claims it, so callers must expect null from a valid
    // index.
    EXPECT_EQ(GetProjectileDesc(4), nullptr);
    // The common palettes and the smoke sets.
    ASSERT_NE(ProjectilePalettes[1], nullptr);
    EXPECT_EQ(ProjectilePalettes[0]->Levels(), 16);
    // Colour 2 of the second file was written as red 60 + 2 = 62. With no tint, row 8 of the 16
    // levels gives a colour back unchanged.
    EXPECT_EQ(ProjectilePalettes[1]->Row(8)[2], PixelFormat.MakePixel(62, 0, 0));
    ASSERT_NE(SmokeSprites[1], nullptr);
    EXPECT_EQ(SmokeSprites[1]->FrameCount(), 6);
    EXPECT_EQ(SmokeSprites[1]->Palette().Levels(), 16);
}

// Three entries take the three ways of loading: a .16a set alone, a .256 pair without colour
// tables, and a .256 pair with them. The A16 and Palette keys decide between them.
TEST_F(ProjectileCatalogue, SixteenBitSetsHaveNoShadowSet) {
    WriteCommonFiles();
    WriteReg("graphics/projectiles/projectiles.reg",
             "[Global]\nCount=3\n[Projectile0]\nID=8\nFile=flash\nA16=1\nPalette=1\n"
             "[Projectile1]\nID=1\nFile=arrow\n[Projectile2]\nID=2\nFile=bolt\nPalette=1\n");
    const spritec::Palette grey = Grey();
    WriteSet("graphics/projectiles/flash.16a", 3, 8, 8, spritec::SetKind::A16, &grey);
    // A "b" file beside a .16a set is never read.
    WriteSet("graphics/projectiles/flashb.256", 1);
    // Written without a palette, to match an entry that has no Palette key.
    WriteSet("graphics/projectiles/arrow.256", 16);
    WriteSet("graphics/projectiles/arrowb.256", 16);
    WriteSet("graphics/projectiles/bolt.256", 2, 4, 3, spritec::SetKind::Sprite256, &grey);
    WriteSet("graphics/projectiles/boltb.256", 2, 4, 3, spritec::SetKind::Sprite256, &grey);
    LoadProjectileCatalogue();

    CProjectileSpriteFile& flash = *GetProjectileDesc(8);
    // Load changes the entry in place, which is why the test holds a non-const reference here,
    // unlike the test above.
    flash.Load();
    ASSERT_TRUE(flash.loaded);
    // The cast tells the two set classes apart at run time: it gives null when the object behind
    // the base pointer is not a CA16.
    EXPECT_NE(dynamic_cast<CA16*>(flash.sprites.get()), nullptr);
    EXPECT_EQ(flash.shadows, nullptr);
    EXPECT_EQ(flash.sprites->Palette().Levels(), 16); // mode 4

    // Without "Palette" no colour table: drawn through the projectile palettes.
    CProjectileSpriteFile& arrow = *GetProjectileDesc(1);
    arrow.Load();
    EXPECT_EQ(dynamic_cast<CA16*>(arrow.sprites.get()), nullptr);
    ASSERT_NE(arrow.shadows, nullptr);
    EXPECT_EQ(arrow.sprites->FrameCount(), 16);
    // Zero levels means that the set carries no colour table of its own.
    EXPECT_EQ(arrow.sprites->Palette().Levels(), 0);

    CProjectileSpriteFile& bolt = *GetProjectileDesc(2);
    bolt.Load();
    EXPECT_EQ(bolt.sprites->Palette().Levels(), 16);
    EXPECT_EQ(bolt.shadows->Palette().Levels(), 16);
    // Loading again keeps the sets.
    const CSprite256* set = bolt.sprites.get();
    bolt.Load();
    EXPECT_EQ(bolt.sprites.get(), set);
}

// Four entries each break one rule: no ID, an ID out of range, no File, and a File of 300
// characters. The fifth is sound and must still load after them.
TEST_F(ProjectileCatalogue, BadEntriesAreSkipped) {
    WriteCommonFiles();
    WriteReg("graphics/projectiles/projectiles.reg",
             "[Global]\nCount=5\n[Projectile0]\nFile=a\n[Projectile1]\nID=99999999\nFile=b\n"
             "[Projectile2]\nID=4\n[Projectile3]\nID=5\nFile=" +
                 std::string(300, 'x') + "\n[Projectile4]\nID=6\nFile=ok\n");
    LoadProjectileCatalogue();
    // Sized by the last good entry, 6 + 1 = 7. The huge ID of Projectile1 must be turned down
    // before it can size the table.
    ASSERT_EQ(ProjectileDescs.size(), 7u);
    EXPECT_NE(GetProjectileDesc(6), nullptr);
    for (int id = 0; id < 6; ++id)
        EXPECT_EQ(GetProjectileDesc(id), nullptr);
    // One line for each rejected entry and none for the good one.
    EXPECT_EQ(log.size(), 4u);
    EXPECT_TRUE(Logged("[Projectile0] it has no \"ID\""));
    EXPECT_TRUE(Logged("[Projectile1] \"ID\" 99999999 is outside"));
    EXPECT_TRUE(Logged("[Projectile2] it has no \"File\""));
    EXPECT_TRUE(Logged("[Projectile3] \"File\" is longer than 255 characters"));
}

// The palettes are read even when Count is 0, so leaving out WriteCommonFiles is enough to make
// the load throw. The palette slot must then still be null.
TEST_F(ProjectileCatalogue, AMissingPaletteFileRaises) {
    WriteReg("graphics/projectiles/projectiles.reg", "[Global]\nCount=0\n");
    EXPECT_THROW(LoadProjectileCatalogue(), CFileException);
    EXPECT_EQ(ProjectilePalettes[0], nullptr);
}

// --- Structures

class StructureCatalogue : public ArtTest {
protected:
    void TearDown() override {
        FreeStructureCatalogue();
        ArtTest::TearDown();
    }
};

// The four entries cover an over-long mask, a structure with one phase, a mask for a single
// column, and one with neither sizes nor animation keys.
TEST_F(StructureCatalogue, AnimationMasksAndSequences) {
    WriteReg("graphics/structures/structures.reg",
             "[Global]\nCount=4\n"
             "[Structure0]\nID=3\nFile=tavern\nTileWidth=3\nTileHeight=2\nFullHeight=4\n"
             "Phases=3\nAnimTime=2,1\nAnimFrame=1,2\nAnimMask=-X----------X\n"
             "SelectionX1=4\nSelectionY1=2\nSelectionX2=92\nSelectionY2=60\nShadowY=8\n"
             "Picture=tavern\nDescText=Tavern\nUsable=1\nLightRadius=3\nLightPulse=8\n"
             "[Structure1]\nID=1\nFile=house\nTileWidth=2\nTileHeight=2\nFullHeight=3\n"
             "Phases=1\nAnimTime=1\nAnimFrame=1\nAnimMask=XXXXXX\n"
             "[Structure2]\nID=4\nFile=tower\nTileWidth=1\nTileHeight=1\nFullHeight=2\n"
             "Phases=2\nAnimTime=1,1\nAnimFrame=0,1\nAnimMask=XXXXXXXXXX\n"
             "[Structure3]\nID=2\nFile=shop\nPhases=2\n");
    LoadStructureCatalogue();
    // The IDs run from 1 to 4, and slot 0 stays empty, which makes five slots.
    ASSERT_EQ(StructureDescs.size(), 5u);
    const CStructureSpriteFile& tavern = *GetStructureDesc(3);
    EXPECT_EQ(tavern.path, "graphics\\structures\\tavern");
    // Each AnimFrame is repeated for its AnimTime: frame 1 for 2 steps and frame 2 for 1 step give
    // 1, 1, 2, so the sequence length is the sum of the times.
    EXPECT_EQ(tavern.sequence, Seq({1, 1, 2}));
    EXPECT_EQ(tavern.sequenceLength, 3);
    ASSERT_NE(tavern.animMask, nullptr);
    EXPECT_EQ(*tavern.animMask, "-X----------"); // cut to 3 x 4 characters
    // Counted after the cut: the second X was the 13th character and is gone, so one animated tile
    // remains.
    EXPECT_EQ(tavern.animatedTiles, 1);
    EXPECT_EQ(tavern.shadowY, 8);
    EXPECT_EQ(tavern.picture, "tavern");
    EXPECT_EQ(tavern.usable, 1);
    EXPECT_EQ(tavern.lightPulse, 8);
    EXPECT_TRUE(Logged("[Structure0] \"AnimMask\" of 13 characters is cut to 12"));

    // Phases 1: neither sequence nor mask, whatever the keys say.
    const CStructureSpriteFile& house = *GetStructureDesc(1);
    EXPECT_TRUE(house.sequence.empty());
    EXPECT_EQ(house.sequenceLength, 0);
    EXPECT_EQ(house.animMask, nullptr);
    EXPECT_EQ(house.animatedTiles, 0);

    const CStructureSpriteFile& tower = *GetStructureDesc(4);
    // TileWidth 1 times FullHeight 2 leaves room for two of the ten characters, and both are X.
    EXPECT_EQ(*tower.animMask, "XX");
    EXPECT_EQ(tower.animatedTiles, 2);

    // Without sizes a mask can't hold anything; without keys there is none.
    const CStructureSpriteFile& shop = *GetStructureDesc(2);
    EXPECT_EQ(shop.animMask, nullptr);
    // A missing TileWidth reads as -1, while a missing Indestructible reads as 0, so code that
    // uses the sizes has to allow for a negative one.
    EXPECT_EQ(shop.tileWidth, -1);
    EXPECT_EQ(shop.indestructible, 0);
    EXPECT_EQ(GetStructureDesc(0), nullptr);
}

// The main set has a palette and must come out with 16 brightness levels. Its "b" partner is
// written without one, as a shadow needs no colours.
TEST_F(StructureCatalogue, SetsLoadOnFirstUseWithTheirColourTable) {
    WriteReg("graphics/structures/structures.reg",
             "[Global]\nCount=1\n[Structure0]\nID=1\nFile=house\nTileWidth=1\nFullHeight=1\n");
    const spritec::Palette grey = Grey();
    WriteSet("graphics/structures/house.256", 2, 32, 32, spritec::SetKind::Sprite256, &grey);
    WriteSet("graphics/structures/houseb.256", 2, 32, 32);
    LoadStructureCatalogue();
    CStructureSpriteFile& house = *GetStructureDesc(1);
    // Up to here the entry is a description; this call opens house.256 and houseb.256.
    house.Load();
    ASSERT_TRUE(house.loaded);
    EXPECT_EQ(house.sprites->FrameCount(), 2);
    EXPECT_EQ(house.sprites->Palette().Levels(), 16);
    EXPECT_EQ(house.sprites->Palette().Row(8)[100], PixelFormat.MakePixel(100, 100, 100));
}

// The faults lie on or just past a limit: a 17-character Picture where 15 fit, a DescText of 32
// where 31 fit, an ID of 5000, and a word where Flat wants a number. A single bad key costs the
// whole entry.
TEST_F(StructureCatalogue, BadEntriesAreSkipped) {
    WriteReg("graphics/structures/structures.reg",
             "[Global]\nCount=4\n[Structure0]\nID=1\nFile=a\nPicture=a_picture_name_16\n"
             "[Structure1]\nID=2\nFile=b\nDescText=" +
                 std::string(32, 'd') +
                 "\n[Structure2]\nID=5000\nFile=c\n[Structure3]\nID=3\nFile=d\nFlat=yes\n");
    LoadStructureCatalogue();
    // With no entry accepted the table has no slots at all, not even empty ones up to ID 3.
    EXPECT_TRUE(StructureDescs.empty());
    EXPECT_EQ(log.size(), 4u);
    EXPECT_TRUE(Logged("[Structure0] \"Picture\" is longer than 15 characters"));
    EXPECT_TRUE(Logged("[Structure1] \"DescText\" is longer than 31 characters"));
    EXPECT_TRUE(Logged("[Structure2] \"ID\" 5000 is outside"));
    EXPECT_TRUE(Logged("[Structure3]"));
}

// --- Terrain tiles

class TerrainTileTable : public ArtTest {
protected:
    // Also releases the dirt picture, which a load with an empty mask leaves standing.
    void TearDown() override {
        FreeTerrainTiles();
        ArtTest::TearDown();
    }
    // Every sheet of the groups in mask, each filled with its own sheet number, and the dirt.
    void WriteSheets(unsigned mask) {
        spritec::Palette pal{};
        // Index 7 is the one colour that is not black, so the palette checks below read column 7.
        pal[7] = {64, 32, 16};
        for (int g = 0; g < TerrainGroupCount; ++g)
            if (mask & (1u << g))
                for (int k = 0; k < 4; ++k) {
                    // Dropping nine characters removes "graphics\" and leaves one backslash, which
                    // the next line turns into the "/" used for paths in the scratch folder.
                    std::string name = TerrainTileName(g, k).substr(9);
                    name.replace(name.find('\\'), 1, "/");
                    // The fill g * 4 + k is also the sheet's slot in TerrainTiles: sheet 2 of
                    // group 9 is filled with 38. A sheet of 32 x 512 holds 16 tiles of 32 x 32.
                    WriteBmp8("graphics/" + name, 32, 512, BYTE(g * 4 + k), pal);
                }
        // Written for a mask of 0 too, since each terrain load here needs it. Its 32 x 128 pixels
        // make four tiles.
        WriteBmp8("graphics/terrain/dirt.bmp", 32, 128, 9, pal);
    }
};

// Four groups share one tile number and each takes four sheets of it. Group 9 is 2 * 4 + 1, so it
// lands in tile3 and starts at sheet 04; group 31 is 7 * 4 + 3 and ends tile8 at sheet 15.
TEST_F(TerrainTileTable, GroupsNameTheirFourSheets) {
    const std::vector<std::string> group9 = {
        "graphics\\terrain\\tile3-04.bmp", "graphics\\terrain\\tile3-05.bmp",
        "graphics\\terrain\\tile3-06.bmp", "graphics\\terrain\\tile3-07.bmp"};
    const std::vector<std::string> group10 = {
        "graphics\\terrain\\tile3-08.bmp", "graphics\\terrain\\tile3-09.bmp",
        "graphics\\terrain\\tile3-10.bmp", "graphics\\terrain\\tile3-11.bmp"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(TerrainTileName(9, k), group9[size_t(k)]);
        EXPECT_EQ(TerrainTileName(10, k), group10[size_t(k)]);
    }
    EXPECT_EQ(TerrainTileName(0, 0), "graphics\\terrain\\tile1-00.bmp");
    EXPECT_EQ(TerrainTileName(3, 3), "graphics\\terrain\\tile1-15.bmp");
    EXPECT_EQ(TerrainTileName(31, 3), "graphics\\terrain\\tile8-15.bmp");
}

TEST_F(TerrainTileTable, TheMaskLoadsItsGroupsAndFreesTheOthers) {
    // Group 10 is on disk but left out of the first mask, so a load that ignored the mask would be
    // caught by filled slots 40 to 43.
    WriteSheets((1u << 9) | (1u << 10) | (1u << 20));
    LoadTerrainTiles((1u << 9) | (1u << 20));
    // Sheet i belongs to group i / 4, so slots 36 to 39 and 80 to 83 are filled and the others
    // stay null.
    for (int i = 0; i < TerrainSheetCount; ++i)
        EXPECT_EQ(TerrainTiles[i] != nullptr, i / 4 == 9 || i / 4 == 20) << i;
    ASSERT_NE(DirtPicture, nullptr);
    EXPECT_EQ(arttest::g_pumps, 8); // once per sheet
    // The palette is the first loaded group's: 96 levels, mode 3.
    ASSERT_EQ(TerrainPalette, &TerrainTiles[36]->Palette());
    EXPECT_EQ(TerrainPalette->Levels(), 96);
    // Row 64 of the 96 gives the colour as it was written when there is no tint.
    EXPECT_EQ(TerrainPalette->Row(64)[7], PixelFormat.MakePixel(64, 32, 16));

    // Tile pixels: tile n of a sheet is its n-th 1024 bytes.
    const BYTE* tile = TerrainTilePixels(9, 2, 15);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile, TerrainTiles[38]->Pixels() + 15 * 1024);
    // Slot 38 was filled with the value 38, and 1023 is the last byte of a 1024-byte tile, so this
    // read also shows that the tile ends inside the sheet.
    EXPECT_EQ(tile[1023], 38);
    // Three ways to ask for nothing: tile 16 is one past the sheet's last, group 10 is not loaded,
    // and group 32 is past the last group. Each must give null instead of a stray pointer.
    EXPECT_EQ(TerrainTilePixels(9, 2, 16), nullptr);
    EXPECT_EQ(TerrainTilePixels(10, 0, 0), nullptr);
    EXPECT_EQ(TerrainTilePixels(32, 0, 0), nullptr);
    ASSERT_NE(DirtTilePixels(3), nullptr);
    EXPECT_EQ(DirtTilePixels(3)[0], 9);
    EXPECT_EQ(DirtTilePixels(4), nullptr);

    // Another mask replaces the table.
    LoadTerrainTiles(1u << 10);
    EXPECT_EQ(TerrainTiles[36], nullptr);
    EXPECT_EQ(TerrainTiles[80], nullptr);
    ASSERT_NE(TerrainTiles[40], nullptr);
    EXPECT_EQ(TerrainPalette, &TerrainTiles[40]->Palette());

    // A mask of 0 frees every sheet and leaves no palette; the dirt stays until freed.
    LoadTerrainTiles(0);
    for (const auto& sheet : TerrainTiles)
        EXPECT_EQ(sheet, nullptr);
    EXPECT_EQ(TerrainPalette, nullptr);
    EXPECT_NE(DirtPicture, nullptr);
    FreeTerrainTiles();
    EXPECT_EQ(DirtPicture, nullptr);
    EXPECT_TRUE(log.empty());
}

// One sheet of group 4 is 64 x 64 instead of 32 x 512. It is reported and yields no tiles, while
// its neighbours in the same group remain usable.
TEST_F(TerrainTileTable, ASheetOfAnotherSizeIsLoggedAndGivesNoTiles) {
    WriteSheets(0);
    spritec::Palette pal{};
    for (int k = 0; k < 4; ++k)
        WriteBmp8("graphics/terrain/tile2-0" + std::to_string(k) + ".bmp", k == 1 ? 64 : 32,
                  k == 1 ? 64 : 512, 1, pal);
    LoadTerrainTiles(1u << 4);
    EXPECT_NE(TerrainTilePixels(4, 0, 15), nullptr);
    EXPECT_EQ(TerrainTilePixels(4, 1, 0), nullptr);
    EXPECT_TRUE(Logged("graphics\\terrain\\tile2-01.bmp is 64 x 64"));
}

// Only the dirt is written, so the first sheet of group 31 can't be found. The fixture's hook
// turns the fatal exit into a Fatal exception.
TEST_F(TerrainTileTable, AMissingSheetEndsTheProgram) {
    WriteSheets(0);
    EXPECT_THROW(LoadTerrainTiles(1u << 31), Fatal);
}

// Unlike the tests above, this one resets the table without a new load; both the sheet slots and
// the palette pointer into them must go, or the pointer would dangle.
TEST_F(TerrainTileTable, ClearingForgetsTheTable) {
    WriteSheets(1u);
    LoadTerrainTiles(1u);
    ClearTerrainTileTable();
    for (const auto& sheet : TerrainTiles)
        EXPECT_EQ(sheet, nullptr);
    EXPECT_EQ(TerrainPalette, nullptr);
}

// --- Interface artwork

class InterfaceArtwork : public ArtTest {
protected:
    void TearDown() override {
        FreeInterfaceArt();
        ArtTest::TearDown();
    }
    // Writes the pieces for both screen sizes, so what gets loaded depends on the loader's choice
    // and not on what is there. The pictures are tiny because the tests look at presence and
    // colour tables, not at sizes.
    void WriteAll() {
        for (const char* name :
             {"CrystalR",   "CrystalL",    "HeadsR",     "HeadsL",     "CommandBarR", "CommandBarL",
              "CommandDnR", "CommandEmpR", "HumanBackL", "HumanBackR", "TextBackL",   "TextBackR",
              "BookOpened", "BookClosed",  "BackPackOp", "BackPackCl", "HumanMode",   "TextMode",
              "diskette",   "ar1",         "ar2",        "ar3",        "ar4",         "SpellBook",
              "SpellBack",  "Ball",        "InvFrame",   "InvArrow1",  "InvArrow2",   "InvArrow3",
              "InvArrow4",  "backinv",     "spb1024l",   "spb1024r",   "extra1024l",  "extra1024r",
              "inv1024l",   "inv1024r",    "spb800l",    "spb800r",    "extra800l",   "extra800r",
              "t_back",     "server",      "MiniMapData"})
            WriteBmp24(std::string("graphics/interface/") + name + ".bmp", 2, 2);
        const spritec::Palette grey = Grey();
        for (const char* name :
             {"graphics/backpack/sprites.256", "graphics/backpack/spritesb.256",
              "graphics/interface/lm.256", "graphics/interface/scrlbars.256",
              "graphics/interface/radiob.256", "graphics/interface/t_border.256",
              "graphics/interface/heroback/backm.256", "graphics/interface/heroback/backf.256"})
            WriteSet(name, 2, 4, 3, spritec::SetKind::Sprite256, &grey);
        WriteSet("graphics/interface/money/money.16a", 1, 4, 4, spritec::SetKind::A16, &grey);
        WriteBmp8("graphics/interface/test256.bmp", 8, 8, 3, grey);
    }
    // Which of the height-dependent pictures are loaded, as a text.
    static std::string Variants() {
        const CInterfaceArt& a = InterfaceArt;
        std::string s;
        // The first element names std::pair and the plain braces after it take their type from it.
        // The order here fixes the order of names in the strings the test compares.
        for (const auto& [name, p] : {std::pair{"spb1024l ", &a.spb1024l},
                                      {"spb1024r ", &a.spb1024r},
                                      {"extra1024l ", &a.extra1024l},
                                      {"extra1024r ", &a.extra1024r},
                                      {"inv1024l ", &a.inv1024l},
                                      {"inv1024r ", &a.inv1024r},
                                      {"spb800l ", &a.spb800l},
                                      {"spb800r ", &a.spb800r},
                                      {"extra800l ", &a.extra800l},
                                      {"extra800r ", &a.extra800r}})
            if (*p)
                s += name;
        return s;
    }
};

TEST_F(InterfaceArtwork, TheVariantFollowsTheScreenHeight) {
    WriteAll();
    // 480 lines take none of these pieces, 481 to 600 the 800 set, and more the 1024 set. The
    // values 481 and 601 sit just past each limit, and each row differs from the one before it, so
    // each load also has to drop the previous variant.
    const struct {
        LONG height;
        const char* variants;
    } cases[] = {
        {480, ""},
        {600, "spb800l spb800r extra800l extra800r "},
        {768, "spb1024l spb1024r extra1024l extra1024r inv1024l inv1024r "},
        {481, "spb800l spb800r extra800l extra800r "},
        {601, "spb1024l spb1024r extra1024l extra1024r inv1024l inv1024r "},
    };
    for (const auto& c : cases) {
        ScreenHeight = c.height;
        // The counter adds up over a whole test, so it starts again for each height.
        arttest::g_pumps = 0;
        LoadInterfaceArt();
        EXPECT_EQ(Variants(), c.variants) << c.height;
        EXPECT_GE(arttest::g_pumps, 10) << c.height;
        // The pictures every height has.
        EXPECT_NE(InterfaceArt.crystalR, nullptr);
        EXPECT_NE(InterfaceArt.miniMapData, nullptr);
        EXPECT_NE(InterfaceArt.backM, nullptr);
        EXPECT_NE(InterfaceArt.testPicture, nullptr);
    }
    FreeInterfaceArt();
    EXPECT_EQ(InterfaceArt.crystalR, nullptr);
    EXPECT_EQ(InterfaceArtDataSize(), 0);
}

// The level count shows how a picture is drawn: 16 rows for those that follow the light, 1 for a
// plain table, 0 for no table.
TEST_F(InterfaceArtwork, ColourTablesAsEachPictureIsDrawn) {
    WriteAll();
    LoadInterfaceArt();
    EXPECT_EQ(InterfaceArt.backpackSprites->Palette().Levels(), 16);
    EXPECT_EQ(InterfaceArt.backpackOverlay->Palette().Levels(), 0);
    EXPECT_EQ(InterfaceArt.lm->Palette().Levels(), 1);
    EXPECT_EQ(InterfaceArt.scrlbars->Palette().Row(0)[200], PixelFormat.MakePixel(200, 200, 200));
    EXPECT_EQ(InterfaceArt.money->Palette().Levels(), 16);
    EXPECT_EQ(InterfaceArt.backF->Palette().Levels(), 1);
    EXPECT_EQ(InterfaceArt.testPicture->Palette().Levels(), 16);
    // Plain mode ignores the light; the sacks follow it.
    LightTint = {30, 30, 30};
    // Tables are rebuilt from the current LightTint at this call, so the tint has to be set first.
    // Grey 200 stays 200 in a plain table, and grey 100 becomes 100 + 30 = 130 in a lit one.
    ReconvertSpritePalettes();
    EXPECT_EQ(InterfaceArt.scrlbars->Palette().Row(0)[200], PixelFormat.MakePixel(200, 200, 200));
    EXPECT_EQ(InterfaceArt.backpackSprites->Palette().Row(8)[100],
              PixelFormat.MakePixel(130, 130, 130));
}

// extra800r belongs to the 600-line variant, so removing it stops a load at that height and no
// other in this test.
TEST_F(InterfaceArtwork, AMissingPictureEndsTheProgram) {
    WriteAll();
    ScreenHeight = 600;
    ASSERT_EQ(::remove((dir / "graphics/interface/extra800r.bmp").c_str()), 0);
    // Caught by hand and not with EXPECT_THROW, because the message must name the missing picture.
    try {
        LoadInterfaceArt();
        FAIL();
    } catch (const Fatal& e) {
        EXPECT_NE(std::string(e.what()).find("graphics\\interface\\extra800r.bmp"),
                  std::string::npos);
    }
    // At 480 lines the 800 pieces are never read.
    ScreenHeight = 480;
    // A load that was cut short must not keep a later one from working.
    LoadInterfaceArt();
    EXPECT_NE(InterfaceArt.ball, nullptr);
}

// --- The light change over everything, and the memory estimate

TEST_F(TerrainTileTable, ALightChangeRebuildsOnlyLoadedArt) {
    // This test borrows the terrain fixture, though it also loads objects and structures.
    WriteSheets(1u << 2);
    LoadTerrainTiles(1u << 2);
    // Two objects are listed, but rock gets no files and is never loaded. A rebuild that reached
    // for it would have nothing to work on.
    WriteReg("graphics/objects/objects.reg",
             "[Global]\nFileCount=2\n[Files]\nFile0=tree\nFile1=rock\n");
    const spritec::Palette grey = Grey();
    WriteSet("graphics/objects/tree.256", 1, 4, 3, spritec::SetKind::Sprite256, &grey);
    WriteSet("graphics/objects/treeb.256", 1);
    LoadObjectCatalogue();
    ObjectSpriteFiles[0]->Load();
    WriteReg("graphics/structures/structures.reg",
             "[Global]\nCount=1\n[Structure0]\nID=1\nFile=house\n");
    WriteSet("graphics/structures/house.256", 1, 4, 3, spritec::SetKind::Sprite256, &grey);
    WriteSet("graphics/structures/houseb.256", 1);
    LoadStructureCatalogue();
    StructureDescs[1]->Load();
    // Taken before the light change, to show that rebuilding the colour tables in place does not
    // change the estimate.
    const long long before = EstimateArtMemory();

    LightTint = {20, 0, 0};
    ReconvertSpritePalettes();
    // The tint is added to the red channel of the neutral row: 64 + 20 here, and 50 + 20 = 70 in
    // row 8 of the two sprite sets below.
    EXPECT_EQ(TerrainPalette->Row(64)[7], PixelFormat.MakePixel(64 + 20, 32, 16));
    EXPECT_EQ(ObjectSpriteFiles[0]->sprites->Palette().Row(8)[50],
              PixelFormat.MakePixel(70, 50, 50));
    EXPECT_EQ(StructureDescs[1]->sprites->Palette().Row(8)[50], PixelFormat.MakePixel(70, 50, 50));
    EXPECT_FALSE(ObjectSpriteFiles[1]->loaded); // not loaded, not touched
    EXPECT_EQ(EstimateArtMemory(), before);

    // The estimate: loaded sets and sheets with their allowances.
    const long long expected = 131072 + (ObjectSpriteFiles[0]->sprites->DataSize() + 8192) +
                               (StructureDescs[1]->sprites->DataSize() + 8192) +
                               4 * TerrainTiles[8]->DataSize() + 49152 + 160000 + 100000;
    // Group 2 starts at slot 2 * 4 = 8 and its four sheets have one size, so slot 8 counted four
    // times covers them. The unloaded rock adds nothing.
    EXPECT_EQ(before, expected);
    // The fixture's TearDown frees terrain alone, so these two catalogues have to be freed by
    // hand.
    FreeObjectCatalogue();
    FreeStructureCatalogue();
}

} // namespace
