#include "world/map/pathwave.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

constexpr int kGridSide = 256;

inline WORD Pack(int x, int y) {
    return static_cast<WORD>((y & 0xFF) * kGridSide + (x & 0xFF));
}

// A diagonal step costs one and a half straight steps, truncated.
inline unsigned DiagonalStep(unsigned straight) {
    return straight + straight / 2;
}

// The footprint of `size` cells with its top-left cell at (x, y) is free; coordinates wrap
// at the grid's edges.
bool FootprintFree(const CPathWave::Search& s, int x, int y) {
    for (int j = 0; j < s.size; ++j)
        for (int i = 0; i < s.size; ++i)
            if (s.flags[Pack(x + i, y + j)] & s.mask)
                return false;
    return true;
}

// The first column (and row) from which a footprint of the size wraps round the grid's far
// edges, or a step out of it does.
int FarEdge(int size) {
    return std::min(kGridSide - size + 1, kGridSide - 1);
}

// The last generation of a search that reaches its goal: it appends nothing (nothing reads
// its list) and leaves out the cells whose sums can't matter to the path read back from the
// goal. Let s be the lowest step into a free cell of the step table, V the lower of the
// goal's distance and `bound`, a distance the goal is sure to get in this generation (see
// CPathWave::Run), and Vf the goal's distance after the whole generation: values only drop,
// so V is never below Vf. A cell is left out when its distance d at its turn has d + 2s > V,
// and, if it is next to the goal, also d + s > V.
//
// Why the path stays the wave's own, where no step has wrapped round the grid's edges: let
// T = Vf - s. The whole generation and the trimmed one run the same list from the same layer;
// going through it in order, a write of a value w <= T comes from a cell at d <= w - s, whose
// value is the same in both (by induction: every write that made it was made in both) and
// which is not left out; so the writes up to T are the same, the two layers agree wherever
// either is at most T, and the trimmed one is nowhere lower. The goal's final distance Vf comes
// from a neighbour at Vf - step <= T, not left out either. The read-back goes from the goal to
// the neighbour n of least distance(n) + step(n to p) at each cell p (a step into p is at
// least s): every reached cell p other than the start got its value from a neighbour whose
// value was then at least its last, so that least sum is at most distance(p); the cells of
// the path after the goal are at most T, and a neighbour that wins or ties at any of them,
// or at the goal, is at most T as well. A neighbour above T has a sum above the least in both
// layers, and every value at most T is the same.
struct Leaves {
    size_t goal;
    unsigned lowestStep;
    unsigned bound;
    bool Out(const WORD* dist, size_t c, unsigned d) const {
        const unsigned v = std::min<unsigned>(bound, dist[goal]);
        if (d + 2 * lowestStep <= v)
            return false;
        if (d + lowestStep > v)
            return true;
        const unsigned dx = static_cast<unsigned>((c & 0xFF) - (goal & 0xFF) + 1);
        const unsigned dy = static_cast<unsigned>((c >> 8) - (goal >> 8) + 1);
        return dx > 2 || dy > 2;
    }
};

// Where the second generation of a pair is about to run away from the grid's edges, a
// distance the goal is sure to have at its end, or kUnreached when the goal may stay
// unreached: the goal's distance when it has one, else the least sum into the goal from a
// reached neighbour. Such a neighbour (in `reach`, where every reached cell lies) is in this
// generation's list: its last drop appended it, and had it been expanded at that value the
// goal would be reached already (a listed cell is expanded unless it was at the same value
// before). So it is expanded in this generation at that value or lower, and the goal gets that
// sum or lower. A sum that reaches kUnreached lowers nothing.
unsigned SureGoalDistance(const WORD* dist, const WORD* step, WORD goal, const CPathWave::Box& reach) {
    if (dist[goal] != kUnreached)
        return dist[goal];
    const int gx = goal & 0xFF;
    const int gy = goal >> 8;
    unsigned best = kUnreached;
    for (int lane = 0; lane < 8; ++lane) {
        const int x = gx + kLaneDx[lane];
        const int y = gy + kLaneDy[lane];
        if (x < reach.x0 || x > reach.x1 || y < reach.y0 || y > reach.y1)
            continue;
        const unsigned d = dist[Pack(x, y)];
        if (d != kUnreached)
            best = std::min(best, d + step[2 * size_t{goal} + IsDiagonalLane(lane)]);
    }
    return best;
}

// One generation where the wave is away from the grid's edges: the cells of `in` in order,
// their neighbours' steps read from the step table, which covers every neighbour and gives a
// cell whose footprint is not free steps of kUnreached: a sum through it is never lower.
// Whether a relaxation lowers drives no branch: the neighbour keeps the lower value, and the
// append always writes and counts only a drop.
//
// The last generation of a search that reaches its goal (Last) leaves out every cell whose
// sums can't matter to the path and appends nothing (see Leaves).
template <bool Small, bool Last>
size_t ExpandInside(const WORD* step, WORD* dist, WORD* expandedAt, const WORD* in, size_t n,
                    WORD* out, const Leaves& leaves) {
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t c = in[i];
        const unsigned d = dist[c];
        if (Last && leaves.Out(dist, c, d))
            continue;
        if constexpr (Last) {
            const WORD* const steps = step + 2 * c;
            WORD* const values = dist + c;
#pragma GCC unroll 8
            for (int j = 0; j < 8; ++j) {
                const ptrdiff_t offset = kLaneOffset[j];
                values[offset] = static_cast<WORD>(
                    std::min(d + steps[2 * offset + IsDiagonalLane(j)], unsigned{values[offset]}));
            }
            continue;
        }
        // Expanding a cell again with the value it had last time lowers nothing.
        if (expandedAt[c] == d)
            continue;
        expandedAt[c] = static_cast<WORD>(d);
        // Away from the edges a neighbour is the cell's index plus the lane's offset.
        const WORD* const steps = step + 2 * c;
        WORD* const values = dist + c;
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            const int lane = Small ? kSmallOrder[j] : kLargeOrder[j];
            const ptrdiff_t offset = kLaneOffset[lane];
            const unsigned w = steps[2 * offset + IsDiagonalLane(lane)];
            const unsigned candidate = d + w;
            const unsigned old = values[offset];
            values[offset] = static_cast<WORD>(std::min(candidate, old));
            out[count] = static_cast<WORD>(c + offset);
            count += candidate < old;
        }
    }
    return count;
}

