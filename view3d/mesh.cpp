// The terrain mesh of a frame, its execute buffers and the scene; the materials; and the
// operations that draw one texture on its own.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "foundation/graphics/display.h"
#include "view3d/d3dview.h"

namespace {

// Pixels along a cell's side, the same as a tile's texels (256 / 8 = 32), so flat ground shows
// about one texel a pixel.
constexpr int kCell = 32;
// Rows meshed above and below the visible cells.
constexpr int kRowsAround = 8;
// Light values of the mesh: 0 brightest, from 46 on darker than the texture.
constexpr int kFirstDim = 46;
// Not a light level: in the light window it sends the corner to the map's own shade plane.
constexpr BYTE kMapShade = 255;
// One texel's half and a tile's inner span in a 256-texel texture of 8 x 8 tiles.
constexpr float kHalfTexel = 0.001953125f;
// 31.5 / 256: added to the half texel in front, it ends where the next tile begins, 32 / 256.
constexpr float kTileSpan = 0.123046875f;
constexpr float kTileStep = 0.125f;

// The execute-buffer size of the fixed instructions: material, status, vertex copy and exit.
constexpr DWORD kFixedBytes = 64;
// Each segment: its texture state and its triangle instruction's header.
constexpr DWORD kSegmentBytes = 16;
// The filler instruction the first segment needs for aligned triangles.
constexpr DWORD kFillerBytes = 4;

// The static record that describes a buffer to the device, filled anew for every buffer.
D3DEXECUTEDATA ExecuteData;

// Returns the place after the copied bytes, so writes can be chained. The size test is for an
// empty vector, whose data() may be null, which memcpy must not be given.
BYTE* Put(BYTE* p, const void* data, size_t size) {
    if (size)
        std::memcpy(p, data, size);
    return p + size;
}

// Writes the header alone: size is the bytes of one operand, count how many follow, and the caller
// puts the operands itself.
BYTE* Instruction(BYTE* p, BYTE opcode, BYTE size, WORD count) {
    const D3DINSTRUCTION in{opcode, size, count};
    return Put(p, &in, sizeof in);
}

BYTE* State(BYTE* p, DWORD type, DWORD value) {
    D3DSTATE s;
    s.dtstStateType = type;
    s.dwArg[0] = value;
    return Put(p, &s, sizeof s);
}

// A cut point on the edge from p to q at screen row y, written over the slot: its position and
// texture place move, its colours, depth and w stay.
void Cut(D3DTLVERTEX& slot, const D3DTLVERTEX& p, const D3DTLVERTEX& q, float y) {
    // From p at row -10 to q at row 22, a cut at row 0 has t = 10 / 32 = 0.3125. A level edge has
    // no span to divide by and takes p's place.
    const float span = q.sy - p.sy;
    float t = span != 0.0f ? (y - p.sy) / span : 0.0f;
    // An edge that doesn't reach row y gives its nearer end instead of a point past the edge.
    t = std::clamp(t, 0.0f, 1.0f);
    slot.sx = p.sx + (q.sx - p.sx) * t;
    slot.sy = y;
    slot.tu = p.tu + (q.tu - p.tu) * t;
    slot.tv = p.tv + (q.tv - p.tv) * t;
}

} // namespace

TileTexture DecodeTile(WORD tile, LONG frameCounter, int r, int c) {
    // Bits 0 to 2 are the row, bit 3 the variant, bits 4 to 6 the column and bits 7 to 12 the
    // type.
    const int t = tile & 0x1FFF;
    TileTexture out;
    out.variant = (t >> 3) & 1;
    out.column = (t >> 4) & 7;
    out.row = t & 7;
    // This is the type with the column's top bit below it, so the classes 8 to 11 are the left and
    // right halves of types 4 and 5.
    const int k = t >> 6;
    if (k >= 8 && k <= 11) {
        // Tile 512 in map row 0 at frame 4: k = 8, phase = (8 + 1 + 0) & 3 = 1, animated = 9, so
        // the type is 4 and column 0 becomes 4. The row and the two lower column bits stay.
        const int phase = (k + (frameCounter >> 2) + (c + 1) * r) & 3;
        const int animated = 8 + phase;
        out.type = animated / 2;
        out.column = (out.column & 3) | ((animated & 1) * 4);
    } else {
        out.type = t >> 7;
    }
    return out;
}

