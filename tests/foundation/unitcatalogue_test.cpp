/*
 * Checks how the object and unit catalogues are built from registry text and how the sprites,
 * palettes and frame sequences they describe come into use. Most tests write a catalogue into the
 * fixture's folder, load it and then inspect the global arrays, the entries and the collected log.
 * A bad entry costs only itself and a log line, while a missing catalogue or an unreadable palette
 * file raises an exception. Sprite files and unit colour tables wait for their first use, so
 * loading a catalogue does not prove that its sprites exist. The arrays are global, and the two
 * catalogue fixtures free them after each test.
 */
#include "foundation/catalogues/unitcatalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/catalogues/catalogue.h"
#include "foundation/graphics/artwork.h"
#include "tests/foundation/artfixture.h"

namespace {

using arttest::ArtTest;
using arttest::Fatal;

// Gives a braced list a vector type, which EXPECT_EQ needs because a template can't deduce a type
// from bare braces.
std::vector<DWORD> Seq(std::initializer_list<DWORD> v) {
    return v;
}

// --- Frame sequences

TEST(FrameSequence, PairsRepeatEachFrameByItsTime) {
    struct Case {
        std::vector<DWORD> times, frames, expected;
    };
    const Case cases[] = {
        {{2, 3}, {5, 6}, {5, 5, 6, 6, 6}},
        {{1, 1, 1}, {7}, {7}},    // the frames run out first
        {{1}, {4, 9, 9}, {4}},    // the times run out first
        {{0, 2}, {3, 8}, {8, 8}}, // a time of 0 adds nothing
        {{}, {1, 2}, {}},
    };
    for (const Case& c : cases) {
        // The old 99 must vanish even when nothing is added, as in the last case, so the function
        // has to clear its output before it starts.
        std::vector<DWORD> seq = {99};
        EXPECT_TRUE(BuildFrameSequence(c.times, c.frames, seq));
        EXPECT_EQ(seq, c.expected);
    }
}

TEST(FrameSequence, AHugeTimeIsCutInsteadOfFillingMemory) {
    std::vector<DWORD> seq;
    // Frame 1 takes three places and frame 2 fills the rest up to MaxFrameSequence, so frame 3 is
    // never reached. False reports the cut, yet the sequence built so far stays usable.
    EXPECT_FALSE(BuildFrameSequence({3, 0xFFFFFFFFu, 5}, {1, 2, 3}, seq));
    ASSERT_EQ(seq.size(), MaxFrameSequence);
    EXPECT_EQ(Seq({seq[0], seq[1], seq[2], seq[3]}), Seq({1, 1, 1, 2}));
    EXPECT_EQ(seq.back(), 2u);
}

// --- Object catalogue

class ObjectCatalogue : public ArtTest {
protected:
    // The catalogue is freed before the base fixture takes down what it was loaded from.
    void TearDown() override {
        FreeObjectCatalogue();
        ArtTest::TearDown();
    }
};

TEST_F(ObjectCatalogue, ChildrenInheritValuesButNotFileIdOrTexts) {
    WriteReg("graphics/objects/objects.reg",
             "[Global]\nFileCount=2\nObjectCount=4\n\n"
             "[Files]\nFile0=trees\nFile1=rocks\n\n"
             "[Object0]\nID=10\nFile=0\nIndex=3\nPhases=4\nWidth=64\nHeight=80\nCenterX=30\n"
             "CenterY=70\nAnimationTime=2,3\nAnimationFrame=5,6\nFireObject=2\nDeadObject=3\n"
             "InMapEditor=1\nDescText=Oak\n\n"
             "[Object1]\nParent=0\nIndex=7\n\n"
             "[Object2]\nParent=0\nFile=1\nAnimationFrame=1,2\nDeadObject=-1\n\n"
             "[Object3]\nFile=1\n");
    // An object's Parent is the position of an earlier entry, not its ID: Parent=0 means
    // [Object0], although that entry has ID 10.
    LoadObjectCatalogue();
    ASSERT_EQ(ObjectDescs.size(), 4u);
    ASSERT_EQ(ObjectSpriteFiles.size(), 2u);
    EXPECT_EQ(ObjectSpriteFiles[0]->path, "graphics\\objects\\trees");
    EXPECT_FALSE(ObjectSpriteFiles[0]->loaded);

    const CObjectDesc& base = *ObjectDescs[0];
    EXPECT_EQ(base.id, 10);
    // Times 2,3 with frames 5,6 give two 5s and three 6s, which makes a length of 5.
    EXPECT_EQ(base.sequence, Seq({5, 5, 6, 6, 6}));
    EXPECT_EQ(base.sequenceLength, 5);
    EXPECT_EQ(base.description, "Oak");

    const CObjectDesc& child = *ObjectDescs[1];
    // The index is the entry's own position, while the Index key of the section ends up in
    // firstFrame.
    EXPECT_EQ(child.index, 1);
    EXPECT_EQ(child.id, -1);   // not inherited
    EXPECT_EQ(child.file, -1); // the file is not inherited for objects
    EXPECT_EQ(child.firstFrame, 7);
    EXPECT_EQ(child.phases, 4);
    EXPECT_EQ(child.width, 64);
    EXPECT_EQ(child.height, 80);
    EXPECT_EQ(child.centerX, 30);
    EXPECT_EQ(child.centerY, 70);
    EXPECT_EQ(child.fireObject, 2);
    EXPECT_EQ(child.deadObject, 3);
    // The editor flag is another value that stays with the parent: it falls back to 0 although
    // [Object0] sets 1.
    EXPECT_EQ(child.inMapEditor, 0);
    // An object without a text gets a single space, where a unit gets an empty string.
    EXPECT_EQ(child.description, " ");
    // Both arrays come from the parent's section.
    EXPECT_EQ(child.sequence, Seq({5, 5, 6, 6, 6}));

    // Own frames with the parent section's times.
    const CObjectDesc& other = *ObjectDescs[2];
    EXPECT_EQ(other.file, 1);
    // The two arrays fall back separately: own frames 1,2 meet the parent's times 2,3, giving 1
    // twice and 2 three times.
    EXPECT_EQ(other.sequence, Seq({1, 1, 2, 2, 2}));
    // A written -1 counts as a value and wins over the parent's 3; only an absent key falls back.
    EXPECT_EQ(other.deadObject, -1);

    const CObjectDesc& plain = *ObjectDescs[3];
    EXPECT_EQ(plain.firstFrame, -1);
    EXPECT_EQ(plain.phases, -1);
    EXPECT_TRUE(plain.sequence.empty());
    EXPECT_EQ(plain.description, " ");
    EXPECT_TRUE(log.empty());
    EXPECT_GE(arttest::g_pumps, 4); // once per entry
}

TEST_F(ObjectCatalogue, ParentArraysComeFromItsSectionNotFromItsOwnParent) {
    // A grandchild falls back one level only: to its parent's section, which has no arrays.
    WriteReg("graphics/objects/objects.reg", "[Global]\nObjectCount=3\n\n"
                                             "[Object0]\nAnimationTime=1\nAnimationFrame=9\n\n"
                                             "[Object1]\nParent=0\n\n"
                                             "[Object2]\nParent=1\n");
    LoadObjectCatalogue();
    // [Object1] has no arrays of its own and takes time 1 and frame 9 from [Object0], one tick of
    // frame 9. That result lives in its entry, not in its section, so [Object2] finds nothing
    // there.
    EXPECT_EQ(ObjectDescs[1]->sequence, Seq({9}));
    EXPECT_TRUE(ObjectDescs[2]->sequence.empty());
}

TEST_F(ObjectCatalogue, SpriteFilesLoadOnFirstUseWithTheirColourTable) {
    WriteReg("graphics/objects/objects.reg",
             "[Global]\nFileCount=1\nObjectCount=1\n[Files]\nFile0=trees\n[Object0]\nFile=0\n");
    spritec::Palette pal{};
    // One known colour is enough to show that the table made on loading comes from the palette
    // inside the sprite file.
    pal[1] = {100, 50, 20};
    WriteSet("graphics/objects/trees.256", 3, 4, 3, spritec::SetKind::Sprite256, &pal);
    // The shadows are a second set beside the sprites, named by adding a b to the file name.
    WriteSet("graphics/objects/treesb.256", 3);
    LoadObjectCatalogue();
    CObjectSpriteFile* f = GetObjectSpriteFile(ObjectDescs[0]->file);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->sprites, nullptr);
    f->Load();
    ASSERT_TRUE(f->loaded);
    EXPECT_EQ(f->sprites->FrameCount(), 3);
    EXPECT_EQ(f->shadows->FrameCount(), 3);
    ASSERT_EQ(f->sprites->Palette().Levels(), 16);
    // Row 8 of the 16 levels holds the unchanged colour. Comparing with MakePixel keeps the test
    // independent of the pixel format in use.
    EXPECT_EQ(f->sprites->Palette().Row(8)[1], PixelFormat.MakePixel(100, 50, 20));
    FreeObjectCatalogue();
    EXPECT_TRUE(ObjectSpriteFiles.empty());
    // An index past the end of the list gives null instead of an error, also once the list is
    // empty.
    EXPECT_EQ(GetObjectSpriteFile(0), nullptr);
}

