// The map parser and the map choice's header scan on any bytes: every parse ends with a result
// code, and a map that parses holds layers of its size and references that resolve.
#include <cstdint>
#include <cstdlib>

#include "host/mapfile/mapfile.h"
#include "host/mapfile/mapheader.h"
#include "platform/file.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemFile file(data, size);
    const std::unique_ptr<CMapFile> map = ParseMapFile(file);
    Check(map->resultCode >= MapParseOk && map->resultCode <= MapBadBlockOrder);
    if (map->IsValid()) {
        Check(map->resultCode == MapParseOk);
        const size_t cells = size_t(map->width) * size_t(map->height);
        Check(map->width >= 1 && map->width <= 256 && map->height >= 1 && map->height <= 256);
        Check(map->tiles.size() == cells && map->altitudes.size() == cells &&
              map->obstacles.size() == cells);
        Check(map->FirstPlayer() != nullptr);
        for (const auto& u : map->units)
            Check(u->itemSet >= -1 && u->itemSet < static_cast<int>(map->itemSets.size()));
        for (const MapItemSet& set : map->itemSets) {
            Check(set.worn.size() == set.codes.size() && set.magic.size() == set.codes.size());
            for (DWORD n : set.magic)
                Check(n <= map->magic.size());
        }
        for (const MapMagicRecord& r : map->magic)
            Check(r.itemSet >= -1 && r.itemSet < static_cast<int>(map->itemSets.size()));
    } else {
        Check(map->resultCode != MapParseOk);
    }
    const std::optional<MapInfo> info = ReadMapHeader(file, "fuzz.tvm");
    if (info)
        Check(info->description.find('\n') == std::string::npos);
    return 0;
}
