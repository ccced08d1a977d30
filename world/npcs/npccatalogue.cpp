/*
 * Fills 256 NPC slots from the registry file and answers what an NPC is called, which humans kind
 * it takes and whether a unit is a given party member. Load gathers the registry data in locals
 * and moves it into the catalogue at the end; the records read their names through a pointer to
 * the catalogue's own list. Their flag words drive both ChooseName, which turns them into a look,
 * and MatchesPartyNpc, which tests a unit against them. TheNpcCatalogue hands out one shared
 * instance, whose lookups find no records until Load or Set has filled it.
 */
#include "world/npcs/npccatalogue.h"

#include <exception>

#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"

namespace {

constexpr const char* kNpcFile = "scenario\\npc.reg";
constexpr const char* kNameFile = "main\\text\\npcnames.txt";
// Flags keep at most this many characters.
constexpr size_t kMaxConditions = 255;
constexpr int kLooksPerBlock = 4;
constexpr int kMissionsPerBlock = 40;

// The order is that of LookOf's result, since Load stores the face of section i in classFaces[i]
// and MatchesPartyNpc reads it back by look.
constexpr std::array<const char*, 4> kClassSections{"MaleFighter", "FemaleFighter", "MaleMage",
                                                    "FemaleMage"};

// Bit 0 is the sex and bit 1 the class, so a female mage gives 1 | 2 = 3.
int LookOf(bool female, bool mage) {
    return (female ? 1 : 0) | (mage ? 2 : 0);
}

// The lines of the text, split at line ends (CR LF, or LF alone).
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty lines inside the text are kept, because a line's position decides which NPC it names;
    // a final line break adds no extra line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> ReadNames() {
    CResFile file;
    if (!file.Open(kNameFile, CFile::modeRead | CFile::shareDenyWrite))
        return {};
    std::string text(file.GetLength(), '\0');
    try {
        text.resize(file.Read(text.data(), static_cast<UINT>(text.size())));
    } catch (const std::exception&) {
        return {};
    }
    return SplitLines(text);
}

} // namespace

// A case-sensitive substring test. With "!Mage" in the flags, "Mage" is found but cancelled, while
// asking for "!Mage" succeeds as long as "!!Mage" is absent.
bool CNpcRecord::HasCondition(std::string_view word) const {
    if (word.empty() || conditions.find(word) == std::string::npos)
        return false;
    return conditions.find("!" + std::string(word)) == std::string::npos;
}

int CNpcRecord::ChooseName(int heroKind, int missionNumber, std::string* name) const {
    int result = kindRow;
    int line = number - 1;
    if (kindRow == kNpcCompanionRow) {
        const int v = heroKind - kNpcCompanionRow;
        int look = 0;
        if (HasCondition("Mage"))
            look = 2;
        if (HasCondition("Female"))
            look |= 1;
        if (HasCondition("MySex"))
            look |= v & 1;
        if (HasCondition("MyClass"))
            look |= v & 2;
        if (HasCondition("!MySex"))
            look |= (v & 1) ^ 1;
        if (HasCondition("!MyClass"))
            look |= (v & 2) ^ 2;
        result = kNpcCompanionRow + kLooksPerBlock * (missionNumber / kMissionsPerBlock) + look;
        line = look + kCompanionNameLine;
    }
    if (name) {
        name->clear();
        // NPC number 0 gives line -1 and so takes the first name line.
        if (line < 0)
            line = 0;
        if (m_names && static_cast<size_t>(line) < m_names->size())
            *name = (*m_names)[static_cast<size_t>(line)];
    }
    return result;
}

bool CNpcCatalogue::IsEmpty() const {
    for (const auto& r : m_records)
        if (r)
            return false;
    return true;
}

// Destroys the records, so pointers got from At are no longer valid; the next Load reads the files
// again.
void CNpcCatalogue::Clear() {
    for (auto& r : m_records)
        r.reset();
    m_names.clear();
    classFaces = {1, 1, 1, 1};
}

const CNpcRecord* CNpcCatalogue::At(int n) const {
    return n >= 0 && n < kSize ? m_records[static_cast<size_t>(n)].get() : nullptr;
}

