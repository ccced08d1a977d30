// Map files for the tests, assembled block by block with the map writer's builder, and the
// little-endian byte strings the tests write by hand where the layout itself is under test.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "host/mapfile/mapfile.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "tests/support/tempdir.h"
#include "tools/mapwriter/mapdescription.h"
#include "tools/mapwriter/mapwriter.h"

namespace mapfile_test {

// Bytes written field by field.
struct Bytes {
    std::vector<BYTE> b;
    Bytes& u32(DWORD v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<BYTE>(v >> (8 * i)));
        return *this;
    }
    Bytes& u16(WORD v) {
        b.push_back(static_cast<BYTE>(v));
        b.push_back(static_cast<BYTE>(v >> 8));
        return *this;
    }
    Bytes& u8(BYTE v) {
        b.push_back(v);
        return *this;
    }
    Bytes& text(const std::string& s, size_t n) {
        for (size_t i = 0; i < n; ++i)
            b.push_back(i < s.size() ? static_cast<BYTE>(s[i]) : 0);
        return *this;
    }
    Bytes& append(const std::vector<BYTE>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

inline MapGeneral General(DWORD width = 16, DWORD height = 16) {
    MapGeneral g;
    g.width = width;
    g.height = height;
    return g;
}

inline std::vector<BYTE> Layer(size_t n, BYTE v = 0) {
    return std::vector<BYTE>(n, v);
}

inline std::vector<BYTE> Tiles(size_t n, WORD v = 17) {
    return EncodeTiles(std::vector<WORD>(n, v));
}

// A general block, then tiles and altitudes of its size.
inline MapFileBuilder Minimal(const MapGeneral& g, DWORD version = MapNewestVersion) {
    MapFileBuilder b(version);
    const size_t cells = size_t(g.width) * g.height;
    b.Add(MapBlockGeneral, EncodeGeneral(g))
        .Add(MapBlockTiles, Tiles(cells))
        .Add(MapBlockAltitudes, Layer(cells, 5));
    return b;
}

inline std::unique_ptr<CMapFile> Parse(const std::vector<BYTE>& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    return ParseMapFile(file);
}

// The names the sample descriptions use, from the sources of the rule tables and the art
// catalogues; loaded once. A failure to load fails the test that asks.
inline const MapNames& SampleMapNames() {
    static const std::pair<std::unique_ptr<MapNames>, std::string> loaded = [] {
        auto names = std::make_unique<MapNames>();
        std::string error;
        const std::string src = testing_support::SourceDir();
        names->Load(src + "/data/disk/World/Data/", src + "/data/graphics", &error);
        return std::make_pair(std::move(names), error);
    }();
    EXPECT_EQ(loaded.second, "");
    return *loaded.first;
}

} // namespace mapfile_test
