/*
 * Turns 256 byte counts into a static prefix code, packs and unpacks payloads with it, and keeps
 * two such models behind one lock. One pass over the tree yields both the code table that encoding
 * reads and the tree that decoding walks, so the two agree. A model has no tree until counts are
 * loaded or set or a build is asked for; clearing and counting leave the tree alone. In gather
 * mode payloads are counted and copied through; in the other modes they are encoded, and 0 bits
 * means that nothing usable was packed.
 */
#include "net/compressor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#include "net/netreport.h"
#include "platform/endian.h"
#include "platform/file.h"

namespace {
constexpr const char* kInitError =
    "CHLDriver::InitCompressors().\nUnable to read statsitics files.\n";
constexpr const char* kSaveError =
    "CHLDriver::SaveCompressorsStatistics().\nUnable to read statsitics files.\n";
} // namespace

// --- CTrafficCompressor

struct CTrafficCompressor::Codes {
    std::array<DWORD, 256> codes{};
    // A code means something only together with its length, because its high bits may be zero: the
    // value 0 can be two steps right or three.
    std::array<int, 256> lengths{};
    std::vector<TreeNode> tree;
};

// On false, out may be half filled, so callers build into a local Codes and take it over only
// after true.
bool CTrafficCompressor::BuildCodes(const std::array<LONG, 256>& counts, Codes& out) {
    if (std::any_of(counts.begin(), counts.end(), [](LONG c) { return c < 0; }))
        return false;

    // Largest count first; equal counts in byte order, so both peers build the same tree.
    std::array<int, 256> order;
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return counts[a] > counts[b]; });

    // Weight-balanced insertion: each byte goes down to the lighter side (left on a tie) and
    // splits the leaf it reaches. Weights are count + 1, summed in 64 bits.
    struct Work {
        int left = -1;
        int right = -1;
        int64_t leftWeight = 0;
        int64_t rightWeight = 0;
        int64_t weight = 0;
        BYTE value = 0;
    };
    std::vector<Work> nodes;
    // 256 leaves and 255 inner nodes make 511, so the vector doesn't grow again, and the indexes
    // fit the int16_t children.
    nodes.reserve(511);
    nodes.push_back({-1, -1, 0, 0, int64_t(counts[order[0]]) + 1, BYTE(order[0])});
    // With weights 8, 4 and 2 for A, B and C: A is the root leaf; B splits it into A left and B
    // right; C finds 4 < 8, goes right and splits B. The codes become A = 1 (one bit), B = 2 (two
    // bits, right then left) and C = 0 (two bits).
    for (int k = 1; k < 256; ++k) {
        const BYTE value = static_cast<BYTE>(order[k]);
        // Without the + 1, bytes with a count of 0 would add no weight and pile up on one side:
        // with all counts 0 the tree would be a chain 255 steps deep and be refused.
        const int64_t w = int64_t(counts[value]) + 1;
        int i = 0;
        while (nodes[i].left >= 0) {
            if (nodes[i].rightWeight < nodes[i].leftWeight) {
                nodes[i].rightWeight += w;
                i = nodes[i].right;
            } else {
                nodes[i].leftWeight += w;
                i = nodes[i].left;
            }
        }
        const Work old = nodes[i];
        const int l = static_cast<int>(nodes.size());
        nodes.push_back({-1, -1, 0, 0, old.weight, old.value});
        nodes.push_back({-1, -1, 0, 0, w, value});
        Work& split = nodes[i];
        split.left = l;
        split.right = l + 1;
        split.leftWeight = old.weight;
        split.rightWeight = w;
    }

    // Codes: a step left is bit 1, right bit 0; bit 0 of a code is the step taken at the root.
    out.codes.fill(0);
    out.lengths.fill(0);
    out.tree.assign(nodes.size(), TreeNode{});
    struct Visit {
        int node;
        int depth;
        DWORD code;
    };
    std::vector<Visit> stack{{0, 0, 0}};
    while (!stack.empty()) {
        const Visit v = stack.back();
        stack.pop_back();
        const Work& n = nodes[v.node];
        TreeNode& t = out.tree[v.node];
        if (n.left < 0) {
            if (v.depth > kMaxCodeLength)
                return false;
            t.value = n.value;
            out.codes[n.value] = v.code;
            out.lengths[n.value] = v.depth;
            continue;
        }
        t.children[1] = static_cast<int16_t>(n.left);
        t.children[0] = static_cast<int16_t>(n.right);
        // Deeper than 32 steps a code no longer fits: the model is refused at its first leaf.
        const DWORD bit = v.depth < 32 ? (DWORD(1) << v.depth) : 0;
        stack.push_back({n.right, v.depth + 1, v.code});
        stack.push_back({n.left, v.depth + 1, v.code | bit});
    }
    return true;
}

