/*
 * A packet buffer moves a write and a read position over a fixed payload, and the pool recycles
 * such buffers between threads. A freshly constructed buffer has positions of -1 and refuses
 * writes, while one from Alloc has been cleared to 0 and can be filled at once. CheckPacketHeader
 * judges a bare header by its own fields, without seeing the payload.
 */
#include "net/packet.h"

#include <algorithm>
#include <cstring>

void CPacketBuffer::Init() {
    m_firstSend = 0;
    m_lastSend = 0;
    std::memset(m_header, 0, 5);
    m_header[kHdrTicks] = 0;
    m_write = -1;
    m_read = -1;
}

void CPacketBuffer::Reset() {
    m_write = 0;
    m_read = 0;
    m_firstSend = 0;
    m_lastSend = 0;
    SetTicks(0);
    SetPackedBits(0);
}

void CPacketBuffer::Clear() {
    std::memset(m_header, 0, sizeof m_header);
    m_firstSend = 0;
    m_lastSend = 0;
    m_write = 0;
    m_read = 0;
}

// The read position moves only on success. Unread() is 0 for positions of -1, so there only a read
// of 0 bytes succeeds.
bool CPacketBuffer::Read(void* dest, int n) {
    if (n < 0 || n > Unread())
        return false;
    if (n > 0)
        std::memcpy(dest, m_payload + m_read, static_cast<size_t>(n));
    m_read += n;
    return true;
}

bool CPacketBuffer::SetReceived(int n) {
    if (n < 0 || n > kPacketPayloadSize)
        return false;
    m_write = n;
    m_read = 0;
    return true;
}

// Payload bytes past the other's write position are not copied; this buffer keeps its old ones
// there.
void CPacketBuffer::CopyFrom(const CPacketBuffer& other) {
    std::memcpy(m_header, other.m_header, sizeof m_header);
    if (other.m_write > 0)
        std::memcpy(m_payload, other.m_payload, static_cast<size_t>(other.m_write));
    m_write = other.m_write;
    m_read = other.m_read;
    m_firstSend = other.m_firstSend;
    m_lastSend = other.m_lastSend;
}

bool CheckPacketHeader(const BYTE header[kPacketHeaderSize]) {
    const int length = GetLE16(header + kHdrLength);
    const int packer = header[kHdrPacker];
    const int bits = GetLE16(header + kHdrPackedBits);
    const int ticks = header[kHdrTicks];
    if (length < 1 || length > kPacketPayloadSize || packer > kPackerMax)
        return false;
    // A raw payload of 12 bytes can end at most (12 + 4) / 5 = 3 tick messages, the first perhaps
    // begun in an earlier packet. For a packed one 17 to 24 bits need a length of 3.
    if (packer == kPackerNone)
        return bits == 0 && ticks <= MaxTicksIn(length);
    // Packed: the ticks are checked again once the payload is unpacked.
    return (bits + 7) / 8 == length && ticks <= MaxTicksIn(kPacketPayloadSize);
}

CBufferPool::~CBufferPool() {
    for (CPacketBuffer* b : m_free)
        delete b;
}

CPacketBuffer* CBufferPool::Alloc() {
    CPacketBuffer* b = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_inUse;
        if (!m_free.empty()) {
            b = m_free.back();
            m_free.pop_back();
        } else {
            ++m_created;
        }
    }
    if (!b)
        b = new CPacketBuffer;
    // Needed for both sources: a recycled buffer still carries its last header, a new one has
    // positions of -1. It runs outside the lock, so other threads don't wait for it.
    b->Clear();
    return b;
}

void CBufferPool::Free(CPacketBuffer* buffer) {
    if (!buffer)
        return;
    // Surplus buffers are picked under the lock but deleted after it.
    CPacketBuffer* surplus[2] = {};
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A buffer of a pool the driver used before may come back here: never below 0.
        if (m_inUse > 0)
            --m_inUse;
        m_free.push_back(buffer);
        // One less in use lowers the bound by one: at most two go.
        for (CPacketBuffer*& b : surplus) {
            // With 300 in use and 300 free, a return makes 299 and 301, so two are deleted. At 256
            // or fewer in use the bound stays at 256.
            if (m_free.size() <= std::max(kReserve, m_inUse))
                break;
            b = m_free.back();
            m_free.pop_back();
        }
    }
    for (CPacketBuffer* b : surplus)
        delete b;
}

size_t CBufferPool::Created() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_created;
}

size_t CBufferPool::FreeCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_free.size();
}

size_t CBufferPool::Held() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_inUse + m_free.size();
}