#if defined(__x86_64__) || defined(__i386__)
#define TARVEL_WAVE_VECTOR 1
#include <immintrin.h>

// The same generation, a cell's eight neighbours at a time (SSE4.1). The neighbours are three
// rows of four: north-west to one cell past north-east, one cell before south-west to
// south-east, and west, the cell, east and one past. Each neighbour takes the lower of its
// value and the sum, and the rows are written back whole (the cell and the cells past keep
// what was read); the lowered neighbours are appended in the scalar loop's order by one
// shuffle of their indices, picked by the mask of drops. The values are read a word at a
// time: the next cell's rows overlap this one's, and a wide read of a narrower or offset
// write waits for the write to land, which cost more than the whole gain. No cell is skipped
// for its last expansion: that one lowers nothing again, and the branch cost more than the
// expansion (the wave then never needs the marks, and leaves them as they were).
constexpr int kVectorOffset[8] = {-257, -256, -255, -1, 1, 255, 256, 257};

struct alignas(16) AppendShuffle {
    BYTE bytes[16];
};

constexpr std::array<AppendShuffle, 256> AppendShuffles(const int (&order)[8]) {
    std::array<AppendShuffle, 256> table{};
    for (int mask = 0; mask < 256; ++mask) {
        int at = 0;
        for (int j = 0; j < 8; ++j) {
            int v = 0;
            while (kVectorOffset[v] != kLaneOffset[order[j]])
                ++v;
            if (mask & (1 << v)) {
                table[mask].bytes[2 * at] = static_cast<BYTE>(2 * v);
                table[mask].bytes[2 * at + 1] = static_cast<BYTE>(2 * v + 1);
                ++at;
            }
        }
        for (int b = 2 * at; b < 16; ++b)
            table[mask].bytes[b] = 0x80;
    }
    return table;
}

constexpr std::array<AppendShuffle, 256> kSmallAppends = AppendShuffles(kSmallOrder);
constexpr std::array<AppendShuffle, 256> kLargeAppends = AppendShuffles(kLargeOrder);

template <bool Small, bool Last>
__attribute__((target("sse4.1,popcnt"))) size_t
ExpandInsideVector(const WORD* step, WORD* dist, const WORD* in, size_t n, WORD* out,
                   const Leaves& leaves) {
    const std::array<AppendShuffle, 256>& appends = Small ? kSmallAppends : kLargeAppends;
    constexpr char z = -128; // a shuffle lane that reads zero
    // Steps into the row pair's lanes: the diagonal, straight, diagonal of each row.
    const __m128i topSteps = _mm_setr_epi8(2, 3, 4, 5, 10, 11, z, z, z, z, z, z, z, z, z, z);
    const __m128i bottomSteps = _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, 6, 7, 8, 9, 14, 15);
    const __m128i middleSteps = _mm_setr_epi8(0, 1, z, z, 8, 9, z, z, z, z, z, z, z, z, z, z);
    // Lanes that are no neighbours get steps that lower nothing.
    const __m128i pairNone = _mm_setr_epi16(0, 0, 0, -1, -1, 0, 0, 0);
    const __m128i middleNone = _mm_setr_epi16(0, -1, 0, -1, -1, -1, -1, -1);
    // West and east of the middle row to lanes 3 and 4 of the mask.
    const __m128i middleToMask = _mm_setr_epi8(z, z, z, z, z, z, 0, 1, 4, 5, z, z, z, z, z, z);
    const __m128i offsets = _mm_setr_epi16(-257, -256, -255, -1, 1, 255, 256, 257);
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t c = in[i];
        const unsigned d = dist[c];
        if (Last && leaves.Out(dist, c, d))
            continue;
        WORD* const top = dist + c - 257;
        WORD* const middle = dist + c - 1;
        WORD* const bottom = dist + c + 254;
        // Word by word: a wide read of words that the cell before wrote in a narrower or offset
        // write waits for the write to land.
#if defined(__clang__)
        // Clang joins plain reads of neighbouring words into one wide read, and inserts words
        // into a vector one after the other, a long chain that the next cell's expansion waits
        // for (it reads what this one writes). Here each word is read by an instruction of its
        // own, the words of a row are put together by shifts and ors, and the rows joined.
        auto word = [](const WORD* p) {
            unsigned v;
            asm("movzwl %1, %0" : "=r"(v) : "m"(*p));
            return std::uint64_t{v};
        };
        auto four = [](std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t e) {
            return static_cast<long long>((a | b << 16) | (c << 32 | e << 48));
        };
        const __m128i pair =
            _mm_set_epi64x(four(word(bottom), word(bottom + 1), word(bottom + 2), word(bottom + 3)),
                           four(word(top), word(top + 1), word(top + 2), word(top + 3)));
        const __m128i row =
            _mm_set_epi64x(0, four(word(middle), d, word(middle + 2), word(middle + 3)));
#else
        // G++ joins none, and inserts them in pairs.
        auto word = [](const WORD* p) { return static_cast<short>(*p); };
        const __m128i pair =
            _mm_setr_epi16(word(top), word(top + 1), word(top + 2), word(top + 3), word(bottom),
                           word(bottom + 1), word(bottom + 2), word(bottom + 3));
        const __m128i row = _mm_setr_epi16(word(middle), static_cast<short>(d), word(middle + 2),
                                           word(middle + 3), 0, 0, 0, 0);
