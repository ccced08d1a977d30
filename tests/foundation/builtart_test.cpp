// The sample art set as the build made it (graphics.res): every catalogue loads with the real
// image loaders, and every set holds the frames its entries draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/catalogue.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/artwork.h"
#include "foundation/graphics/display.h"
#include "foundation/text/texttable.h"
#include "platform/msgbox.h"
#include "tests/support/tempdir.h"

namespace {

// The hook set in SetUp throws this in place of a fatal message, so a loader's fatal error unwinds
// out of the test body and gtest reports its text as a failure.
struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The catalogue log hook is a lambda without captures and can't hold the fixture, so it finds the
// running test's list through this pointer. It is set only between SetUp and TearDown.
std::vector<std::string>* g_lines = nullptr;

class BuiltArt : public ::testing::Test {
protected:
    // The order matters: the video backend is chosen before InitDisplay, and the archives are
    // mounted only after the file system has been swapped.
    void SetUp() override {
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::UseHeadlessVideo();
        ASSERT_EQ(InitDisplay(), TRUE);
        // ReplaceFileSystem hands back the file system that was in use. The fixture owns it until
        // TearDown puts it back, so the archives mounted here don't reach later tests.
        saved =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("graphics.res");
        MountArchive("main.res");
        savedFatal = platform::SetFatalHook([](const char* text) { throw Fatal(text); });
        // Set before the hook below is installed, because the hook dereferences it. TearDown goes
        // the other way round: the hook goes first, then the pointer.
        g_lines = &lines;
        savedLog = SetCatalogueLogHook([](const char* line) { g_lines->push_back(line); });
    }
    // The art is freed while the display, file system and hooks it was loaded under are still in
    // place; only then are those put back. The tint is cleared because the light test changes this
    // global, and a later test would otherwise convert its palettes with it.
    void TearDown() override {
        FreeUnitCatalogue();
        FreeObjectCatalogue();
        FreeProjectileCatalogue();
        FreeStructureCatalogue();
        FreeTerrainTiles();
        FreeInterfaceArt();
        SetCatalogueLogHook(savedLog);
        g_lines = nullptr;
        platform::SetFatalHook(savedFatal);
        ReplaceFileSystem(std::move(saved));
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
        LightTint = {0, 0, 0};
    }

