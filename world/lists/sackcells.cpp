// Which cell a sack lies on, and where a new one may lie. Until the map keeps an entry per
// occupied cell, the sack list itself says which cells hold sacks (a sack lies on its
// location's cell) and the map's flag layers say which cells are open; the map's cell entries
// take these questions over when they come.
#include "world/lists/sacklist.h"
#include "world/map/worldmap.h"
#include "world/world.h"

Sack* SackList::SackAtCell(WORD cell) const {
    return FindIf([cell](const Sack& s) { return s.location.Packed() == cell; });
}

bool SackList::CanPlaceAt(WORD cell) const {
    const CWorldMap* map = m_world.Map();
    return map && map->IsInside(cell & 0xFF, cell >> 8) &&
           (map->DynamicFlags(cell) & kCellBlocksWalkers) == 0 && !SackAtCell(cell);
}

std::optional<WORD> SackList::FindDropCell(WORD centre) const {
    const CWorldMap* map = m_world.Map();
    if (!map)
        return std::nullopt;
    const int cx = centre & 0xFF;
    const int cy = centre >> 8;
    const auto fits = [&](int dx, int dy) -> std::optional<WORD> {
        const int x = cx + dx;
        const int y = cy + dy;
        if (!map->IsInside(x, y))
            return std::nullopt;
        const WORD cell = PackCell(x, y);
        if (SackAtCell(cell) || CanPlaceAt(cell))
            return cell;
        return std::nullopt;
    };
    if (const std::optional<WORD> cell = fits(0, 0))
        return cell;
    // Ring by ring, as the map walks the squares round a cell.
    for (int r = 1; r <= kDropRadius; ++r) {
        for (int k = -r; k <= r; ++k) {
            for (const auto& [dx, dy] : {std::pair{k, r}, std::pair{k, -r}}) {
                if (const std::optional<WORD> cell = fits(dx, dy))
                    return cell;
            }
            if (k == -r || k == r)
                continue;
            for (const auto& [dx, dy] : {std::pair{r, k}, std::pair{-r, k}}) {
                if (const std::optional<WORD> cell = fits(dx, dy))
                    return cell;
            }
        }
    }
    return std::nullopt;
}
