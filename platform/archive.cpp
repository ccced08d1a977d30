/*
 * Moves bytes between a CFile and its callers through one buffer, in a direction fixed at
 * construction. When loading, m_pos to m_end is what was read but not yet handed out, and
 * FillBuffer runs once that is used up; when storing, the first m_pos bytes wait for Flush.
 * Strings and counts go on top, with length prefixes that widen for large values. Misuse and bad
 * data end in a CArchiveException thrown by Fail. A storing archive must be closed or flushed
 * before it is destroyed, as the destructor writes nothing.
 */
#include "platform/archive.h"

#include <algorithm>
#include <atomic>
#include <cstring>

CArchiveException::CArchiveException(int cause, std::string fileName)
    : m_cause(cause), m_strFileName(std::move(fileName)) {}

const char* CArchiveException::CauseText(int cause) {
    switch (cause) {
    case none:
        return "No error occurred.";
    case readOnly:
        return "Tried to write to an archive opened for loading.";
    case endOfFile:
        return "Reached end of file while reading an object.";
    case writeOnly:
        return "Tried to read from an archive opened for storing.";
    case badIndex:
        return "Invalid file format.";
    case badClass:
        return "Tried to read an object into an object of the wrong type.";
    case badSchema:
        return "Tried to read an object with a different version of the class.";
    default:
        return "An unspecified error occurred.";
    }
}

namespace {

// The serial of the storing archive that marks objects on this thread (0: none).
thread_local std::uint64_t t_markingArchive = 0;
std::atomic<std::uint64_t> g_lastSerial{0};

} // namespace

CArchive::CArchive(CFile* file, UINT mode, UINT bufferSize)
    : m_file(file), m_loading((mode & load) != 0), m_reading(m_loading), m_writing(!m_loading),
      m_buffer(std::make_unique_for_overwrite<BYTE[]>(std::max<UINT>(bufferSize, 16))),
      m_size(std::max<UINT>(bufferSize, 16)) {
    // The mark goes to a storing archive only if no other holds it on this thread, so one created
    // during the holder's life doesn't take it over. Serials start at 1, as 0 means none.
    if (!m_loading && t_markingArchive == 0) {
        m_markSerial = ++g_lastSerial;
        t_markingArchive = m_markSerial;
    }
}

CArchive::~CArchive() {
    // Only the holder clears the mark; the end of another archive leaves it standing.
    if (m_markSerial != 0 && t_markingArchive == m_markSerial)
        t_markingArchive = 0;
}

void CArchive::Fail(int cause) const {
    throw CArchiveException(cause, m_file ? m_file->GetFilePath() : std::string());
}

void CArchive::FailStoring() const {
    if (m_loading)
        Fail(CArchiveException::readOnly);
    Fail(CArchiveException::generic);
}

void CArchive::CheckLoading() const {
    if (!m_loading)
        Fail(CArchiveException::writeOnly);
    if (m_closed)
        Fail(CArchiveException::generic);
}

void CArchive::FillBuffer() {
    m_pos = 0;
    m_end = m_file->Read(m_buffer.get(), static_cast<UINT>(m_size));
}

