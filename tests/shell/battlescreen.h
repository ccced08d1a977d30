// What a player reads from the game's screen, shared by the window tests and the play-through
// drivers: points of the 640 x 480 layout, the point where the battle view drew a cell or an
// object, and the enemies it shows.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "battle/battleview.h"
#include "foundation/graphics/display.h"

namespace battle_screen {

// The point of the screen's 640 x 480 layout where the test holds: of those points, the one in
// the middle of their middle row; x is -1 when there is none.
inline POINT PointWhere(const std::function<bool(LONG, LONG)>& holds) {
    std::vector<POINT> points;
    for (LONG y = 0; y < 480; ++y)
        for (LONG x = 0; x < 640; ++x)
            if (holds(x, y))
                points.push_back({x, y});
    if (points.empty())
        return {-1, -1};
    const LONG row = points[points.size() / 2].y;
    std::vector<POINT> onRow;
    for (const POINT& p : points)
        if (p.y == row)
            onRow.push_back(p);
    return onRow[onRow.size() / 2];
}

// The middle of the map cell on the screen: its column's middle, halfway between the first
// and the last screen row the view shows the cell's row at; x is -1 when it is off the screen.
inline POINT CellPoint(const CBattleView& v, POINT cell) {
    const LONG x = (cell.x - v.originX) * 32 + 16;
    LONG top = -1, bottom = -1;
    for (LONG y = 0; x >= 0 && x < ScreenWidth && y < ScreenHeight; ++y)
        if (v.RowAtScreenY(x, y) == cell.y - v.originY) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    return top < 0 ? POINT{-1, -1} : POINT{x, (top + bottom) / 2};
}

// The middle of where the view drew the object (its pointer target); x is -1 when it did not.
inline POINT ObjectPoint(const CBattleView& v, WORD id) {
    for (const auto& e : v.hitList)
        if (e.id == id)
            return {(e.rect.left + e.rect.right) / 2, (e.rect.top + e.rect.bottom) / 2};
    return {-1, -1};
}

// The units the view shows on a side hostile to its player whose hit points lie in the range.
inline std::set<WORD> EnemiesWithin(CBattleView& v, int leastHitPoints, int mostHitPoints) {
    std::set<WORD> enemies;
    const CPlayer* own = v.OwnPlayer();
    v.Objects().ForEach([&](WORD id, const std::unique_ptr<CGameObject>& object) {
        if (own && object && object->ClassTag() == GameObjectClass::Unit && object->owner >= 0 &&
            object->hitPoints >= leastHitPoints && object->hitPoints <= mostHitPoints &&
            (own->RelationTo(static_cast<size_t>(object->owner)) & PlayerRelationHostile))
            enemies.insert(id);
    });
    return enemies;
}

// The living units the view shows on a side hostile to its player.
inline std::set<WORD> LiveEnemies(CBattleView& v) { return EnemiesWithin(v, 1, SHRT_MAX); }

// The fallen ones (hit points 0 to -9): they lie until they bleed to death, and one at 0
// lies until a blow finishes it.
inline std::set<WORD> FallenEnemies(CBattleView& v) { return EnemiesWithin(v, -9, 0); }

} // namespace battle_screen