TEST_F(ObjectCatalogue, AMissingSpriteFileEndsTheProgramOnFirstUse) {
    WriteReg("graphics/objects/objects.reg", "[Global]\nFileCount=1\n[Files]\nFile0=gone\n");
    // This succeeds although no such sprite file exists, because loading the catalogue only
    // records the path.
    LoadObjectCatalogue();
    try {
        ObjectSpriteFiles[0]->Load();
        FAIL() << "loaded a missing file";
    } catch (const Fatal& e) {
        EXPECT_NE(std::string(e.what()).find("graphics\\objects\\gone.256"), std::string::npos);
    }
}

TEST_F(ObjectCatalogue, BadEntriesLeaveAHoleAtTheirIndex) {
    WriteReg("graphics/objects/objects.reg",
             "[Global]\nFileCount=1\nObjectCount=6\n[Files]\nFile0=trees\n"
             "[Object0]\nIndex=1\n"
             "[Object1]\nParent=4\n" // not loaded yet
             "[Object2]\nDescText=A description of more than thirty letters\n"
             "[Object3]\nFile=7\n"     // no such sprite file
             "[Object4]\nIndex=many\n" // a text where a number goes
             "[Object5]\nParent=0\n");
    LoadObjectCatalogue();
    ASSERT_EQ(ObjectDescs.size(), 6u);
    EXPECT_NE(ObjectDescs[0], nullptr);
    // Entry 1 fails because its parent 4 comes later in the file; parents have to be loaded first.
    // Entries 2 to 4 fail on the text length, the sprite file number and the value type.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(GetObjectDesc(i), nullptr) << i;
    ASSERT_NE(GetObjectDesc(5), nullptr); // indexes after the holes keep their place
    EXPECT_EQ(ObjectDescs[5]->index, 5);
    // The parent of entry 5 is entry 0, whose Index=1 is inherited, so holes in between do not
    // disturb parent numbers.
    EXPECT_EQ(ObjectDescs[5]->firstFrame, 1);
    // Four skipped entries make four log lines; the last check below finds the catalogue's path
    // inside one of them.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(Logged("[Object1] \"Parent\" 4 is not an object loaded before it; entry skipped"));
    EXPECT_TRUE(Logged("[Object2] \"DescText\" is longer than 30 characters"));
    EXPECT_TRUE(Logged("[Object3] \"File\" 7 is not a sprite file"));
    EXPECT_TRUE(Logged("[Object4]"));
    EXPECT_TRUE(Logged("graphics\\objects\\objects.reg"));
}