void CTrafficCompressor::Clear() {
    m_counts.fill(0);
}

void CTrafficCompressor::Count(const BYTE* bytes, int n) {
    for (int i = 0; i < n; ++i) {
        LONG& c = m_counts[bytes[i]];
        // Wrapping round would make the count negative, and BuildCodes refuses a model with a
        // negative count.
        if (c < std::numeric_limits<LONG>::max())
            ++c;
    }
}

void CTrafficCompressor::SaveCounts(CFile& file) const {
    BYTE data[kStatsFileSize];
    for (int i = 0; i < 256; ++i)
        PutLE32(data + 4 * i, static_cast<DWORD>(m_counts[i]));
    file.Write(data, kStatsFileSize);
}

bool CTrafficCompressor::LoadCounts(CFile& file) {
    // One byte more than a valid file: a longer file then shows up as 1025 bytes read and is
    // refused, without asking for its size. The loop goes on after short reads until the buffer is
    // full or the file ends.
    BYTE data[kStatsFileSize + 1];
    UINT got = 0;
    while (got < sizeof data) {
        const UINT n = file.Read(data + got, static_cast<UINT>(sizeof data - got));
        if (n == 0)
            break;
        got += n;
    }
    if (got != kStatsFileSize)
        return false;
    std::array<LONG, 256> counts;
    for (int i = 0; i < 256; ++i)
        counts[i] = static_cast<LONG>(GetLE32(data + 4 * i));
    return SetCounts(counts);
}

bool CTrafficCompressor::SetCounts(const std::array<LONG, 256>& counts) {
    // Built aside and moved in only on success; the model's own members are not touched before
    // that.
    Codes built;
    if (!BuildCodes(counts, built))
        return false;
    m_counts = counts;
    m_codes = built.codes;
    m_lengths = built.lengths;
    m_tree = std::move(built.tree);
    return true;
}

bool CTrafficCompressor::Build() {
    Codes built;
    if (!BuildCodes(m_counts, built)) {
        // Unlike SetCounts, a failure here throws away the earlier tree: Encode then returns 0 and
        // Decode -1 until a build succeeds.
        m_tree.clear();
        m_codes.fill(0);
        m_lengths.fill(0);
        return false;
    }
    m_codes = built.codes;
    m_lengths = built.lengths;
    m_tree = std::move(built.tree);
    return true;
}

int CTrafficCompressor::Encode(const BYTE* bytes, int n, BYTE* out, int outBytes) const {
    if (!HasTree() || n <= 0 || outBytes <= 0)
        return 0;
    const int64_t limitBits = int64_t(outBytes) * 8;
    int64_t bits = 0;
    uint64_t pending = 0; // bits not yet written, the oldest in bit 0
    int pendingBits = 0;
    BYTE* at = out;
    for (int i = 0; i < n; ++i) {
        const int len = m_lengths[bytes[i]];
        // The total is checked before the code is stored, so no byte past outBytes is written. On
        // overflow, out already holds the codes before this one, and the caller must ignore them.
        bits += len;
        if (bits > limitBits)
            return 0;
        // At most 7 bits are left over from the byte before, and a code adds up to 32, so 64 bits
        // are enough. Code 1 (one bit) followed by code 2 (two bits) gives 1 | 2 << 1 = 5.
        pending |= uint64_t(m_codes[bytes[i]]) << pendingBits;
        pendingBits += len;
        while (pendingBits >= 8) {
            *at++ = static_cast<BYTE>(pending);
            pending >>= 8;
            pendingBits -= 8;
        }
    }
    // The unused high bits of the last byte are zero; the returned bit count tells the decoder
    // where to stop.
    if (pendingBits > 0)
        *at = static_cast<BYTE>(pending);
    return static_cast<int>(bits);
}

