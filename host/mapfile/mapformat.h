// The layout of a map file (.tvm): a 20-byte file header, then typed blocks each behind a
// 20-byte block header; all numbers little-endian. The three walkers of the record field lists
// (maprecords.h): a bounded reader over a block's bytes, a writer and a size counter.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/endian.h"
#include "platform/wintypes.h"

// "M7R" and a zero byte.
inline constexpr char MapMagic[4] = {'M', '7', 'R', '\0'};
inline constexpr size_t MapHeaderSize = 20;
// The newest version the parser reads.
inline constexpr DWORD MapNewestVersion = 1001;
// The fewest blocks a playable map holds, and the fewest the map choice lists.
inline constexpr DWORD MapMinBlocks = 3;
inline constexpr DWORD MapMinBlocksForList = 2;
// Sides of a map in cells.
inline constexpr DWORD MapMaxSide = 256;

// Offsets of the file header's and a block header's words.
inline constexpr size_t MapFileBlockCountOffset = 12;
inline constexpr size_t MapFileVersionOffset = 16;
inline constexpr size_t MapBlockSizeOffset = 8;
inline constexpr size_t MapBlockKindOffset = 12;

enum MapBlockKind : DWORD {
    MapBlockGeneral = 0,
    MapBlockTiles = 1,
    MapBlockAltitudes = 2,
    MapBlockObjects = 3,
    MapBlockStructures = 4,
    MapBlockPlayers = 5,
    MapBlockUnits = 6,
    MapBlockLogic = 7,
    MapBlockItemSets = 8,
    MapBlockMagic = 9,
    MapBlockKindCount = 10,
};

inline constexpr size_t MapGeneralSize = 632;

struct MapBlockHeader {
    DWORD word0 = 0;
    DWORD headerSize = MapHeaderSize;
    DWORD dataSize = 0;
    DWORD kind = 0;
    DWORD spare = 0;
};

inline MapBlockHeader DecodeBlockHeader(const BYTE* p) {
    return {GetLE32(p), GetLE32(p + 4), GetLE32(p + 8), GetLE32(p + 12), GetLE32(p + 16)};
}

inline void AppendBlockHeader(std::vector<BYTE>& out, const MapBlockHeader& h) {
    BYTE b[MapHeaderSize];
    PutLE32(b, h.word0);
    PutLE32(b + 4, h.headerSize);
    PutLE32(b + 8, h.dataSize);
    PutLE32(b + 12, h.kind);
    PutLE32(b + 16, h.spare);
    out.insert(out.end(), b, b + MapHeaderSize);
}

// Reads fields from a block's bytes. Reading past the end fails the reader: the field reads
// as 0 (an empty text) and every later read fails too.
class MapFieldReader {
public:
    explicit MapFieldReader(std::span<const BYTE> bytes) : m_bytes(bytes) {}

    bool Ok() const { return m_ok; }
    size_t Position() const { return m_pos; }
    size_t Left() const { return m_ok ? m_bytes.size() - m_pos : 0; }
    // True when n more bytes are there; fails the reader otherwise.
    bool Need(size_t n) {
        if (m_ok && n <= m_bytes.size() - m_pos)
            return true;
        m_ok = false;
        return false;
    }

    void U32(DWORD& v) { v = Need(4) ? GetLE32(Take(4)) : 0; }
    void U16(WORD& v) { v = Need(2) ? GetLE16(Take(2)) : 0; }
    void U8(BYTE& v) { v = Need(1) ? *Take(1) : 0; }
    void F32(float& v) {
        DWORD bits = 0;
        U32(bits);
        std::memcpy(&v, &bits, sizeof v);
    }
    // A char[n] field: the text up to its first zero byte, at most n - 1 characters.
    void Text(std::string& s, size_t n) {
        s.clear();
        if (!Need(n))
            return;
        const char* p = reinterpret_cast<const char*>(Take(n));
        size_t len = 0;
        while (len + 1 < n && p[len] != '\0')
            ++len;
        s.assign(p, len);
    }
    std::span<const BYTE> Bytes(size_t n) {
        if (!Need(n))
            return {};
        return {Take(n), n};
    }

private:
    const BYTE* Take(size_t n) {
        const BYTE* p = m_bytes.data() + m_pos;
        m_pos += n;
        return p;
    }

    std::span<const BYTE> m_bytes;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Appends fields to a byte vector. A text longer than n - 1 characters is cut there.
class MapFieldWriter {
public:
    explicit MapFieldWriter(std::vector<BYTE>& out) : m_out(out) {}

    void U32(DWORD& v) {
        BYTE b[4];
        PutLE32(b, v);
        m_out.insert(m_out.end(), b, b + 4);
    }
    void U16(WORD& v) {
        BYTE b[2];
        PutLE16(b, v);
        m_out.insert(m_out.end(), b, b + 2);
    }
    void U8(BYTE& v) { m_out.push_back(v); }
    void F32(float& v) {
        DWORD bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    void Text(std::string& s, size_t n) {
        const size_t len = std::min(s.size(), n - 1);
        m_out.insert(m_out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(len));
        m_out.insert(m_out.end(), n - len, BYTE(0));
    }

private:
    std::vector<BYTE>& m_out;
};

// Counts the bytes a field list takes.
class MapFieldCounter {
public:
    size_t Size() const { return m_size; }
    void U32(DWORD&) { m_size += 4; }
    void U16(WORD&) { m_size += 2; }
    void U8(BYTE&) { m_size += 1; }
    void F32(float&) { m_size += 4; }
    void Text(std::string&, size_t n) { m_size += n; }

private:
    size_t m_size = 0;
};
