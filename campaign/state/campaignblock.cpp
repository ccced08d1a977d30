/*
 * Turns a campaign block into bytes and back. CampaignBlockBytes appends the fields to a Writer's
 * buffer; ParseCampaignBlock runs ReadBlock over a Reader, which keeps its position and the first
 * error. The data carries no tags or version, so both sides must walk the fields in the same
 * order: a field added or moved on one side has to change on the other too. The parse fills a
 * block of its own and hands it over after the whole of it has passed, so a refused block leaves
 * the caller's as it was.
 */
#include "campaign/state/campaignblock.h"

#include <cstring>

#include "platform/diskpath.h"
#include "platform/endian.h"

namespace {

// --- Writing

class Writer {
public:
    // The cast keeps the bit pattern, so a negative value survives the round trip: -1 is stored as
    // four FF bytes and Reader::Int casts it back to -1.
    void Int(int v) {
        BYTE b[4];
        PutLE32(b, static_cast<DWORD>(v));
        m_bytes.insert(m_bytes.end(), b, b + 4);
    }
    void Word(WORD v) {
        BYTE b[2];
        PutLE16(b, v);
        m_bytes.insert(m_bytes.end(), b, b + 2);
    }
    void Words(const std::vector<WORD>& words) {
        Int(static_cast<int>(words.size()));
        for (WORD w : words)
            Word(w);
    }
    void Bytes(const void* data, size_t n) {
        const auto* p = static_cast<const BYTE*>(data);
        m_bytes.insert(m_bytes.end(), p, p + n);
    }
    void Mission(const CMissionBlock& m) {
        Int(m.number);
        Int(m.mapObject);
        Int(m.payment);
        Int(m.shopMinPrice);
        Int(m.shopMaxPrice);
        Int(m.taken);
        Words(m.joiningHeroes);
        Words(m.enableList);
    }
    // Moves the buffer out, so this is the Writer's last call.
    std::vector<BYTE> Take() { return std::move(m_bytes); }

private:
    std::vector<BYTE> m_bytes;
};

// --- Reading

// Reads from a span; the first failure is kept and every read after it fails too.
class Reader {
public:
    explicit Reader(std::span<const BYTE> bytes) : m_bytes(bytes) {}

    // The error text doubles as the failure flag, so Fail must be given a reason that is not
    // empty.
    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    size_t Used() const { return m_at; }
    // The subtraction can't wrap as long as m_at stays within the data, which is why reads compare
    // with Left() before they advance.
    size_t Left() const { return m_bytes.size() - m_at; }

