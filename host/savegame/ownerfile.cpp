// The owner file beside a saved game.
#include "host/savegame/ownerfile.h"

#include <cstring>
#include <set>

#include "platform/file.h"

namespace ownerfile {
namespace {

// A null error pointer is allowed and only drops the reason; the false goes straight into the
// caller's return.
bool Fail(std::string* error, const std::string& why) {
    if (error)
        *error = why;
    return false;
}

// Shifting fixes the byte order whatever the machine's own is: 258 (0x102) goes out as 2, 1, 0, 0.
void PutWord(std::vector<BYTE>& out, DWORD value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// The length takes one byte, so the text may hold at most 255. Build checks this before it calls;
// a longer text would have its length cut while all its bytes still went out, and Reader would
// lose its place.
void PutText(std::vector<BYTE>& out, const std::string& text) {
    out.push_back(static_cast<BYTE>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// A bounded reader over the file's bytes.
class Reader {
public:
    explicit Reader(std::span<const BYTE> bytes) : m_bytes(bytes) {}
    bool Word(DWORD& value) {
        // m_at never passes the size, so this difference can't wrap, while a sum such as m_at + 4
        // isn't needed at all.
        if (m_bytes.size() - m_at < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<DWORD>(m_bytes[m_at + i]) << (8 * i);
        m_at += 4;
        return true;
    }
    bool Text(std::string& text) {
        if (m_at >= m_bytes.size())
            return false;
        const std::size_t length = m_bytes[m_at];
        // The 1 is the length byte itself. With 5 bytes left and a length of 5, only 4 can be
        // text, so the read is refused and m_at stays where it was.
        if (m_bytes.size() - m_at - 1 < length)
            return false;
        text.assign(reinterpret_cast<const char*>(m_bytes.data() + m_at + 1), length);
        m_at += 1 + length;
        return true;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    std::span<const BYTE> m_bytes;
    std::size_t m_at = 0;
};

} // namespace

std::string PathFor(const std::string& savePath) {
    return savePath + kExtension;
}

// The bytes grow record by record, so after false they may hold part of a file and must not be
// written. A player "Ann" without a login takes 1 + 3 + 1 + 8 = 13 bytes.
bool Build(const std::vector<Owner>& owners, std::vector<BYTE>& bytes, std::string* error) {
    if (owners.size() > kMaxOwners)
        return Fail(error, "too many players");
    std::set<std::string> names;
    bytes.assign(std::begin(kMagic), std::end(kMagic));
    PutWord(bytes, static_cast<DWORD>(owners.size()));
    for (const Owner& o : owners) {
        if (o.name.empty() || o.name.size() > kMaxText || o.login.size() > kMaxText)
            return Fail(error, "a player's name or login does not fit: " + o.name);
        // BindLoadedOwners finds a record by name alone and stops at the first match, so a second
        // one of the same name could never be reached.
        if (!names.insert(o.name).second)
            return Fail(error, "two players named " + o.name);
        PutText(bytes, o.name);
        PutText(bytes, o.login);
        PutWord(bytes, o.characterId[0]);
        PutWord(bytes, o.characterId[1]);
    }
    return true;
}

bool Parse(std::span<const BYTE> bytes, std::vector<Owner>& owners, std::string* error) {
    owners.clear();
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return Fail(error, "not an owner file");
    Reader reader(bytes.subspan(sizeof kMagic));
    DWORD count = 0;
    if (!reader.Word(count))
        return Fail(error, "the file ends early");
    if (count > kMaxOwners)
        return Fail(error, "too many players");
    std::set<std::string> names;
    // A wrong count shows by itself: 3 in front of two records fails with "the file ends early", 1
    // in front of two leaves bytes for the AtEnd check.
    for (DWORD i = 0; i < count; ++i) {
        Owner o;
        if (!reader.Text(o.name) || !reader.Text(o.login) || !reader.Word(o.characterId[0]) ||
            !reader.Word(o.characterId[1])) {
            owners.clear();
            return Fail(error, "the file ends early");
        }
        if (o.name.empty() || !names.insert(o.name).second) {
            owners.clear();
            return Fail(error, "a player's name is empty or comes twice");
        }
        owners.push_back(std::move(o));
    }
    if (!reader.AtEnd()) {
        owners.clear();
        return Fail(error, "bytes after the last player");
    }
    return true;
}

// The two failures are kept apart because the host reports them differently; in both cases owners
// is left empty.
ReadResult Read(const std::string& path, std::vector<Owner>& owners, std::string* error) {
    owners.clear();
    CFile file;
    CFileException failure;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite, &failure)) {
        if (failure.m_cause == CFileException::fileNotFound)
            return ReadResult::missing;
        Fail(error, failure.what());
        return ReadResult::damaged;
    }
    std::vector<BYTE> bytes;
    try {
        const DWORD length = file.GetLength();
        // Checked before the buffer is sized, so an oversized file costs no memory. The limit
        // comes to 8 + 255 x 520 = 132608 bytes.
        if (length > kMaxFileBytes) {
            Fail(error, "too large");
            return ReadResult::damaged;
        }
        bytes.resize(length);
        if (file.Read(bytes.data(), length) != length) {
            Fail(error, "the file ended early");
            return ReadResult::damaged;
        }
        file.Close();
    } catch (const CFileException& e) {
        Fail(error, e.what());
        return ReadResult::damaged;
    }
    return Parse(bytes, owners, error) ? ReadResult::ok : ReadResult::damaged;
}

} // namespace ownerfile