std::pair<DWORD, DWORD> VertexColours(int light) {
    if (light < kFirstDim) {
        // The texture keeps its full colour and grey is added as specular: light 0 gives 7 * 46 /
        // 5 = 64, light 45 gives 1.
        const DWORD g = DWORD(7 * (kFirstDim - light) / 5) & 0xFF;
        return {0xFFFFFFFFu, g * 0x010101u};
    }
    // The mask brings these negative values into a byte: 46 gives -1, so 255, the plain texture;
    // 94 gives -241, so 15. The light must stay in its range, as 98 would wrap round to 251.
    const DWORD g = DWORD(229 - 5 * light) & 0xFF;
    return {0xFF000000u + g * 0x010101u, 0};
}

int ClipQuad(ScratchPolygon& polygon, const RECT& clip) {
    // Copies, because the slots are overwritten in place while later cuts still need the old
    // corners.
    const D3DTLVERTEX A = polygon[0], B = polygon[1], C = polygon[2], D = polygon[3];
    const float top = float(clip.top), bottom = float(clip.bottom);
    // The tests are strict, here and at the bottom: a corner exactly on the edge counts as inside.
    const bool above[4] = {A.sy < top, B.sy < top, C.sy < top, D.sy < top};
    const bool anyAbove = above[0] || above[1] || above[2] || above[3];
    bool beyond[4];
    for (int i = 0; i < 4; ++i)
        beyond[i] = anyAbove ? above[i] : polygon[size_t(i)].sy > bottom;
    const int count = int(beyond[0]) + int(beyond[1]) + int(beyond[2]) + int(beyond[3]);
    // One edge is cut in a call: with any corner above the top, the bottom is not tested.
    const float y = anyAbove ? top : bottom;
    D3DTLVERTEX* s = polygon.data();
    // Slot n keeps its colours; slot 4 takes a corner's first.
    auto cut = [&](int slot, const D3DTLVERTEX& p, const D3DTLVERTEX& q) { Cut(s[slot], p, q, y); };
    if (count == 0)
        return 2;
    if (count == 4)
        return 0;
    const bool a = beyond[0], b = beyond[1], c = beyond[2], d = beyond[3];
    if (!anyAbove) {
        if (count == 1) {
            if (c) { // A, B, cut AC, cut CD, D
                // D moves to slot 4 whole before its old slot 3 becomes a cut point.
                s[4] = D;
                cut(2, A, C);
                cut(3, C, D);
            } else { // D (or another single corner): A, B, C, cut CD, cut BD
                // The copy gives slot 4 the colours of D; the cut then changes its position and
                // texture place alone.
                s[4] = D;
                cut(3, C, D);
                cut(4, B, D);
            }
            return 3;
        }
        if (count == 2) {
            // Corner heights can tilt a cell so far that its left or right side, not its lower
            // edge, is past the screen.
            if (a && c) { // cut AB, B, cut CD, D
                cut(0, A, B);
                cut(2, C, D);
            } else if (b && d) { // A, cut AB, C, cut CD
                cut(1, A, B);
                cut(3, C, D);
            } else { // A, B, cut AC, cut BD
                cut(2, A, C);
                cut(3, B, D);
            }
            return 2;
        }
        if (a) { // cut AB, B, cut BD
            cut(0, A, B);
            s[1] = B;
            cut(2, B, D);
        } else { // A, cut AB, cut AC
            cut(1, A, B);
            cut(2, A, C);
        }
        return 1;
    }
    if (count == 1) {
        if (b) { // A, cut AB, C, D, cut BD
            s[4] = D;
            cut(1, A, B);
            cut(4, B, D);
        } else { // A (or another single corner): cut AC, cut AB, C, D, B
            // B must be saved before slot 1 becomes the cut on AB. This slot order keeps the
            // pentagon's three triangles turning the same way.
            s[4] = B;
            cut(0, A, C);
            cut(1, A, B);
        }
        return 3;
    }
    if (count == 2) {
        if (b && c) { // A, cut AB, cut CD, D
            cut(1, A, B);
            cut(2, C, D);
        } else if (a && c) { // cut AB, B, cut CD, D
            cut(0, A, B);
            cut(2, C, D);
        } else { // cut AC, cut BD, C, D
            cut(0, A, C);
            cut(1, B, D);
        }
        return 2;
    }
    if (!c) { // cut AC, cut CD, C
        cut(0, A, C);
        cut(1, C, D);
        s[2] = C;
    } else { // cut CD, cut BD, D
        cut(0, C, D);
        cut(1, B, D);
        // Slot 2 still holds C, which is cut away, so D is copied over it whole.
        s[2] = D;
    }
    return 1;
}

