/*
 * Builds the cell offsets that walls and waves cover. Each shape is written once for a straight
 * heading and, where it differs, once for a diagonal one, then turned through TurnOffset. Fire
 * sacrifice skips the turn because its rings look the same from every direction. Nothing is kept
 * between calls; only meteor storm moves the caller's random generator.
 */
#include "world/objects/spellpatterns.h"

#include "world/core/random.h"
#include "world/objects/spell.h"

namespace {

constexpr int kFireSacrificeSteps = 2;
constexpr int kAcidStreamSteps = 6;
constexpr int kMeteorStormSteps = 32;

bool IsDiagonal(int direction) {
    return (direction & 1) != 0;
}

// The pattern's cells turned to the direction.
CellPattern Turned(const CellPattern& pattern, int direction) {
    CellPattern out;
    for (const CellOffset& c : pattern) {
        const CellOffset t = TurnOffset(c, direction);
        out.Add(t.dx, t.dy);
    }
    return out;
}

} // namespace

CellOffset TurnOffset(CellOffset offset, int direction) {
    struct Turn {
        bool exchange;
        int sx, sy;
    };
    static constexpr std::array<Turn, 8> kTurns{{
        {false, 1, -1},
        {false, 1, -1},
        {true, 1, 1},
        {false, 1, 1},
        {false, -1, 1},
        {false, -1, 1},
        {true, -1, 1},
        {false, -1, -1},
    }};
    // The mask wraps the direction into the table: 8 reads as 0 and -1 as 7.
    const Turn& t = kTurns[static_cast<std::size_t>(direction & 7)];
    // The exchange comes before the signs, so the signs belong to the new axes: (1, 2) becomes (1,
    // -2) for direction 0, (2, 1) for 2 and (-2, 1) for 6.
    const int x = t.exchange ? offset.dy : offset.dx;
    const int y = t.exchange ? offset.dx : offset.dy;
    return {x * t.sx, y * t.sy};
}

CellPattern WallPattern(int direction) {
    CellPattern p;
    if (IsDiagonal(direction)) {
        for (int i = -2; i <= 2; ++i)
            p.Add(i, -i);
        // The second line of four fills the corners of the first: (-1, 2) shares a side with both
        // (-2, 2) and (-1, 1).
        for (int i = -1; i <= 2; ++i)
            p.Add(i, 1 - i);
    } else {
        for (int row = 0; row <= 1; ++row)
            for (int i = -2; i <= 2; ++i)
                p.Add(i, row);
    }
    return Turned(p, direction);
}

int WaveStepCount(int spellId) {
    switch (spellId) {
    case kSpellFireSacrifice:
        return kFireSacrificeSteps;
    case kSpellAcidStream:
        return kAcidStreamSteps;
    case kSpellMeteorStorm:
        return kMeteorStormSteps;
    default:
        return 0;
    }
}

CellPattern WavePattern(int spellId, int step, int direction, CWorldRandom& rng) {
    CellPattern p;
    // Returning here also means that a step out of range draws no random numbers.
    if (step < 0 || step >= WaveStepCount(spellId))
        return p;
    switch (spellId) {
    case kSpellFireSacrifice:
        if (step == 0) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx != 0 || dy != 0)
                        p.Add(dx, dy);
        } else {
            for (const CellOffset c : {CellOffset{-2, -1},
                                       {-2, 0},
                                       {-2, 1},
                                       {-1, -2},
                                       {0, -2},
                                       {1, -2},
                                       {-1, 2},
                                       {0, 2},
                                       {1, 2},
                                       {2, -1},
                                       {2, 0},
                                       {2, 1}})
                p.Add(c.dx, c.dy);
        }
        return p;
    case kSpellAcidStream:
        if (IsDiagonal(direction)) {
            for (int i = 0; i <= step; ++i)
                p.Add(step - i, i);
        } else if (step < kAcidStreamSteps - 1) {
            // A row 2 x step + 1 wide, 9 cells at step 4. Step 5 has cells on diagonals only; a
            // straight heading gets an empty pattern for it.
            for (int x = -step; x <= step; ++x)
                p.Add(x, step);
        }
        return Turned(p, direction);
    case kSpellMeteorStorm: {
        // Separate statements fix the order of the two draws; as arguments of one call their order
        // would be unspecified.
        const int dx = rng.Random(5) - 2;
        const int dy = rng.Random(5) - 2;
        p.Add(dx, dy);
        return Turned(p, direction);
    }
    default:
        return p;
    }
}
