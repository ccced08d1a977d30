// Reading the terrain blocks of a map file, and shading the terrain by the sun.
#include "battle/terrainmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "host/mapfile/mapformat.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "platform/msgbox.h"

namespace {

// The general block's words that the client reads: width, height, sun angle, display word 2,
// darkness, contrast, display word 5.
constexpr size_t kGeneralWordsSize = 28;
// The angle in the shading formula (a little under pi / 6).
constexpr double kShadeAngle = 0.5235987666666667;

void ShowMapError(const char* text) {
    MessageBox(nullptr, text, "Tarvel", MB_OK | MB_ICONERROR);
}

// Fills the map in place as the blocks arrive. A run that fails can leave it half filled, and
// CTerrainMap::Read then discards it.
class TerrainReader {
public:
    TerrainReader(CFile& file, CTerrainMap& map) : m_file(file), m_map(map) {}

    TerrainMapResult Run();

private:
    // Each value must equal 1u shifted by its block's kind: ReadBlock sets the bits by that shift,
    // and Run tests them by these names.
    enum Seen : unsigned { General = 1, Tiles = 2, Heights = 4, Objects = 8 };

    // Reads a header: 8 bytes, then the rest of the size its second word gives, which must be
    // the format's 20.
    bool ReadHeader(BYTE (&header)[MapHeaderSize], size_t* got = nullptr);
    TerrainMapResult ReadBlock(DWORD kind, DWORD size);
    // Both sides are widened before multiplying, so the product is not computed in int.
    size_t Cells() const { return size_t(m_map.width) * size_t(m_map.height); }
    bool ReadBytes(void* buffer, size_t n) {
        return m_file.Read(buffer, static_cast<UINT>(n)) == n;
    }
    // Unsigned, so the position must never pass m_length. Run's loop condition and its check of
    // the block size keep to that.
    DWORD Left() const { return m_length - m_file.GetPosition(); }