int CTrafficCompressor::Decode(const BYTE* packed, int packedBytes, int bits, BYTE* out,
                               int limit) const {
    if (!HasTree() || bits < 0 || packedBytes < 0 || int64_t(bits) > int64_t(packedBytes) * 8)
        return -1;
    int pos = 0;
    int count = 0;
    while (pos < bits) {
        int node = 0;
        // Inner nodes have both children, so testing one is enough. The root is an inner node in
        // any built tree, so each decoded byte uses up at least one bit and the outer loop ends.
        while (m_tree[node].children[0] >= 0) {
            if (pos >= bits)
                return -1; // the last code is cut short
            const int bit = (packed[pos >> 3] >> (pos & 7)) & 1;
            ++pos;
            node = m_tree[node].children[bit];
        }
        if (count < limit)
            out[count] = m_tree[node].value;
        if (++count > limit)
            return count;
    }
    return count;
}

// --- CTrafficCompressors

void CTrafficCompressors::SetFolder(std::string folder) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_folder = std::move(folder);
}

// Takes no lock: Init and SaveStatistics call it with m_lock held, and a std::mutex can't be taken
// twice by one thread.
std::string CTrafficCompressors::StatsPath(int model) const {
    const char* name = model == 2 ? "Packer2.dat" : "Packer1.dat";
    if (m_folder.empty())
        return name;
    const char last = m_folder.back();
    return m_folder + (last == '/' || last == '\\' ? "" : "/") + name;
}

bool CTrafficCompressors::Init(int kind, int mode) {
    bool ok = true;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_kind = kind;
        m_mode = mode;
        if (mode == kModeGather) {
            m_models[0].Clear();
            m_models[1].Clear();
        } else if (mode == kModeCompress) {
            // Stops at the first model that fails, leaving the next one as it was. The mode stays
            // set after a failure; a model without a tree then encodes nothing, and Flush sends
            // its packets raw.
            for (int model = 1; model <= 2 && ok; ++model) {
                try {
                    CFile file;
                    ok = file.Open(StatsPath(model).c_str(),
                                   CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary) &&
                         m_models[model - 1].LoadCounts(file);
                } catch (const CFileException&) {
                    ok = false;
                }
            }
        }
    }
    if (!ok)
        NetError(kInitError); // the box waits for the user: no lock held
    return ok;
}

bool CTrafficCompressors::SaveStatistics() {
    bool ok = true;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_mode != kModeGather)
            return false;
        for (int model = 1; model <= 2 && ok; ++model) {
            try {
                CFile file;
                ok = file.Open(StatsPath(model).c_str(),
                               CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
                if (ok) {
                    m_models[model - 1].SaveCounts(file);
                    // Closed inside the try, so a CFileException raised by closing also ends as a
                    // false return.
                    file.Close();
                }
            } catch (const CFileException&) {
                ok = false;
            }
        }
    }
    if (!ok)
        NetError(kSaveError);
    return ok;
}

int CTrafficCompressors::CompressionRatio(int model) const {
    std::lock_guard<std::mutex> lock(m_lock);
    if (model != 1 && model != 2)
        return 100;
    const int64_t raw = m_raw[model - 1];
    if (raw <= 0)
        return 100;
    // Rounds down: 1000 raw bytes sent as 455 give 45.
    return static_cast<int>(m_packed[model - 1] * 100 / raw);
}

int CTrafficCompressors::Pack(int kind, const BYTE* bytes, int n, BYTE* out, int outBytes) {
    if (n <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_mode == kModeGather) {
        // Counting only: the bytes go on as they are.
        if (n > outBytes)
            return 0;
        if (kind == 1 || kind == 2)
            m_models[kind - 1].Count(bytes, n);
        std::memcpy(out, bytes, static_cast<size_t>(n));
        // n x 8 bits come to n bytes, which is no gain, so CBufferManager::Flush sends the payload
        // raw and the receiver needs no model.
        return n * 8;
    }
    if (kind != 1 && kind != 2)
        return 0;
    const int bits = m_models[kind - 1].Encode(bytes, n, out, outBytes);
    m_raw[kind - 1] += n;
    // A payload that does not pack into the room goes out raw: it counts as its own size.
    m_packed[kind - 1] += bits > 0 ? (bits + 7) / 8 : n;
    return bits;
}

int CTrafficCompressors::Unpack(int kind, const BYTE* packed, int packedBytes, int bits, BYTE* out,
                                int limit) {
    if (kind != 1 && kind != 2)
        return -1;
    std::lock_guard<std::mutex> lock(m_lock);
    CTrafficCompressor& model = m_models[kind - 1];
    if (!model.HasTree())
        return -1;
    const int n = model.Decode(packed, packedBytes, bits, out, limit);
    // Above limit, out holds fewer than n bytes, so counting n would read past what was written.
    if (m_mode == kModeGather && n > 0 && n <= limit)
        model.Count(out, n);
    return n;
}