#endif
        auto load = [](const WORD* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        const __m128i pairStep =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(load(step + 2 * (c - 257)), topSteps),
                                      _mm_shuffle_epi8(load(step + 2 * (c + 254)), bottomSteps)),
                         pairNone);
        const __m128i rowStep =
            _mm_or_si128(_mm_shuffle_epi8(load(step + 2 * (c - 1)), middleSteps), middleNone);
        const __m128i from = _mm_set1_epi16(static_cast<short>(d));
        const __m128i pairNew = _mm_min_epu16(pair, _mm_adds_epu16(from, pairStep));
        const __m128i rowNew = _mm_min_epu16(row, _mm_adds_epu16(from, rowStep));
        if constexpr (Last) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(top), pairNew);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(bottom),
                             _mm_unpackhi_epi64(pairNew, pairNew));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(middle), rowNew);
            continue;
        }
        // Lanes that kept their value, in the neighbour lanes above: the mask is the others.
        const __m128i kept =
            _mm_or_si128(_mm_andnot_si128(pairNone, _mm_cmpeq_epi16(pairNew, pair)),
                         _mm_shuffle_epi8(_mm_cmpeq_epi16(rowNew, row), middleToMask));
        const unsigned dropped =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(kept, kept))) & 0xFF;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(top), pairNew);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bottom), _mm_unpackhi_epi64(pairNew, pairNew));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(middle), rowNew);
        const __m128i cells = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(c)), offsets);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + count),
            _mm_shuffle_epi8(cells, load(reinterpret_cast<const WORD*>(appends[dropped].bytes))));
        count += static_cast<size_t>(__builtin_popcount(dropped));
    }
    return count;
}

bool HasVectorExpansion() {
    static const bool has = __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("popcnt");
    return has;
}
#endif

// One generation anywhere, reading the layers: size 1 steps on packed cells (wrapping into
// the next row at the west and east edges), larger footprints in x and y (wrapping within the
// row).
size_t ExpandAnywhere(const CPathWave::Search& s, WORD* dist, WORD* expandedAt, const WORD* in,
                      size_t n, WORD* out) {
    const bool small = s.size == 1;
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        const WORD c = in[i];
        const unsigned d = dist[c];
        if (expandedAt[c] == d)
            continue;
        expandedAt[c] = static_cast<WORD>(d);
        for (int j = 0; j < 8; ++j) {
            const int lane = small ? kSmallOrder[j] : kLargeOrder[j];
            const WORD nb = small ? static_cast<WORD>(c + kLaneOffset[lane])
                                  : Pack((c & 0xFF) + kLaneDx[lane], (c >> 8) + kLaneDy[lane]);
            if (!FootprintFree(s, nb & 0xFF, nb >> 8))
                continue;
            const unsigned straight = s.terrain ? s.cost[nb] : kPlainStraightStep;
            const unsigned candidate =
                d + (IsDiagonalLane(lane) ? DiagonalStep(straight) : straight);
            if (candidate < dist[nb]) {
                dist[nb] = static_cast<WORD>(candidate);
                out[count++] = nb;
            }
        }
    }
    return count;
}

// The box grown to hold the cells of the list.
CPathWave::Box Enclose(CPathWave::Box box, const WORD* cells, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        const __m128i low = _mm_set1_epi16(0xFF);
        __m128i minX = _mm_set1_epi16(static_cast<short>(box.x0));
        __m128i maxX = _mm_set1_epi16(static_cast<short>(box.x1));
        __m128i minY = _mm_set1_epi16(static_cast<short>(box.y0));
        __m128i maxY = _mm_set1_epi16(static_cast<short>(box.y1));
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + i));
            const __m128i x = _mm_and_si128(v, low);
            const __m128i y = _mm_srli_epi16(v, 8);
            minX = _mm_min_epi16(minX, x);
            maxX = _mm_max_epi16(maxX, x);
            minY = _mm_min_epi16(minY, y);
            maxY = _mm_max_epi16(maxY, y);
        }
        alignas(16) short lanes[4][8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), minX);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), maxX);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), minY);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[3]), maxY);
        box.x0 = *std::min_element(lanes[0], lanes[0] + 8);
        box.x1 = *std::max_element(lanes[1], lanes[1] + 8);
        box.y0 = *std::min_element(lanes[2], lanes[2] + 8);
        box.y1 = *std::max_element(lanes[3], lanes[3] + 8);
    }
#endif
    for (; i < n; ++i) {
        const int x = cells[i] & 0xFF;
        const int y = cells[i] >> 8;
        box.x0 = std::min(box.x0, x);
        box.x1 = std::max(box.x1, x);
        box.y0 = std::min(box.y0, y);
        box.y1 = std::max(box.y1, y);
    }
    return box;
}

// Sets `n` values from `to` to kUnreached; rows of a box are short, so no call of memset (the
// compilers would make the loops one). The last store may overlap the one before it.
#if defined(__clang__)
__attribute__((no_builtin("memset")))
#elif defined(__GNUC__)
__attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif
void FillUnreached(WORD* to, size_t n) {
#if defined(__SSE2__)
    if (n >= 8) {
        const __m128i unreached = _mm_set1_epi16(static_cast<short>(kUnreached));
        for (size_t i = 0; i + 8 < n; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), unreached);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 8), unreached);
        return;
    }
#endif
    const std::uint64_t four = ~std::uint64_t{0};
    const std::uint32_t two = ~std::uint32_t{0};
    if (n >= 4) {
        for (size_t i = 0; i + 4 < n; i += 4)
            std::memcpy(to + i, &four, 8);
        std::memcpy(to + n - 4, &four, 8);
    } else if (n >= 2) {
        std::memcpy(to, &two, 4);
        std::memcpy(to + n - 2, &two, 4);
    } else if (n == 1) {
        *to = kUnreached;
    }
}

CPathWave::Box Grown(const CPathWave::Box& b, int by) {
    return {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by};
}

