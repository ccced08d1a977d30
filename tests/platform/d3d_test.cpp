// The three-dimensional display layer: the enumeration, surfaces on the display device and in
// the layer's memory, and the software device's triangles and execute buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d/d3d.h"
#include "platform/d3d/raster.h"

namespace {

using platform::d3d::Call;

// A 32-bit target of w x h pixels with a 16-bit depth plane, cleared.
struct Target {
    // The raster target points into the two vectors, so they must not be resized, and a copy of
    // this struct would still draw into the first one's memory. Pitches are in bytes: 4 a pixel
    // for colour and 2 for depth. Depth starts at 0xFFFF, the farthest value, and colour at 0, so
    // any pixel that isn't 0 has been drawn.
    Target(int w, int h) : width(w), height(h), pixels(size_t(w * h), 0), depth(size_t(w * h), 0xFFFF) {
        target.pixels = reinterpret_cast<BYTE*>(pixels.data());
        target.pitch = w * 4;
        target.format = MakePixelFormat888();
        target.depth = depth.data();
        target.depthPitch = w * 2;
        target.clip = {0, 0, w, h};
    }
    // Indexes by pixels, not by pitch, and has no bounds check: (31, 31) in a width of 40 is
    // element 1271.
    DWORD At(int x, int y) const { return pixels[size_t(y * width + x)]; }
    int width, height;
    std::vector<DWORD> pixels;
    std::vector<WORD> depth;
    RasterTarget target;
};

// The defaults give a white, untextured corner at middle depth with no specular. With rhw the same
// at all corners, values run evenly across the screen without perspective.
D3DTLVERTEX V(float x, float y, DWORD colour = 0xFFFFFFFFu, float u = 0, float v = 0, float z = 0.5f,
              float rhw = 1.0f) {
    return {x, y, z, rhw, colour, 0, u, v};
}

TEST(Raster, TwoTrianglesOfAQuadCoverEachPixelOnce) {
    // Corners off the pixel grid, in sixteenths, and whole ones.
    const float corners[][4] = {{0, 0, 32, 32}, {3.25f, 1.5f, 20.75f, 17.0625f}, {-5, -3, 9.5f, 12}};
    for (const auto& c : corners) {
        // Each triangle has its own target. In a shared one, the second would paint over the first
        // and a pixel drawn twice would not show.
        Target first(40, 40), second(40, 40);
        RasterState state;
        // Culling is off so that only coverage matters here, not the order of the corners.
        state.cull = D3DCULL_NONE;
        // The added offsets slant all the edges. The two triangles share the edge from b to cc,
        // and the corners at -5 and -3 also lie outside the target.
        const D3DTLVERTEX a = V(c[0], c[1]), b = V(c[2], c[1] + 2.5f), cc = V(c[0] + 1, c[3]),
                          d = V(c[2] + 0.5f, c[3] + 3);
        DrawTriangle(first.target, state, a, b, cc);
        DrawTriangle(second.target, state, b, d, cc);
        int both = 0, either = 0;
        for (size_t i = 0; i < first.pixels.size(); ++i) {
            // A pixel counts as drawn if it isn't 0, which works because the corners are white.
            both += first.pixels[i] && second.pixels[i];
            either += first.pixels[i] || second.pixels[i];
        }
        EXPECT_EQ(both, 0) << "a pixel of the shared edge is drawn once";
        // Without this, two triangles that drew nothing would pass the check above.
        EXPECT_GT(either, 0);
    }
    // A whole cell: exactly its 32 x 32 pixels.
    Target t(40, 40);
    // The default culling stays on, so both triangles list their corners clockwise on the screen.
    RasterState state;
    DrawTriangle(t.target, state, V(0, 0), V(32, 0), V(0, 32));
    DrawTriangle(t.target, state, V(32, 0), V(32, 32), V(0, 32));
    int drawn = 0;
    for (DWORD p : t.pixels)
        drawn += p != 0;
    EXPECT_EQ(drawn, 32 * 32);
    // The left and top edges belong to the cell, the right and bottom ones to its neighbour:
    // column 31 is drawn, column 32 is not. Cells side by side then neither overlap nor leave a
    // gap.
    EXPECT_NE(t.At(31, 31), 0u);
    EXPECT_EQ(t.At(32, 31), 0u);
}

TEST(Raster, ColoursTexturesSpecularFogDepthAndCulling) {
    RasterTexture texture;
    texture.width = texture.height = 2;
    // Row by row from the top: red and green, then blue and white.
    texture.texels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

    // One triangle with its state, and the single pixel that is read afterwards.
    struct Case {
        const char* what;
        RasterState state;
        D3DTLVERTEX a, b, c;
        int x, y;
        DWORD expected;
    };
    // Each state is a copy of an earlier one with one feature changed, so a failing case points to
    // that feature.
    RasterState plain;
    RasterState flat = plain;
    flat.shadeMode = D3DSHADE_FLAT;
    RasterState nearest = plain;
    nearest.texture = &texture;
    RasterState linear = nearest;
    linear.filter = D3DFILTER_LINEAR;
    RasterState specular = nearest;
    specular.specular = true;
    RasterState fog = plain;
    fog.fog = true;
    fog.fogMode = D3DFOG_LINEAR;
    // The fog distance is the inverse of rhw. The fog case has 1 / 8.5, and (11 - 8.5) / (11 - 6)
    // = 0.5, so the red triangle and the blue fog mix about evenly.
    fog.fogStart = 6.0f;
    fog.fogEnd = 11.0f;
    fog.fogColour = 0x0000FF;
    RasterState decal = nearest;
    decal.blend = D3DTBLEND_DECAL;
    D3DTLVERTEX lit = V(0, 0, 0xFF808080u, 0, 0);
    // At (5, 5) the red texel times the grey 0x80 gives 0x800000. Adding 0x20 to each channel
    // makes 0xA02020, so specular comes after the texture and isn't multiplied by it.
    lit.specular = 0x202020;
    D3DTLVERTEX litB = V(64, 0, 0xFF808080u, 1, 0), litC = V(0, 64, 0xFF808080u, 0, 1);
    litB.specular = litC.specular = 0x202020;
    // Gouraud: from 0 to 0xFE over 64 pixels, pixel 32 has 0x7F. Nearest: (40, 5) has u 0.625 and
    // v 0.08, which is the right column and the top row, green. Linear: u 0.25 is the centre of
    // the left column and v 0.5 lies between the rows, so red and blue mix evenly to 0x800080.
    const std::vector<Case> cases = {
        {"Gouraud half way", plain, V(0, 0, 0xFF000000u), V(64, 0, 0xFFFE0000u), V(0, 64, 0xFF000000u),
         32, 0, 0x7F0000},
        {"flat takes the first vertex", flat, V(0, 0, 0xFF102030u), V(64, 0, 0xFFFFFFFFu),
         V(0, 64, 0xFFFFFFFFu), 40, 10, 0x102030},
        {"nearest texel", nearest, V(0, 0, 0xFFFFFFFFu, 0, 0), V(64, 0, 0xFFFFFFFFu, 1, 0),
         V(0, 64, 0xFFFFFFFFu, 0, 1), 40, 5, 0x00FF00},
        {"modulated by the colour", nearest, V(0, 0, 0xFF808080u, 0, 0), V(64, 0, 0xFF808080u, 1, 0),
         V(0, 64, 0xFF808080u, 0, 1), 5, 40, 0x000080},
        {"decal ignores the colour", decal, V(0, 0, 0xFF000000u, 0, 0), V(64, 0, 0xFF000000u, 1, 0),
         V(0, 64, 0xFF000000u, 0, 1), 5, 40, 0x0000FF},
        {"linear half way between two texels", linear, V(0, 0, 0xFFFFFFFFu, 0.25f, 0.5f),
         V(64, 0, 0xFFFFFFFFu, 0.25f, 0.5f), V(0, 64, 0xFFFFFFFFu, 0.25f, 0.5f), 8, 8, 0x800080},
        {"specular added", specular, lit, litB, litC, 5, 5, 0xA02020},
        {"fog half way between start and end", fog, V(0, 0, 0xFFFF0000u, 0, 0, 0.5f, 1 / 8.5f),
         V(64, 0, 0xFFFF0000u, 0, 0, 0.5f, 1 / 8.5f), V(0, 64, 0xFFFF0000u, 0, 0, 0.5f, 1 / 8.5f),
         10, 10, 0x80007E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new target for each case, so no pixel is left over from the last one.
        Target t(64, 64);
        // The result tells whether the triangle was drawn; a culled one gives false, as tested
        // further down.
        ASSERT_TRUE(DrawTriangle(t.target, c.state, c.a, c.b, c.c));
        EXPECT_EQ(t.At(c.x, c.y), c.expected);
    }

    // The depth test keeps the nearer triangle whatever the order; write off keeps the depth.
    Target t(16, 16);
    RasterState z;
    z.zEnable = z.zWrite = true;
    DrawTriangle(t.target, z, V(0, 0, 0xFF0000FFu, 0, 0, 0.25f), V(16, 0, 0xFF0000FFu, 0, 0, 0.25f),
                 V(0, 16, 0xFF0000FFu, 0, 0, 0.25f));
    // Farther away than the blue one already there, so with the depth test on it must change
    // neither colour nor depth.
    DrawTriangle(t.target, z, V(0, 0, 0xFFFF0000u, 0, 0, 0.75f), V(16, 0, 0xFFFF0000u, 0, 0, 0.75f),
                 V(0, 16, 0xFFFF0000u, 0, 0, 0.75f));
    EXPECT_EQ(t.At(2, 2), 0x0000FFu);
    EXPECT_EQ(t.depth[2 * 16 + 2], WORD(16383)) << "0.25 of 65535, the fraction dropped";
    // Counter-clockwise on the screen is culled by default.
    EXPECT_FALSE(DrawTriangle(t.target, z, V(0, 0), V(0, 16), V(16, 0)));
    RasterState none = z;
    none.cull = D3DCULL_NONE;
    // Always passing the test while not writing lets this state paint over the nearer triangle.
    // Its depth of 0.5 must not replace the stored 16383, which is checked at the end.
    none.zFunc = D3DCMP_ALWAYS;
    none.zWrite = false;
    EXPECT_TRUE(DrawTriangle(t.target, none, V(0, 0), V(0, 16), V(16, 0)));
    // Outside the clip nothing is written.
    t.target.clip = {4, 4, 8, 8};
    // The clip covers 4 to 7 in both directions. (5, 5) turns green, while (3, 3) keeps the white
    // of the triangle before.
    DrawTriangle(t.target, none, V(0, 0, 0xFF00FF00u), V(16, 0, 0xFF00FF00u), V(0, 16, 0xFF00FF00u));
    EXPECT_EQ(t.At(5, 5), 0x00FF00u);
    EXPECT_EQ(t.At(3, 3), 0xFFFFFFu);
    EXPECT_EQ(t.depth[5 * 16 + 5], WORD(16383));
}

// The device list, the injected faults and the video backend are set through free functions and
// outlast a test, so they are put back both before and after. With an empty list the enumeration
// still finds one display.
class Layer : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UseHeadlessVideo();
        platform::d3d::SetDisplayDevices({});
        platform::d3d::ClearFaults();
    }
    void TearDown() override {
        platform::d3d::ClearFaults();
        platform::d3d::SetDisplayDevices({});
        platform::SetVideoBackendFactory(nullptr);
    }
};