    // What the catalogues logged while loading. The tests take an empty list as the sign that a
    // catalogue found nothing to complain about.
    std::vector<std::string> lines;
    std::unique_ptr<CFileSystem> saved;
    FatalHook savedFatal;
    CatalogueLogHook savedLog;
};

// Frames a unit entry's layout draws (nine standing facings and five directions with Flip).
int UnitFrames(const CUnitDesc& d) {
    // A phase count below zero counts as no frames; without the clamp it would take frames off the
    // total.
    auto z = [](int v) { return std::max(v, 0); };
    const int b = d.flip ? 9 : 16, n = d.flip ? 5 : 8;
    const int m = z(d.movePhases) + z(d.moveBeginPhases);
    // Idle and bone phases are not added up: only the larger count takes room. With flip, 8 move,
    // 6 attack, 4 dying, 2 idle and 3 bone phases give 9 + 5 * 18 + 5 * 3 = 114 frames; without
    // flip the same entry needs 16 + 8 * 18 + 8 * 3 = 184.
    return b + n * (m + z(d.attackPhases) + z(d.dyingPhases)) +
           n * std::max(z(d.idlePhases), z(d.bonePhases));
}

TEST_F(BuiltArt, UnitCatalogueSetsHoldEveryFrameTheirEntriesDraw) {
    LoadUnitCatalogue();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(lines.empty()) << lines.front();
    ASSERT_EQ(HumanPalettes.size(), 17u);
    // The heroes and a handful of others.
    for (int id : {1, 3, 14, 23, 24, 33, 34, 35, 36, 37, 44, 64, 67, 70, 74, 75, 76, 78})
        ASSERT_NE(GetUnitDesc(id), nullptr) << id;
    // Empty slots in UnitDescs are skipped, so the loop alone would pass on a catalogue without
    // entries. The count checked after it rules that out.
    int checked = 0;
    for (auto& d : UnitDescs) {
        if (!d)
            continue;
        CUnitSpriteFile* file = GetUnitSpriteFile(d->file);
        ASSERT_NE(file, nullptr) << d->id;
        // The pictures are read here, not by the catalogue load. The checks below dereference
        // sprites and shadows, hence the ASSERT on loaded.
        file->Load();
        ASSERT_TRUE(file->loaded);
        // At least, not exactly: a file may hold more frames than this entry draws. The shadow
        // set, however, must match the sprite set frame for frame.
        EXPECT_GE(file->sprites->FrameCount(), UnitFrames(*d)) << file->path;
        EXPECT_EQ(file->shadows->FrameCount(), file->sprites->FrameCount()) << file->path;
        EXPECT_EQ(file->sprites->GetWidth(0), d->width) << file->path;
        EXPECT_EQ(file->sprites->GetHeight(0), d->height) << file->path;
        // Sequence values are phase numbers counted from 0, so each must be below its phase count.
        // Where that count is 0 or negative the limit is 0, and a sequence with a 0 in it fails.
        for (DWORD f : d->moveSequence)
            EXPECT_LT(LONG(f), std::max(d->movePhases, 0)) << d->id;
        for (DWORD f : d->attackSequence)
            EXPECT_LT(LONG(f), std::max(d->attackPhases, 0)) << d->id;
        for (DWORD f : d->idleSequence)
            EXPECT_LT(LONG(f), std::max(d->idlePhases, 0)) << d->id;
        // The falling entry has falling frames and remains.
        const CUnitDesc* dying = GetUnitDesc(d->dying);
        // Falling is checked on the entry that d->dying names, which need not be d itself. An
        // entry can therefore have no dying phases of its own, provided the one it points to has
        // some.
        ASSERT_NE(dying, nullptr) << d->id;
        EXPECT_GT(dying->dyingPhases, 0) << d->id;
        for (int k = 0; k < d->paletteCount; ++k)
            EXPECT_NE(d->GetPalette(k), nullptr) << d->id;
        ++checked;
    }
    EXPECT_GE(checked, 30);
    // Heroes are drawn in their owner's colours; monsters bring their own palettes.
    EXPECT_EQ(GetUnitDesc(33)->paletteCount, 0);
    // A palette count of 0 is valid and makes the palette loop above do nothing; this pair of
    // checks holds one entry of each sort.
    EXPECT_EQ(GetUnitDesc(64)->paletteCount, 2);
    // Sixteen distinct player colours.
    std::set<WORD> colours;
    // The set drops repeats, so its size is the number of different values. One shade, entry 15,
    // is taken from each ramp; two players sharing it would bring the size below 16.
    for (int p = 0; p < HumanPaletteCount; ++p)
        colours.insert(PlayerColourRamps[p][15]);
    EXPECT_EQ(colours.size(), 16u);
    UnloadUnitSpriteFiles();
}

// Builds the folder names from an armour part and a weapon part and opens both pictures in each.
// The materials are loaded first because MaterialPaths supplies one of the armour parts.
TEST_F(BuiltArt, EveryComposedHeroFolderHasItsSets) {
    LoadMaterials();
    LoadUnitCatalogue();
    CTextTable weapons;
    weapons.Load("main\\text\\heropicture.txt");
    std::set<std::string> folders;
    for (int i = 0; i < weapons.Count(); ++i) {
        // Each text names two folders, the plain one and one with an underscore added. Texts that
        // occur more than once in the table collapse in the set, so no folder is loaded twice for
        // the same armour.
        const std::string w = weapons.GetText(i);
        folders.insert(w);
        folders.insert(w + "_");
    }
    folders.insert("mage");
    // Unit 1 sets the layout for all the composed folders. Their frame counts must equal it
    // exactly, in the body and in the overlay, unlike the catalogue test, which accepts extra
    // frames.
    const int layout = UnitFrames(*GetUnitDesc(1));
    for (const std::string& armour : {MaterialPaths.at(0), std::string("heroes_l")})
        for (const std::string& weapon : folders) {
            const std::string base = "graphics\\units\\" + armour + "\\" + weapon + "\\sprites";
            CSprite256 body((base + ".256").c_str());
            CSprite256 overlay((base + "b.256").c_str());
            EXPECT_EQ(body.FrameCount(), layout) << base;
            EXPECT_EQ(overlay.FrameCount(), layout) << base;
        }
}

TEST_F(BuiltArt, ObjectCatalogueFramesAndSuccessors) {
    LoadObjectCatalogue();
    EXPECT_TRUE(lines.empty());
    ASSERT_FALSE(ObjectDescs.empty());
    // Both links are optional in an entry, so the checks on them could all be skipped. These
    // counts, tested after the loop, show that some entries really had them.
    int burnable = 0, breakable = 0;
    for (auto& d : ObjectDescs) {
        // Unlike the unit, projectile and structure lists, this one may have no empty slots.
        ASSERT_NE(d, nullptr);
        CObjectSpriteFile* file = GetObjectSpriteFile(d->file);
        ASSERT_NE(file, nullptr) << d->index;
        file->Load();
        EXPECT_EQ(file->sprites->Palette().Levels(), 16);
        // A negative first frame counts as 0. Sequence values are offsets from it: with a first
        // frame of 4, the sequence 0, 1, 2 draws frames 4, 5 and 6, so the file needs at least 7.
        const LONG first = std::max(d->firstFrame, 0);
        EXPECT_LT(first, file->sprites->FrameCount());
        for (DWORD f : d->sequence)
            EXPECT_LT(first + LONG(f), file->sprites->FrameCount()) << d->index;
        EXPECT_EQ(file->sprites->GetWidth(first), d->width);
        EXPECT_EQ(file->sprites->GetHeight(first), d->height);
        // -2 marks an object with the other nature sound, not a burning form.
        if (d->fireObject >= 0) {
            ++burnable;
            EXPECT_NE(GetObjectDesc(d->fireObject), nullptr) << d->index;
        }
        // Here -1 means that nothing is left behind. Any other value must lead to an entry that
        // has a sprite file, or there would be nothing to draw in the object's place.
        if (d->deadObject != -1) {
            ++breakable;
            ASSERT_NE(GetObjectDesc(d->deadObject), nullptr) << d->index;
            EXPECT_NE(GetObjectDesc(d->deadObject)->file, -1);
        }
    }
    EXPECT_GE(burnable, 2);
    EXPECT_GE(breakable, 3);
}

TEST_F(BuiltArt, ProjectilesAndTheirSmoke) {
    LoadProjectileCatalogue();
    EXPECT_TRUE(lines.empty());
    ASSERT_NE(SmokeSprites[0], nullptr);
    EXPECT_EQ(SmokeSprites[0]->FrameCount(), 6);
    EXPECT_EQ(SmokeSprites[1]->FrameCount(), 6);
    // The sprites the battle view draws by number: flashes, burning cells and cell marks.
    for (int id : {1, 2, 8, 10, 12, 13, 15, 23, 25, 34, 47})
        ASSERT_NE(GetProjectileDesc(id), nullptr) << id;
    EXPECT_GE(GetProjectileDesc(15)->phases, 8);
    EXPECT_GE(GetProjectileDesc(34)->phases, 5);
    for (auto& p : ProjectileDescs) {
        if (!p)
            continue;
        p->Load();
        // A projectile with one rotation phase has a single row of frames for all directions.
        // Otherwise there are 9 facings with flip or 16 without, so 4 phases need 4, 36 or 64
        // frames.
        const int turns = p->rotationPhases == 1 ? 1 : p->flip ? 9 : 16;
        EXPECT_EQ(p->sprites->FrameCount(), p->phases * turns) << p->fileName;
        EXPECT_EQ(p->sprites->GetWidth(0), p->width) << p->fileName;
        // Holds both ways: an entry with a16 set must have no shadow set, and one without it must
        // have one.
        EXPECT_EQ(p->shadows == nullptr, p->a16 != 0) << p->fileName;
    }
}

TEST_F(BuiltArt, StructuresHoldTilesAnimationAndRuin) {
    LoadStructureCatalogue();
    EXPECT_TRUE(lines.empty());
    for (int id : {1, 2, 3, 4, 33})
        ASSERT_NE(GetStructureDesc(id), nullptr) << id;
    for (auto& s : StructureDescs) {
        if (!s)
            continue;
        s->Load();
        const int tiles = s->tileWidth * s->fullHeight;
        // Two full tile sets come first, then the animated tiles for each phase after the first,
        // which the full set already shows. A structure 3 tiles wide and 4 high with 5 phases and
        // 1 animated tile needs 2 * 12 + 4 * 1 = 28 frames. With one phase or none nothing is
        // added.
        const int animated = s->phases > 1 ? (s->phases - 1) * s->animatedTiles : 0;
        EXPECT_EQ(s->sprites->FrameCount(), 2 * tiles + animated) << s->path;
        for (LONG f = 0; f < s->sprites->FrameCount(); ++f) {
            EXPECT_EQ(s->sprites->GetWidth(f), 32);
            EXPECT_EQ(s->sprites->GetHeight(f), 32);
        }
        for (DWORD p : s->sequence)
            EXPECT_LT(LONG(p), s->phases) << s->path;
    }
    EXPECT_EQ(GetStructureDesc(3)->animatedTiles, 1);
}

TEST_F(BuiltArt, EveryTerrainGroupLoads) {
    // All bits of the mask are set, so that it leaves no group out.
    LoadTerrainTiles(0xFFFFFFFFu);
    EXPECT_TRUE(lines.empty()) << lines.front();
    ASSERT_NE(TerrainPalette, nullptr);
    // TerrainPalette points at the first sheet's own palette and is not a copy, so it depends on
    // that sheet staying loaded.
    EXPECT_EQ(TerrainPalette, &TerrainTiles[0]->Palette());
    for (int g = 0; g < TerrainGroupCount; ++g)
        for (int k = 0; k < TerrainSheetsPerGroup; ++k)
            for (int t = 0; t < TerrainTilesPerSheet; ++t)
                ASSERT_NE(TerrainTilePixels(g, k, t), nullptr) << g << " " << k << " " << t;
    for (int t = 0; t < DirtTileCount; ++t)
        ASSERT_NE(DirtTilePixels(t), nullptr);
    // Index 0 is the overlay's hole, never a ground colour.
    for (int g = 0; g < TerrainGroupCount; ++g)
        EXPECT_EQ(std::count(TerrainTiles[g * 4]->Pixels(),
                             TerrainTiles[g * 4]->Pixels() + 32 * 512, BYTE{0}),
                  0);
    // A dirt tile is 32 * 32 = 1024 pixels. The two counts must lie strictly between 0 and 1024:
    // some pixels let the ground through and some cover it.
    const BYTE* dirt = DirtTilePixels(0);
    EXPECT_GT(std::count(dirt, dirt + 1024, BYTE{0}), 0);
    EXPECT_LT(std::count(dirt, dirt + 1024, BYTE{0}), 1024);
    // All sheets share one palette.
    for (const auto& sheet : TerrainTiles)
        EXPECT_EQ(std::equal(sheet->SourcePalette(), sheet->SourcePalette() + 1024,
                             TerrainTiles[0]->SourcePalette()),
                  true);
}

TEST_F(BuiltArt, InterfaceArtForEveryScreenHeight) {
    // The art is loaded again for each height without being freed in between, so LoadInterfaceArt
    // has to cope with a set that is already there.
    for (LONG height : {480, 600, 768}) {
        ScreenHeight = height;
        LoadInterfaceArt();
        const CInterfaceArt& a = InterfaceArt;
        EXPECT_EQ(a.crystalR->GetWidth(0), 160);
        EXPECT_EQ(a.crystalR->GetHeight(0), 158);
        EXPECT_EQ(a.crystalL->GetHeight(0), 158);
        EXPECT_EQ(a.commandBarR->GetHeight(0), 80);
        EXPECT_EQ(a.headsL->GetWidth(0), 16);
        EXPECT_EQ(a.textBackR->GetHeight(0), 242);
        EXPECT_EQ(a.humanBackL->GetHeight(0), 242);
        EXPECT_GE(a.bookOpened->GetHeight(0), 38);
        EXPECT_GE(a.backPackOp->GetWidth(0), 32);
        EXPECT_EQ(a.spellBook->GetHeight(0), 90);
        EXPECT_EQ(a.spellBack->GetWidth(0), 36);
        EXPECT_EQ(a.invFrame->GetWidth(0), 480);
        EXPECT_EQ(a.invArrow3->GetHeight(0), 88);
        EXPECT_EQ(a.miniMapData->GetHeight(0), 16);
        EXPECT_EQ(a.miniMapData->GetWidth(0), 512);
        EXPECT_EQ(a.tBorder->GetWidth(0), 88);
        EXPECT_EQ(a.tBorder->GetHeight(0), 108);
        EXPECT_EQ(a.backM->GetHeight(0), 240);
        EXPECT_EQ(a.lm->FrameCount(), 18);
        EXPECT_EQ(a.scrlbars->FrameCount(), 26);
        EXPECT_EQ(a.radiob->FrameCount(), 6);
        EXPECT_EQ(a.money->FrameCount(), 1);
        EXPECT_GE(a.backpackSprites->FrameCount(), 1);
        // The frame pieces have the sizes the panels tile them with.
        EXPECT_EQ(a.lm->GetWidth(0), 96);
        EXPECT_EQ(a.lm->GetHeight(0), 64);
        EXPECT_EQ(a.lm->GetWidth(9), 48);
        EXPECT_EQ(a.lm->GetHeight(9), 32);
        EXPECT_EQ(a.scrlbars->GetWidth(10), 16);
        // Only this height needs the 800-wide pieces. They fill what the 640 x 480 layout leaves
        // over: 600 - 480 = 120 rows, and (800 - 640) / 2 + 16 = 96 columns on a side.
        if (height == 600) {
            ASSERT_NE(a.extra800r, nullptr);
            EXPECT_EQ(a.extra800r->GetHeight(0), 120);
            EXPECT_EQ(a.spb800r->GetWidth(0), (800 - 640) / 2 + 16);
        }
        // The same for 1024 x 768: 768 - 480 = 288 rows are left over, of which 242 are taken off,
        // leaving 46. The side piece is (1024 - 640) / 2 + 16 = 208 wide.
        if (height == 768) {
            ASSERT_NE(a.extra1024r, nullptr);
            EXPECT_EQ(a.extra1024r->GetHeight(0), 288 - 242);
            EXPECT_EQ(a.spb1024l->GetWidth(0), (1024 - 640) / 2 + 16);
            EXPECT_EQ(a.inv1024r->GetWidth(0), 48);
        }
    }
    // Strictly greater, so the estimate has to count something besides the interface art.
    EXPECT_GT(EstimateArtMemory(), InterfaceArtDataSize());
}

TEST_F(BuiltArt, ALightChangeOverEverythingLoaded) {
    LoadUnitCatalogue();
    LoadObjectCatalogue();
    LoadStructureCatalogue();
    LoadProjectileCatalogue();
    LoadTerrainTiles(0xFFFFu);
    LoadInterfaceArt();
    // Object and structure pictures are loaded by hand, since the catalogue load alone need not
    // read them and the reconversion should meet real palettes.
    for (auto& f : ObjectSpriteFiles)
        f->Load();
    for (auto& s : StructureDescs)
        if (s)
            s->Load();
    const WORD terrainBefore = TerrainPalette->Row(64)[100];
    Lighting = 1;
    SetLightByTime(22 * 60);
    // Without a tint the reconversion would give the same colours again and the comparison below
    // would prove nothing, so the test stops here in that case.
    ASSERT_NE(LightTint.blue + LightTint.red + LightTint.green, 0);
    ReconvertSpritePalettes();
    // Read through the same pointer as before the change: the palette must be converted in place,
    // or TerrainPalette must be kept up to date.
    EXPECT_NE(TerrainPalette->Row(64)[100], terrainBefore);
    // The ramps hold colours taken from the player palettes, so they have to be refreshed along
    // with them. A stale ramp would still show the colour from before the tint.
    EXPECT_EQ(PlayerColourRamps[0][15], HumanPalettes[0]->Row(8)[164]);
}

} // namespace