// Moves a batch to the end of the gathered lists and empties it, first writing out what was
// gathered if the two don't fit together. A batch by itself is within the limit, so it fits after
// that.
void CD3DView::Gather(Gathered& g, PolygonBatch& batch, DWORD limit) {
    if (batch.vertexCount <= 0)
        return;
    // With a limit of 1000, 900 vertices gathered and 200 in the batch, the 900 go out and the
    // batch starts the next lists at base 0.
    if (g.vertices.size() + size_t(batch.vertexCount) > limit) {
        BuildTerrainExecuteBuffer(g.triangles, g.vertices, g.segments);
        g.vertices.clear();
        g.triangles.clear();
        g.segments.clear();
    }
    // Batch triangles count from the batch's own first vertex: at base 400, (0, 1, 2) becomes
    // (400, 401, 402). The limit of 65535 keeps the sums within a WORD.
    const WORD base = WORD(g.vertices.size());
    BatchSegment segment;
    segment.textureKey = batch.textureKey;
    segment.firstTriangle = DWORD(g.triangles.size());
    segment.triangleCount = DWORD(batch.triangleCount);
    g.vertices.insert(g.vertices.end(), batch.vertices.begin(),
                      batch.vertices.begin() + batch.vertexCount);
    for (LONG i = 0; i < batch.triangleCount; ++i) {
        D3DTRIANGLE t = batch.triangles[size_t(i)];
        t.v1 = WORD(t.v1 + base);
        t.v2 = WORD(t.v2 + base);
        t.v3 = WORD(t.v3 + base);
        g.triangles.push_back(t);
    }
    g.segments.push_back(segment);
    // The counts alone go back to 0. The vectors must keep their size, since an empty one marks a
    // batch that takes no polygons.
    batch.vertexCount = 0;
    batch.triangleCount = 0;
}

