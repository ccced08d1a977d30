// The terrain view made on the headless display through the software device, with the message
// boxes and the view's log lines it shows recorded; and helpers that read back the execute
// buffers it builds.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "platform/d3d/d3d.h"
#include "platform/msgbox.h"
#include "tests/support/tempdir.h"
#include "view3d/d3dview.h"

namespace view3d_test {

// What one execute buffer holds, read back from its bytes.
struct BufferContents {
    DWORD size = 0;
    DWORD vertices = 0;
    DWORD instructionOffset = 0;
    DWORD instructionLength = 0;
    // Texture handle and triangle count of each triangle instruction with triangles.
    std::vector<std::pair<DWORD, DWORD>> segments;
    // The triangles, with the vertex indexes they name.
    std::vector<D3DTRIANGLE> triangles;
    // Triangle data that starts off an 8-byte boundary.
    int misaligned = 0;
    // Instructions in order (opcodes).
    std::vector<BYTE> opcodes;
    bool exits = false;
};

inline BufferContents ReadBuffer(const CD3DExecuteBuffer& buffer) {
    BufferContents c;
    D3DEXECUTEDATA data;
    buffer.GetExecuteData(&data);
    const std::vector<BYTE>& b = buffer.Bytes();
    c.size = DWORD(b.size());
    c.vertices = data.dwVertexCount;
    c.instructionOffset = data.dwInstructionOffset;
    c.instructionLength = data.dwInstructionLength;
    size_t pos = data.dwInstructionOffset;
    const size_t end = pos + data.dwInstructionLength;
    DWORD texture = 0;
    while (pos + 4 <= end && end <= b.size()) {
        D3DINSTRUCTION in;
        std::memcpy(&in, &b[pos], 4);
        pos += 4;
        c.opcodes.push_back(in.bOpcode);
        if (in.bOpcode == D3DOP_EXIT) {
            c.exits = true;
            break;
        }
        if (in.bOpcode == D3DOP_STATERENDER) {
            D3DSTATE s;
            std::memcpy(&s, &b[pos], 8);
            if (s.dtstStateType == D3DRENDERSTATE_TEXTUREHANDLE)
                texture = s.dwArg[0];
        }
        if (in.bOpcode == D3DOP_TRIANGLE && in.wCount > 0) {
            if (pos % 8 != 0)
                ++c.misaligned;
            c.segments.push_back({texture, in.wCount});
            for (WORD i = 0; i < in.wCount; ++i) {
                D3DTRIANGLE t;
                std::memcpy(&t, &b[pos + size_t(i) * 8], 8);
                c.triangles.push_back(t);
            }
        }
        pos += size_t(in.bSize) * in.wCount;
    }
    return c;
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::HeadlessVideoOptions options;
        options.format555 = Format555();
        platform::UseHeadlessVideo(options);
        platform::d3d::SetDisplayDevices({});
        platform::d3d::ClearFaults();
        platform::SetMessageBoxHook([this](const char* text, const char*, UINT type) {
            boxes.push_back(text);
            boxTypes.push_back(type);
            return IDOK;
        });
        SetD3DViewLog([this](const char* line) { logLines.push_back(line); });
        m_savedFs =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    }
    void TearDown() override {
        view.reset();
        platform::d3d::ClearFaults();
        platform::d3d::SetDisplayDevices({});
        platform::SetVideoBackendFactory(nullptr);
        platform::SetMessageBoxHook(nullptr);
        SetD3DViewLog(nullptr);
        ReplaceFileSystem(std::move(m_savedFs));
        ScreenWidth = 640;
        ScreenHeight = 480;
    }
    virtual bool Format555() const { return false; }

    // A view made with the command line; false when Init failed.
    bool Open(const char* commandLine = "") {
        view = std::make_unique<CD3DView>();
        return view->Init(nullptr, commandLine) != 0;
    }

    // 256 x 256 texture surfaces of the view's format, each one flat colour from its own palette
    // entry (type t variant v: entry 2t + v + 1), with the palette of those colours.
    D3DTerrainSurfaces FlatTextures(unsigned types = 0xFFFF) {
        PALETTEENTRY entries[256] = {};
        for (int i = 1; i <= 32; ++i)
            entries[i] = {BYTE(40 + 6 * i), BYTE(200 - 5 * i), BYTE(17 * (i % 15)), 0};
        std::shared_ptr<CDDPalette> palette = view->CreatePalette(entries, 256);
        D3DTerrainSurfaces table;
        for (int t = 0; t < D3DTerrainTypes; ++t) {
            if (!(types & (1u << t)))
                continue;
            for (int v = 0; v < 2; ++v) {
                auto s = view->CreateTextureSurface(256, 256);
                s->SetPalette(palette);
                DDSURFACEDESC d;
                EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT), DD_OK);
                for (DWORD y = 0; y < d.dwHeight; ++y)
                    std::memset(static_cast<BYTE*>(d.lpSurface) + y * DWORD(d.lPitch), 2 * t + v + 1,
                                d.dwWidth);
                s->Unlock(d.lpSurface);
                table[size_t(2 * t + v)] = s;
            }
        }
        return table;
    }

    std::vector<BufferContents> Buffers() const {
        std::vector<BufferContents> all;
        for (const auto& b : view->executeBuffers)
            all.push_back(ReadBuffer(*b));
        return all;
    }

    std::unique_ptr<CD3DView> view;
    std::vector<std::string> boxes;
    std::vector<UINT> boxTypes;
    std::vector<std::string> logLines;
    std::unique_ptr<CFileSystem> m_savedFs;
};

// A terrain of one tile word everywhere, flat, shade 0.
struct FlatMap {
    FlatMap(int w, int h, WORD tile) : width(w), height(h) {
        tiles.assign(size_t(w) * size_t(h), tile);
        heights.assign(tiles.size(), 0);
        shade.assign(tiles.size(), 0);
    }
    D3DTerrainPlanes Planes(LONG frame = 0) const {
        D3DTerrainPlanes p;
        p.width = width;
        p.height = height;
        p.tiles = tiles.data();
        p.heights = heights.data();
        p.shade = shade.data();
        p.frameCounter = frame;
        return p;
    }
    int width, height;
    std::vector<WORD> tiles;
    std::vector<signed char> heights;
    std::vector<BYTE> shade;
};

} // namespace view3d_test