TEST_F(Layer, TheEnumerationOffersTheDisplayWithTheSoftwareDeviceAndItsModes) {
    std::vector<bool> guids;
    ASSERT_EQ(DirectDrawEnumerate([&](const GUID* guid, const char*, const char*) {
                  guids.push_back(guid != nullptr);
                  return TRUE;
              }),
              DD_OK);
    // One display, reported without a GUID, which is how DirectDraw names the primary one.
    EXPECT_EQ(guids, std::vector<bool>{false});
    std::shared_ptr<CDirectDraw> dd;
    ASSERT_EQ(DirectDrawCreate(nullptr, 640, 480, &dd), DD_OK);
    std::vector<DWORD> widths;
    dd->EnumDisplayModes([&](const DDSURFACEDESC& d) {
        // Returning DDENUMRET_OK asks for the next mode; any early stop would leave the list
        // short.
        widths.push_back(d.dwWidth);
        EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);
        return DDENUMRET_OK;
    });
    EXPECT_EQ(widths, (std::vector<DWORD>{640, 800, 1024}));
    std::shared_ptr<CDirect3D> d3d;
    ASSERT_EQ(dd->QueryDirect3D(&d3d), DD_OK);
    int devices = 0;
    d3d->EnumDevices([&](const GUID*, const char*, const char* name, const D3DDEVICEDESC* hw,
                         const D3DDEVICEDESC* hel) {
        ++devices;
        EXPECT_STREQ(name, "Software");
        EXPECT_EQ(hw->dcmColorModel, 0u) << "an emulation device";
        EXPECT_EQ(hel->dcmColorModel, D3DCOLOR_RGB);
        return D3DENUMRET_OK;
    });
    EXPECT_EQ(devices, 1);
    // Makes the named call fail with the given code, although the callback is willing. The fixture
    // clears it again.
    platform::d3d::FailCall(Call::DirectDrawEnumerate, DDERR_GENERIC);
    EXPECT_EQ(DirectDrawEnumerate([](const GUID*, const char*, const char*) { return TRUE; }),
              DDERR_GENERIC);
}

