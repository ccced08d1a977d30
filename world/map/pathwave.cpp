#include "world/map/pathwave.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The eight neighbours of a cell as lanes, in row order: 0 north-west, 1 north, 2 north-east,
// 3 west, 4 south-west, 5 south, 6 south-east, 7 east.
constexpr int kLaneOffset[8] = {-257, -256, -255, -1, 255, 256, 257, 1};
constexpr int kLaneDx[8] = {-1, 0, 1, -1, -1, 0, 1, 1};
constexpr int kLaneDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
constexpr bool IsDiagonalLane(int lane) {
    return lane % 2 == 0;
}

// The order in which the neighbours are tried, as lanes. Of equal sums the first tried
// survives, and the order of the appends is the order of the next generation, so the order
// is part of the result. A footprint of one cell: the four diagonals (north-west, north-east,
// south-west, south-east), then north, west, east, south. Larger footprints: dx from -1 to 1,
// and within it dy from -1 to 1.
constexpr int kSmallOrder[8] = {0, 2, 4, 6, 1, 3, 7, 5};
constexpr int kLargeOrder[8] = {0, 3, 4, 1, 5, 2, 7, 6};

inline WORD Pack(int x, int y) {
    return static_cast<WORD>((y & 0xFF) * 256 + (x & 0xFF));
}

template <bool Terrain>
inline unsigned StepCost(const BYTE* cost, WORD n, bool diagonal) {
    if constexpr (Terrain) {
        const unsigned c = cost[n];
        return diagonal ? c + c / 2 : c;
    } else {
        return diagonal ? kPlainDiagonalStep : kPlainStraightStep;
    }
}

// Where the blocked placements are told as 8 bytes, one a lane: non-zero when the unit can't
// stand with its top-left cell on that neighbour.
using LaneBytes = uint64_t;

inline bool LaneBlocked(LaneBytes lanes, int lane) {
    return ((lanes >> (8 * lane)) & 0xFF) != 0;
}

// Lane bytes from the values of the eight neighbours: the rows above and below read whole,
// their fourth bytes replaced by the west and the east neighbour.
inline LaneBytes GatherLanes(const BYTE* above, const BYTE* below, BYTE west, BYTE east) {
    uint32_t a;
    uint32_t b;
    std::memcpy(&a, above, sizeof a);
    std::memcpy(&b, below, sizeof b);
    a = (a & 0x00FFFFFF) | uint32_t{west} << 24;
    b = (b & 0x00FFFFFF) | uint32_t{east} << 24;
    return a | uint64_t{b} << 32;
}

// Cells whose rows above and below can be read whole from the layers.
constexpr WORD kFirstLaneCell = 257;
constexpr WORD kLastLaneCell = 65535 - 258;

// A footprint of one cell: its neighbours' flags under the mask.
inline LaneBytes BlockedSmall(const BYTE* flags, WORD c, BYTE mask) {
    return GatherLanes(flags + c - 257, flags + c + 255, flags[c - 1], flags[c + 1]) &
           (mask * 0x0101010101010101ull);
}

// A footprint of size x size cells, cell by cell; coordinates wrap at the grid's edges.
LaneBytes BlockedLargeCells(const BYTE* flags, int x, int y, int size, BYTE mask) {
    LaneBytes lanes = 0;
    for (int lane = 0; lane < 8; ++lane) {
        bool free = true;
        for (int j = 0; j < size && free; ++j)
            for (int i = 0; i < size && free; ++i)
                free = (flags[Pack(x + kLaneDx[lane] + i, y + kLaneDy[lane] + j)] & mask) == 0;
        if (!free)
            lanes |= LaneBytes{0xFF} << (8 * lane);
    }
    return lanes;
}

// The same from whole rows, for footprints up to 6 cells away from the grid's edges: each of
// the size + 2 rows from y - 1 is read as 8 bytes from x - 1, each byte ORed with the next
// size - 1 (the footprint's width), then size rows together (its height).
constexpr int kRowFootprint = 6;

