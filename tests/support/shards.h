// A long sweep over many cases, split into pieces that run apart. Each piece is an instance of a
// value-parameterised test; CTest runs a binary's tests spread over several processes
// (cmake/TestShards.cmake), so the pieces run in parallel.
//
//   class SavedWorldSweep : public testing_support::Pieces {};
//   TEST_P(SavedWorldSweep, EveryTruncationFails) {
//       for (size_t n = 0; n < total; ++n)
//           if (Mine(n))
//               ...;
//   }
//   TARVEL_PIECES(SavedWorldSweep, 16);
//
// Piece p takes the cases n with n % count == p: neighbouring cases tend to cost alike, so every
// piece gets its share of the dear ones. Work that all cases share is best made once per process
// (a function-local static), not once per piece.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <vector>

namespace testing_support {

struct Piece {
    int index;
    int count;
};

inline void PrintTo(const Piece& piece, std::ostream* out) {
    *out << "piece " << piece.index + 1 << " of " << piece.count;
}

inline std::vector<Piece> PiecesOf(int count) {
    std::vector<Piece> pieces;
    for (int i = 0; i < count; ++i)
        pieces.push_back({i, count});
    return pieces;
}

class Pieces : public ::testing::TestWithParam<Piece> {
protected:
    // Whether case n of the sweep is this piece's.
    bool Mine(size_t n) const {
        return n % static_cast<size_t>(GetParam().count) == static_cast<size_t>(GetParam().index);
    }
};

} // namespace testing_support

#define TARVEL_PIECES(Fixture, count)                                                             \
    INSTANTIATE_TEST_SUITE_P(Pieces, Fixture,                                                     \
                             ::testing::ValuesIn(::testing_support::PiecesOf(count)))
