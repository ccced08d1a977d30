// Turning a unit: toward a facing by its turn rate a step, the shorter way round.
#include <cstdlib>

#include "world/core/saturate.h"
#include "world/map/worldmap.h"
#include "world/objects/unit.h"

namespace {

// Turns a facing of 32 or less are made at once.
constexpr int kInstantTurn = 33;

} // namespace

void CWorldMap::TurnUnitTo(Unit& unit, BYTE facing) {
    UnitMoveState& m = unit.moveState;
    m.targetFacing = facing;
    int a = std::abs(m.facing - facing);
    if (!m.turning)
        m.turnCalls = 0;
    if (m.turnRate == 0 || (!m.turning && (a < kInstantTurn || 256 - a < kInstantTurn))) {
        m.facing = facing;
        m.turnSteps = 1;
    } else {
        TurnStep(unit);
        if (a > 128)
            a = 256 - a;
        m.turnSteps = static_cast<BYTE>(a / m.turnRate + (a % m.turnRate != 0 ? 1 : 0));
    }
    m.turning = 1;
    AddSaturated(m.turnCalls, 1);
    if (m.facing == m.targetFacing)
        m.turning = 0;
}

void CWorldMap::TurnStep(Unit& unit) {
    UnitMoveState& m = unit.moveState;
    const int diff = DirectionDelta(m.facing, m.targetFacing);
    if (m.turnRate == 0 || diff < m.turnRate)
        m.facing = m.targetFacing;
    else if (static_cast<BYTE>(m.facing + diff) == m.targetFacing)
        m.facing = static_cast<BYTE>(m.facing + m.turnRate);
    else
        m.facing = static_cast<BYTE>(m.facing - m.turnRate);
}

bool CWorldMap::TurnToward(Unit& unit, BYTE angle) {
    UnitMoveState& m = unit.moveState;
    const int diff = DirectionDelta(m.facing, angle);
    if (m.turnRate == 0 || diff <= m.turnRate) {
        m.facing = angle;
        return true;
    }
    // Clockwise when the angle lies less than half a turn ahead; at exactly half a turn, the
    // way the direct difference points.
    const int ahead = static_cast<BYTE>(angle - m.facing);
    const bool clockwise = ahead < 128 || (ahead == 128 && angle > m.facing);
    m.facing = static_cast<BYTE>(clockwise ? m.facing + m.turnRate : m.facing - m.turnRate);
    return false;
}
