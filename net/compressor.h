// The traffic compressor: a static prefix code built from byte frequencies, and the two models
// a high-level driver owns. The code is part of the wire format: a packet whose header names
// model 1 or 2 carries its payload as a little-endian bit stream of these codes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CFile;

// One model: counts, the code tree built from them and each byte's code.
class CTrafficCompressor {
public:
    // A statistics file: the 256 counts as little-endian i32.
    static constexpr int kStatsFileSize = 1024;
    // Codes are kept in 32-bit words; a model whose tree is deeper is refused.
    static constexpr int kMaxCodeLength = 32;

    CTrafficCompressor() = default;
    CTrafficCompressor(const CTrafficCompressor&) = delete;
    CTrafficCompressor& operator=(const CTrafficCompressor&) = delete;

    // Zeroes the counts (the tree stays).
    void Clear();
    // Counts every byte value among the n bytes; a count stops at the largest i32.
    void Count(const BYTE* bytes, int n);
    // Writes the 1024 count bytes; file errors are raised as CFileException.
    void SaveCounts(CFile& file) const;
    // Reads a statistics file and builds the tree and the codes. False, leaving the model as it
    // was, when the file is not exactly 1024 bytes, holds a negative count, or gives a code
    // longer than 32 bits. File errors are raised as CFileException.
    bool LoadCounts(CFile& file);
    // Takes the counts and builds; false (model unchanged) as for LoadCounts.
    bool SetCounts(const std::array<LONG, 256>& counts);
    // Builds the tree and codes from the current counts; false (and no tree) when a code would
    // be longer than 32 bits or a count is negative.
    bool Build();
    bool HasTree() const { return !m_tree.empty(); }

    // Packs n bytes into at most outBytes bytes of out (a little-endian bit stream, bit 0 of
    // byte 0 first). Returns the number of bits, or 0 when there is no tree or the result would
    // not fit.
    int Encode(const BYTE* bytes, int n, BYTE* out, int outBytes) const;
    // Decodes the first bits of packed (packedBytes long) and writes at most limit bytes.
    // Returns the number of bytes the bits decode to (it may exceed limit; decoding stops one
    // past it), or -1 when there is no tree, the bits exceed the bytes, or the last code is cut
    // short.
    int Decode(const BYTE* packed, int packedBytes, int bits, BYTE* out, int limit) const;

    DWORD Code(BYTE value) const { return m_codes[value]; }
    int Length(BYTE value) const { return m_lengths[value]; }
    LONG GetCount(BYTE value) const { return m_counts[value]; }
    const std::array<LONG, 256>& Counts() const { return m_counts; }

private:
    // A node of the code tree: children[1] is the left child (bit 1), children[0] the right
    // (bit 0); a leaf has no children and holds its byte.
    struct TreeNode {
        int16_t children[2] = {-1, -1};
        BYTE value = 0;
    };
    struct Codes;
    static bool BuildCodes(const std::array<LONG, 256>& counts, Codes& out);

    std::array<DWORD, 256> m_codes{};
    std::array<int, 256> m_lengths{};
    std::array<LONG, 256> m_counts{};
    std::vector<TreeNode> m_tree; // empty: no tree; else the root is node 0
};

// A driver's two models, the compression mode and the byte counters. Pack is used by the main
// thread; Unpack also by the transport's receive threads; every call takes the models' lock.
class CTrafficCompressors {
public:
    static constexpr int kModeOff = 0;
    static constexpr int kModeGather = 1;
    static constexpr int kModeCompress = 2;

    // kind 1 or 2 (the model given to connections when compression is on) and mode 0 to 2.
    // Mode 1 clears both models' counts; mode 2 loads "Packer1.dat" and "Packer2.dat" from the
    // statistics folder. False after a file error (reported in a message box).
    bool Init(int kind, int mode);
    // In mode 1 writes both models' counts to their files; false otherwise or on a file error.
    bool SaveStatistics();
    // Packed bytes x 100 / raw bytes of model 1 or 2; 100 without raw bytes or for another model.
    int CompressionRatio(int model) const;

    // Mode 1: counts the bytes into the model and copies them, returning n x 8. Otherwise model
    // 1 or 2 encodes into at most outBytes bytes and returns the bits (0 when it can't).
    int Pack(int kind, const BYTE* bytes, int n, BYTE* out, int outBytes);
    // Decodes with model 1 or 2 (only when that model has a tree) and returns the bytes the bits
    // decode to, or -1; in mode 1 the decoded bytes are also counted.
    int Unpack(int kind, const BYTE* packed, int packedBytes, int bits, BYTE* out, int limit);

    int PackerKind() const { return m_kind; }
    int Mode() const { return m_mode; }
    // Where the statistics files are; empty for the current directory.
    void SetFolder(std::string folder);
    const std::string& Folder() const { return m_folder; }
    // The file of model 1 or 2 with the folder in front.
    std::string StatsPath(int model) const;

    // For tests and tools: a model, used under no lock.
    CTrafficCompressor& Model(int model) { return m_models[model == 2 ? 1 : 0]; }

private:
    mutable std::mutex m_lock;
    CTrafficCompressor m_models[2];
    int64_t m_raw[2] = {};
    int64_t m_packed[2] = {};
    int m_kind = 1;
    int m_mode = kModeOff;
    std::string m_folder;
};
