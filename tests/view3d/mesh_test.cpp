// The terrain mesh: the vertex colours by light, the tile decode with its animated kinds,
// ClipQuad's cases, the polygon rule, the execute buffers' layout and their split at a small
// vertex limit, the map's edges, and the scene.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/view3d/viewfixture.h"

namespace view3d_test {
namespace {

using platform::d3d::Call;

TEST(VertexColours, FollowTheLightTable) {
    struct Case {
        int light;
        DWORD colour, specular;
    } cases[] = {
        {0, 0xFFFFFFFFu, 0x404040u},  {1, 0xFFFFFFFFu, 0x3F3F3Fu}, {45, 0xFFFFFFFFu, 0x010101u},
        {46, 0xFFFFFFFFu, 0},         {47, 0xFFFAFAFAu, 0},        {60, 0xFFB9B9B9u, 0},
        {94, 0xFF0F0F0Fu, 0},
    };
    for (const Case& c : cases) {
        const auto colours = VertexColours(c.light);
        EXPECT_EQ(colours.first, c.colour) << c.light;
        EXPECT_EQ(colours.second, c.specular) << c.light;
    }
}

TEST(TileDecode, NamesTextureAndTileAndCyclesTheWater) {
    struct Case {
        WORD tile;
        LONG frame;
        int r, c;
        int type, variant, column, row;
    } cases[] = {
        {0x0000, 0, 0, 0, 0, 0, 0, 0},
        {0x00B5, 0, 0, 0, 1, 0, 3, 5},    // class 2: type 1, sheet 3, tile 5
        {0x000B, 0, 0, 0, 0, 1, 0, 3},    // bit 3 is the variant
        {0x0050, 0, 0, 0, 0, 0, 5, 0},    // class 1: its low bit is the column's high bit
        {0xE00B, 0, 0, 0, 0, 1, 0, 3},    // burnt and sight bits are not read
        {0x1FFF, 0, 0, 0, 63, 1, 7, 7},   // a type beyond the textures
        {0x0213, 0, 0, 0, 4, 0, 1, 3},    // water class 8, phase 0: class 8
        {0x0213, 3, 0, 0, 4, 0, 1, 3},    // the same for frames 0 to 3
        {0x0213, 4, 0, 0, 4, 0, 5, 3},    // frame 4: class 9
        {0x0213, 8, 0, 0, 5, 0, 1, 3},    // frame 8: class 10
        {0x0213, 12, 0, 0, 5, 0, 5, 3},   // frame 12: class 11
        {0x0213, 16, 0, 0, 4, 0, 1, 3},   // and round again
        {0x0253, 0, 0, 0, 4, 0, 5, 3},    // class 9 starts a phase on
        {0x0213, 0, 1, 2, 5, 0, 5, 3},    // the cell's phase (c + 1) x r = 3: class 11
        {0x0213, 0, -3, 0, 4, 0, 5, 3},   // rows above the map: phase 1
        {0x02F3, 0, 0, 0, 5, 0, 7, 3},    // class 11 keeps the sheet bits, 3
    };
    for (const Case& c : cases) {
        const TileTexture t = DecodeTile(c.tile, c.frame, c.r, c.c);
        SCOPED_TRACE(testing::Message() << std::hex << c.tile << std::dec << " frame " << c.frame
                                        << " at " << c.r << "," << c.c);
        EXPECT_EQ(t.type, c.type);
        EXPECT_EQ(t.variant, c.variant);
        EXPECT_EQ(t.column, c.column);
        EXPECT_EQ(t.row, c.row);
    }
}

// ClipQuad's cases: the corners' screen rows, what it gives and the slots' places and colours.
struct Slot {
    float x, y;
    char colour;  // the corner whose colours the slot has
};

struct ClipCase {
    const char* what;
    float a, b, c, d;  // screen rows of A (x 0), B (x 32), C (x 0), D (x 32)
    int result;
    std::vector<Slot> slots;
};

TEST(ClipQuadTable, CutsAtTheTopOrBottomEdge) {
    const RECT clip{0, 100, 640, 200};
    const std::vector<ClipCase> cases = {
        {"inside", 120, 120, 150, 150, 2, {{0, 120, 'A'}, {32, 120, 'B'}, {0, 150, 'C'}, {32, 150, 'D'}}},
        {"all below", 210, 210, 240, 240, 0, {}},
        {"all above", 10, 10, 40, 40, 0, {}},
        {"bottom, C", 160, 160, 220, 180, 3,
         {{0, 160, 'A'}, {32, 160, 'B'}, {0, 200, 'C'}, {16, 200, 'D'}, {32, 180, 'D'}}},
        {"bottom, D", 160, 160, 180, 220, 3,
         {{0, 160, 'A'}, {32, 160, 'B'}, {0, 180, 'C'}, {16, 200, 'D'}, {32, 200, 'D'}}},
        {"bottom, A and C", 240, 160, 240, 160, 2,
         {{16, 200, 'A'}, {32, 160, 'B'}, {16, 200, 'C'}, {32, 160, 'D'}}},
        {"bottom, B and D", 160, 240, 160, 240, 2,
         {{0, 160, 'A'}, {16, 200, 'B'}, {0, 160, 'C'}, {16, 200, 'D'}}},
        {"bottom, C and D", 160, 180, 240, 220, 2,
         {{0, 160, 'A'}, {32, 180, 'B'}, {0, 200, 'C'}, {32, 200, 'D'}}},
        {"bottom, three with A", 240, 160, 240, 240, 1, {{16, 200, 'A'}, {32, 160, 'B'}, {32, 200, 'C'}}},
        {"bottom, three without A", 160, 240, 240, 240, 1, {{0, 160, 'A'}, {16, 200, 'B'}, {0, 200, 'C'}}},
        {"top, B", 120, 80, 150, 160, 3,
         {{0, 120, 'A'}, {16, 100, 'B'}, {0, 150, 'C'}, {32, 160, 'D'}, {32, 100, 'D'}}},
        {"top, A", 80, 120, 160, 150, 3,
         {{0, 100, 'A'}, {16, 100, 'B'}, {0, 160, 'C'}, {32, 150, 'D'}, {32, 120, 'B'}}},
        {"top, B and C", 120, 80, 90, 110, 2,
         {{0, 120, 'A'}, {16, 100, 'B'}, {16, 100, 'C'}, {32, 110, 'D'}}},
        {"top, A and C", 80, 120, 90, 110, 2,
         {{16, 100, 'A'}, {32, 120, 'B'}, {16, 100, 'C'}, {32, 110, 'D'}}},
        {"top, A and B", 60, 80, 140, 120, 2,
         {{0, 100, 'A'}, {32, 100, 'B'}, {0, 140, 'C'}, {32, 120, 'D'}}},
        {"top, three without C", 60, 60, 140, 60, 1, {{0, 100, 'A'}, {16, 100, 'B'}, {0, 140, 'C'}}},
        {"top, three with C", 60, 60, 60, 140, 1, {{16, 100, 'A'}, {32, 100, 'B'}, {32, 140, 'D'}}},
    };
    const DWORD colours[4] = {0xFF0000AAu, 0xFF0000BBu, 0xFF0000CCu, 0xFF0000DDu};
    for (const ClipCase& k : cases) {
        SCOPED_TRACE(k.what);
        ScratchPolygon p{};
        const float rows[4] = {k.a, k.b, k.c, k.d};
        for (int i = 0; i < 4; ++i) {
            p[size_t(i)] = {float(32 * (i % 2)), rows[i], 1, 1, colours[i], 0, float(i % 2), float(i / 2)};
        }
        const int result = ClipQuad(p, clip);
        ASSERT_EQ(result, k.result);
        for (size_t i = 0; i < k.slots.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(p[i].sx, k.slots[i].x);
            EXPECT_FLOAT_EQ(p[i].sy, k.slots[i].y);
            EXPECT_EQ(p[i].color, colours[k.slots[i].colour - 'A']);
            // The texture place moves with the position along the cell's edge.
            EXPECT_FLOAT_EQ(p[i].tu, p[i].sx / 32.0f);
        }
    }
}

TEST(PolygonRule, QuadsAndPentagonsBecomeTrianglesFanningFromTheirCorners) {
    PolygonBatch batch;
    batch.Size(12);
    D3DTLVERTEX polygon[5] = {};
    for (int i = 0; i < 5; ++i)
        polygon[i].sx = float(i);
    EXPECT_TRUE(batch.AddPolygon(polygon, 1));
    EXPECT_TRUE(batch.AddPolygon(polygon, 2));
    EXPECT_TRUE(batch.AddPolygon(polygon, 3));
    EXPECT_FALSE(batch.AddPolygon(polygon, 0));
    EXPECT_FALSE(batch.AddPolygon(polygon, 4));
    ASSERT_EQ(batch.vertexCount, 12);
    ASSERT_EQ(batch.triangleCount, 6);
    const WORD expected[6][3] = {{0, 1, 2}, {3, 4, 5}, {4, 6, 5}, {7, 8, 9}, {10, 9, 8}, {11, 10, 8}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(batch.triangles[size_t(i)].v1, expected[i][0]) << i;
        EXPECT_EQ(batch.triangles[size_t(i)].v2, expected[i][1]) << i;
        EXPECT_EQ(batch.triangles[size_t(i)].v3, expected[i][2]) << i;
    }
    EXPECT_FLOAT_EQ(batch.vertices[11].sx, 4.0f);
    // Full: nothing more is written.
    EXPECT_FALSE(batch.HasRoom(1));
    EXPECT_FALSE(batch.AddPolygon(polygon, 1));
    EXPECT_EQ(batch.vertexCount, 12);
    // Without storage nothing is ever written.
    PolygonBatch empty;
    EXPECT_FALSE(empty.AddPolygon(polygon, 1));

    std::vector<PolygonBatch> list;
    EXPECT_TRUE(CD3DView::AddPolygonToBatches(list, 0x10001, polygon, 2, 8));
    EXPECT_TRUE(CD3DView::AddPolygonToBatches(list, 0x00001, polygon, 2, 8));
    ASSERT_EQ(list.size(), 1u) << "keys compare as 16-bit values";
    EXPECT_EQ(list[0].vertexCount, 8);
    EXPECT_FALSE(CD3DView::AddPolygonToBatches(list, 1, polygon, 1, 8)) << "full";
}

TEST_F(ViewTest, AnExecuteBufferHoldsVerticesThenInstructionsWithAlignedTriangles) {
    ASSERT_TRUE(Open());
    std::vector<D3DTLVERTEX> vertices(5);
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i].sx = float(10 * i);
    const std::vector<D3DTRIANGLE> triangles = {{0, 1, 2, 0}, {1, 3, 2, 0}, {2, 3, 4, 0}};
    BatchSegment first, second;
    first.textureKey = 0x100;
    first.triangleCount = 2;
    second.textureKey = 0x201;
    second.firstTriangle = 2;
    second.triangleCount = 1;
    view->textures.Get(0x100).handle = 7;
    view->textures.Get(0x201).handle = 9;
    view->materials.Get(1).handle = 3;
    ASSERT_TRUE(view->BuildTerrainExecuteBuffer(triangles, vertices, {first, second}));
    ASSERT_EQ(view->executeBuffers.size(), 1u);
    const std::vector<BYTE>& b = view->executeBuffers[0]->Bytes();
    ASSERT_EQ(b.size(), 5u * 32 + 3 * 8 + 2 * 16 + 68);
    const BufferContents c = ReadBuffer(*view->executeBuffers[0]);
    EXPECT_EQ(c.vertices, 5u);
    EXPECT_EQ(c.instructionOffset, 160u);
    EXPECT_EQ(c.instructionOffset + c.instructionLength, b.size()) << "the size is exact";
    EXPECT_EQ(c.opcodes, (std::vector<BYTE>{D3DOP_STATELIGHT, D3DOP_SETSTATUS, D3DOP_PROCESSVERTICES,
                                            D3DOP_STATERENDER, D3DOP_TRIANGLE, D3DOP_TRIANGLE,
                                            D3DOP_STATERENDER, D3DOP_TRIANGLE, D3DOP_EXIT}));
    EXPECT_EQ(c.misaligned, 0);
    EXPECT_EQ(c.segments, (std::vector<std::pair<DWORD, DWORD>>{{7, 2}, {9, 1}}));
    // The vertices first, as given.
    D3DTLVERTEX v4;
    std::memcpy(&v4, &b[4 * 32], 32);
    EXPECT_FLOAT_EQ(v4.sx, 40.0f);
    // Material of key 1, the status, the copy of every vertex.
    auto dword = [&b](size_t at) {
        DWORD d;
        std::memcpy(&d, &b[at], 4);
        return d;
    };
    EXPECT_EQ(dword(160), 0x00010807u) << "state-light, 8-byte records, one";
    EXPECT_EQ(dword(164), D3DLIGHTSTATE_MATERIAL);
    EXPECT_EQ(dword(168), 3u);
    EXPECT_EQ(dword(172), 0x0001180Eu) << "set-status, 24 bytes";
    EXPECT_EQ(dword(176), 3u);
    EXPECT_EQ(dword(180), 0x1FFF000u);
    EXPECT_EQ(dword(184), 2048u);
    EXPECT_EQ(dword(188), 2048u);
    EXPECT_EQ(dword(192), 0u);
    EXPECT_EQ(dword(196), 0u);
    EXPECT_EQ(dword(200), 0x00011009u) << "process-vertices, 16 bytes";
    EXPECT_EQ(dword(204), D3DPROCESSVERTICES_COPY);
    EXPECT_EQ(dword(208), 0u) << "start and destination 0";
    EXPECT_EQ(dword(212), 5u);