    // Returns false so that a caller can return the call itself. A later reason is dropped, since
    // it would just follow from the first.
    bool Fail(const std::string& why) {
        if (m_error.empty())
            m_error = why;
        return false;
    }
    // On failure *v keeps the value it had and the position does not move.
    bool Int(int* v, const char* what) {
        if (Failed())
            return false;
        if (Left() < 4)
            return Fail(std::string("the block ends inside ") + what);
        *v = static_cast<int>(GetLE32(m_bytes.data() + m_at));
        m_at += 4;
        return true;
    }
    // A count of elements of at least size bytes each, which must all be there.
    bool Count(int* n, size_t size, const char* what) {
        if (!Int(n, what))
            return false;
        if (*n < 0)
            return Fail(std::string("the count of ") + what + " is negative");
        // Divides what is left instead of multiplying the count, which could overflow. With 10
        // bytes left and elements of 4, a count of 2 passes and 3 is refused. It also bounds the
        // resize a caller does next, so a tiny file can't ask for a huge list.
        if (static_cast<size_t>(*n) > Left() / size)
            return Fail(std::string("the block is shorter than its ") + what + " promise");
        return true;
    }
    bool Words(std::vector<WORD>* out, const char* what) {
        int n = 0;
        if (!Count(&n, 2, what))
            return false;
        out->resize(static_cast<size_t>(n));
        for (WORD& w : *out) {
            // Count has shown that all the words are there, so they are read without a check of
            // their own.
            w = GetLE16(m_bytes.data() + m_at);
            m_at += 2;
        }
        return true;
    }
    // n words whose count was read before.
    void WordsOf(size_t n, std::vector<WORD>* out) {
        // Checks nothing: the caller must have made sure that 2 * n bytes are left.
        out->resize(n);
        for (WORD& w : *out) {
            w = GetLE16(m_bytes.data() + m_at);
            m_at += 2;
        }
    }
    bool Bytes(void* out, size_t n, const char* what) {
        if (Failed())
            return false;
        if (Left() < n)
            return Fail(std::string("the block ends inside ") + what);
        std::memcpy(out, m_bytes.data() + m_at, n);
        m_at += n;
        return true;
    }
    // The chain reads in the order Writer::Mission writes and stops at the first failure. The age
    // is not part of it; ReadBlock reads that after each side mission.
    bool Mission(CMissionBlock* m, const char* what) {
        return Int(&m->number, what) && Int(&m->mapObject, what) && Int(&m->payment, what) &&
               Int(&m->shopMinPrice, what) && Int(&m->shopMaxPrice, what) &&
               Int(&m->taken, what) && Words(&m->joiningHeroes, "joining heroes") &&
               Words(&m->enableList, "mercenaries a victory enables");
    }

private:
    std::span<const BYTE> m_bytes;
    size_t m_at = 0;
    std::string m_error;
};

// The fewest bytes a side mission, a document and a map picture take.
constexpr size_t kRecordBytes = 6 * 4 + 4 + 4 + 4;
constexpr size_t kDocumentBytes = 8;
// Mission, name length, a name of at least its NUL, and two offsets: 17 bytes, so 40 bytes left
// allow a count of 2 at most.
constexpr size_t kPictureBytes = 4 + 4 + 1 + 4 + 4;

bool ZeroOrOne(int v) {
    return v == 0 || v == 1;
}

// On failure b may be half filled and the reason is in r.
bool ReadBlock(Reader& r, CCampaignBlock& b) {
    if (!r.Mission(&b.main, "the campaign's mission"))
        return false;

    int records = 0;
    if (!r.Count(&records, kRecordBytes, "side missions"))
        return false;
    b.records.resize(static_cast<size_t>(records));
    for (CMissionBlock& m : b.records)
        if (!r.Mission(&m, "a side mission") || !r.Int(&m.age, "a side mission"))
            return false;

    int counts = 0;
    // One count serves both tables, so a kind takes two words, 4 bytes. The 15 kinds need 60
    // bytes, and WordsOf below relies on them being there.
    if (!r.Count(&counts, 4, "mercenary counts"))
        return false;
    if (counts != kMercenaryKinds)
        return r.Fail("the mercenary tables do not have one entry a mercenary kind");
    if (static_cast<size_t>(counts) > r.Left() / 4)
        return r.Fail("the block is shorter than its mercenary counts promise");
    // The tables lie one after the other, all counts and then all maxima, not in pairs.
    r.WordsOf(static_cast<size_t>(counts), &b.mercenaryCounts);
    r.WordsOf(static_cast<size_t>(counts), &b.mercenaryMaxima);

    int marks = 0;
    if (!r.Count(&marks, 4, "hired marks"))
        return false;
    if (marks != kMercenaryKinds)
        return r.Fail("the hired marks do not have one entry a mercenary kind");
    b.hired.resize(static_cast<size_t>(marks));
    for (int& mark : b.hired) {
        r.Int(&mark, "the hired marks");
        if (!r.Failed() && !ZeroOrOne(mark))
            return r.Fail("a hired mark is neither 0 nor 1");
    }

    // School missions come before shop missions here, as in the writer, though CCampaign declares
    // them the other way round. Swapping them would still parse, but would exchange the two lists.
    if (!r.Words(&b.innMercenaries, "inn mercenaries") ||
        !r.Words(&b.enabledMercenaries, "enabled mercenaries") ||
        !r.Words(&b.innNpcs, "inn NPCs") || !r.Words(&b.innMissions, "inn missions") ||
        !r.Words(&b.schoolMissions, "school missions") ||
        !r.Words(&b.shopMissions, "shop missions"))
        return false;

    int documents = 0;
    if (!r.Count(&documents, kDocumentBytes, "documents"))
        return false;
    b.documents.resize(static_cast<size_t>(documents));
    for (CDocumentBlock& d : b.documents) {
        r.Int(&d.number, "a document");
        r.Int(&d.kind, "a document");
        if (!r.Failed() && !ZeroOrOne(d.kind))
            return r.Fail("a document is neither a text nor a picture");
    }

    // The results of these seven reads can be ignored because a failure sticks: the one Failed()
    // after them covers the run.
    r.Int(&b.activeMission, "the active mission");
    r.Int(&b.level, "the level");
    r.Int(&b.autoNextMission, "the next mission");
    r.Int(&b.lastMission, "the last mission");
    r.Int(&b.homeFlag, "the home flag");
    r.Int(&b.timePlayed, "the time played");
    r.Int(&b.enemiesKilled, "the enemies killed");
    if (r.Failed())
        return false;
    if (b.level < 0 || b.level > kHighestLevel)
        return r.Fail("the level is not 0, 1 or 2");
    if (!ZeroOrOne(b.homeFlag))
        return r.Fail("the home flag is neither 0 nor 1");

    int pictures = 0;
    if (!r.Count(&pictures, kPictureBytes, "map pictures"))
        return false;
    b.mapPictures.resize(static_cast<size_t>(pictures));
    for (CMapPictureBlock& p : b.mapPictures) {
        int length = 0;
        if (!r.Int(&p.mission, "a map picture") || !r.Int(&length, "a map picture"))
            return false;
        // The length counts the NUL, so 1 is an empty name and 1024 the longest. This must come
        // before the read, which fills a buffer of exactly that size; the test for less than 1
        // keeps a negative length from becoming a huge size.
        if (length < 1 || static_cast<size_t>(length) > kMapPictureNameLength + 1)
            return r.Fail("a map picture's name length is out of range");
        char name[kMapPictureNameLength + 1];
        if (!r.Bytes(name, static_cast<size_t>(length), "a map picture's name"))
            return false;
        const size_t n = static_cast<size_t>(length) - 1;
        // The last byte must be the NUL and none may come earlier. For length 4 and "abc", n is 3:
        // name[3] is the NUL and the search covers the 3 letters before it.
        if (name[n] != '\0' || std::memchr(name, '\0', n) != nullptr)
            return r.Fail("a map picture's name is not one text ended by its NUL");
        p.fileName.assign(name, n);
        // The name comes from the saved game and later says which file to load, so it must stay a
        // relative path. An empty name is let through.
        if (!p.fileName.empty() && !platform::IsSafeRelativePath(p.fileName))
            return r.Fail("a map picture's name is not a file of the game");
        if (!r.Int(&p.xOffset, "a map picture") || !r.Int(&p.yOffset, "a map picture"))
            return false;
    }
    return !r.Failed();
}

} // namespace