// Whether a cell from x0 to x1 of the rows from y0 to y1, all inside the grid, costs less than
// `cost`; the rows are looked at one after the other, up to the first that has one.
bool AnyCheaper(const BYTE* costs, int x0, int x1, int y0, int y1, unsigned cost) {
    if (cost == 0)
        return false;
#if defined(__SSE2__)
    // Sixteen cells at a time; the last sixteen of a row end at x1, or, in a row narrower than
    // that, sixteen that hold it, with the cells beyond it taken as the dearest.
    auto load = [](const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const int width = x1 - x0 + 1;
    const int start = std::min(x0, kGridSide - 16);
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i outside =
        _mm_or_si128(_mm_cmplt_epi8(lanes, _mm_set1_epi8(static_cast<char>(x0 - start))),
                     _mm_cmpgt_epi8(lanes, _mm_set1_epi8(static_cast<char>(x1 - start))));
    // A byte is below `cost` when the lower of it and cost - 1 is itself.
    const __m128i below = _mm_set1_epi8(static_cast<char>(std::min(cost, 256u) - 1));
    auto cheaper = [&](__m128i v) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, below), v)) != 0;
    };
    for (int y = y0; y <= y1; ++y) {
        const BYTE* row = costs + static_cast<size_t>(y * kGridSide);
        if (width < 16) {
            if (cheaper(_mm_or_si128(load(row + start), outside)))
                return true;
            continue;
        }
        __m128i m = load(row + x1 - 15);
        for (int x = x0; x + 16 <= x1 + 1; x += 16)
            m = _mm_min_epu8(m, load(row + x));
        if (cheaper(m))
            return true;
    }
    return false;
#else
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (costs[y * kGridSide + x] < cost)
                return true;
    return false;
#endif
}

// Step tables are filled beyond what the next generation needs, by this many cells and an
// eighth of the box's side, so that they grow every few generations and not every one.
constexpr int kStepMargin = 2;
// A search fills its step table at once for at most this many rings round the start.
constexpr int kPrefillRings = 8;

} // namespace

CPathWave::CPathWave() {
    UseVectorExpansion(true);
    m_distance.fill(kUnreached);
    m_expandedAt.fill(kUnreached);
    m_deferredFlags.fill(0xFF);
    m_deferredCost.fill(0xFF);
}

void CPathWave::UseVectorExpansion(bool use) {
#if defined(TARVEL_WAVE_VECTOR)
    m_vector = use && HasVectorExpansion();
#else
    m_vector = false;
    (void)use;
#endif
}

void CPathWave::ClearLastSearch() {
    m_deferred = false;
    m_wholeRun = false;
    if (m_wrapped) {
        m_distance.fill(kUnreached);
        m_expandedAt.fill(kUnreached);
    } else {
        auto clear = [](std::array<WORD, 65536>& layer, const Box& box) {
            const size_t width = static_cast<size_t>(box.x1 - box.x0 + 1);
            for (int y = box.y0; y <= box.y1; ++y)
                FillUnreached(layer.data() + static_cast<size_t>(y * kGridSide + box.x0), width);
        };
        clear(m_distance, m_touched);
        clear(m_expandedAt, m_expandedTouched);
    }
    m_wrapped = false;
    m_touched = {};
    m_expandedTouched = {};
}

// Run reads flags and costs only to fill its step table (away from the edges, which this wave
// keeps away from as the real one does), for the cells of boxes grown by a margin round the
// cells a generation steps to; generation k steps to cells at most k (Chebyshev) from the
// start. With at most G generations those boxes lie within G + 1 + the largest margin of the
// start, the footprints of their cells reach size - 1 further east and south, and the rows are
// filled eight cells at a time, the last eight of a short row reaching up to 7 cells west of
// the box (see FillStepRows8). The copies
// hold every flag and cost that Run reads, so it leaves the same layer, and what they hold
// elsewhere (left from an earlier search) is never read. Most searches put off are never run:
// the copies are made only when one is (or its layers are rewritten), from the layers as they
// are then with the cells written since the search put back as they were.
bool CPathWave::Defer(const Search& s) {
    const int generations = std::max(s.bound, 0) + (std::max(s.bound, 0) & 1);
    if (generations > kDeferredGenerations || s.size < 1)
        return false;
    const int sx = s.start & 0xFF;
    const int sy = s.start >> 8;
    const int reach = generations + 1 + kStepMargin + (2 * generations + 2) / 8;
    const Box copy{sx - reach - 7, sy - reach, sx + reach + s.size - 1, sy + reach + s.size - 1};
    if (copy.x0 < 1 || copy.y0 < 1 || copy.x1 > kGridSide - 2 || copy.y1 > kGridSide - 2)
        return false;
    ClearLastSearch();
    m_deferredSearch = s;
    m_deferredBox = copy;
    m_kept.clear();
    m_deferredCopied = false;
    m_deferred = true;
    return true;
}

void CPathWave::KeepForDeferred(bool cost, WORD cell, BYTE value) {
    const int x = cell & 0xFF;
    const int y = cell >> 8;
    const Box& b = m_deferredBox;
    if (x < b.x0 || x > b.x1 || y < b.y0 || y > b.y1)
        return;
    m_kept.push_back({cell, value, cost});
    if (m_kept.size() >= kMostKept)
        CopyDeferredLayers();
}

void CPathWave::CopyDeferredLayers() {
    const Search& s = m_deferredSearch;
    const Box& b = m_deferredBox;
    const size_t width = static_cast<size_t>(b.x1 - b.x0 + 1);
    for (int y = b.y0; y <= b.y1; ++y) {
        const size_t row = static_cast<size_t>(y * kGridSide + b.x0);
        std::memcpy(m_deferredFlags.data() + row, s.flags + row, width);
        if (s.terrain)
            std::memcpy(m_deferredCost.data() + row, s.cost + row, width);
    }
    // Newest first, so that a cell written more than once ends with its first value.
    for (auto k = m_kept.rbegin(); k != m_kept.rend(); ++k)
        (k->cost ? m_deferredCost : m_deferredFlags)[k->cell] = k->value;
    m_kept.clear();
    m_deferredSearch.flags = m_deferredFlags.data();
    m_deferredSearch.cost = m_deferredCost.data();
    m_deferredCopied = true;
}