TEST_F(Layer, SurfacesOfTheScreensFormatAreTheDisplaysAndABlitShowsThem) {
    std::shared_ptr<CDirectDraw> dd;
    ASSERT_EQ(DirectDrawCreate(nullptr, 320, 200, &dd), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC d;
    // The flags say which fields count. A primary surface gives only its caps, since its size is
    // the display's.
    d.dwFlags = DDSD_CAPS;
    d.dwCaps = DDSCAPS_PRIMARYSURFACE;
    std::shared_ptr<CDDSurface> front, back, texture;
    ASSERT_EQ(dd->CreateSurface(d, &front), DD_OK);
    // Screen gives the display device's own surface, and null where the layer holds the pixels
    // itself.
    ASSERT_NE(front->Screen(), nullptr);
    EXPECT_TRUE(front->Screen()->IsPrimary());
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    d.dwWidth = 100;
    d.dwHeight = 50;
    ASSERT_EQ(dd->CreateSurface(d, &back), DD_OK);
    ASSERT_NE(back->Screen(), nullptr);
    EXPECT_TRUE(back->Caps() & DDSCAPS_SYSTEMMEMORY) << "no video memory on the display";
    DDBLTFX fx;
    // The fill colour is a raw 16-bit pixel of the surface's format, so the same value can be read
    // back below.
    fx.dwFillColor = 0x07E0;
    const RECT part{10, 10, 20, 20};
    ASSERT_EQ(back->Blt(&part, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    // 100 x 50, the full size of the back surface, because a blit can't stretch.
    const RECT to{200, 150, 300, 200};
    ASSERT_EQ(front->Blt(&to, back.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // The cast holds because the fixture's setup installs the headless backend.
    auto& video = static_cast<platform::CHeadlessVideo&>(dd->Device()->Backend());
    EXPECT_EQ(CRect(video.LastShown()), CRect(200, 150, 300, 200));
    WORD p;
    // (215, 165) on the screen is (15, 15) on the back surface, inside the filled square. The
    // pitch is in bytes, and a pixel takes 2.
    std::memcpy(&p, front->Screen()->Pixels() + 165 * front->Screen()->Pitch() + 215 * 2, 2);
    EXPECT_EQ(p, 0x07E0);
    // Both rectangles are 150 x 100 but reach beyond their surfaces. On the screen only 70 x 20 is
    // left, from 250 to 320 and from 180 to 200.
    const RECT beyond{250, 180, 400, 280};
    const RECT from{0, 0, 150, 100};
    EXPECT_EQ(front->Blt(&beyond, back.get(), &from, DDBLT_WAIT, nullptr), DD_OK)
        << "clipped to both surfaces";
    // Source and target differ in size, and that is refused, not scaled.
    const RECT stretched{0, 0, 10, 10};
    EXPECT_EQ(front->Blt(&stretched, back.get(), &from, DDBLT_WAIT, nullptr), DDERR_UNSUPPORTED);

    // A texture of another format is the layer's memory; lost, it is restored cleared.
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD;
    d.ddpfPixelFormat = {DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0};
    d.dwWidth = d.dwHeight = 8;
    ASSERT_EQ(dd->CreateSurface(d, &texture), DD_OK);
    EXPECT_EQ(texture->Screen(), nullptr);
    EXPECT_TRUE(texture->Caps() & DDSCAPS_SYSTEMMEMORY);
    std::shared_ptr<CD3DTexture> t1, t2;
    ASSERT_EQ(texture->QueryTexture(&t1), DD_OK);
    ASSERT_EQ(texture->QueryTexture(&t2), DD_OK);
    EXPECT_EQ(t1, t2) << "one texture interface per surface";
    // The back surface was made without the texture cap.
    EXPECT_EQ(back->QueryTexture(&t1), DDERR_INVALIDCAPS);
    // Display surfaces stay lost until each is restored.
    dd->LoseSurfaces();
    EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(texture->IsLost(), DD_OK) << "system memory stays";
    EXPECT_EQ(front->Restore(), DD_OK);
}

TEST_F(Layer, VideoMemoryIsCountedAndAHardwareRecordRunsOutOfIt) {
    auto devices = platform::d3d::DefaultDisplayDevices();
    // A small total makes the sums easy: a 16-bit depth buffer of 50 x 50 takes 5000 bytes, half
    // of it. The record is a changed copy of the default one and must be set before the display
    // object is created.
    devices[0].hardware.dwVidMemTotal = 10000;
    platform::d3d::SetDisplayDevices(devices);
    std::shared_ptr<CDirectDraw> dd;
    ASSERT_EQ(DirectDrawCreate(nullptr, 320, 200, &dd), DD_OK);
    DDSURFACEDESC d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
    d.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
    d.dwZBufferBitDepth = 16;
    d.dwWidth = 50;
    d.dwHeight = 50;
    std::shared_ptr<CDDSurface> first, second;
    ASSERT_EQ(dd->CreateSurface(d, &first), DD_OK);
    DWORD total = 0, free = 0;
    // Asked for textures, yet the depth buffer has lowered the answer: all kinds draw on one
    // amount.
    dd->GetAvailableVidMem(DDSCAPS_TEXTURE, &total, &free);
    EXPECT_EQ(total, 10000u);
    EXPECT_EQ(free, 5000u);
    d.dwWidth = 60;
    // 60 x 50 x 2 is 6000 bytes, more than the 5000 left. Video memory was asked for by name, so
    // the call has to fail.
    EXPECT_EQ(dd->CreateSurface(d, &second), DDERR_OUTOFVIDEOMEMORY);
    // Without that demand the same surface may go to system memory.
    d.dwCaps = DDSCAPS_ZBUFFER;
    ASSERT_EQ(dd->CreateSurface(d, &second), DD_OK);
    EXPECT_TRUE(second->Caps() & DDSCAPS_SYSTEMMEMORY) << "where there is no room";
    first.reset();
    dd->GetAvailableVidMem(DDSCAPS_TEXTURE, &total, &free);
    // The second surface is still alive, but it sits in system memory and takes nothing from this
    // amount.
    EXPECT_EQ(free, 10000u) << "given back";
}

// A device on a 64 x 64 surface with a viewport.
struct Device {
    // Each step needs the one before: the 3D device comes from the target surface, the viewport
    // from the Direct3D object, and the viewport joins the device before its size is set. Results
    // aren't checked here, so the test first makes sure that a device exists.
    Device() {
        DirectDrawCreate(nullptr, 64, 64, &dd);
        dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        DDSURFACEDESC d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        d.dwWidth = d.dwHeight = 64;
        dd->CreateSurface(d, &target);
        target->QueryDevice(platform::d3d::DefaultDisplayDevices()[0].devices[0].guid, &device);
        dd->QueryDirect3D(&d3d);
        d3d->CreateViewport(&viewport);
        device->AddViewport(viewport);
        D3DVIEWPORT v;
        v.dwWidth = v.dwHeight = 64;
        viewport->SetViewport(v);
    }
    // A buffer of the bytes with the vertices first.
    std::shared_ptr<CD3DExecuteBuffer> Buffer(const std::vector<D3DTLVERTEX>& vertices,
                                              const std::vector<BYTE>& instructions) {
        // A vertex takes 32 bytes. Three of them with a 36-byte program make a buffer of 132
        // bytes, with the instructions starting at offset 96.
        D3DEXECUTEBUFFERDESC desc;
        desc.dwFlags = D3DDEB_BUFSIZE;
        desc.dwBufferSize = DWORD(vertices.size() * 32 + instructions.size());
        std::shared_ptr<CD3DExecuteBuffer> b;
        device->CreateExecuteBuffer(desc, &b);
        // Lock fills in the address the copies below write to. The buffer has to be unlocked
        // again, since a locked one can't be executed.
        b->Lock(&desc);
        std::memcpy(desc.lpData, vertices.data(), vertices.size() * 32);
        std::memcpy(static_cast<BYTE*>(desc.lpData) + vertices.size() * 32, instructions.data(),
                    instructions.size());
        b->Unlock();
        D3DEXECUTEDATA data;
        // The true number of vertices, whatever the program claims to copy, so the two can
        // disagree in a test.
        data.dwVertexCount = DWORD(vertices.size());
        data.dwInstructionOffset = DWORD(vertices.size() * 32);
        data.dwInstructionLength = DWORD(instructions.size());
        b->SetExecuteData(data);
        return b;
    }
    // Members are destroyed in reverse order, so the viewport and the device go before the surface
    // and the display object they came from.
    std::shared_ptr<CDirectDraw> dd;
    std::shared_ptr<CDDSurface> target;
    std::shared_ptr<CD3DDevice> device;
    std::shared_ptr<CDirect3D> d3d;
    std::shared_ptr<CD3DViewport> viewport;
};

// Appends bytes as they are, without padding; the caller gives the size, which has to match the
// record's layout.
void Put(std::vector<BYTE>& out, const void* p, size_t n) {
    out.insert(out.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
}

// Builds the bytes of a program: copy vertices, draw triangles, stop. The copy and triangle counts
// are written as given and not compared with the real data, so that a test can make them lie.
std::vector<BYTE> Program(DWORD copy, WORD count, std::vector<D3DTRIANGLE> triangles,
                          bool exit = true) {
    std::vector<BYTE> b;
    // An instruction holds its opcode, the size of one record after it and the number of records,
    // here one of 16 bytes.
    const D3DINSTRUCTION pv{D3DOP_PROCESSVERTICES, 16, 1};
    Put(b, &pv, 4);
    // Copies without transforming, from vertex 0 to vertex 0, since the vertices are already in
    // screen coordinates.
    const D3DPROCESSVERTICES p{D3DPROCESSVERTICES_COPY, 0, 0, copy, 0};
    Put(b, &p, 16);
    const D3DINSTRUCTION tri{D3DOP_TRIANGLE, 8, count};
    Put(b, &tri, 4);
    Put(b, triangles.data(), triangles.size() * 8);
    if (exit) {
        const D3DINSTRUCTION end{D3DOP_EXIT, 0, 0};
        Put(b, &end, 4);
    }
    return b;
}

TEST_F(Layer, AnExecuteThatReachesOutsideItsBufferOrVerticesFailsAndDrawsNothing) {
    Device d;
    ASSERT_NE(d.device, nullptr);
    // Clockwise on the screen, so culling can't be the reason why nothing is drawn.
    const std::vector<D3DTLVERTEX> v = {V(0, 0), V(32, 0), V(0, 32)};
    struct Case {
        const char* what;
        std::vector<BYTE> program;
        HRESULT result;
    } cases[] = {
        {"copies more vertices than the buffer holds", Program(4, 1, {{0, 1, 2, 0}}), D3DERR_EXECUTE_FAILED},
        {"names a vertex not copied", Program(2, 1, {{0, 1, 2, 0}}), D3DERR_EXECUTE_FAILED},
        {"counts more triangles than there are", Program(3, 5, {{0, 1, 2, 0}}), D3DERR_EXECUTE_FAILED},
        {"a whole, good one", Program(3, 1, {{0, 1, 2, 0}}), DD_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer always holds three vertices. Copying 4 reads beyond them, copying 2 leaves
        // index 2 unset, and a count of 5 triangles claims 40 bytes where only 12 are left in the
        // program.
        const auto buffer = d.Buffer(v, c.program);
        ASSERT_EQ(d.device->BeginScene(), DD_OK);
        EXPECT_EQ(d.device->Execute(buffer.get(), d.viewport.get(), D3DEXECUTE_CLIPPED), c.result);
        ASSERT_EQ(d.device->EndScene(), DD_OK);
        // The good program comes last, so its count of 1 also holds if the counter runs on from
        // case to case: the three failures must have added nothing.
        EXPECT_EQ(d.device->TrianglesDrawn(), c.result == DD_OK ? 1u : 0u);
    }
    // Outside a scene, and while locked, nothing runs.
    const auto buffer = d.Buffer(v, Program(3, 1, {{0, 1, 2, 0}}));
    // The buffer is good and unlocked, so the missing scene is the only reason to refuse it.
    EXPECT_EQ(d.device->Execute(buffer.get(), d.viewport.get(), 0), D3DERR_EXECUTE_FAILED);
    EXPECT_EQ(d.device->EndScene(), DDERR_GENERIC);
    ASSERT_EQ(d.device->BeginScene(), DD_OK);
    EXPECT_EQ(d.device->BeginScene(), DDERR_GENERIC) << "no scene within a scene";
    D3DEXECUTEBUFFERDESC desc;
    // A scene is open now, so only the lock can make this last execute fail.
    buffer->Lock(&desc);
    EXPECT_EQ(d.device->Execute(buffer.get(), d.viewport.get(), 0), D3DERR_EXECUTE_FAILED);
}

} // namespace