template <int Size>
LaneBytes BlockedLarge(const BYTE* flags, int x, int y, int runtimeSize, BYTE mask) {
    const int size = Size ? Size : runtimeSize;
    if (size > kRowFootprint || x < 1 || y < 1 || x + size > 255 || y + size > 254)
        return BlockedLargeCells(flags, x, y, size, mask);
    const uint64_t spread = mask * 0x0101010101010101ull;
    uint64_t wide[kRowFootprint + 2];
    for (int r = 0; r < size + 2; ++r) {
        uint64_t row;
        std::memcpy(&row, flags + Pack(x - 1, y - 1 + r), sizeof row);
        row &= spread;
        uint64_t any = row;
        for (int i = 1; i < size; ++i)
            any |= row >> (8 * i);
        wide[r] = any;
    }
    // v[dy + 1]: byte dx + 1 is non-zero when the placement at (dx, dy) is blocked.
    uint64_t v[3];
    for (int dy = 0; dy < 3; ++dy) {
        uint64_t any = 0;
        for (int r = dy; r < dy + size; ++r)
            any |= wide[r];
        v[dy] = any;
    }
    return (v[0] & 0xFFFFFF) | (v[1] & 0xFF) << 24 | (v[2] & 0xFFFFFF) << 32 |
           ((v[1] >> 16) & 0xFF) << 56;
}

// One expansion, neighbour by neighbour, in the order they are tried. A footprint of one cell
// steps to its neighbours in packed arithmetic, a larger one in x and y. The outcome of a
// relaxation drives no branch: the neighbour keeps the lower value, and the append always
// writes and counts only a drop.
template <bool Terrain, bool Small>
[[gnu::always_inline]] inline void ExpandCell(const CPathWave::Search& s, WORD* dist, WORD* out,
                                              size_t& count, WORD c, unsigned d,
                                              LaneBytes blocked) {
    const int x = c & 0xFF;
    const int y = c >> 8;
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        const int lane = Small ? kSmallOrder[j] : kLargeOrder[j];
        const WORD n = Small ? static_cast<WORD>(c + kLaneOffset[lane])
                             : Pack(x + kLaneDx[lane], y + kLaneDy[lane]);
        const bool free = Small ? (s.flags[n] & s.mask) == 0 : !LaneBlocked(blocked, lane);
        const unsigned candidate = d + StepCost<Terrain>(s.cost, n, IsDiagonalLane(lane));
        const unsigned old = dist[n];
        // A sum that reaches kUnreached is never lower.
        const bool lower = free & (candidate < old);
        dist[n] = static_cast<WORD>(lower ? candidate : old);
        out[count] = n;
        count += lower;
    }
}

#if defined(__SSE2__)

// All eight at once, for cells inside [kFirstLaneCell, kLastLaneCell] (and, for larger
// footprints, away from the grid's west and east edges, where x and y steps and packed steps
// part).

// For each 8-bit mask of lanes, the same lanes as bits in the order they are tried.
constexpr std::array<BYTE, 256> OrderedMasks(const int (&order)[8]) {
    std::array<BYTE, 256> table{};
    for (int m = 0; m < 256; ++m)
        for (int j = 0; j < 8; ++j)
            if (m & (1 << order[j]))
                table[m] |= static_cast<BYTE>(1 << j);
    return table;
}
constexpr std::array<BYTE, 256> kSmallOrdered = OrderedMasks(kSmallOrder);
constexpr std::array<BYTE, 256> kLargeOrdered = OrderedMasks(kLargeOrder);

inline __m128i Widen(LaneBytes bytes) {
    return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<int64_t>(bytes)), _mm_setzero_si128());
}

template <bool Terrain, bool Small>
[[gnu::always_inline]] inline void ExpandCellLanes(const CPathWave::Search& s, WORD* dist,
                                                   WORD* out, size_t& count, WORD c, unsigned d,
                                                   LaneBytes blocked) {
    const __m128i zero = _mm_setzero_si128();
    __m128i above = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dist + c - 257));
    __m128i below = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dist + c + 255));
    above = _mm_insert_epi16(above, dist[c - 1], 3);
    below = _mm_insert_epi16(below, dist[c + 1], 3);
    const __m128i old = _mm_unpacklo_epi64(above, below);
    __m128i step;
    if constexpr (Terrain) {
        const __m128i diagonal = _mm_set_epi16(0, -1, 0, -1, 0, -1, 0, -1);
        const __m128i cost =
            Widen(GatherLanes(s.cost + c - 257, s.cost + c + 255, s.cost[c - 1], s.cost[c + 1]));
        step = _mm_add_epi16(cost, _mm_and_si128(_mm_srli_epi16(cost, 1), diagonal));
    } else {
        step = _mm_set_epi16(2, 3, 2, 3, 2, 3, 2, 3);
    }
    const __m128i free = _mm_cmpeq_epi16(Widen(blocked), zero);
    // Sums saturate at kUnreached, which is never lower than a value.
    const __m128i candidate = _mm_adds_epu16(_mm_set1_epi16(static_cast<short>(d)), step);
    const __m128i notLower = _mm_cmpeq_epi16(_mm_subs_epu16(old, candidate), zero);
    const __m128i lower = _mm_andnot_si128(notLower, free);
    const unsigned lanes = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lower, zero)));
    alignas(16) WORD values[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(values),
                    _mm_or_si128(_mm_and_si128(lower, candidate), _mm_andnot_si128(lower, old)));
    const unsigned ordered = Small ? kSmallOrdered[lanes] : kLargeOrdered[lanes];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        const int lane = (Small ? kSmallOrder : kLargeOrder)[j];
        const WORD n = static_cast<WORD>(c + kLaneOffset[lane]);
        dist[n] = values[lane];
        out[count] = n;
        count += (ordered >> j) & 1;
    }
}