void CPathWave::RunDeferred() {
    if (!m_deferredCopied)
        CopyDeferredLayers();
    const Search s = m_deferredSearch;
    Run(s); // clears the deferral first
}

void CPathWave::ReachStartOnly(WORD start) {
    ClearLastSearch();
    m_distance[start] = 0;
    const int x = start & 0xFF;
    const int y = start >> 8;
    m_touched = {x, y, x, y};
}

#if defined(__SSE2__)
namespace {

// The step table over the rows from y0 to y1 from x0 to x1 (x0 <= x1) for footprints of 1 or
// 2 cells, eight cells at a time; the lowest straight step into a free cell (0xFF when there
// is none, or only at cost 255).
template <int Size, bool Terrain>
unsigned FillStepRows8(const CPathWave::Search& s, WORD* step, int x0, int x1, int y0, int y1) {
    const BYTE* flags = s.flags;
    const __m128i zero = _mm_setzero_si128();
    const __m128i mask = _mm_set1_epi8(static_cast<char>(s.mask));
    const __m128i plain = _mm_set1_epi16(kPlainStraightStep);
    // The lowest straight step, by byte lanes; the high eight lanes hold no cells.
    const __m128i plainBytes = _mm_set1_epi8(static_cast<char>(kPlainStraightStep));
    const __m128i noCells = _mm_setr_epi32(0, 0, -1, -1);
    __m128i lowest = _mm_set1_epi8(-1);
    auto load8 = [](const BYTE* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    // Eight cells of a row from x: their footprints lie in the row (and, for size 2, the next
    // one), which the box keeps inside the grid.
    auto fill8 = [&](int x, int y) {
        const size_t c = static_cast<size_t>(y * kGridSide + x);
        __m128i f = load8(flags + c);
        if constexpr (Size == 2)
            f = _mm_or_si128(_mm_or_si128(f, load8(flags + c + 1)),
                             _mm_or_si128(load8(flags + c + kGridSide),
                                          load8(flags + c + kGridSide + 1)));
        const __m128i blocked = _mm_cmpeq_epi8(_mm_cmpeq_epi8(_mm_and_si128(f, mask), zero), zero);
        const __m128i costs = Terrain ? load8(s.cost + c) : plainBytes;
        lowest = _mm_min_epu8(lowest, _mm_or_si128(_mm_or_si128(costs, blocked), noCells));
        const __m128i steps = Terrain ? _mm_unpacklo_epi8(costs, zero) : plain;
        const __m128i straight = _mm_or_si128(steps, _mm_unpacklo_epi8(blocked, blocked));
        const __m128i diagonal = _mm_adds_epu16(straight, _mm_srli_epi16(straight, 1));
        __m128i* const to = reinterpret_cast<__m128i*>(step + 2 * c);
        _mm_storeu_si128(to, _mm_unpacklo_epi16(straight, diagonal));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(straight, diagonal));
    };
    // The last eight cells end at x1 (or start at the row's first cell): cells filled twice or
    // beyond the segment get their true values all the same.
    for (int y = y0; y <= y1; ++y) {
        int x = x0;
        for (; x + 7 <= x1; x += 8)
            fill8(x, y);
        if (x <= x1)
            fill8(std::max(x1 - 7, 0), y);
    }
    lowest = _mm_min_epu8(lowest, _mm_srli_si128(lowest, 4));
    lowest = _mm_min_epu8(lowest, _mm_srli_si128(lowest, 2));
    lowest = _mm_min_epu8(lowest, _mm_srli_si128(lowest, 1));
    return static_cast<unsigned>(_mm_cvtsi128_si32(lowest) & 0xFF);
}

} // namespace
#endif

void CPathWave::FillStepRows(const Search& s, int x0, int x1, int y0, int y1) {
    if (x0 > x1 || y0 > y1)
        return;
#if defined(__SSE2__)
    if (s.size <= 2) {
        WORD* step = m_step.data();
        const unsigned lowest =
            s.size == 1 ? (s.terrain ? FillStepRows8<1, true>(s, step, x0, x1, y0, y1)
                                     : FillStepRows8<1, false>(s, step, x0, x1, y0, y1))
                        : (s.terrain ? FillStepRows8<2, true>(s, step, x0, x1, y0, y1)
                                     : FillStepRows8<2, false>(s, step, x0, x1, y0, y1));
        m_stepLowest = std::min(m_stepLowest, lowest);
        return;
    }
#endif
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const WORD c = Pack(x, y);
            const unsigned straight = s.terrain ? s.cost[c] : kPlainStraightStep;
            const bool free = FootprintFree(s, x, y);
            m_step[2 * c] = static_cast<WORD>(free ? straight : kUnreached);
            m_step[2 * c + 1] = static_cast<WORD>(free ? DiagonalStep(straight) : kUnreached);
            if (free)
                m_stepLowest = std::min(m_stepLowest, straight);
        }
    }
}

void CPathWave::FillSteps(const Search& s, const Box& box) {
    if (!m_stepBox.Empty() && m_stepBox.Holds(box))
        return;
    const int last = kGridSide - s.size;
    // A small search fills little beyond what it needs, a large one grows its table seldom.
    const int margin = kStepMargin + std::max(box.x1 - box.x0, box.y1 - box.y0) / 8;
    Box grown = Grown(box, margin);
    grown = {std::max(grown.x0, 0), std::max(grown.y0, 0), std::min(grown.x1, last),
             std::min(grown.y1, last)};
    const Box& had = m_stepBox;
    if (had.Empty()) {
        FillStepRows(s, grown.x0, grown.x1, grown.y0, grown.y1);
    } else {
        // What was filled keeps its values: the rows above and below it, and the cells west
        // and east of it.
        FillStepRows(s, grown.x0, grown.x1, grown.y0, had.y0 - 1);
        FillStepRows(s, grown.x0, grown.x1, had.y1 + 1, grown.y1);
        FillStepRows(s, grown.x0, had.x0 - 1, had.y0, had.y1);
        FillStepRows(s, had.x1 + 1, grown.x1, had.y0, had.y1);
    }
    m_stepBox = grown;
}

