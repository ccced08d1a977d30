// The client's terrain reader on any bytes: a map it reads has planes of its size and no
// burnt bits, and it shades; anything else is refused.
#include <cstdint>
#include <cstdlib>

#include "battle/terrainmap.h"
#include "platform/file.h"
#include "platform/msgbox.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The reader's two message boxes are answered at once.
const bool kQuietBoxes = [] {
    platform::SetMessageBoxHook([](const char*, const char*, UINT) { return IDOK; });
    return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Check(kQuietBoxes);
    CMemFile file(data, size);
    TerrainMapResult result = TerrainMapResult::Ok;
    const std::unique_ptr<CTerrainMap> map = CTerrainMap::Read(file, &result);
    if (!map) {
        Check(result != TerrainMapResult::Ok);
        return 0;
    }
    Check(result == TerrainMapResult::Ok);
    Check(map->width >= 1 && map->width <= 256 && map->height >= 1 && map->height <= 256);
    const size_t cells = size_t(map->width) * size_t(map->height);
    Check(map->tiles.size() == cells && map->heights.size() == cells &&
          map->objects.size() == cells && map->shade.size() == cells);
    for (WORD tile : map->tiles)
        Check((tile & TileBurnt) == 0);
    map->ShadeTerrain(1, 1, 0, 0);
    for (BYTE s : map->shade)
        Check(s <= CTerrainMap::MaxShade);
    (void)map->TerrainGroupMask();
    return 0;
}