#endif

// One generation: the cells of [begin, end) of the frontier in order. Size 1 is a footprint of
// one cell, 0 a footprint of the search's size.
template <bool Terrain, int Size>
size_t ExpandGeneration(const CPathWave::Search& s, WORD* dist, WORD* expandedAt, WORD* f,
                        size_t begin, size_t end, size_t count) {
    constexpr bool kSmall = Size == 1;
    for (size_t i = begin; i < end; ++i) {
        const WORD c = f[i];
        const unsigned d = dist[c];
        // Expanding a cell again with the value it had last time lowers nothing.
        if (expandedAt[c] == d)
            continue;
        expandedAt[c] = static_cast<WORD>(d);
        const int x = c & 0xFF;
#if defined(__SSE2__)
        // Larger footprints step in x and y, which part from packed steps at the west and
        // east edges.
        if (c >= kFirstLaneCell && c <= kLastLaneCell && (kSmall || (x >= 1 && x <= 254))) {
            const LaneBytes blocked = kSmall
                                          ? BlockedSmall(s.flags, c, s.mask)
                                          : BlockedLarge<Size>(s.flags, x, c >> 8, s.size, s.mask);
            ExpandCellLanes<Terrain, kSmall>(s, dist, f, count, c, d, blocked);
            continue;
        }
#endif
        const LaneBytes blocked =
            kSmall ? 0 : BlockedLarge<Size>(s.flags, x, c >> 8, s.size, s.mask);
        ExpandCell<Terrain, kSmall>(s, dist, f, count, c, d, blocked);
    }
    return count;
}

template <bool Terrain>
size_t Expand(const CPathWave::Search& s, WORD* dist, WORD* expandedAt, WORD* f, size_t begin,
              size_t end, size_t count) {
    switch (s.size) {
    case 1:
        return ExpandGeneration<Terrain, 1>(s, dist, expandedAt, f, begin, end, count);
    case 2:
        return ExpandGeneration<Terrain, 2>(s, dist, expandedAt, f, begin, end, count);
    case 3:
        return ExpandGeneration<Terrain, 3>(s, dist, expandedAt, f, begin, end, count);
    default:
        return ExpandGeneration<Terrain, 0>(s, dist, expandedAt, f, begin, end, count);
    }
}

} // namespace

CPathWave::CPathWave() {
    m_distance.fill(kUnreached);
    m_expandedAt.fill(kUnreached);
}

WORD* CPathWave::Reserve(size_t cells) {
    // Each cell appends at most 8 neighbours, and an append that does not count still writes
    // one slot further.
    const size_t need = m_count + 8 * cells + 1;
    if (m_frontier.size() < need)
        m_frontier.resize(std::max(need, 2 * m_frontier.size()));
    return m_frontier.data();
}

void CPathWave::Run(const Search& s) {
    for (size_t i = 0; i < m_count; ++i) {
        m_distance[m_frontier[i]] = kUnreached;
        m_expandedAt[m_frontier[i]] = kUnreached;
    }
    m_count = 0;
    Reserve(1)[m_count++] = s.start;
    m_distance[s.start] = 0;

    auto expand = [&](size_t begin, size_t end) {
        WORD* const f = Reserve(end - begin);
        m_count =
            s.terrain
                ? Expand<true>(s, m_distance.data(), m_expandedAt.data(), f, begin, end, m_count)
                : Expand<false>(s, m_distance.data(), m_expandedAt.data(), f, begin, end, m_count);
    };
    // Generations go in pairs; the goal is looked at before each pair.
    size_t begin = 0;
    size_t end = m_count;
    int generation = 0;
    while (m_distance[s.goal] == kUnreached && end > begin && generation < s.bound) {
        expand(begin, end);
        begin = end;
        end = m_count;
        ++generation;
        expand(begin, end);
        begin = end;
        end = m_count;
        ++generation;
    }
}