// Computes each grid corner once, then lets each cell copy its four corners, clip them and join
// the batch of its texture. The old buffers go first, so null arguments or an inside-out rectangle
// leave nothing to draw.
void CD3DView::BuildTerrainMesh(const RECT* cells, const D3DTerrainPlanes* map, const BYTE* lights) {
    ReleaseExecuteBuffers();
    if (!cells || !map)
        return;
    const int left = cells->left, top = cells->top, right = cells->right, bottom = cells->bottom;
    const int columns = right - left, rows = bottom - top;
    if (columns < 0 || rows < 0)
        return;
    const float originX = float(left * kCell), originY = float(top * kCell);
    const LONG frame = map->frameCounter;
    const DWORD limit = VertexLimit();

    // A cell outside the map is flat, tile 0, shade 0.
    auto inside = [map](int r, int c) {
        // Must be asked before index, where a negative row or column would turn into a huge
        // size_t.
        return r >= 0 && c >= 0 && r < map->height && c < map->width;
    };
    auto index = [map](int r, int c) { return size_t(r) * size_t(map->width) + size_t(c); };
    auto heightAt = [&](int r, int c) {
        // A missing plane reads as zeros, like a cell outside the map.
        return inside(r, c) && map->heights ? int(map->heights[index(r, c)]) : 0;
    };
    auto tileAt = [&](int r, int c) {
        return inside(r, c) && map->tiles ? map->tiles[index(r, c)] : WORD(0);
    };
    auto shadeAt = [&](int r, int c) {
        return inside(r, c) && map->shade ? int(map->shade[index(r, c)]) : 0;
    };

    // The grid: rows top - 8 .. bottom + 8, columns left .. right.
    const int gridRows = rows + 2 * kRowsAround + 1, gridColumns = columns + 1;
    // One corner more than cells each way: 20 x 15 visible cells make 31 cell rows, so 32 x 21 =
    // 672 corners. Neighbouring cells take the same corner, so they meet without gaps unless cut.
    std::vector<D3DTLVERTEX> grid(size_t(gridRows) * size_t(gridColumns));
    for (int i = 0; i < gridRows; ++i) {
        const int r = top - kRowsAround + i;
        for (int j = 0; j < gridColumns; ++j) {
            const int c = left + j;
            D3DTLVERTEX& v = grid[size_t(i) * size_t(gridColumns) + size_t(j)];
            v.sx = float(c * kCell) - originX;
            // Height lifts a corner up the screen: two rows below the bottom edge with height 80,
            // it stands at 64 - 80, 16 pixels above that edge. The extra rows below bring such
            // ground into view.
            v.sy = float(r * kCell) - originY - float(heightAt(r, c));
            v.sz = 1.0f;
            // With the same w at all corners, the texture runs evenly over the screen, without
            // perspective.
            v.rhw = 1.0f;
            v.tu = v.tv = 0.0f;
            // Rows outside this range get the plain texture, the same pair of colours as light 46.
            if (r < top || r > bottom + 4) {
                v.color = 0xFFFFFFFFu;
                v.specular = 0;
            } else {
                // The window begins 3 rows and 3 columns before the visible cells and is columns +
                // 7 wide: with 20 columns the first visible corner is at 3 * 27 + 3 = 84.
                int light = lights ? lights[size_t(r - top + 3) * size_t(columns + 7) +
                                            size_t(c - left + 3)]
                                   : kMapShade;
                if (light == kMapShade)
                    light = shadeAt(r, c);
                const auto colours = VertexColours(light);
                v.color = colours.first;
                v.specular = colours.second;
            }
        }
    }
    // Takes map coordinates, from top - 8 to bottom + 8 and left to right, both ends included; the
    // cell loop reaches the last ones with r + 1 and c + 1.
    auto vertex = [&](int r, int c) -> const D3DTLVERTEX& {
        return grid[size_t(r - top + kRowsAround) * size_t(gridColumns) + size_t(c - left)];
    };

    Gathered gathered;
    const RECT clip{0, 0, ScreenWidth, ScreenHeight};
    ScratchPolygon polygon;
    for (int r = top - kRowsAround; r < bottom + kRowsAround; ++r)
        for (int c = left; c < right; ++c) {
            const TileTexture tile = DecodeTile(tileAt(r, c), frame, r, c);
            const int type = tile.type, variant = tile.variant, column = tile.column, row = tile.row;
            // The batch table has 16 types.
            if (type >= D3DTerrainTypes)
                continue;
            // Type 5, variant 1 is batch 11; 16 types of two variants fill the 32.
            PolygonBatch& batch = batches[size_t(variant + 2 * type)];
            // A batch without storage (its texture was not loaded) takes nothing.
            if (batch.vertices.empty())
                continue;
            // In column 3 the left corners are at texel 96.5 (top) and 97 (bottom), the right ones
            // at 128.
            const float u = float(column) * kTileStep + kHalfTexel;
            const float v = float(row) * kTileStep + kHalfTexel;
            // Corners are copied because cells share a grid corner's position and colours but not
            // its texture place.
            polygon[0] = vertex(r, c);
            polygon[0].tu = u;
            polygon[0].tv = v;
            polygon[1] = vertex(r, c + 1);
            polygon[1].tu = u + kTileSpan;
            polygon[1].tv = v + kHalfTexel;
            polygon[2] = vertex(r + 1, c);
            polygon[2].tu = u + kHalfTexel;
            polygon[2].tv = v + kTileSpan;
            polygon[3] = vertex(r + 1, c + 1);
            polygon[3].tu = u + kTileSpan;
            polygon[3].tv = v + kTileSpan;
            const int kind = ClipQuad(polygon, clip);
            if (kind == 0)
                continue;
            // A full batch goes into the execute buffers now and starts again.
            if (!batch.HasRoom(kind))
                Gather(gathered, batch, limit);
            // The result needs no test: a batch without room has just been emptied.
            batch.AddPolygon(polygon.data(), kind);
        }

    // Takes the batches that never filled and the remainders of those that did, in rising index
    // order, and leaves them empty for the next frame.
    for (int type = 0; type < D3DTerrainTypes; ++type)
        for (int variant = 0; variant < 2; ++variant)
            Gather(gathered, batches[size_t(variant + 2 * type)], limit);
    // Gather writes the lists only when another batch doesn't fit, so the last ones are still
    // waiting here.
    BuildTerrainExecuteBuffer(gathered.triangles, gathered.vertices, gathered.segments);
}

