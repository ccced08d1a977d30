// The order in which the map walks the square rings round a cell: radius by radius from 1, and
// on each ring, for k from -r to r, the offsets (k, +r) and (k, -r), then, unless k is -r or r,
// (+r, k) and (-r, k). The offsets of one k form a group of two or four.
#pragma once

// Calls visit(dx, dy, endsGroup) for each offset in that order, endsGroup being true for the
// last offset of a group; a visit that returns true ends the walk. True when a visit ended it.
template <class Visit>
bool WalkSquareRings(int maxRadius, Visit&& visit) {
    for (int r = 1; r <= maxRadius; ++r) {
        for (int k = -r; k <= r; ++k) {
            const bool corner = k == -r || k == r;
            if (visit(k, r, false) || visit(k, -r, corner))
                return true;
            if (!corner && (visit(r, k, false) || visit(-r, k, true)))
                return true;
        }
    }
    return false;
}
