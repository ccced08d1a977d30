// A unit whose movement record is read from a saved image, then moved: the 180-byte image, the
// position inside its cell (2 bytes), the goal's offset from its cell (2 signed bytes), a byte
// of size (bit 0: 2 x 2), move kind (bits 1-2: 1 to 3) and whether it follows a unit (bit 3),
// then one byte per decision choosing what the AI asks. Whatever the record holds, the unit
// stays on exactly the cells of its footprint and every other unit on its own. The one map is
// loaded again for every input (building one costs far more than the moves).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "world/map/worldmap.h"
#include "world/objects/unit.h"

namespace {

constexpr int kSide = 64;
constexpr size_t kHeader = kMoveStateImageSize + 5;

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Whether the unit stands in its slot on exactly the cells of its footprint.
bool OnItsCells(const CWorldMap& map, const Unit& unit) {
    int held = 0;
    map.Entries().ForEach([&](WORD, const MapCellEntry& e) {
        held += (unit.GetMoveKind() == 3 ? e.flyer.Get() : e.walker.Get()) == &unit;
    });
    const int size = unit.GetSize();
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            const WORD c = PackCell(unit.location.X() + i, unit.location.Y() + j);
            if ((unit.GetMoveKind() == 3 ? map.UpperUnitAt(c) : map.UnitAt(c)) != &unit)
                return false;
        }
    return held == size * size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader)
        return 0;
    static const std::unique_ptr<CWorldMap> map =
        std::make_unique<CWorldMap>(CMapParameters{}, nullptr);
    static const std::vector<WORD> tiles(kSide * kSide, 0);
    static const std::vector<BYTE> objects = [] {
        std::vector<BYTE> o(kSide * kSide, 0);
        for (int i = 0; i < kSide * kSide; i += 7) // scattered obstacles and hills
            o[static_cast<size_t>(i)] = i % 3 == 0;
        return o;
    }();
    static const std::vector<BYTE> heights = [] {
        std::vector<BYTE> h(kSide * kSide, 0);
        for (int i = 0; i < kSide * kSide; ++i)
            h[static_cast<size_t>(i)] = static_cast<BYTE>(i * 37);
        return h;
    }();
    Check(map->LoadMapContents({kSide, kSide, tiles, objects, heights}));

    const uint8_t* extra = data + kMoveStateImageSize;
    Unit unit;
    unit.size = static_cast<BYTE>(1 + (extra[4] & 1));
    unit.moveKind = static_cast<BYTE>(1 + (extra[4] >> 1) % 3);
    MoveStateImage image;
    std::copy(data, data + kMoveStateImageSize, image.begin());
    unit.moveState.FromImage(image);
    unit.location = CLocation(30, 30, map.get());
    unit.location.SetFine(static_cast<WORD>(30 * 256 + extra[0]),
                          static_cast<WORD>(30 * 256 + extra[1]));
    Check(map->AddUnit(unit));
    Unit other;
    other.location = CLocation(34, 32, map.get());
    Check(map->AddUnit(other));
    const WORD goal =
        PackCell(30 + static_cast<int8_t>(extra[2]) % 24, 30 + static_cast<int8_t>(extra[3]) % 24);
    const bool follow = extra[4] & 8;

    for (size_t i = kHeader; i < size && i < kHeader + 400; ++i) {
        switch (data[i] % 8) {
        case 0:
            map->ReleaseDestination(unit);
            break;
        case 1:
            map->NextPathStep(unit);
            break;
        case 2:
            map->ClearPath(unit);
            break;
        case 3:
            map->TurnToward(unit, data[i]);
            break;
        default:
            if (follow)
                map->MoveTowardUnit(unit, other, static_cast<BYTE>(data[i] % 3));
            else
                map->MoveTowardCell(unit, goal, static_cast<BYTE>(data[i] % 2));
        }
        Check(OnItsCells(*map, unit));
        Check(OnItsCells(*map, other));
    }
    return 0;
}