// Lays out the vertices first and the instructions behind them. Nothing checks size against the
// bytes written, so it must cover every instruction below. On a failed call it returns null with
// the error in lastResult.
std::shared_ptr<CD3DExecuteBuffer> CD3DView::WriteExecuteBuffer(
    const std::vector<D3DTRIANGLE>& triangles, const std::vector<D3DTLVERTEX>& vertices,
    const std::vector<BatchSegment>& segments, bool oneTexture, DWORD size) {
    if (!device)
        return nullptr;
    D3DEXECUTEBUFFERDESC desc;
    desc.dwFlags = D3DDEB_BUFSIZE;
    desc.dwBufferSize = size;
    std::shared_ptr<CD3DExecuteBuffer> buffer;
    lastResult = device->CreateExecuteBuffer(desc, &buffer);
    if (lastResult != DD_OK)
        return nullptr;
    lastResult = buffer->Lock(&desc);
    if (lastResult != DD_OK)
        return nullptr;
    BYTE* start = static_cast<BYTE*>(desc.lpData);
    std::memset(start, 0, size);
    BYTE* p = Put(start, vertices.data(), vertices.size() * sizeof(D3DTLVERTEX));
    BYTE* const instructions = p;

    // Get adds a record with handle 0 when material 1 is missing, so the material has to be made
    // before the buffers.
    MaterialRecord& material = materials.Get(1);
    p = Instruction(p, D3DOP_STATELIGHT, sizeof(D3DSTATE), 1);
    p = State(p, D3DLIGHTSTATE_MATERIAL, material.handle);
    p = Instruction(p, D3DOP_SETSTATUS, sizeof(D3DSTATUS), 1);
    D3DSTATUS status;
    status.dwFlags = D3DSETSTATUS_STATUS | D3DSETSTATUS_EXTENTS;
    status.dwStatus = D3DSTATUS_DEFAULT;
    // The extent starts inside out, with its left and top beyond its right and bottom.
    status.drExtent = {2048, 2048, 0, 0};
    p = Put(p, &status, sizeof status);
    p = Instruction(p, D3DOP_PROCESSVERTICES, sizeof(D3DPROCESSVERTICES), 1);
    // The vertices are already lit and in screen space, so they are copied, not transformed.
    D3DPROCESSVERTICES process{D3DPROCESSVERTICES_COPY, 0, 0, DWORD(vertices.size()), 0};
    p = Put(p, &process, sizeof process);
    for (const BatchSegment& segment : segments) {
        const DWORD key = oneTexture ? 1 : segment.textureKey;
        // The vertices take 32 bytes each and the fixed part so far 60, so the first segment
        // starts 4 past a multiple of 8. Its 12 bytes of state end on 8, and a filler and a header
        // of 4 each keep the triangles there. Later segments start on 8 and need no filler.
        p = Instruction(p, D3DOP_STATERENDER, sizeof(D3DSTATE), 1);
        p = State(p, D3DRENDERSTATE_TEXTUREHANDLE, textures.Get(key).handle);
        // The triangles that follow start on 8 bytes.
        if ((p - start) % 8 == 0)
            p = Instruction(p, D3DOP_TRIANGLE, sizeof(D3DTRIANGLE), 0);
        // The count fits a WORD for terrain, as a polygon has fewer triangles than vertices and
        // the vertices stop at 65535.
        p = Instruction(p, D3DOP_TRIANGLE, sizeof(D3DTRIANGLE), WORD(segment.triangleCount));
        p = Put(p, triangles.data() + segment.firstTriangle,
                size_t(segment.triangleCount) * sizeof(D3DTRIANGLE));
    }
    p = Instruction(p, D3DOP_EXIT, 0, 0);
    buffer->Unlock();
    ExecuteData = D3DEXECUTEDATA{};
    ExecuteData.dwVertexOffset = 0;
    ExecuteData.dwVertexCount = DWORD(vertices.size());
    // Offsets count from the buffer's start: after 100 vertices the instructions begin at 3200.
    ExecuteData.dwInstructionOffset = DWORD(instructions - start);
    ExecuteData.dwInstructionLength = DWORD(p - instructions);
    buffer->SetExecuteData(ExecuteData);
    return buffer;
}