UINT CArchive::Read(void* buffer, UINT count) {
    CheckLoading();
    BYTE* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (m_pos == m_end) {
            // Large reads skip the buffer.
            if (count - done >= m_size) {
                // A single read straight into the caller's memory; if it comes back short, Read
                // returns the short count.
                const UINT n = m_file->Read(out + done, count - done);
                done += n;
                break;
            }
            FillBuffer();
            if (m_end == 0)
                break;
        }
        const size_t n = std::min<size_t>(count - done, m_end - m_pos);
        std::memcpy(out + done, m_buffer.get() + m_pos, n);
        m_pos += n;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CArchive::WriteThrough(const void* buffer, UINT count) {
    CheckStoring();
    const BYTE* in = static_cast<const BYTE*>(buffer);
    while (count > 0) {
        if (m_pos == m_size)
            MakeRoom();
        // Large writes skip the buffer (as large as it may grow).
        if (m_pos == 0 && count >= std::max(m_size, m_growTo)) {
            // m_pos is 0 here, so no earlier bytes are waiting that this write would overtake.
            m_file->Write(in, count);
            return;
        }
        const size_t n = std::min<size_t>(count, m_size - m_pos);
        std::memcpy(m_buffer.get() + m_pos, in, n);
        m_pos += n;
        in += n;
        count -= static_cast<UINT>(n);
    }
}

void CArchive::MakeRoom() {
    // While m_growTo exceeds the size, the buffer is enlarged with its bytes kept instead of
    // written out; m_growTo then becomes 0, so the next call flushes.
    if (m_growTo <= m_size) {
        Flush();
        return;
    }
    auto larger = std::make_unique_for_overwrite<BYTE[]>(m_growTo);
    std::memcpy(larger.get(), m_buffer.get(), m_pos);
    m_buffer = std::move(larger);
    m_size = m_growTo;
    m_growTo = 0;
}

void CArchive::MakeRoomFor(UINT count) {
    CheckStoring();
    // A larger count could never fit, and the loop below would not end. With a size of 4096, 4000
    // bytes waiting and no growth left, a count of 200 flushes once and then fits.
    if (count > std::max(m_size, m_growTo))
        Fail(CArchiveException::generic);
    while (count > m_size - m_pos)
        MakeRoom();
}

void CArchive::Flush() {
    if (m_loading || m_closed)
        return;
    if (m_pos > 0)
        m_file->Write(m_buffer.get(), static_cast<UINT>(m_pos));
    m_pos = 0;
}

void CArchive::Close() {
    // This has to come first, since Flush does nothing once m_closed is set.
    Flush();
    m_closed = true;
    m_reading = m_writing = false;
}

void CArchive::Abort() {
    // Unlike in Close, bytes still waiting are dropped, not written.
    m_pos = m_end = 0;
    m_closed = true;
    m_reading = m_writing = false;
}

CArchive& CArchive::operator<<(const std::string& s) {
    const size_t n = s.size();
    if (n > 0xFFFFFFFFu)
        Fail(CArchiveException::generic);
    // A length of 254 takes one byte and 300 the byte 0xFF and a word. 65534 already takes the
    // longest form, because as a word it would be 0xFFFE, which the reader refuses.
    if (n < 0xFF) {
        *this << static_cast<BYTE>(n);
    } else if (n < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(n);
    } else {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(n);
    }
    Write(s.data(), static_cast<UINT>(n));
    return *this;
}

CArchive& CArchive::operator>>(std::string& s) {
    BYTE b;
    *this >> b;
    DWORD n = b;
    if (b == 0xFF) {
        WORD w;
        *this >> w;
        n = w;
        // 0xFFFE is never written: the class library marks wide strings with it.
        if (w == 0xFFFE)
            Fail(CArchiveException::badIndex);
        if (w == 0xFFFF) {
            DWORD d;
            *this >> d;
            n = d;
        }
    }
    // A string whose bytes lie in the buffer is taken from there, into the string's own room.
    if (m_reading && n <= m_end - m_pos) {
        s.assign(reinterpret_cast<const char*>(m_buffer.get() + m_pos), n);
        m_pos += n;
        return *this;
    }
    // Grow with the data actually read, so a length that the file can't back allocates little.
    std::string out;
    constexpr DWORD Chunk = 65536;
    while (out.size() < n) {
        const DWORD part = std::min<DWORD>(Chunk, n - static_cast<DWORD>(out.size()));
        const size_t at = out.size();
        out.resize(at + part);
        ReadExact(out.data() + at, part);
    }
    // Assigned only after the last part, so an exception on the way leaves s as it was.
    s = std::move(out);
    return *this;
}

void CArchive::WriteCount(DWORD count) {
    // 65534 still goes out as a word; 65535 is the marker itself and so needs the DWORD after it.
    // Unlike in string lengths, 0xFFFE is an ordinary count here.
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
    } else {
        *this << static_cast<WORD>(0xFFFF) << count;
    }
}

DWORD CArchive::ReadCount() {
    WORD w;
    *this >> w;
    if (w != 0xFFFF)
        return w;
    DWORD d;
    *this >> d;
    return d;
}

void StoreStrings(CArchive& ar, const std::vector<std::string>& strings) {
    ar.WriteCount(static_cast<DWORD>(strings.size()));
    for (const std::string& s : strings)
        ar << s;
}

void LoadStrings(CArchive& ar, std::vector<std::string>& strings) {
    const DWORD n = ar.ReadCount();
    std::vector<std::string> out;
    // Grows as strings arrive: a count that the file can't back fails at its end.
    for (DWORD i = 0; i < n; ++i) {
        std::string s;
        ar >> s;
        out.push_back(std::move(s));
    }
    // Replaced only when all strings are in, so an exception leaves the caller's list unchanged.
    strings = std::move(out);
}
