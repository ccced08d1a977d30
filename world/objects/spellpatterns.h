// The cell patterns of walls and moving waves, as offsets from the effect's cell, turned to
// one of the eight directions (0 north, clockwise). Each pattern is written for the straight
// direction north (set A) and the diagonal north-east (set B); a direction picks its set and
// turns it: 0 A as written with y mirrored, 2 A with x and y exchanged, 4 A with x mirrored,
// 6 A exchanged with x mirrored; 1, 3, 5 and 7 the same with B and both mirrored for 7.
#pragma once

#include <array>
#include <cstddef>

class CWorldRandom;

struct CellOffset {
    int dx = 0;
    int dy = 0;
    friend bool operator==(const CellOffset&, const CellOffset&) = default;
};

// Up to twelve cells.
struct CellPattern {
    std::array<CellOffset, 12> cells{};
    int count = 0;

    void Add(int dx, int dy) { cells[static_cast<std::size_t>(count++)] = {dx, dy}; }
    const CellOffset* begin() const { return cells.data(); }
    const CellOffset* end() const { return cells.data() + count; }
};

// The offset (given for direction 0 or 1) turned to the direction.
CellOffset TurnOffset(CellOffset offset, int direction);

// A wall: two rows of five across the direction (nine cells on a diagonal).
CellPattern WallPattern(int direction);

// The steps of the spell's wave: fire_sacrifice 2, acid_stream 6, meteor_storm 32, other
// spells 0.
int WaveStepCount(int spellId);
// The cells of the wave's step: fire_sacrifice the ring of 8 round the centre, then the 12
// beyond it (in every direction alike); acid_stream a widening fan ahead; meteor_storm one cell
// at (Random(5) - 2, Random(5) - 2), x drawn first. Empty outside the steps.
CellPattern WavePattern(int spellId, int step, int direction, CWorldRandom& rng);
