// Packets: an 8-byte header and up to 2024 payload bytes, carried through the system in packet
// buffers that a driver's buffer pool recycles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/endian.h"
#include "platform/wintypes.h"

inline constexpr int kPacketHeaderSize = 8;
inline constexpr int kPacketPayloadSize = 2024;
inline constexpr int kPacketBlockSize = 2048;
inline constexpr int kPackerNone = 0;
inline constexpr int kPackerMax = 2;
// A tick message on the wire: the type byte and an i32.
inline constexpr int kTickMessageSize = 5;

// The most tick messages whose last byte can lie in a payload of n bytes.
constexpr int MaxTicksIn(int payloadBytes) {
    return payloadBytes <= 0 ? 0 : (payloadBytes + kTickMessageSize - 1) / kTickMessageSize;
}

// Header offsets.
inline constexpr int kHdrLength = 0;
inline constexpr int kHdrPacker = 4;
inline constexpr int kHdrPackedBits = 5;
inline constexpr int kHdrTicks = 7;

class CPacketBuffer {
public:
    CPacketBuffer() { Init(); }
    ~CPacketBuffer() { Init(); }
    CPacketBuffer(const CPacketBuffer&) = delete;
    CPacketBuffer& operator=(const CPacketBuffer&) = delete;

    // A new, never used buffer: stamps and header bytes 0 to 4 and 7 zero, positions -1.
    void Init();
    // Positions, stamps, ticks and packed bits 0; length and packer keep their values.
    void Reset();
    // Everything zero and both positions 0: how a pooled buffer is handed out again.
    void Clear();

    // Appends n bytes; false without writing when they do not fit.
    bool Write(const void* bytes, int n) {
        if (n < 0 || m_write < 0 || n > kPacketPayloadSize - m_write)
            return false;
        CopyBytes(m_payload + m_write, static_cast<const BYTE*>(bytes), n);
        m_write += n;
        return true;
    }
    // Appends the first n (at most 16) bytes of the block: where the whole block fits it is
    // stored in one piece, its bytes past n left beyond the write position. False without
    // writing when the n bytes do not fit.
    bool WriteBlock16(const BYTE (&block)[16], int n) {
        if (m_write >= 0 && m_write <= kPacketPayloadSize - 16) {
            std::memcpy(m_payload + m_write, block, 16);
            m_write += n;
            return true;
        }
        return Write(block, n);
    }
    // Copies n bytes from the read position; false without reading when fewer are unread.
    bool Read(void* dest, int n);

    int FreeSpace() const { return m_write < 0 ? 0 : kPacketPayloadSize - m_write; }
    int Unread() const { return m_write < 0 || m_read < 0 ? 0 : m_write - m_read; }
    bool HasUnread() const { return Unread() > 0; }
    int TotalSize() const { return (m_write < 0 ? 0 : m_write) + kPacketHeaderSize; }
    int WritePos() const { return m_write; }
    int ReadPos() const { return m_read; }
    // For a transport that filled the payload itself: n payload bytes, none read yet.
    bool SetReceived(int n);

    int GetTicks() const { return m_header[kHdrTicks]; }
    void SetTicks(int n) { m_header[kHdrTicks] = static_cast<BYTE>(n); }
    void CountTick() { ++m_header[kHdrTicks]; }
    void UncountTick() { --m_header[kHdrTicks]; }
    WORD GetLength() const { return GetLE16(m_header + kHdrLength); }
    void SetLength(WORD n) { PutLE16(m_header + kHdrLength, n); }
    BYTE GetPacker() const { return m_header[kHdrPacker]; }
    void SetPacker(BYTE packer) { m_header[kHdrPacker] = packer; }
    WORD GetPackedBits() const { return GetLE16(m_header + kHdrPackedBits); }
    void SetPackedBits(WORD bits) { PutLE16(m_header + kHdrPackedBits, bits); }

    LONG FirstSend() const { return m_firstSend; }
    LONG LastSend() const { return m_lastSend; }
    void SetStamps(LONG first, LONG last) {
        m_firstSend = first;
        m_lastSend = last;
    }

    // Header, positions, stamps and the written payload of the other buffer.
    void CopyFrom(const CPacketBuffer& other);

    // The header followed by the payload: TotalSize() bytes go out in one send.
    BYTE* Header() { return m_header; }
    const BYTE* Header() const { return m_header; }
    BYTE* Payload() { return m_payload; }
    const BYTE* Payload() const { return m_payload; }

private:
    // Most messages are a few bytes: those are copied in two overlapping words, not with the
    // string instruction that a compiler may choose for a copy of unknown length.
    static void CopyBytes(BYTE* to, const BYTE* from, int n) {
        if (n > 16) {
            std::memcpy(to, from, static_cast<size_t>(n));
        } else if (n >= 8) {
            uint64_t a, b;
            std::memcpy(&a, from, 8);
            std::memcpy(&b, from + n - 8, 8);
            std::memcpy(to, &a, 8);
            std::memcpy(to + n - 8, &b, 8);
        } else if (n >= 4) {
            uint32_t a, b;
            std::memcpy(&a, from, 4);
            std::memcpy(&b, from + n - 4, 4);
            std::memcpy(to, &a, 4);
            std::memcpy(to + n - 4, &b, 4);
        } else {
            for (int i = 0; i < n; ++i)
                to[i] = from[i];
        }
    }

    LONG m_firstSend;
    LONG m_lastSend;
    BYTE m_header[kPacketHeaderSize];
    BYTE m_payload[kPacketPayloadSize];
    LONG m_write;
    LONG m_read;
};
static_assert(sizeof(CPacketBuffer) == kPacketBlockSize);

// A header as it arrives from a peer: length 1..2024, packer 0..2, packed bits 0 for a raw
// packet and matching the length for a packed one, and no more ticks than the payload can end.
bool CheckPacketHeader(const BYTE header[kPacketHeaderSize]);

// Free packet buffers, last in first out. Buffers are created on demand. Free ones are kept up
// to the number in use (at least kReserve); any beyond that are deleted as they come back, so
// what a burst (a host filling slow readers' queues) needed goes back to the system once the
// connections that held it are gone. Safe to use from any thread.
class CBufferPool {
public:
    static constexpr size_t kReserve = 256;

    CBufferPool() = default;
    ~CBufferPool();
    CBufferPool(const CBufferPool&) = delete;
    CBufferPool& operator=(const CBufferPool&) = delete;

    // The most recently returned buffer, cleared; a new one when the pool is empty.
    CPacketBuffer* Alloc();
    void Free(CPacketBuffer* buffer);

    // Buffers ever created by this pool, buffers free now, and buffers that exist now (in use
    // and free).
    size_t Created() const;
    size_t FreeCount() const;
    size_t Held() const;

private:
    mutable std::mutex m_lock;
    std::vector<CPacketBuffer*> m_free;
    size_t m_created = 0;
    size_t m_inUse = 0;
};