void CPathWave::Run(const Search& s) {
    Run(s, nullptr);
}

void CPathWave::Run(const Search& s, Record* record) {
    ClearLastSearch();
    const int sx = s.start & 0xFF;
    const int sy = s.start >> 8;
    // Every cell appended so far lies in `reach`, unless the wave came near the grid's edges
    // (m_wrapped), where steps wrap round and the step table is not used.
    Box reach{sx, sy, sx, sy};
    m_wrapped = false;
    m_stepBox = {};
    m_stepLowest = kUnreached;
    m_distance[s.start] = 0;
    // Whether some generation marked its expansions in m_expandedAt (the vector loop marks
    // none).
    bool marked = false;
    // The generations the record holds, taken before any is expanded, and whether those
    // expanded are added to it.
    const int kept = record ? record->Generations() : 0;
    bool recording = record != nullptr;
    if (kept == 0) {
        // The wave reaches the goal's ring at the earliest, and runs generations in pairs: a
        // search of a few cells fills its step table once, for that square (generation k steps
        // into ring k at the furthest).
        const int gx = s.goal & 0xFF;
        const int gy = s.goal >> 8;
        int ring = std::max(std::abs(gx - sx), std::abs(gy - sy));
        ring = std::min(ring + (ring & 1), std::max(s.bound, 0));
        const int r = std::max(std::min(ring, kPrefillRings), 1);
        const int last = kGridSide - s.size;
        const Box box{std::max(sx - r, 0), std::max(sy - r, 0), std::min(sx + r, last),
                      std::min(sy + r, last)};
        if (!box.Empty()) {
            FillStepRows(s, box.x0, box.x1, box.y0, box.y1);
            m_stepBox = box;
        }
    }

    WORD* dist = m_distance.data();
    WORD* expandedAt = m_expandedAt.data();
    const int last = kGridSide - s.size;
    size_t counts[2] = {1, 0};
    int current = 0;
    int expansions = 0; // generations expanded
    if (m_lists[0].empty())
        m_lists[0].resize(1);
    m_lists[0][0] = s.start;

    bool trimmed = false; // some generation left cells out
    // `closing`: the second generation of a pair, after which the search ends if the goal is
    // reached by then.
    auto expand = [&](bool closing) {
        const size_t n = counts[current];
        std::vector<WORD>& next = m_lists[1 - current];
        // Each cell appends at most 8 neighbours, and an append that does not count still
        // writes one slot further.
        if (next.size() < 8 * n + 1)
            next.resize(std::max(8 * n + 1, 2 * next.size()));
        const WORD* in = m_lists[current].data();
        WORD* out = next.data();
        // The cells expanded lie in `reach`, the cells they step to one further out.
        const Box need = Grown(reach, 1);
        bool trim = false;
        if (!m_wrapped && need.x0 >= 0 && need.y0 >= 0 && need.x1 <= last && need.y1 <= last) {
            FillSteps(s, need);
            const WORD* step = m_step.data();
            // The last generation of a search that reaches its goal is trimmed (Leaves).
            const unsigned bound =
                closing && m_trim ? SureGoalDistance(dist, step, s.goal, reach) : kUnreached;
            trim = bound != kUnreached;
            trimmed = trimmed || trim;
            const Leaves leaves{s.goal, m_stepLowest, bound};
            size_t appended;
#if defined(TARVEL_WAVE_VECTOR)
            if (m_vector) {
                const auto run = s.size == 1 ? (trim ? ExpandInsideVector<true, true>
                                                     : ExpandInsideVector<true, false>)
                                             : (trim ? ExpandInsideVector<false, true>
                                                     : ExpandInsideVector<false, false>);
                appended = run(step, dist, in, n, out, leaves);
            } else
#endif
            {
                marked = true;
                const auto run =
                    s.size == 1 ? (trim ? ExpandInside<true, true> : ExpandInside<true, false>)
                                : (trim ? ExpandInside<false, true> : ExpandInside<false, false>);
                appended = run(step, dist, expandedAt, in, n, out, leaves);
            }
            // What a generation appended lies in `need`. While the wave is young and away from
            // the edges `reach` grows to that at once (the step table was filled for it); it
            // holds exactly the cells appended where they could take it near the edges, and
            // once the wave is old (a large box costs more to clear than to work out).
            const bool young = ++expansions <= kPrefillRings && need.x0 > 0 && need.y0 > 0 &&
                               need.x1 < last && need.y1 < last;
            reach = trim || young ? need : Enclose(reach, out, appended);
            counts[1 - current] = appended;
        } else {
            m_wrapped = true;
            counts[1 - current] = ExpandAnywhere(s, dist, expandedAt, in, n, out);
        }
        current = 1 - current;
        ++m_expanded;
        // A trimmed generation appends nothing, and one near the edges may wrap round them: the
        // record ends before either.
        if (!recording)
            return;
        if (trim || m_wrapped) {
            recording = false;
            return;
        }
        const size_t appended = counts[current];
        const size_t at = record->m_drops.size();
        record->m_drops.resize(at + appended);
        Record::Drop* drops = record->m_drops.data() + at;
        const WORD* cells = m_lists[current].data();
        for (size_t i = 0; i < appended; ++i)
            drops[i] = {cells[i], dist[cells[i]]};
        record->m_ends.push_back(static_cast<std::uint32_t>(at + appended));
        record->m_box = reach;
    };
    // A generation of the record: its writes, and its cells as the next list. Every cell it
    // writes lies in the record's box and within a step more of the start than the ones before.
    int generation = 0; // generations taken or expanded
    auto replay = [&] {
        const Record::Drop* const drops = record->m_drops.data();
        const Record::Drop* from = drops + (generation == 0 ? 0 : record->m_ends[generation - 1]);
        const Record::Drop* const to = drops + record->m_ends[generation];
        counts[current] = static_cast<size_t>(to - from);
        for (; from < to; ++from)
            dist[from->cell] = from->value;
        const Box& box = record->m_box;
        reach = {std::max(reach.x0 - 1, box.x0), std::max(reach.y0 - 1, box.y0),
                 std::min(reach.x1 + 1, box.x1), std::min(reach.y1 + 1, box.y1)};
        ++m_replayed;
    };
    auto step = [&](bool closing) {
        if (generation < kept) {
            replay();
        } else {
            if (generation == kept && kept > 0) {
                // The list the record's last generation appended.
                const size_t n = counts[current];
                std::vector<WORD>& list = m_lists[current];
                if (list.size() < n)
                    list.resize(n);
                const Record::Drop* from = record->m_drops.data() + record->m_ends[kept - 1] - n;
                for (size_t i = 0; i < n; ++i)
                    list[i] = from[i].cell;
            }
            expand(closing);
        }
        ++generation;
    };
    // Generations go in pairs; the goal is looked at before each pair.
    while (m_distance[s.goal] == kUnreached && counts[current] > 0 && generation < s.bound) {
        step(false);
        step(true);
    }
    m_touched = reach;
    if (marked)
        m_expandedTouched = reach;
    m_wholeRun = !record && !m_wrapped && !trimmed;
    m_wholeRunSize = s.size;
}

