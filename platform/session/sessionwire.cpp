/*
 * Turns a CDatagram into bytes and back. Fields names the fields of each kind in wire order and
 * runs with either a Writer or a Reader, so both directions share one layout and a new field is
 * added in one place. The Reader remembers its first failure, which lets Fields read straight on
 * and report once at the end. ReadDatagram then also requires that no byte is left over. The
 * message of a data datagram is not copied on reading: it points into the caller's buffer and
 * lives only as long as that does.
 */
#include "platform/session/sessionwire.h"

#include <algorithm>
#include <cstring>

#include "platform/endian.h"

namespace {

// Takes its arguments by non-const reference only because Fields makes the same calls on a Reader,
// which fills them in.
class Writer {
public:
    explicit Writer(std::vector<BYTE>& out) : m_out(out) {}
    void U8(BYTE& v) { m_out.push_back(v); }
    void U16(WORD& v) {
        BYTE b[2];
        PutLE16(b, v);
        m_out.insert(m_out.end(), b, b + 2);
    }
    void U32(DWORD& v) {
        BYTE b[4];
        PutLE32(b, v);
        m_out.insert(m_out.end(), b, b + 4);
    }
    void U64(std::uint64_t& v) {
        DWORD low = static_cast<DWORD>(v), high = static_cast<DWORD>(v >> 32);
        U32(low);
        U32(high);
    }
    void Guid(GUID& g) {
        BYTE b[16];
        GuidToBytes(g, b);
        m_out.insert(m_out.end(), b, b + 16);
    }
    void Name(std::string& s) {
        // The length travels in one byte, so a 300-byte name goes out as 255 and its first 255
        // bytes.
        BYTE n = static_cast<BYTE>(std::min<size_t>(s.size(), 255));
        U8(n);
        m_out.insert(m_out.end(), s.begin(), s.begin() + n);
    }
    // As many names as fit: the list never makes the datagram larger than a machine reads.
    void Names(std::vector<std::string>& names) {
        // The 2 is the count written below, which has to be known before the names. With 255-byte
        // names the list starts at 27 bytes and grows by 256 each: 16 names reach 4123, and a 17th
        // would pass the limit of 4125.
        size_t size = m_out.size() + 2;
        WORD n = 0;
        while (n < std::min(names.size(), kMaxListedPlayers) &&
               size + ListedNameSize(names[n]) <= kMaxDatagram)
            size += ListedNameSize(names[n++]);
        U16(n);
        for (WORD i = 0; i < n; ++i)
            Name(names[i]);
    }
    void Rest(const BYTE*& data, size_t& size) {
        const size_t n = std::min<size_t>(size, kSessionMaxMessage);
        if (n)
            m_out.insert(m_out.end(), data, data + n);
    }
    void Zeros(size_t& n) {
        // The comparison keeps the unsigned subtraction from wrapping when the datagram is already
        // full.
        const size_t room = kMaxDatagram > m_out.size() ? kMaxDatagram - m_out.size() : 0;
        m_out.insert(m_out.end(), std::min(n, room), BYTE(0));
    }
    bool ok = true;

private:
    std::vector<BYTE>& m_out;
};

class Reader {
public:
    Reader(const BYTE* data, size_t size) : m_p(data), m_left(size) {}
    void U8(BYTE& v) {
        // Take has already moved past the field, so the value is read from behind m_p.
        if (Take(1))
            v = m_p[-1];
    }
    void U16(WORD& v) {
        if (Take(2))
            v = GetLE16(m_p - 2);
    }
    void U32(DWORD& v) {
        if (Take(4))
            v = GetLE32(m_p - 4);
    }
    void U64(std::uint64_t& v) {
        DWORD low = 0, high = 0;
        U32(low);
        U32(high);
        v = (std::uint64_t{high} << 32) | low;
    }
    void Guid(GUID& g) {
        if (Take(16))
            g = GuidFromBytes(m_p - 16);
    }
    void Name(std::string& s) {
        BYTE n = 0;
        U8(n);
        if (Take(n))
            s.assign(reinterpret_cast<const char*>(m_p - n), n);
    }
    void Names(std::vector<std::string>& names) {
        WORD n = 0;
        U16(n);
        // Refused before any name is stored, so a forged count can't make the list grow; the loop
        // below also stops at the first name that is cut short.
        if (n > kMaxListedPlayers)
            ok = false;
        for (WORD i = 0; ok && i < n; ++i) {
            names.emplace_back();
            Name(names.back());
        }
    }
    void Rest(const BYTE*& data, size_t& size) {
        if (m_left > kSessionMaxMessage) {
            ok = false;
            return;
        }
        // The message has no length field: whatever is left is the message, possibly nothing.
        data = m_p;
        size = m_left;
        m_p += m_left;
        m_left = 0;
    }
    // The rest, which must be zeros (so that it writes back the same).
    void Zeros(size_t& n) {
        if (!ok || std::any_of(m_p, m_p + m_left, [](BYTE b) { return b != 0; })) {
            ok = false;
            return;
        }
        n = m_left;
        m_p += m_left;
        m_left = 0;
    }
    bool AtEnd() const { return ok && m_left == 0; }
    bool ok = true;

private:
    // Once ok is false every later Take fails too, even for 0 bytes, so fields after a short one
    // keep their values. Comparing n with m_left avoids forming a pointer past the buffer.
    bool Take(size_t n) {
        if (!ok || n > m_left) {
            ok = false;
            return false;
        }
        m_p += n;
        m_left -= n;
        return true;
    }
    const BYTE* m_p;
    size_t m_left;
};

// The fields of every kind, once, for both directions.
template <class IO>
bool Fields(IO& io, CDatagram& d) {
    DWORD mark = kSessionMark;
    io.U32(mark);
    BYTE kind = static_cast<BYTE>(d.kind);
    io.U8(kind);
    io.Guid(d.session);
    // When writing, mark is unchanged and passes; when reading, it now holds the sender's value.
    if (!io.ok || mark != kSessionMark)
        return false;
    // The enum's underlying type is BYTE, so an unknown kind converts without harm and ends in the
    // default case.
    d.kind = static_cast<DatagramKind>(kind);
    switch (d.kind) {
    case DatagramKind::search:
        io.Guid(d.application);
        io.U32(d.request);
        break;
    case DatagramKind::announce:
        io.Guid(d.application);
        io.U32(d.request);
        io.U32(d.flags);
        io.U32(d.maxMachines);
        io.U32(d.machines);
        io.Name(d.name);
        break;
    case DatagramKind::join:
        io.U32(d.request);
        break;
    case DatagramKind::listPlayers:
        io.U32(d.request);
        // Zeros, like Rest for a message, takes everything that remains and so must be the last
        // field of its kind.
        io.Zeros(d.padding);
        break;
    case DatagramKind::joinAnswer:
        io.U32(d.request);
        io.U32(d.result);
        io.U64(d.cookie);
        break;
    case DatagramKind::confirmJoin:
        io.U32(d.request);
        io.U64(d.cookie);
        break;
    case DatagramKind::joinConfirmed:
        io.U32(d.request);
        io.U32(d.result);
        break;
    case DatagramKind::addPlayer:
        io.U32(d.request);
        io.Name(d.name);
        break;
    case DatagramKind::playerAdded:
        io.U32(d.request);
        io.U32(d.result);
        io.U32(d.from);
        break;
    case DatagramKind::removePlayer:
        io.U32(d.from);
        break;
    case DatagramKind::data:
        io.U32(d.from);
        io.U32(d.to);
        io.Rest(d.message, d.messageSize);
        break;
    // The header alone, 21 bytes; one byte more and ReadDatagram refuses it.
    case DatagramKind::keepAlive:
    case DatagramKind::leave:
        break;
    case DatagramKind::playerList:
        io.U32(d.request);
        io.Names(d.names);
        break;
    default:
        return false;
    }
    return io.ok;
}

} // namespace

std::vector<BYTE> WriteDatagram(const CDatagram& d) {
    std::vector<BYTE> out;
    out.reserve(kDatagramHeaderSize + 16 + d.messageSize);
    Writer w(out);
    // Fields needs an object it may modify. The copy shares the message pointer, so the message
    // bytes are copied only into out.
    CDatagram copy = d;
    Fields(w, copy);
    return out;
}

bool ReadDatagram(const BYTE* data, size_t size, CDatagram& out) {
    // Clears what an earlier datagram left in out; after a false return it may hold some of the
    // fields read.
    out = CDatagram{};
    if (size > kMaxDatagram)
        return false; // more than a machine reads
    Reader r(data, size);
    return Fields(r, out) && r.AtEnd();
}

bool IsSessionPlayerName(const std::string& name) {
    if (name.empty() || name.size() > kMaxSessionPlayerName)
        return false;
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, a byte such as 0xC3 is negative and would count as below 0x20; the
        // cast lets bytes from 0x80 up through.
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
    return !control && name.find_first_not_of(' ') != std::string::npos;
}