TEST_F(ObjectCatalogue, CountsAreHeldToWhatMapDataCanName) {
    WriteReg("graphics/objects/objects.reg",
             "[Global]\nFileCount=-3\nObjectCount=100000000\n[Object0]\nIndex=2\n");
    LoadObjectCatalogue();
    EXPECT_TRUE(ObjectSpriteFiles.empty());
    // The count is cut to the limit rather than refused, so entries below it still get their
    // slots. A negative count acts as zero.
    EXPECT_EQ(ObjectDescs.size(), size_t(MaxObjectCount));
    EXPECT_TRUE(Logged("ObjectCount 100000000 is more than 256"));
    EXPECT_TRUE(Logged("FileCount -3 is negative"));
}

TEST_F(ObjectCatalogue, AMissingCatalogueRaises) {
    // Without the file there is nothing to skip entry by entry, so the load raises instead of
    // logging.
    EXPECT_THROW(LoadObjectCatalogue(), CRegException);
}

// --- Unit catalogue

class UnitCatalogue : public ArtTest {
protected:
    // Frees the units first, for the same reason as in the object fixture.
    void TearDown() override {
        FreeUnitCatalogue();
        ArtTest::TearDown();
    }
    // Sixteen human palettes: palette p has colour 164 = (10 p + 5, 100, 200 - 10 p).
    void WriteHumanPalettes() {
        // A palette is 256 entries of 4 bytes, 1024 in all, and the sixteen follow each other
        // without a header.
        std::vector<BYTE> bytes(16 * 1024, BYTE{0});
        for (int p = 0; p < 16; ++p) {
            // The bytes of an entry are blue, green, red and an unused 0. For p = 3 the entry
            // starts at 3072 + 656 = 3728 and holds 170, 100, 35.
            BYTE* e = bytes.data() + p * 1024 + 164 * 4;
            e[0] = BYTE(200 - 10 * p);
            e[1] = 100;
            e[2] = BYTE(10 * p + 5);
            // Colour 7 is red 90, green 60, blue 30 in every palette. Its unequal channels make
            // the conversion to grey visible in a later test.
            BYTE* grey = bytes.data() + p * 1024 + 7 * 4;
            grey[0] = 30, grey[1] = 60, grey[2] = 90;
        }
        dir.Write("graphics/units/humans/human.pal", bytes);
    }
    // The human palettes have to be in place before the load, since the unit catalogue reads them
    // along with its entries, even when it has no units.
    void Load(const std::string& text) {
        WriteReg("graphics/units/units.reg", text);
        WriteHumanPalettes();
        LoadUnitCatalogue();
    }
};