    CFile& m_file;
    CTerrainMap& m_map;
    DWORD m_length = 0;
    unsigned m_seen = 0;
    // The current block's data; the buffer is reused from block to block.
    std::vector<BYTE> m_data;
};

// got receives the length of the first read even on failure, which lets Run tell a file too short
// for the magic from one with a bad header.
bool TerrainReader::ReadHeader(BYTE (&header)[MapHeaderSize], size_t* got) {
    const UINT first = m_file.Read(header, 8);
    if (got)
        *got = first;
    if (first != 8 || GetLE32(header + 4) != MapHeaderSize)
        return false;
    return ReadBytes(header + 8, MapHeaderSize - 8);
}

TerrainMapResult TerrainReader::Run() {
    m_length = m_file.GetLength();
    BYTE header[MapHeaderSize] = {};
    size_t got = 0;
    const bool whole = ReadHeader(header, &got);
    // Tested before whole, so a foreign file is reported as not a map even when its size word is
    // wrong too.
    if (got < sizeof MapMagic || std::memcmp(header, MapMagic, sizeof MapMagic) != 0) {
        ShowMapError("Incorrect map - not a map file");
        return TerrainMapResult::NotMapFile;
    }
    if (!whole)
        return TerrainMapResult::BadHeader;
    // The count is only held against a minimum; the loop below runs to the end of the file, not to
    // this count.
    if (GetLE32(header + MapFileBlockCountOffset) < MapMinBlocksForList) {
        ShowMapError("Incorrect map - block counter incorrect");
        return TerrainMapResult::BlockCount;
    }

    while (m_file.GetPosition() < m_length) {
        // A tail of 1 to 19 bytes after the last block is too short for a header and fails the
        // whole map.
        if (Left() < MapHeaderSize || !ReadHeader(header))
            return TerrainMapResult::BadHeader;
        const MapBlockHeader block = DecodeBlockHeader(header);
        // Must come before ReadBlock, which sizes its buffer by this number or seeks past that
        // many bytes. With 100 bytes left, a size of 101 ends the reading here.
        if (block.dataSize > Left())
            return TerrainMapResult::Truncated;
        if (const TerrainMapResult r = ReadBlock(block.kind, block.dataSize);
            r != TerrainMapResult::Ok)
            return r;
    }
    // Needed besides the order checks: the file may simply end early, or a second heights block
    // may have cleared the Objects bit.
    if ((m_seen & (General | Tiles | Heights | Objects)) != (General | Tiles | Heights | Objects))
        return TerrainMapResult::MissingBlock;
    // Every map starts unburnt, whatever the file holds; DrawTerrainCell lays dirt over land tiles
    // that carry this bit.
    for (WORD& tile : m_map.tiles)
        tile &= static_cast<WORD>(~TileBurnt);
    return TerrainMapResult::Ok;
}

TerrainMapResult TerrainReader::ReadBlock(DWORD kind, DWORD size) {
    // Later kinds are skipped without being marked as seen, and may stand anywhere, even before
    // the general block.
    if (kind > MapBlockObjects) {
        m_file.Seek(static_cast<LONG>(size), CFile::current);
        return TerrainMapResult::Ok;
    }
    // The general block sizes the planes: it comes before them all; the objects fill the
    // planes that the heights block makes.
    if (kind == MapBlockGeneral ? (m_seen & ~General) != 0 : !(m_seen & General))
        return TerrainMapResult::BadOrder;
    if (kind == MapBlockObjects && !(m_seen & Heights))
        return TerrainMapResult::BadOrder;
    m_data.resize(size);
    if (!ReadBytes(m_data.data(), size))
        return TerrainMapResult::Truncated;
    const BYTE* p = m_data.data();

    switch (kind) {
    case MapBlockGeneral: {
        // The last word read below starts at byte 24, so 28 bytes are needed.
        if (size < kGeneralWordsSize)
            return TerrainMapResult::BadSize;
        const DWORD w = GetLE32(p), h = GetLE32(p + 4);
        // Compared while still unsigned, so a negative number in the file counts as huge and is
        // refused before the casts to int.
        if (w < 1 || w > MapMaxSide || h < 1 || h > MapMaxSide)
            return TerrainMapResult::BadSize;
        m_map.width = static_cast<int>(w);
        m_map.height = static_cast<int>(h);
        float angle;
        std::memcpy(&angle, p + 8, sizeof angle);
        m_map.sunAngle = angle;
        m_map.displayWord2 = GetLE32(p + 12);
        // Only the low byte of the word is kept: 300 would give 44. The contrast is treated the
        // same way.
        m_map.darkness = p[16];
        m_map.contrast = p[20];
        m_map.displayWord5 = GetLE32(p + 24);
        break;
    }
    case MapBlockTiles:
        // Two bytes a cell, so an 80 by 80 map needs 12800. A longer block is accepted and its
        // surplus ignored.
        if (size < Cells() * 2)
            return TerrainMapResult::ShortBlock;
        m_map.tiles.resize(Cells());
        for (size_t i = 0; i < Cells(); ++i)
            m_map.tiles[i] = GetLE16(p + 2 * i);
        break;
    case MapBlockAltitudes:
        if (size < Cells())
            return TerrainMapResult::ShortBlock;
        // Heights are signed: the byte 0xFF is -1.
        m_map.heights.assign(reinterpret_cast<const signed char*>(p),
                             reinterpret_cast<const signed char*>(p) + Cells());
        // New planes: the objects read before them are gone.
        m_map.objects.assign(Cells(), 0);
        m_map.shade.assign(Cells(), 0);
        m_seen &= ~unsigned(Objects);
        break;
    default:
        if (size < Cells())
            return TerrainMapResult::ShortBlock;
        m_map.objects.assign(p, p + Cells());
        break;
    }
    // Reached only when the block was stored in full, so a set bit means its data is there.
    m_seen |= 1u << kind;
    return TerrainMapResult::Ok;
}

} // namespace

// The other planes take their size from tiles, so tiles must stay declared before them in the
// class: members are initialised in order of declaration.
CTerrainMap::CTerrainMap(int width_, int height_)
    : width(width_), height(height_), tiles(size_t(width_) * size_t(height_), 0),
      heights(tiles.size(), 0), objects(tiles.size(), 0), shade(tiles.size(), 0) {}

CTerrainMap::~CTerrainMap() = default;

// Rewinds the file first, so its position on entry does not matter. The map is returned only for
// Ok; result may be null.
std::unique_ptr<CTerrainMap> CTerrainMap::Read(CFile& file, TerrainMapResult* result) {
    auto map = std::make_unique<CTerrainMap>();
    TerrainMapResult r;
    try {
        file.Seek(0, CFile::begin);
        r = TerrainReader(file, *map).Run();
    } catch (const CFileException&) {
        r = TerrainMapResult::Truncated;
    }
    if (result)
        *result = r;
    if (r != TerrainMapResult::Ok)
        map.reset();
    return map;
}