    // Nothing at all: the fixed instructions alone.
    ASSERT_TRUE(view->BuildTerrainExecuteBuffer({}, {}, {}));
    const BufferContents none = ReadBuffer(*view->executeBuffers[1]);
    EXPECT_EQ(none.size, 68u);
    EXPECT_EQ(none.instructionLength, 64u);
    EXPECT_TRUE(none.exits);
}

// A software device taking at most `limit` vertices an execute.
void UseVertexLimit(DWORD limit) {
    auto devices = platform::d3d::DefaultDisplayDevices();
    devices[0].devices[0].emulation.dwMaxVertexCount = limit;
    platform::d3d::SetDisplayDevices(devices);
}

TEST_F(ViewTest, AFrameSplitsAtTheVertexLimitAndFullBatchesGoOutWhole) {
    UseVertexLimit(64);
    ASSERT_TRUE(Open());
    D3DTerrainSurfaces textures = FlatTextures();
    ASSERT_TRUE(view->LoadTerrainTextures(textures));
    EXPECT_EQ(view->batches[0].vertices.size(), 64u);
    // Two types in stripes: 20 x 15 visible cells, every one a whole quad on the screen.
    FlatMap map(40, 40, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            map.tiles[size_t(y * 40 + x)] = WORD(((x / 3) % 2) << 7);
    const RECT cells{10, 10, 30, 25};
    const D3DTerrainPlanes planes = map.Planes();
    view->BuildTerrainMesh(&cells, &planes, nullptr);
    const std::vector<BufferContents> buffers = Buffers();
    ASSERT_GT(buffers.size(), 1u);
    size_t triangles = 0;
    for (const BufferContents& b : buffers) {
        EXPECT_LE(b.vertices, 64u);
        EXPECT_EQ(b.misaligned, 0);
        EXPECT_TRUE(b.exits);
        for (const D3DTRIANGLE& t : b.triangles) {
            EXPECT_LT(t.v1, b.vertices);
            EXPECT_LT(t.v2, b.vertices);
            EXPECT_LT(t.v3, b.vertices);
        }
        triangles += b.triangles.size();
    }
    // The 15 rows on the screen and the rows touching its top and bottom edges.
    EXPECT_EQ(triangles, size_t(2 * 20 * 17)) << "no quad is lost";
    view->ClearViewport();
    EXPECT_TRUE(view->RenderScene());
}

TEST_F(ViewTest, CellsOffTheMapAreFlatTileZeroAndOtherTypesAreLeftOut) {
    ASSERT_TRUE(Open());
    D3DTerrainSurfaces textures = FlatTextures(1u << 0 | 1u << 2);
    ASSERT_TRUE(view->LoadTerrainTextures(textures));
    // A 5 x 4 map at the screen's corner: the mesh reads rows and columns beyond it.
    FlatMap map(5, 4, WORD(2 << 7));
    map.tiles[0] = 0x1FFF;       // a type beyond the sixteen
    map.tiles[1] = WORD(1 << 7); // a type without a texture
    const RECT corner{0, 0, 20, 15};
    D3DTerrainPlanes planes = map.Planes();
    view->BuildTerrainMesh(&corner, &planes, nullptr);
    size_t triangles = 0, typeZero = 0;
    const D3DTEXTUREHANDLE zero = view->textures.Get(0).handle;
    for (const BufferContents& b : Buffers()) {
        triangles += b.triangles.size();
        for (const auto& s : b.segments)
            if (s.first == zero)
                typeZero += s.second;
    }
    // 20 x 15 cells and the two rows touching the screen's edges, less the two left out; those
    // off the map are drawn with tile 0.
    EXPECT_EQ(triangles, size_t(2 * (20 * 17 - 2)));
    EXPECT_EQ(typeZero, size_t(2 * (20 * 17 - 5 * 4)));
    view->ClearViewport();
    EXPECT_TRUE(view->RenderScene());

    // Far off the map on every side.
    const RECT away{-40, -30, 60, 50};
    view->BuildTerrainMesh(&away, &planes, nullptr);
    EXPECT_FALSE(Buffers().empty());
}

TEST_F(ViewTest, TheLightWindowGivesTheCornersTheirColoursAndTwoFiftyFiveTheMapsShade) {
    ASSERT_TRUE(Open());
    D3DTerrainSurfaces textures = FlatTextures(1);
    ASSERT_TRUE(view->LoadTerrainTextures(textures));
    FlatMap map(30, 30, 0);
    for (size_t i = 0; i < map.shade.size(); ++i)
        map.shade[i] = 60;
    const RECT cells{10, 10, 12, 11};
    // (rows + 8) x (columns + 7) bytes; the corner of cell (10, 10) is at row 3, column 3.
    std::vector<BYTE> lights(size_t((1 + 8) * (2 + 7)), 255);
    lights[3 * 9 + 3] = 20;
    lights[3 * 9 + 4] = 94;
    D3DTerrainPlanes planes = map.Planes();
    view->BuildTerrainMesh(&cells, &planes, lights.data());
    const std::vector<BYTE>& b = view->executeBuffers.at(0)->Bytes();
    std::vector<D3DTLVERTEX> vertices(ReadBuffer(*view->executeBuffers[0]).vertices);
    ASSERT_FALSE(vertices.empty());
    std::memcpy(vertices.data(), b.data(), vertices.size() * 32);
    auto has = [&](float x, float y, int light) {
        const auto colours = VertexColours(light);
        for (const D3DTLVERTEX& v : vertices)
            if (v.sx == x && v.sy == y && v.color == colours.first &&
                v.specular == colours.second && v.sz == 1.0f && v.rhw == 1.0f)
                return true;
        return false;
    };
    EXPECT_TRUE(has(0, 0, 20));
    EXPECT_TRUE(has(32, 0, 94));
    EXPECT_TRUE(has(64, 32, 60)) << "255: the map's shade";
}

TEST_F(ViewTest, RowsBelowTheViewAreMeshedSoThatTallTerrainComesIntoIt) {
    ASSERT_TRUE(Open());
    D3DTerrainSurfaces textures = FlatTextures(1u << 3);
    ASSERT_TRUE(view->LoadTerrainTextures(textures));
    FlatMap map(40, 60, 0);
    const RECT cells{0, 10, 20, 25};
    auto triangles = [&] {
        D3DTerrainPlanes planes = map.Planes();
        view->BuildTerrainMesh(&cells, &planes, nullptr);
        size_t n = 0;
        for (const BufferContents& b : Buffers())
            n += b.triangles.size();
        return n;
    };
    // Two rows below the view, lifted by 127 pixels: the only textured cell.
    map.tiles[size_t(27 * 40 + 5)] = WORD(3 << 7);
    for (int r = 27; r <= 28; ++r)
        for (int c = 5; c <= 6; ++c)
            map.heights[size_t(r * 40 + c)] = 127;
    EXPECT_EQ(triangles(), 2u);
    // Rows bottom + 7 and bottom + 8 on a tall screen: only the first is meshed.
    map = FlatMap(40, 60, 0);
    map.tiles[size_t(32 * 40 + 7)] = WORD(3 << 7);
    map.tiles[size_t(33 * 40 + 7)] = WORD(3 << 7);
    ScreenHeight = 4000;
    EXPECT_EQ(triangles(), 2u);
}

TEST_F(ViewTest, AFailedExecuteStillEndsTheScene) {
    ASSERT_TRUE(Open());
    D3DTerrainSurfaces textures = FlatTextures(1);
    ASSERT_TRUE(view->LoadTerrainTextures(textures));
    FlatMap map(30, 30, 0);
    const RECT cells{5, 5, 25, 20};
    D3DTerrainPlanes planes = map.Planes();
    view->BuildTerrainMesh(&cells, &planes, nullptr);
    platform::d3d::FailCall(Call::Execute, D3DERR_EXECUTE_FAILED);
    EXPECT_FALSE(view->RenderScene());
    EXPECT_FALSE(view->device->InScene());
    EXPECT_TRUE(view->RenderScene()) << "the next scene begins";
    EXPECT_GT(view->device->TrianglesDrawn(), 0u);
}

} // namespace
} // namespace view3d_test