TEST_F(UnitCatalogue, ChildrenInheritTheFileAndAllValuesButIdAndText) {
    Load("[Global]\nFileCount=2\nUnitCount=3\n[Files]\nFile0=heroes\\unarmed\\sprites\n"
         "File1=monsters\\wolf\\sprites\n"
         "[Unit0]\nID=1\nFile=0\nIndex=0\nMovePhases=4\nMoveBeginPhases=1\nAttackPhases=3\n"
         "DyingPhases=3\nBonePhases=1\nIdlePhases=2\nWidth=48\nHeight=56\nCenterX=24\n"
         "CenterY=50\nMoveAnimTime=1,1,1,1\nMoveAnimFrame=0,1,2,3\nAttackAnimTime=2,2,2\n"
         "AttackAnimFrame=0,1,2\nIdleAnimTime=5,5\nIdleAnimFrame=0,1\nSelectionX1=10\n"
         "SelectionY1=5\nSelectionX2=38\nSelectionY2=50\nDying=1\nSound=20,21,22,23\n"
         "TileSize=1\nProjectile=3\nInfoPicture=peasant\nShootOffset=1,2,3\nShootDelay=4\n"
         "AttackDelay=5\nZ=0\nFlip=1\nDescText=Peasant\n"
         "[Unit1]\nID=37\nParent=1\nMoveAnimFrame=3,2,1,0\nZ=12\n"
         "[Unit2]\nID=64\nFile=1\nParent=37\n");
    // The array is indexed by ID, so the highest ID, 64, makes it 65 long. Parent is an ID here as
    // well, unlike in the object catalogue.
    ASSERT_EQ(UnitDescs.size(), 65u);
    const CUnitDesc& child = *GetUnitDesc(37);
    EXPECT_EQ(child.id, 37);
    EXPECT_EQ(child.index, 1);
    EXPECT_EQ(child.file, 0); // units inherit the file
    EXPECT_EQ(child.movePhases, 4);
    EXPECT_EQ(child.moveBeginPhases, 1);
    EXPECT_EQ(child.attackPhases, 3);
    EXPECT_EQ(child.dyingPhases, 3);
    EXPECT_EQ(child.bonePhases, 1);
    EXPECT_EQ(child.idlePhases, 2);
    EXPECT_EQ(child.width, 48);
    EXPECT_EQ(child.centerY, 50);
    EXPECT_EQ(child.selectionX2, 38);
    EXPECT_EQ(child.dying, 1);
    EXPECT_EQ(child.projectile, 3);
    EXPECT_EQ(child.shootDelay, 4);
    EXPECT_EQ(child.attackDelay, 5);
    EXPECT_EQ(child.flip, 1);
    EXPECT_EQ(child.z, 12);
    EXPECT_EQ(child.description, ""); // not inherited
    // Arrays and the picture name fall back to the parent's section.
    EXPECT_EQ(child.moveSequence, Seq({3, 2, 1, 0}));
    // Times 2,2,2 stretch frames 0,1,2 to two ticks each, six in all.
    EXPECT_EQ(child.attackSequence, Seq({0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(child.attackSequenceLength, 6);
    EXPECT_EQ(child.idleSequence, Seq({0, 0, 0, 0, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(child.sounds, Seq({20, 21, 22, 23}));
    EXPECT_EQ(child.shootOffsets, Seq({1, 2, 3}));
    EXPECT_EQ(child.infoPicture, "peasant");

    // The grandchild's fallback is its parent's section (Unit1), which has move frames but no
    // move times: the times come from nowhere.
    const CUnitDesc& wolf = *GetUnitDesc(64);
    // The entry's own File=1 wins over the file 0 that its parent had inherited.
    EXPECT_EQ(wolf.file, 1);
    EXPECT_EQ(wolf.z, 12);
    EXPECT_TRUE(wolf.moveSequence.empty());
    // Unit 37 does have sounds, but they came from the section of unit 1. Its own section names
    // none, so the fallback ends there.
    EXPECT_TRUE(wolf.sounds.empty());
    EXPECT_EQ(wolf.infoPicture, "");
}

TEST_F(UnitCatalogue, DefaultsWithoutAParent) {
    Load("[Global]\nUnitCount=1\n[Unit0]\nID=2\n");
    CUnitDesc& d = *GetUnitDesc(2);
    EXPECT_EQ(d.file, -1);
    EXPECT_EQ(d.movePhases, -1);
    // Not every missing number becomes -1: the idle phases and the palette count start at 0 and
    // the tile size at 1.
    EXPECT_EQ(d.idlePhases, 0);
    EXPECT_EQ(d.tileSize, 1);
    EXPECT_EQ(d.selectionY2, -1);
    EXPECT_EQ(d.paletteCount, 0);
    EXPECT_EQ(d.GetPalette(0), nullptr);
    EXPECT_TRUE(d.moveSequence.empty());
}

TEST_F(UnitCatalogue, IdsIndexTheArrayAndLeaveHoles) {
    Load("[Global]\nUnitCount=2\n[Unit0]\nID=40\n[Unit1]\nID=33\n");
    ASSERT_EQ(UnitDescs.size(), 41u);
    // Exactly the two used IDs give an entry. The unused slots between them stay null, so callers
    // must expect null inside the range as well as outside it.
    for (int id = 0; id <= 40; ++id)
        EXPECT_EQ(GetUnitDesc(id) != nullptr, id == 40 || id == 33) << id;
    EXPECT_EQ(GetUnitDesc(41), nullptr);
    EXPECT_EQ(GetUnitDesc(-1), nullptr);
    // ID 40 belongs to the first section, hence index 0: the index follows the file order and not
    // the ID.
    EXPECT_EQ(GetUnitDesc(40)->index, 0);
}

TEST_F(UnitCatalogue, PalettesAreReadFromTheSpriteFilesFolder) {
    WritePaletteFile("graphics/units/monsters/wolf/palette.pal", 10, 20, 30);
    WritePaletteFile("graphics/units/monsters/wolf/palette2.pal", 40, 50, 60);
    // Files of other folders, and a third palette the entry doesn't ask for.
    WritePaletteFile("graphics/units/palette.pal", 1, 1, 1);
    WritePaletteFile("graphics/units/monsters/wolf/palette3.pal", 7, 7, 7);
    Load("[Global]\nFileCount=1\nUnitCount=2\n[Files]\nFile0=monsters\\wolf\\sprites\n"
         "[Unit0]\nID=64\nFile=0\nPalette=2\n[Unit1]\nID=65\nParent=64\n");
    // Unit 65 has neither File nor Palette of its own. It inherits both and so gets the same two
    // palettes as its parent.
    for (int id : {64, 65}) {
        CUnitDesc& d = *GetUnitDesc(id);
        ASSERT_EQ(d.paletteCount, 2);
        ASSERT_NE(d.rawPalettes[0], nullptr);
        ASSERT_NE(d.rawPalettes[1], nullptr);
        // The slot past the count stays empty although palette3.pal exists, because the count in
        // the entry decides what is read.
        EXPECT_EQ(d.rawPalettes[2], nullptr);
        // Entry i of palette.pal is (10 + i, 20, 30) as blue, green, red, 0.
        EXPECT_EQ((*d.rawPalettes[0])[4 * 3 + 2], 13);
        EXPECT_EQ((*d.rawPalettes[0])[4 * 3 + 1], 20);
        // Entry 3 starts at byte 12 and its red is at byte 14. The second palette begins at red
        // 40, so 40 + 3 = 43.
        EXPECT_EQ((*d.rawPalettes[1])[4 * 3 + 2], 43);
        // Colour tables are built on first use.
        EXPECT_EQ(d.palettes[1]->Table(), nullptr);
        // GetPalette builds the table that was still null above, and answers null for a number not
        // below the count.
        const CGamePalette* p = d.GetPalette(1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Levels(), 16);
        EXPECT_EQ(p->Row(8)[3], PixelFormat.MakePixel(43, 50, 60));
        EXPECT_EQ(d.GetPalette(2), nullptr);
    }
}

TEST_F(UnitCatalogue, AMissingOrShortPaletteFileRaisesAndLeavesNothingLoaded) {
    WriteReg("graphics/units/units.reg",
             "[Global]\nFileCount=1\nUnitCount=1\n[Files]\nFile0=monsters\\bat\\sprites\n"
             "[Unit0]\nID=76\nFile=0\nPalette=1\n");
    WriteHumanPalettes();
    EXPECT_THROW(LoadUnitCatalogue(), CFileException);
    // The failure leaves no partly filled array behind, so the same test can simply load again.
    EXPECT_TRUE(UnitDescs.empty());
    // 600 bytes are fewer than the 1024 of a full palette, so reading runs into the end of the
    // file.
    dir.Write("graphics/units/monsters/bat/palette.pal", std::string(600, 'x'));
    try {
        LoadUnitCatalogue();
        FAIL() << "a short palette file loaded";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        EXPECT_EQ(e.m_strFileName, "graphics\\units\\monsters\\bat\\palette.pal");
    }
    // The human palette file itself is good; the failed load of a unit's palette still leaves none
    // of them in memory.
    EXPECT_TRUE(HumanPalettes.empty());
}

TEST_F(UnitCatalogue, HumanPalettesAndPlayerColourRamps) {
    // Without a tint the colours keep their file values, which the exact comparisons below depend
    // on.
    LightTint = {0, 0, 0};
    Load("[Global]\nUnitCount=0\n");
    ASSERT_EQ(HumanPalettes.size(), 17u);
    for (int p = 0; p < 16; ++p) {
        const CGamePalette& pal = *HumanPalettes[size_t(p)];
        ASSERT_EQ(pal.Levels(), 16);
        // Level 8 is the colour itself (mode 2).
        EXPECT_EQ(pal.Row(8)[164], PixelFormat.MakePixel(10 * p + 5, 100, 200 - 10 * p));
        // Two neighbouring ramp steps share a level: steps 0 and 1 use row 15, steps 2 and 3 row
        // 14, and steps 14 and 15 row 8. Step 14 therefore shows the plain colour of the player.
        for (int y = 0; y < 16; ++y)
            EXPECT_EQ(PlayerColourRamps[p][y], pal.Row(15 - y / 2)[164]) << p << " " << y;
        EXPECT_EQ(PlayerColourRamps[p][14], PixelFormat.MakePixel(10 * p + 5, 100, 200 - 10 * p));
        EXPECT_EQ(PlayerColourRamps[p][0], PlayerColourRamps[p][1]);
        EXPECT_NE(PlayerColourRamps[p][1], PlayerColourRamps[p][2]);
    }
    // The seventeenth is palette 0 in grey.
    const CGamePalette& grey = *HumanPalettes[16];
    int r, g, b;
    // Colour 7 went in with three different channels, so equal ones here can only come from the
    // grey conversion. The check that red is above 0 keeps plain black from passing.
    PixelFormat.SplitPixel(grey.Row(0)[7], &r, &g, &b);
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b);
    EXPECT_GT(r, 0);
    EXPECT_EQ(GetHumanPalette(17), nullptr);
}

TEST_F(UnitCatalogue, ALightChangeRebuildsHumanPalettesAndDropsUnitTables) {
    WritePaletteFile("graphics/units/m/palette.pal", 10, 20, 30);
    Load("[Global]\nFileCount=1\nUnitCount=1\n[Files]\nFile0=m\\sprites\n"
         "[Unit0]\nID=5\nFile=0\nPalette=1\n");
    // The pointer is kept to show below that a rebuild refills the same object, so holders of a
    // human palette need not fetch it again.
    const CGamePalette* human = HumanPalettes[3].get();
    const WORD before = PlayerColourRamps[3][14];
    CUnitDesc& d = *GetUnitDesc(5);
    // The unit's table has to exist before the light changes; otherwise the null check further
    // down would pass without anything having been dropped.
    ASSERT_NE(d.GetPalette(0), nullptr);
    LightTint = {40, 0, 0};
    // Reset after the load, so that the count covers the rebuild alone.
    arttest::g_pumps = 0;
    ReconvertSpritePalettes();
    EXPECT_GE(arttest::g_pumps, 2);
    EXPECT_EQ(HumanPalettes[3].get(), human); // rebuilt in place
    // Palette 3 has red 10 * 3 + 5 = 35 at colour 164; the tint adds 40 and leaves green and blue
    // alone.
    EXPECT_EQ(human->Row(8)[164], PixelFormat.MakePixel(35 + 40, 100, 170));
    EXPECT_NE(PlayerColourRamps[3][14], before);
    EXPECT_EQ(PlayerColourRamps[3][14], human->Row(8)[164]);
    EXPECT_EQ(d.palettes[0]->Table(), nullptr); // dropped
    // The next request builds the table anew from the raw palette, now with the tint: red 10 + 40
    // = 50.
    EXPECT_EQ(d.GetPalette(0)->Row(8)[0], PixelFormat.MakePixel(10 + 40, 20, 30));
}

TEST_F(UnitCatalogue, SpriteFilesLoadLazilyAndUnloadBetweenBattles) {
    WriteSet("graphics/units/heroes/mage/sprites.256", 5);
    WriteSet("graphics/units/heroes/mage/spritesb.256", 5);
    Load("[Global]\nFileCount=1\nUnitCount=1\n[Files]\nFile0=heroes\\mage\\sprites\n"
         "[Unit0]\nID=35\nFile=0\n");
    CUnitSpriteFile* f = GetUnitSpriteFile(GetUnitDesc(35)->file);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->path, "graphics\\units\\heroes\\mage\\sprites");
    EXPECT_FALSE(f->loaded);
    f->Load();
    ASSERT_TRUE(f->loaded);
    EXPECT_EQ(f->sprites->FrameCount(), 5);
    EXPECT_EQ(f->shadows->FrameCount(), 5);
    EXPECT_EQ(f->sprites->Palette().Levels(), 0); // drawn with other palettes
    // Only the sprite sets are released. The entry itself stays, so f remains valid and can be
    // loaded again.
    UnloadUnitSpriteFiles();
    EXPECT_FALSE(f->loaded);
    EXPECT_EQ(f->sprites, nullptr);
    f->Load();
    EXPECT_TRUE(f->loaded);
}

TEST_F(UnitCatalogue, BadEntriesAreSkippedAndTheRestLoads) {
    Load("[Global]\nFileCount=2\nUnitCount=11\n[Files]\nFile0=a\\sprites\n"
         "[Unit0]\nMovePhases=4\n"  // no ID
         "[Unit1]\nID=2000000000\n" // absurd ID
         "[Unit2]\nID=-7\n"
         "[Unit3]\nID=3\nPalette=5\n"
         "[Unit4]\nID=4\nParent=9\n" // not loaded (yet)
         "[Unit5]\nID=5\nInfoPicture=sixteen_letters_\n"
         "[Unit6]\nID=6\nDescText=a description of thirty-two chars\n"
         "[Unit7]\nID=7\nFile=1\n"        // File1 is missing in [Files]
         "[Unit8]\nID=8\nPalette=1\n"     // palettes without a sprite folder
         "[Unit9]\nID=9\nFile=0\nZ=1.5\n" // wrong type
         "[Unit10]\nID=10\nFile=0\nDescText=thirty-one characters, this one\n");
    // The highest accepted ID is 10, which makes 11 slots. The ID is checked before the array
    // grows.
    ASSERT_EQ(UnitDescs.size(), 11u); // no huge array for the huge ID
    for (int id = 0; id < 10; ++id)
        EXPECT_EQ(GetUnitDesc(id), nullptr) << id;
    // Its text has 31 characters, exactly the limit, so the limit itself is still allowed.
    ASSERT_NE(GetUnitDesc(10), nullptr);
    EXPECT_EQ(GetUnitDesc(10)->description, "thirty-one characters, this one");
    EXPECT_TRUE(Logged("[Unit0] it has no \"ID\"; entry skipped"));
    EXPECT_TRUE(Logged("[Unit1] \"ID\" 2000000000 is outside 0..4095"));
    EXPECT_TRUE(Logged("[Unit2] \"ID\" -7 is outside"));
    EXPECT_TRUE(Logged("[Unit3] \"Palette\" 5 is outside 0..4"));
    EXPECT_TRUE(Logged("[Unit4] \"Parent\" 9 is not a unit loaded before it"));
    EXPECT_TRUE(Logged("[Unit5] \"InfoPicture\" is longer than 15 characters"));
    EXPECT_TRUE(Logged("[Unit6] \"DescText\" is longer than 31 characters"));
    EXPECT_TRUE(Logged("[Files] File1 is missing"));
    EXPECT_TRUE(Logged("[Unit7] \"File\" 1 names no usable sprite file"));
    EXPECT_TRUE(Logged("[Unit8] it has palettes but no sprite file"));
    EXPECT_TRUE(Logged("[Unit9]"));
    // Ten skipped units give ten lines, and the missing File1 adds one of its own before the unit
    // that names it is refused.
    EXPECT_EQ(log.size(), 11u);
    // The human palettes still load.
    EXPECT_EQ(HumanPalettes.size(), 17u);
}

TEST_F(UnitCatalogue, ASecondEntryWithTheSameIdReplacesTheFirst) {
    Load("[Global]\nUnitCount=2\n[Unit0]\nID=3\nWidth=10\n[Unit1]\nID=3\nWidth=20\n");
    EXPECT_EQ(GetUnitDesc(3)->width, 20);
    // The index shows that the whole entry was replaced, not just its width. The log line is a
    // notice; nothing is skipped.
    EXPECT_EQ(GetUnitDesc(3)->index, 1);
    EXPECT_TRUE(Logged("[Unit1] ID 3 replaces an earlier entry"));
}

TEST_F(UnitCatalogue, AnOverLongSpriteFileNameIsNotUsed) {
    Load("[Global]\nFileCount=1\nUnitCount=1\n[Files]\nFile0=" + std::string(256, 'a') +
         "\n[Unit0]\nID=1\nFile=0\n");
    // The name is one character over the limit. Its slot stays null, and the unit that names file
    // 0 is then skipped as well.
    EXPECT_EQ(GetUnitSpriteFile(0), nullptr);
    EXPECT_EQ(GetUnitDesc(1), nullptr);
    EXPECT_TRUE(Logged("[Files] File0 is longer than 255 characters"));
}

TEST_F(UnitCatalogue, CopiesTakeTheScalarHeadOnly) {
    Load("[Global]\nUnitCount=1\n[Unit0]\nID=1\nIndex=4\nMovePhases=6\nIdlePhases=2\n"
         "Width=50\nMoveAnimTime=1\nMoveAnimFrame=1\n");
    // The copy keeps the values up to the phase counts. From the width on, members get their
    // defaults, so a copy can't stand in for the full entry.
    const CUnitDesc copy(*GetUnitDesc(1));
    EXPECT_EQ(copy.id, 1);
    EXPECT_EQ(copy.firstFrame, 4);
    EXPECT_EQ(copy.movePhases, 6);
    EXPECT_EQ(copy.idlePhases, 2);
    EXPECT_EQ(copy.width, -1);
    EXPECT_TRUE(copy.moveSequence.empty());
}

} // namespace