// The wave expands only cells it has reached (appended, so written), and reads the flags and
// costs of their neighbours' footprints through the step table; the lowest step of the table,
// which reaches further, is read only by a trimmed generation. A neighbour of the goal that the
// wave reached is all that SureGoalDistance reads the step into the goal for.
bool CPathWave::LastRunReads(Box* reads, int mostCells) const {
    if (!m_wholeRun || m_deferred || m_touched.Empty())
        return false;
    // Every reached cell lies in m_touched.
    const int margin = 2 + m_wholeRunSize;
    if ((m_touched.x1 - m_touched.x0 + margin) * (m_touched.y1 - m_touched.y0 + margin) > mostCells)
        return false;
    Box reached;
    reached.x0 = kGridSide;
    reached.y0 = kGridSide;
    const int width = m_touched.x1 - m_touched.x0 + 1;
    for (int y = m_touched.y0; y <= m_touched.y1; ++y) {
        const WORD* row = m_distance.data() + static_cast<size_t>(y * kGridSide + m_touched.x0);
        // The first and the last reached cell of the row, eight at a time where they fit.
        int first = -1;
        int last = -1;
        int x = 0;
#if defined(__SSE2__)
        const __m128i none = _mm_set1_epi16(-1);
        for (; x + 8 <= width; x += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            // Two bits a cell, set where it is reached.
            const unsigned bits =
                ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, none))) & 0xFFFFu;
            if (bits != 0) {
                if (first < 0)
                    first = x + std::countr_zero(bits) / 2;
                last = x + (31 - std::countl_zero(bits)) / 2;
            }
        }
#endif
        for (; x < width; ++x) {
            if (row[x] != kUnreached) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first >= 0) {
            reached.x0 = std::min(reached.x0, m_touched.x0 + first);
            reached.x1 = std::max(reached.x1, m_touched.x0 + last);
            reached.y0 = std::min(reached.y0, y);
            reached.y1 = y;
        }
    }
    if (reached.Empty())
        return false;
    // The wave stayed away from the edges, so its steps' footprints lie on the grid.
    *reads = {reached.x0 - 1, reached.y0 - 1, reached.x1 + m_wholeRunSize,
              reached.y1 + m_wholeRunSize};
    return true;
}