std::unique_ptr<CTerrainMap> CTerrainMap::Read(const char* name, TerrainMapResult* result) {
    CResFile file;
    if (!file.Open(name, CFile::modeRead | CFile::shareDenyWrite)) {
        if (result)
            *result = TerrainMapResult::NotFound;
        return nullptr;
    }
    return Read(file, result);
}

void CTerrainMap::ShadeTerrain(int x0, int y0, int w, int h) {
    // The map takes over the current global sun and light settings, so ShadowSlope afterwards
    // works from the same angle as the shades.
    sunAngle = SunAngle;
    darkness = static_cast<BYTE>(LightLevelA);
    contrast = static_cast<BYTE>(LightLevelB);
    // A size of 0 by 0 stands for the whole inner area: from (1, 1) on a map 100 wide, w becomes
    // 98 and columns 1 to 98 are shaded.
    if (w == 0 && h == 0) {
        w = width - 2;
        h = height - 2;
    }
    // Each cell reads its neighbours: only the inner area is shaded.
    const int left = std::max(x0, 1), top = std::max(y0, 1);
    const int right = std::min(x0 + w, width - 1), bottom = std::min(y0 + h, height - 1);

    const double a = sunAngle;
    // The line through a cell along the sun's angle meets the rows above and below t cells to the
    // side, at a distance of d.
    const double t = std::tan(std::fabs(a));
    const double d = 32.0 / std::cos(std::fabs(a));
    const double L = darkness, K = contrast;
    // On flat ground the sine term takes away about half the contrast, which cancels the half
    // added here. Darkness 10 and contrast 40 give 62 - 20 = 42 before the limit; as kShadeAngle
    // lies just under pi / 6, the result stays a hair above 42 and truncation does not drop it to
    // 41.
    const double base = L + double(contrast >> 1) + 32.0;
    auto limit = [](double s) { return std::clamp(s, 0.0, double(MaxShade)); };
    auto H = [this](int x, int y) { return double(heights[Index(x, y)]); };

    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const double h0 = H(x, y);
            // hp is the height where that line crosses row y + 1, interpolated between two cells;
            // hq is the same on row y - 1, on the opposite side. With a >= 0, t = 0.25 and heights
            // 8 at x and 4 at x - 1, hp is 7.
            const double hp = a >= 0 ? H(x, y + 1) - (H(x, y + 1) - H(x - 1, y + 1)) * t
                                     : H(x, y + 1) + (H(x + 1, y + 1) - H(x, y + 1)) * t;
            const double hq = a >= 0 ? H(x, y - 1) + (H(x + 1, y - 1) - H(x, y - 1)) * t
                                     : H(x, y - 1) - (H(x, y - 1) - H(x - 1, y - 1)) * t;
            // One shade for each half of the line. Ground that rises from row y - 1 towards row y
            // + 1 gets the larger values; the cell takes the mean.
            const double s1 = limit(base - K * std::sin(kShadeAngle - std::atan((hp - h0) / d)));
            const double s2 = limit(base - K * std::sin(kShadeAngle - std::atan((h0 - hq) / d)));
            shade[Index(x, y)] = static_cast<BYTE>(std::trunc((s1 + s2) / 2));
        }
    }
}

// Tiny angles are pushed out to 0.05 with their sign kept, while exactly 0 stays 0. So 0.02 gives
// 0.05, and 0.6 gives 0.4.
double CTerrainMap::ShadowSlope() const {
    if (sunAngle > -0.05 && sunAngle < 0)
        return -0.05;
    if (sunAngle > 0 && sunAngle < 0.05)
        return 0.05;
    return sunAngle * 0.6666666666666666;
}

// Bit c is set when some tile has terrain class c; the test against 32 keeps the shift within the
// mask.
unsigned CTerrainMap::TerrainGroupMask() const {
    unsigned mask = 0;
    for (WORD tile : tiles) {
        const int c = TerrainClassOf(tile);
        if (c < 32)
            mask |= 1u << c;
    }
    constexpr unsigned kWater = 0xFu << 8;
    // One water class brings in all four, 8 to 11, because the animation in DrawTerrainCell cycles
    // a water cell through them. A map with only class 9 gives 0xF00.
    if (mask & kWater)
        mask |= kWater;
    return mask;
}