BOOL CD3DView::BuildTerrainExecuteBuffer(const std::vector<D3DTRIANGLE>& triangles,
                                         const std::vector<D3DTLVERTEX>& vertices,
                                         const std::vector<BatchSegment>& segments) {
    // One quad needs 4 * 32 + 2 * 8 + 16 + 64 + 4 = 228 bytes, just what WriteExecuteBuffer puts.
    // A new instruction there must be added to these sizes.
    const DWORD size = DWORD(vertices.size() * sizeof(D3DTLVERTEX) + triangles.size() * 8 +
                             segments.size() * kSegmentBytes + kFixedBytes + kFillerBytes);
    std::shared_ptr<CD3DExecuteBuffer> buffer =
        WriteExecuteBuffer(triangles, vertices, segments, false, size);
    if (!buffer)
        return FALSE;
    // The order is kept, and RenderScene executes the buffers in it.
    executeBuffers.push_back(std::move(buffer));
    return TRUE;
}

void CD3DView::ReleaseExecuteBuffers() {
    executeBuffers.clear();
}

BOOL CD3DView::RenderScene() {
    if (!device || !viewport)
        return FALSE;
    lastResult = device->BeginScene();
    if (lastResult != DD_OK)
        return FALSE;
    BOOL ok = TRUE;
    for (const auto& buffer : executeBuffers) {
        lastResult = device->Execute(buffer.get(), viewport.get(), D3DEXECUTE_CLIPPED);
        if (lastResult != DD_OK) {
            ok = FALSE;
            break;
        }
    }
    // The scene always ends, or the next could not begin.
    const HRESULT ended = device->EndScene();
    // After a failed Execute, lastResult keeps that error rather than the result of EndScene.
    if (ok)
        lastResult = ended;
    return ok && ended == DD_OK;
}

BOOL CD3DView::ExecuteBatch(const std::vector<D3DTRIANGLE>& triangles,
                            const std::vector<D3DTLVERTEX>& vertices, DWORD textureKey) {
    if (!device || !viewport)
        return FALSE;
    BatchSegment segment;
    segment.textureKey = textureKey;
    segment.firstTriangle = 0;
    segment.triangleCount = DWORD(triangles.size());
    // 84 is the fixed 64, one segment of 16 and the filler of 4.
    const DWORD size = DWORD(vertices.size() * sizeof(D3DTLVERTEX) + triangles.size() * 8 + 84);
    singleExecuteBuffer = WriteExecuteBuffer(triangles, vertices, {segment}, false, size);
    if (!singleExecuteBuffer)
        return FALSE;
    return ExecuteSingleBuffer();
}

BOOL CD3DView::BuildSegmentedBuffer(const std::vector<D3DTRIANGLE>& triangles,
                                    const std::vector<D3DTLVERTEX>& vertices,
                                    const std::vector<BatchSegment>& segments) {
    const DWORD size = DWORD(vertices.size() * sizeof(D3DTLVERTEX) + triangles.size() * 8 +
                             segments.size() * kSegmentBytes + kFixedBytes + kFillerBytes);
    // Every segment is drawn with texture 1, whatever its key. The buffer waits here for
    // ExecuteSingleBuffer, and a failure leaves none.
    singleExecuteBuffer = WriteExecuteBuffer(triangles, vertices, segments, true, size);
    return singleExecuteBuffer ? TRUE : FALSE;
}

BOOL CD3DView::ExecuteSingleBuffer() {
    if (!device || !viewport || !singleExecuteBuffer)
        return FALSE;
    lastResult = device->BeginScene();
    if (lastResult != DD_OK)
        return FALSE;
    lastResult = device->Execute(singleExecuteBuffer.get(), viewport.get(), D3DEXECUTE_CLIPPED);
    const HRESULT executed = lastResult;
    const HRESULT ended = device->EndScene();
    // The buffer serves one run, failed or not, and has to be built again for the next. If
    // BeginScene fails it is kept.
    singleExecuteBuffer.reset();
    if (executed != DD_OK)
        return FALSE;
    lastResult = ended;
    return ended == DD_OK;
}

