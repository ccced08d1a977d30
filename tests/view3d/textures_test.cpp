// The texture table: terrain textures from prepared surfaces, what a hardware device with little
// video memory keeps, reloads after a loss, images made into surfaces and the table's limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d/raster.h"
#include "tests/support/tempdir.h"
#include "tests/view3d/viewfixture.h"

namespace view3d_test {
namespace {

using platform::d3d::Call;

// The texel at (x, y) of the texture of a key, 0x00RRGGBB.
DWORD Texel(CD3DView& view, DWORD key, int x = 0, int y = 0) {
    // A key without a record, texture or texels gives 0xDEAD, so a missing texture shows up as a
    // failed comparison and not as a crash.
    TextureRecord* r = view.textures.Find(key);
    if (!r || !r->texture)
        return 0xDEAD;
    const RasterTexture* t = r->texture->Texels();
    if (!t)
        return 0xDEAD;
    // Rows follow each other without padding: (100, 200) in a texture 256 wide is texel 200 * 256
    // + 100 = 51300. The position is not checked, so it must lie inside the texture.
    return t->texels[size_t(y * t->width + x)];
}

// Packs a palette entry the way Texel returns its colours, with peFlags left out.
DWORD Rgb(const PALETTEENTRY& e) {
    return DWORD(e.peRed) << 16 | DWORD(e.peGreen) << 8 | e.peBlue;
}

TEST_F(ViewTest, TerrainTexturesTakeThePreparedSurfacesAndTheirBatchesGetStorage) {
    ASSERT_TRUE(Open());
    // Bit t of the mask asks for both variants of type t, so slots 0, 1, 10 and 11 are filled. The
    // surfaces come from the view, so it must be open first.
    D3DTerrainSurfaces table = FlatTextures(1u << 0 | 1u << 5);
    table[1].reset(); // type 0, variant 1: nothing prepared
    ASSERT_TRUE(view->LoadTerrainTextures(table));
    for (const auto& s : table)
        EXPECT_EQ(s, nullptr) << "every surface loaded is taken over";
    EXPECT_NE(view->textures.Find(0x000), nullptr);
    // Key 1 has a record (the terrain material names its handle), but no texture.
    EXPECT_EQ(view->textures.Get(0x001).texture, nullptr);
    EXPECT_EQ(view->textures.Get(0x001).handle, 0u);
    EXPECT_NE(view->textures.Find(0x500), nullptr);
    EXPECT_NE(view->textures.Find(0x501), nullptr);
    // Batches are numbered like the surfaces, 2 * type + variant, while texture keys are type *
    // 256 + variant: batch 10 belongs to key 0x500.
    EXPECT_EQ(view->batches[0].vertices.size(), view->VertexLimit());
    EXPECT_TRUE(view->batches[1].vertices.empty()) << "no storage without a texture";
    EXPECT_EQ(view->batches[10].textureKey, 0x500u);
    EXPECT_NE(view->textures.Get(0x500).handle, 0u);
    EXPECT_NE(view->materials.Find(1), nullptr) << "the terrain material";
    // Texture (5, 1) is its palette entry 12 everywhere.
    const DWORD texel = Texel(*view, 0x501, 100, 200);
    // Entry 2 * 5 + 1 + 1 = 12 of the fixture's palette is red 112, green 140, blue 204, or
    // 0x708CCC.
    EXPECT_EQ(texel, DWORD(40 + 6 * 12) << 16 | DWORD(200 - 5 * 12) << 8 | DWORD(17 * 12));
}

// A primary display whose only device is a hardware one, with video memory for the window's
// buffers and `textures` bytes more.
void UseHardware(DWORD textures) {
    // Call this before Open, which enumerates the devices. The one device is turned into a
    // hardware device, so there is no software driver to fall back on.
    auto devices = platform::d3d::DefaultDisplayDevices();
    devices[0].devices[0].hardware = platform::d3d::SoftwareDeviceDesc();
    devices[0].devices[0].name = "Hardware";
    // Back buffer and Z-buffer of 640 x 480 at 16 bits, the 64 x 64 cursor save area.
    devices[0].hardware.dwVidMemTotal = 2 * 640 * 480 * 2 + 64 * 64 * 2 + textures;
    platform::d3d::SetDisplayDevices(devices);
}

TEST_F(ViewTest, OnHardwareATextureThatMissesVideoMemoryIsDroppedWithTheRestOfItsType) {
    // Room for two 256 x 256 textures of one byte per texel, then 8192 bytes. Type 1 needs 65536
    // for its first variant and misses, but the two 64 x 64 textures of type 2 take 4096 each and
    // just fit.
    UseHardware(2 * 65536 + 8192);
    ASSERT_TRUE(Open());
    ASSERT_EQ(view->currentDriver.isHardware, 1);
    D3DTerrainSurfaces table = FlatTextures(1u << 0 | 1u << 1);
    // Type 2's textures are small enough for what is left.
    for (int v = 0; v < 2; ++v)
        table[size_t(4 + v)] = view->CreateTextureSurface(64, 64);
    // Running out of video memory is not a failure of the load: it still returns true.
    ASSERT_TRUE(view->LoadTerrainTextures(table));
    EXPECT_NE(view->textures.Find(0x000), nullptr);
    EXPECT_NE(view->textures.Find(0x001), nullptr);
    EXPECT_EQ(view->textures.Find(0x100), nullptr) << "removed";
    EXPECT_EQ(view->textures.Find(0x101), nullptr) << "not loaded";
    // Slot 3 is type 1, variant 1. It is never tried once variant 0 has missed, so its surface is
    // not taken over.
    EXPECT_NE(table[3], nullptr) << "left with the caller";
    EXPECT_TRUE(view->batches[2].vertices.empty());
    EXPECT_NE(view->textures.Find(0x200), nullptr) << "later types are loaded";
    EXPECT_NE(view->textures.Find(0x201), nullptr);
}

TEST_F(ViewTest, ALostTerrainTextureIsReloadedFromItsOwnSource) {
    UseHardware(40 << 20);
    ASSERT_TRUE(Open());
    D3DTerrainSurfaces table = FlatTextures(1u << 0 | 1u << 3);
    ASSERT_TRUE(view->LoadTerrainTextures(table));
    // Palette entries 1, 8 and 7, the last read at the far corner to show that the whole texture
    // comes back.
    const DWORD before[3] = {Texel(*view, 0x000), Texel(*view, 0x301), Texel(*view, 0x300, 255, 255)};
    // If the colours were equal, a texture reloaded from the wrong source would go unnoticed.
    ASSERT_NE(before[0], before[1]);
    ASSERT_TRUE(view->textures.Get(0x000).surface->Caps() & DDSCAPS_VIDEOMEMORY);

    view->directDraw->LoseSurfaces();
    // Makes sure the loss really happened; without it the restore would have nothing to prove.
    ASSERT_EQ(view->textures.Get(0x301).surface->IsLost(), DDERR_SURFACELOST);
    ASSERT_TRUE(view->RestoreSurfaces());
    EXPECT_EQ(Texel(*view, 0x000), before[0]) << "not the checkerboard";
    EXPECT_EQ(Texel(*view, 0x301), before[1]);
    EXPECT_EQ(Texel(*view, 0x300, 255, 255), before[2]);
    EXPECT_TRUE(boxes.empty());

    // A mode change loads them again from the same sources.
    ASSERT_TRUE(view->SelectMode(800, 600, 16));
    EXPECT_EQ(Texel(*view, 0x000), before[0]);
    EXPECT_EQ(Texel(*view, 0x301), before[1]);
    EXPECT_NE(view->textures.Get(0x301).handle, 0u);
}

TEST_F(ViewTest, AFullPaletteTakesTheNearestColourAndKeepsItsLastEntry) {
    ASSERT_TRUE(Open());
    // 17 colours: sixteen far apart, then one close to the fourth.
    testing_support::TempDir dir;
    // A plain text PPM, 17 pixels wide and one high, with channels up to 255. Colour i is (16i,
    // 255 - 16i, 80i mod 256).
    std::string ppm = "P3\n17 1\n255\n";
    for (int i = 0; i < 16; ++i)
        ppm += std::to_string(i * 16) + " " + std::to_string(255 - i * 16) + " " +
               std::to_string((i * 80) % 256) + "\n";
    ppm += "50 205 240\n"; // near colour 3: 48 207 240
    const std::string path = dir.Path() + "/colours.ppm";
    testing_support::TempDir::WriteTo(path, ppm);
    // Stays -1 if the view has no 4-bit palettised format, and the assertion then stops the test
    // before it is used as an index.
    int four = -1;
    for (size_t i = 0; i < view->textureFormats.size(); ++i)
        if (view->textureFormats[i].indexBits == 4)
            four = int(i);
    ASSERT_GE(four, 0);
    auto surface = view->CreateSurfaceFromImage(path.c_str(), view->textureFormats[size_t(four)].desc,
                                                DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->Palette(), nullptr);
    const auto& entries = surface->Palette()->Entries();
    EXPECT_EQ(Rgb(entries[15]), DWORD(240) << 16 | DWORD(15) << 8 | DWORD((15 * 80) % 256))
        << "the sixteenth colour stays";
    DDSURFACEDESC d;
    ASSERT_EQ(surface->Lock(nullptr, &d, DDLOCK_WAIT), DD_OK);
    const BYTE* p = static_cast<const BYTE*>(d.lpSurface);
    // Two pixels share a byte: index 1 in the high half and index 0 in the low half give 0x10, and
    // 15 over 14 gives 0xFE.
    EXPECT_EQ(p[0], 0x10) << "pixels 0 and 1: indexes 0 and 1, the even one low";
    EXPECT_EQ(p[7], 0xFE) << "pixels 14 and 15";
    // The seventeenth pixel is alone in its byte, so the high half belongs to no pixel and is
    // masked off.
    EXPECT_EQ(p[8] & 0x0F, 3) << "the seventeenth pixel takes the nearest, colour 3";
    surface->Unlock(d.lpSurface);
}

TEST_F(ViewTest, ImagesBecomeSurfacesOfTheFormatAndTwentyFourBitsGiveNone) {
    ASSERT_TRUE(Open());
    DDSURFACEDESC rgb565;
    rgb565.ddpfPixelFormat = MakePixelFormat565();
    auto checker = view->CreateSurfaceFromImage("Checker.ppm", rgb565, DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(checker, nullptr) << "the sample data's checkerboard";
    DDSURFACEDESC d;
    ASSERT_EQ(checker->Lock(nullptr, &d, DDLOCK_WAIT), DD_OK);
    WORD first, dark;
    std::memcpy(&first, d.lpSurface, 2);
    // At two bytes a pixel, byte 16 is pixel 8 of the first row, which lies in a dark square.
    std::memcpy(&dark, static_cast<BYTE*>(d.lpSurface) + 16, 2);
    checker->Unlock(d.lpSurface);
    // 200 / 8 = 25 red and blue, 200 / 4 = 50 green; 60 gives 7 and 15.
    EXPECT_EQ(first, WORD(25 << 11 | 50 << 5 | 25));
    EXPECT_EQ(dark, WORD(7 << 11 | 15 << 5 | 7));

    DDSURFACEDESC rgb24;
    rgb24.ddpfPixelFormat = {DDPF_RGB, 24, 0xFF0000, 0x00FF00, 0x0000FF};
    // Both an unsupported format and a missing file are answered with null here, while AddTexture
    // throws for a missing file.
    EXPECT_EQ(view->CreateSurfaceFromImage("Checker.ppm", rgb24, DDSCAPS_SYSTEMMEMORY), nullptr);
    EXPECT_EQ(view->CreateSurfaceFromImage("missing.ppm", rgb565, DDSCAPS_SYSTEMMEMORY), nullptr);
}

TEST_F(ViewTest, TheTableTakesFifteenTexturesOfFiles) {
    ASSERT_TRUE(Open());
    for (DWORD key = 0; key < 15; ++key)
        EXPECT_TRUE(view->AddTexture(key, "Checker.ppm"));
    EXPECT_NE(Texel(*view, 14), 0xDEADu);
    std::string refused;
    try {
        view->AddTexture(15, "Checker.ppm");
    } catch (CDirectXException* e) {
        refused = e->message;
        delete e;
    }
    EXPECT_EQ(refused, "Can only load 15 textures.");
    // A file that can't be read leaves no record.
    view->ReleaseTexture(3);
    std::string failed;
    try {
        view->AddTexture(40, "missing.ppm");
    } catch (CDirectXException* e) {
        failed = e->message;
        delete e;
    }
    EXPECT_EQ(failed, "Can't create src texture surface in LoadTextureSurf");
    EXPECT_EQ(view->textures.Find(40), nullptr);
}

TEST_F(ViewTest, AFailedLoadReleasesWhatItMade) {
    ASSERT_TRUE(Open());
    D3DTerrainSurfaces table = FlatTextures(1);
    // Set after Open and after the surfaces are made, so the fault meets the load of the terrain
    // texture.
    platform::d3d::FailCall(Call::TextureLoad, D3DERR_TEXTURE_LOAD_FAILED);
    std::string error;
    try {
        view->LoadTerrainTextures(table);
    } catch (CDirectXException* e) {
        error = e->message;
        delete e;
    }
    EXPECT_EQ(error, std::string("Could not load a source texture into a destination texture.\n") +
                         DirectXErrorText(D3DERR_TEXTURE_LOAD_FAILED));
    // The record itself stays, without surface or texture. This differs from AddTexture with an
    // unreadable file, which leaves no record.
    TextureRecord* r = view->textures.Find(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->surface, nullptr);
    EXPECT_EQ(r->texture, nullptr);
}

} // namespace
} // namespace view3d_test
