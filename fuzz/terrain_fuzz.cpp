// The terrain tile table: a sheet of the first group read from any bytes gives its tiles, or
// none, and the rest of the table still loads from the sample graphics.res.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/catalogues/terraintiles.h"
#include "fuzz/fuzzfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dirtName = "graphics\\terrain\\dirt.bmp";
    static const std::string sheetName = TerrainTileName(0, 0);
    static const std::string dirt =
        (fuzzfiles::UseGameFiles({"graphics.res"}), fuzzfiles::Original(dirtName.c_str()));
    static const std::string sheet = fuzzfiles::Original(sheetName.c_str());
    // The first byte chooses the file the rest replaces.
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzzfiles::Put(dirtName, data[0] & 1 ? bytes : std::string_view(dirt));
    fuzzfiles::Put(sheetName, data[0] & 1 ? std::string_view(sheet) : bytes);
    try {
        LoadTerrainTiles(1);
    } catch (const fuzzfiles::Fatal&) {
        FreeTerrainTiles();
        return 0;
    }
    unsigned sum = 0;
    for (int tile = 0; tile < 16; ++tile)
        if (const BYTE* p = TerrainTilePixels(0, 0, tile))
            sum += p[0] + p[1023];
    for (int tile = 0; tile < 4; ++tile)
        if (const BYTE* p = DirtTilePixels(tile))
            sum += p[0] + p[1023];
    (void)sum;
    FreeTerrainTiles();
    return 0;
}