BOOL CD3DView::DrawTestTriangle() {
    std::vector<D3DTLVERTEX> v(3);
    v[0] = {10, 10, 1, 1, 0xFFFFFFFFu, 0, 0, 0};
    v[1] = {300, 50, 1, 1, 0xFF000000u, 0, 1, 1};
    v[2] = {150, 180, 1, 1, 0xFF808080u, 0x808080u, 0, 1};
    return ExecuteBatch({{0, 1, 2, 0}}, v, 1);
}

BOOL CD3DView::ShowTextures(DWORD waitMs) {
    const std::vector<D3DTLVERTEX> quad = {
        {0, 0, 1, 1, 0xFFFFFFFFu, 0, 0, 0},
        {256, 0, 1, 1, 0xFFFFFFFFu, 0, 1, 0},
        {0, 256, 1, 1, 0xFFFFFFFFu, 0, 0, 1},
        {256, 256, 1, 1, 0xFFFFFFFFu, 0, 1, 1},
    };
    // Keys returns its own list, so the loop doesn't walk the table while drawing looks textures
    // up in it.
    for (DWORD key : textures.Keys()) {
        ClearViewport();
        // Both triangles turn the same way, so culling treats them alike.
        if (!ExecuteBatch({{0, 1, 2, 0}, {3, 2, 1, 0}}, quad, key))
            return FALSE;
        Present();
        if (waitMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }
    return TRUE;
}

// Materials

BOOL CD3DView::SetUpBackground() {
    if (!CreateBackgroundMaterial())
        return FALSE;
    // The material must have its handle by now, and the viewport must exist, as it is not tested
    // here.
    lastResult = viewport->SetBackground(materials.Get(0).handle);
    return lastResult == DD_OK;
}

BOOL CD3DView::CreateBackgroundMaterial() {
    std::shared_ptr<CD3DMaterial> material;
    lastResult = direct3D->CreateMaterial(&material);
    if (lastResult != DD_OK)
        return FALSE;
    // The zeroed colours make the background black, and a ramp of one shade is enough for it.
    D3DMATERIAL m{};
    m.dwSize = sizeof m;
    m.power = 0;
    m.hTexture = 0;
    m.dwRampSize = 1;
    lastResult = material->SetMaterial(m);
    if (lastResult != DD_OK)
        return FALSE;
    // Record 0 is the background's; storing the new material drops the record's hold on an earlier
    // one.
    MaterialRecord& record = materials.Get(0);
    record.material = material;
    lastResult = material->GetHandle(device.get(), &record.handle);
    return lastResult == DD_OK;
}

BOOL CD3DView::AddMaterial(DWORD key, D3DMATERIAL* description) {
    // The size and the ramp are written into the caller's own description.
    description->dwSize = sizeof(D3DMATERIAL);
    description->dwRampSize = 16;
    std::shared_ptr<CD3DMaterial> material;
    lastResult = direct3D->CreateMaterial(&material);
    if (lastResult != DD_OK)
        return FALSE;
    material->SetMaterial(*description);
    MaterialRecord& record = materials.Get(key);
    record.material = material;
    material->GetHandle(device.get(), &record.handle);
    return TRUE;
}

BOOL CD3DView::CreateTerrainMaterial() {
    D3DMATERIAL m{};
    m.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    m.ambient = {1.0f, 1.0f, 1.0f, 0.0f};
    m.power = 50.0f;
    // Texture 1 should be loaded first: without it, Get adds an empty record and the handle is 0.
    m.hTexture = textures.Get(1).handle;
    return AddMaterial(1, &m);
}

void CD3DView::ReleaseMaterials() {
    // The buffers go before the materials because their instructions hold a material handle.
    singleExecuteBuffer.reset();
    ReleaseExecuteBuffers();
    for (DWORD key : materials.Keys()) {
        MaterialRecord& r = materials.Get(key);
        r.material.reset();
        r.handle = 0;
    }
    materials.Clear();
}