// Over even ground the wave's distances have a closed form. Let c be the cost of a straight step
// into the goal and d = c + c / 2 that of a diagonal one, with c > 0, and let no cell the wave
// can enter cost less than c. Then no route to a cell costs less than D, the cost of the
// cheapest route over ground of cost c everywhere: with m and M the smaller and the larger of
// the cell's offsets from the start, D = m d + (M - m) c. Every step of a route of cost D moves
// one ring further from the start, so such a route takes M steps, and the wave, which runs at
// least as many generations as the goal's ring, finds it when one is free and each cell it
// enters costs c: such a cell is reached at exactly D. Every other cell is reached above D, if
// at all. The read-back of the path from the goal, at a cell p reached at D(p), takes the
// neighbour n of least distance(n) + step(n to p), which is D(p) at the least; it is D(p) only
// for cells on a cheapest route to p, and those lie on cheapest routes to the goal. So the
// read-back sees the same choices over a layer that holds only those cells reached at D as
// over the whole wave, provided the goal is reached at D.
//
// Those cells: when c > 1 a diagonal costs more than a straight step and less than two, and
// the cheapest routes take steps along the main axis (the one of the larger offset) and
// diagonals toward the goal; when c = 1 both cost 1 and a step may also move away from the
// goal's side along the other axis. Going ring by ring from the start, a cell is reached at D
// when it costs c, its footprint is free and a neighbour on the ring before was reached at D.
bool CPathWave::RunOverEvenGround(const Search& s) {
    ClearLastSearch();
    const int sx = s.start & 0xFF;
    const int sy = s.start >> 8;
    const int gx = s.goal & 0xFF;
    const int gy = s.goal >> 8;
    const int rings = std::max(std::abs(gx - sx), std::abs(gy - sy));
    // The wave would reach the goal in the generation of its ring and stop after that pair,
    // within this square.
    const int generations = rings + (rings & 1);
    const int x0 = std::max(sx - generations, 0);
    const int y0 = std::max(sy - generations, 0);
    const int x1 = std::min(sx + generations, kGridSide - 1);
    const int y1 = std::min(sy + generations, kGridSide - 1);
    if (rings == 0 || s.bound < rings)
        return false;
    // Its steps must not wrap round the grid's edges: no footprint in the square may stand
    // where they would, on the first row or column or from the far edge on.
    const int far = FarEdge(s.size);
    if (sx == 0 || sy == 0 || sx >= far || sy >= far)
        return false;
    if (x0 == 0 || y0 == 0 || x1 >= far || y1 >= far) {
        for (int y = y0; y <= y1; ++y) {
            const bool edgeRow = y == 0 || y >= far;
            for (int x = x0; x <= x1; ++x) {
                if (!edgeRow && x > 0 && x < far)
                    x = far - 1; // the cells up to the far edge wrap nothing
                else if (FootprintFree(s, x, y))
                    return false;
            }
        }
    }
    const unsigned straight = s.terrain ? s.cost[s.goal] : kPlainStraightStep;
    const unsigned diagonal = DiagonalStep(straight);
    if (straight == 0)
        return false;
    const bool level = diagonal == straight; // steps of cost 1
    // Rings along the main axis (k, toward the goal) and offsets across it (j, toward the
    // goal's side; either way when the goal lies on the axis).
    const bool alongX = std::abs(gx - sx) >= std::abs(gy - sy);
    const int mainStep = (alongX ? gx - sx : gy - sy) > 0 ? 1 : -1;
    const int across = alongX ? gy - sy : gx - sx;
    const int crossStep = across < 0 ? -1 : 1;
    const int side = std::abs(across);
    auto distanceAt = [&](int k, int j) {
        return level
                   ? static_cast<unsigned>(k) * straight
                   : static_cast<unsigned>(j) * diagonal + static_cast<unsigned>(k - j) * straight;
    };
    if (distanceAt(rings, side) >= kUnreached)
        return false;
    // Cell (k, j) is the start plus k main steps and j cross steps; nothing on the way wraps.
    const ptrdiff_t mainOffset = alongX ? mainStep : mainStep * kGridSide;
    const ptrdiff_t crossOffset = alongX ? crossStep * kGridSide : crossStep;
    // Away from the edges a footprint of 1 or 2 is its cells' flags, packed.
    const bool inside = x0 > 0 && y0 > 0 && x1 < far && y1 < far;
    auto footprintFree = [&](size_t c) {
        if (inside && s.size == 1)
            return (s.flags[c] & s.mask) == 0;
        if (inside && s.size == 2)
            return ((s.flags[c] | s.flags[c + 1] | s.flags[c + kGridSide] |
                     s.flags[c + kGridSide + 1]) &
                    s.mask) == 0;
        return FootprintFree(s, static_cast<int>(c & 0xFF), static_cast<int>(c >> 8));
    };
    // A cell is reached at D when it costs the steps and its footprint is free (and a
    // neighbour on the ring before was reached at D).
    auto entered = [&](size_t c) {
        return (!s.terrain || s.cost[c] == straight) && footprintFree(c);
    };
    // Over mixed ground most searches are declined here, by what the whole checks below would
    // decline at greater cost: a cell next to the start costs less than the steps (it lies in
    // the square), or no cell of the first ring on a cheapest route is reached at D.
    if (s.terrain) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (s.cost[s.start + dy * kGridSide + dx] < straight)
                    return false;
    }
    {
        const int from = level ? std::max(-1, side - (rings - 1)) : std::max(0, side - (rings - 1));
        const int to = std::min(1, level ? side + (rings - 1) : side);
        bool any = false;
        for (int j = from; j <= to && !any; ++j)
            any = entered(static_cast<size_t>(static_cast<ptrdiff_t>(s.start) + mainOffset +
                                              j * crossOffset));
        if (!any)
            return false;
    }
    // No cell the wave could enter may cost less than its steps.
    if (s.terrain && AnyCheaper(s.cost, x0, x1, y0, y1, straight))
        return false;

    // Every cell written lies in m_touched: between start and goal, or, where a step may move
    // away from the goal's side, in the square.
    m_touched = level ? Box{x0, y0, x1, y1}
                      : Box{std::min(sx, gx), std::min(sy, gy), std::max(sx, gx), std::max(sy, gy)};
    // Whether each cell of the ring before, and of this one, was reached at D: lane j + kPad,
    // with two lanes of nothing on either side of the ring's cells.
    constexpr int kPad = kGridSide + 2;
    std::array<BYTE, 2 * kPad + 1> reachedRows[2];
    for (int j = -2; j <= 2; ++j) // ring 0: the start
        reachedRows[0][static_cast<size_t>(kPad + j)] = j == 0;
    m_distance[s.start] = 0;
    for (int k = 1; k <= rings; ++k) {
        const BYTE* before = reachedRows[(k - 1) & 1].data() + kPad;
        BYTE* now = reachedRows[k & 1].data() + kPad;
        // The cells of ring k on cheapest routes to the goal.
        const int left = rings - k;
        const int from = level ? std::max(-k, side - left) : std::max(0, side - left);
        const int to = level ? std::min(k, side + left) : std::min(k, side);
        bool any = false;
        for (int j = from; j <= to; ++j) {
            bool reached = before[j] || before[j - 1] || (level && before[j + 1]);
            if (reached) {
                const size_t c = static_cast<size_t>(static_cast<ptrdiff_t>(s.start) +
                                                     k * mainOffset + j * crossOffset);
                reached = entered(c);
                if (reached)
                    m_distance[c] = static_cast<WORD>(distanceAt(k, j));
            }
            now[j] = reached;
            any |= reached;
        }
        if (!any) {
            ClearLastSearch();
            return false;
        }
        now[from - 2] = now[from - 1] = now[to + 1] = now[to + 2] = 0;
    }
    // The goal is reached at D (the last ring holds only the goal).
    return true;
}
