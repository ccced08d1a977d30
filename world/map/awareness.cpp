/*
 * Works out in two passes over the unit list which computer units are near units of the players'
 * sides. The first pass fills the block counters and zeroes the groups' activity counts; the
 * second reads the counters and raises those counts. The passes can't be merged, since a unit late
 * in the list may still alert one before it.
 */
#include "world/map/awareness.h"

#include "world/core/saturate.h"
#include "world/lists/tokenmap.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"

namespace {

GroupAiState* GroupRecord(const Unit& unit) {
    const UnitGroup* group = unit.Group();
    return group ? group->ai.get() : nullptr;
}

} // namespace

void CAwarenessGrid::Refresh(TokenMap& units) {
    for (auto& row : m_counts)
        row.fill(0);
    alerted = notAlerted = alwaysAlerted = 0;

    DWORD total = 0;
    TokenListIter it;
    for (Unit* u = it.First(units); u; u = it.Next()) {
        ++total;
        const Player* owner = u->Owner();
        if (!owner)
            continue;
        if (owner->IsComputer()) {
            if (GroupAiState* record = GroupRecord(*u))
                record->activityCount = 0;
            continue;
        }
        // The +1 skips the rim: x = 20 is block 2, row 3, so rows 1 to 5 are counted.
        const int bx = u->location.X() / kBlockCells + 1;
        const int by = u->location.Y() / kBlockCells + 1;
        for (int i = -2; i <= 2; ++i) {
            for (int j = -2; j <= 2; ++j) {
                const bool corner = (i == -2 || i == 2) && (j == -2 || j == 2);
                const int x = bx + i;
                const int y = by + j;
                if (!corner && x >= 0 && x < kSide && y >= 0 && y < kSide)
                    ++m_counts[static_cast<size_t>(x)][static_cast<size_t>(y)];
            }
        }
    }

    for (Unit* u = it.First(units); u; u = it.Next()) {
        const Player* owner = u->Owner();
        GroupAiState* record = GroupRecord(*u);
        if (!owner || !owner->IsComputer() || !record)
            continue;
        if (record->alwaysActive != 0) {
            // Units share their group's record, so three alert units bring its count to 3.
            AddSaturated(record->activityCount, 1);
            ++alerted;
            ++alwaysAlerted;
        } else if (BlockCount(u->location.X() / kBlockCells, u->location.Y() / kBlockCells) != 0) {
            AddSaturated(record->activityCount, 1);
            ++alerted;
        }
    }
    // Units without an owner and those of the players' sides are in total, so they count here too.
    notAlerted = total - alerted;
}

DWORD CAwarenessGrid::BlockCount(int blockX, int blockY) const {
    if (blockX < 0 || blockY < 0 || blockX + 1 >= kSide - 1 || blockY + 1 >= kSide - 1)
        return 0;
    return m_counts[static_cast<size_t>(blockX + 1)][static_cast<size_t>(blockY + 1)];
}