std::vector<BYTE> CampaignBlockBytes(const CCampaignBlock& b) {
    Writer w;
    w.Mission(b.main);
    w.Int(static_cast<int>(b.records.size()));
    for (const CMissionBlock& m : b.records) {
        w.Mission(m);
        w.Int(m.age);
    }
    w.Int(static_cast<int>(b.mercenaryCounts.size()));
    if (!b.mercenaryCounts.empty()) {
        for (WORD c : b.mercenaryCounts)
            w.Word(c);
        // The maxima are cut or filled with zeros to the length of the counts, because the reader
        // expects both tables behind the one count: 15 counts with 10 maxima write five zeros.
        for (size_t i = 0; i < b.mercenaryCounts.size(); ++i)
            w.Word(i < b.mercenaryMaxima.size() ? b.mercenaryMaxima[i] : WORD(0));
    }
    w.Int(static_cast<int>(b.hired.size()));
    for (int mark : b.hired)
        w.Int(mark);
    w.Words(b.innMercenaries);
    w.Words(b.enabledMercenaries);
    w.Words(b.innNpcs);
    w.Words(b.innMissions);
    w.Words(b.schoolMissions);
    w.Words(b.shopMissions);
    w.Int(static_cast<int>(b.documents.size()));
    for (const CDocumentBlock& d : b.documents) {
        w.Int(d.number);
        w.Int(d.kind);
    }
    w.Int(b.activeMission);
    w.Int(b.level);
    w.Int(b.autoNextMission);
    w.Int(b.lastMission);
    w.Int(b.homeFlag);
    w.Int(b.timePlayed);
    w.Int(b.enemiesKilled);
    w.Int(static_cast<int>(b.mapPictures.size()));
    for (const CMapPictureBlock& p : b.mapPictures) {
        w.Int(p.mission);
        // Length and bytes both include the NUL that c_str() guarantees: "abc" is written as 4 and
        // then 4 bytes.
        w.Int(static_cast<int>(p.fileName.size() + 1));
        w.Bytes(p.fileName.c_str(), p.fileName.size() + 1);
        w.Int(p.xOffset);
        w.Int(p.yOffset);
    }
    return w.Take();
}

bool ParseCampaignBlock(std::span<const BYTE> bytes, CCampaignBlock* block, size_t* used,
                        std::string* error) {
    Reader r(bytes);
    CCampaignBlock read;
    if (!ReadBlock(r, read)) {
        if (error)
            *error = r.Error();
        return false;
    }
    *block = std::move(read);
    // Bytes after the block are no error here; the caller compares this with its size and decides.
    // Both used and error may be null.
    if (used)
        *used = r.Used();
    return true;
}