void CNpcCatalogue::Set(CNpcRecord record) {
    if (record.number < 0 || record.number >= kSize)
        return;
    // Points at the catalogue's list object, not at its present contents, so SetNames may come
    // before or after Set.
    record.m_names = &m_names;
    const size_t at = static_cast<size_t>(record.number);
    m_records[at] = std::make_unique<CNpcRecord>(std::move(record));
}

void CNpcCatalogue::SetNames(std::vector<std::string> names) {
    m_names = std::move(names);
}

bool CNpcCatalogue::Load(std::string* error) {
    if (!IsEmpty())
        return true;
    // Filled apart from the members, so that an exception half way through the registry leaves the
    // catalogue as it was.
    std::array<std::unique_ptr<CNpcRecord>, kSize> records;
    std::array<int, 4> faces{1, 1, 1, 1};
    try {
        CRegistry reg(kNpcFile);
        for (int n = 0; n < kSize; ++n) {
            const std::string section = "npc" + std::to_string(n);
            const char* s = section.c_str();
            std::string flags = reg.GetString(s, "Flags", "");
            if (flags.size() > kMaxConditions)
                flags.resize(kMaxConditions);
            // The flags decide whether an NPC exists: a section with other keys but no Flags
            // leaves its slot null.
            if (flags.empty())
                continue;
            auto r = std::make_unique<CNpcRecord>();
            r->number = n;
            r->conditions = std::move(flags);
            r->face = reg.GetInt(s, "Face", 0);
            r->picture = reg.GetInt(s, "Picture", 0);
            r->kindRow = reg.GetInt(s, "DataBinID", 0);
            r->portrait = {reg.GetInt(s, "PortraitX1", -1), reg.GetInt(s, "PortraitY1", -1),
                           reg.GetInt(s, "PortraitX2", -1), reg.GetInt(s, "PortraitY2", -1)};
            r->priceA = reg.GetInt(s, "PriceA", 0);
            r->priceB = reg.GetInt(s, "PriceB", 0);
            r->m_names = &m_names;
            records[static_cast<size_t>(n)] = std::move(r);
        }
        for (size_t i = 0; i < kClassSections.size(); ++i)
            faces[i] = reg.GetInt(kClassSections[i], "Face", 1);
    } catch (const std::exception& e) {
        if (error)
            *error = std::string(kNpcFile) + ": " + e.what();
        return false;
    }
    m_records = std::move(records);
    classFaces = faces;
    m_names = ReadNames();
    return true;
}

bool CNpcCatalogue::MatchesPartyNpc(bool heroFemale, bool heroMage, int heroFace, bool unitFemale,
                                    bool unitMage, int unitFace, int k) const {
    if (k == 0)
        return unitFemale == heroFemale && unitMage == heroMage && unitFace == heroFace;
    if (k < 0 || k >= kSize - kFirstCompanionNpc)
        return false;
    const CNpcRecord* r = At(k + kFirstCompanionNpc);
    if (!r)
        return false;
    // Starts as true and is narrowed by the words present; a record with none of these words
    // leaves the face as the sole test.
    bool match = true;
    if (r->HasCondition("Mage"))
        match = unitMage;
    if (r->HasCondition("Female"))
        match = match && unitFemale;
    if (r->HasCondition("MySex"))
        match = match && unitFemale == heroFemale;
    if (r->HasCondition("MyClass"))
        match = match && unitMage == heroMage;
    if (r->HasCondition("!Mage"))
        match = match && !unitMage;
    if (r->HasCondition("!Female"))
        match = match && !unitFemale;
    if (r->HasCondition("!MySex"))
        match = match && unitFemale != heroFemale;
    if (r->HasCondition("!MyClass"))
        match = match && unitMage != heroMage;
    // Without the word "Face" the unit's own look picks the face, not the hero's: a male mage must
    // have classFaces[2].
    const int face = r->HasCondition("Face")
                         ? r->face
                         : classFaces[static_cast<size_t>(LookOf(unitFemale, unitMage))];
    return match && unitFace == face;
}

CNpcCatalogue& TheNpcCatalogue() {
    static CNpcCatalogue catalogue;
    return catalogue;
}

bool LoadNpcTable(std::string* error) {
    return TheNpcCatalogue().Load(error);
}
