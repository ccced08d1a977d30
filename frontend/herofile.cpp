#include "frontend/herofile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "battle/clientunit.h"
#include "platform/diskpath.h"
#include "platform/file.h"

namespace {

// The full part's groups, after the header.
constexpr size_t kUnitGroup = 16;
constexpr size_t kCharacteristics = 32;
constexpr size_t kHeaderReserved = 28;
constexpr size_t kRecordReserved = 4;

// Little-endian bytes into a buffer that grows.
class Out {
public:
    void Bytes(const void* data, size_t n) {
        const auto* p = static_cast<const BYTE*>(data);
        m_bytes.insert(m_bytes.end(), p, p + n);
    }
    void U32(DWORD v) {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
    }
    void I32(LONG v) { U32(static_cast<DWORD>(v)); }
    void U64(ULONGLONG v) {
        U32(static_cast<DWORD>(v));
        U32(static_cast<DWORD>(v >> 32));
    }
    std::vector<BYTE>& Result() { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

// Reads that never pass the file's end: each says whether it got all it asked for.
class In {
public:
    explicit In(CFile& file) : m_file(file) {}
    bool Bytes(void* data, size_t n) { return m_file.Read(data, static_cast<UINT>(n)) == n; }
    bool U32(DWORD& v) {
        BYTE b[4];
        if (!Bytes(b, sizeof b))
            return false;
        v = static_cast<DWORD>(b[0]) | static_cast<DWORD>(b[1]) << 8 |
            static_cast<DWORD>(b[2]) << 16 | static_cast<DWORD>(b[3]) << 24;
        return true;
    }
    bool I32(LONG& v) {
        DWORD u = 0;
        if (!U32(u))
            return false;
        v = static_cast<LONG>(u);
        return true;
    }
    bool U64(ULONGLONG& v) {
        DWORD lo = 0, hi = 0;
        if (!U32(lo) || !U32(hi))
            return false;
        v = static_cast<ULONGLONG>(hi) << 32 | lo;
        return true;
    }
    size_t Left() const {
        const DWORD length = m_file.GetLength();
        const DWORD at = m_file.GetPosition();
        return at < length ? length - at : 0;
    }

private:
    CFile& m_file;
};

void WriteValues(Out& out, const CHeroFile& h) {
    for (LONG v : {h.body, h.reaction, h.mind, h.spirit, h.skill, h.face})
        out.I32(v);
    out.U32(h.serverId);
}

bool ReadValues(In& in, CHeroFile& h) {
    return in.I32(h.body) && in.I32(h.reaction) && in.I32(h.mind) && in.I32(h.spirit) &&
           in.I32(h.skill) && in.I32(h.face) && in.U32(h.serverId);
}

// The unit's groups in file order, each a window onto the image.
constexpr size_t kUnitGroups[] = {CHeroUnitImage::HitPointGroup, CHeroUnitImage::Characteristics,
                                  CHeroUnitImage::NameGroup, CHeroUnitImage::SecondNameGroup};
constexpr size_t GroupSize(size_t start) {
    return start == CHeroUnitImage::Characteristics ? kCharacteristics : kUnitGroup;
}

bool Fail(std::string* why, const char* reason) {
    if (why)
        *why = reason;
    return false;
}

// Little-endian fields of the unit image.
void Put16(BYTE* p, int v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
void Put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}
WORD Get16(const BYTE* p) {
    return static_cast<WORD>(p[0] | p[1] << 8);
}
DWORD Get32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 |
           static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[3]) << 24;
}

// Offsets inside the unit image.
enum : size_t {
    kImgName = 0,
    kImgTitle = 12,
    kImgHitPoints = 24,
    kImgSpare16 = 26,
    kImgMaxHitPoints = 28,
    kImgSight = 30,
    kImgSpeed = 32,
    kImgLoad = 34,
    kImgExperience = 36,
    kImgBody = 40,
    kImgMind = 41,
    kImgSpirit = 42,
    kImgReaction = 43,
    kImgMana = 44,
    kImgMaxMana = 46,
    kImgSpareWord = 48,
    kImgAbsorption = 50,
    kImgMonsterMark = 51,
    kImgDefence = 52,
    kImgAttack = 54,
    kImgDamageMin = 56,
    kImgDamageSpan = 57,
    kImgSkills = 58,
    kImgResistances = 63,
    kImgLifeState = 68,
    kImgNpc = 69,
    kImgPriceA = 70,
    kImgPriceB = 71,
};
static_assert(kImgPriceB + 1 == CHeroUnitImage::Size);

} // namespace

CHeroUnitImage UnitImageOf(const CUnit& u) {
    CHeroUnitImage image;
    BYTE* b = image.bytes.data();
    std::memcpy(b + kImgName, u.name, sizeof u.name);
    std::memcpy(b + kImgTitle, u.title, sizeof u.title);
    Put16(b + kImgHitPoints, u.hitPoints);
    Put16(b + kImgSpare16, u.spare16);
    Put16(b + kImgMaxHitPoints, u.maxHitPoints);
    Put16(b + kImgSight, u.sight);
    Put16(b + kImgSpeed, u.infoValueA);
    Put16(b + kImgLoad, u.infoValueB);
    Put32(b + kImgExperience, static_cast<DWORD>(u.infoValueC));
    b[kImgBody] = u.body;
    b[kImgMind] = u.mind;
    b[kImgSpirit] = u.spirit;
    b[kImgReaction] = u.reaction;
    Put16(b + kImgMana, u.mana);
    Put16(b + kImgMaxMana, u.maxMana);
    Put16(b + kImgSpareWord, u.spareWord);
    b[kImgAbsorption] = u.combatValueB;
    b[kImgMonsterMark] = u.monsterFlag;
    Put16(b + kImgDefence, u.combatValueC);
    Put16(b + kImgAttack, u.combatValueA);
    b[kImgDamageMin] = u.damageMin;
    b[kImgDamageSpan] = u.damageRange;
    std::copy(u.skills.begin(), u.skills.end(), b + kImgSkills);
    std::copy(u.protections.begin(), u.protections.end(), b + kImgResistances);
    b[kImgLifeState] = u.lifeState;
    b[kImgNpc] = u.npcId;
    b[kImgPriceA] = u.extraByteB;
    b[kImgPriceB] = u.extraByteA;
    return image;
}

void ApplyUnitImage(const CHeroUnitImage& image, CUnit& u) {
    const BYTE* b = image.bytes.data();
    std::memcpy(u.name, b + kImgName, sizeof u.name);
    std::memcpy(u.title, b + kImgTitle, sizeof u.title);
    u.hitPoints = static_cast<short>(Get16(b + kImgHitPoints));
    u.spare16 = static_cast<short>(Get16(b + kImgSpare16));
    u.maxHitPoints = static_cast<short>(Get16(b + kImgMaxHitPoints));
    u.sight = static_cast<short>(Get16(b + kImgSight));
    u.infoValueA = static_cast<short>(Get16(b + kImgSpeed));
    u.infoValueB = static_cast<short>(Get16(b + kImgLoad));
    u.infoValueC = static_cast<int>(Get32(b + kImgExperience));
    u.body = b[kImgBody];
    u.mind = b[kImgMind];
    u.spirit = b[kImgSpirit];
    u.reaction = b[kImgReaction];
    u.mana = Get16(b + kImgMana);
    u.maxMana = Get16(b + kImgMaxMana);
    u.spareWord = Get16(b + kImgSpareWord);
    u.combatValueB = b[kImgAbsorption];
    u.monsterFlag = b[kImgMonsterMark];
    u.combatValueC = Get16(b + kImgDefence);
    u.combatValueA = Get16(b + kImgAttack);
    u.damageMin = b[kImgDamageMin];
    u.damageRange = b[kImgDamageSpan];
    std::copy(b + kImgSkills, b + kImgSkills + u.skills.size(), u.skills.begin());
    std::copy(b + kImgResistances, b + kImgResistances + u.protections.size(),
              u.protections.begin());
    u.lifeState = b[kImgLifeState];
    u.npcId = b[kImgNpc];
    u.extraByteB = b[kImgPriceA];
    u.extraByteA = b[kImgPriceB];
}

std::vector<BYTE> HeroFileBytes(const CHeroFile& h) {
    Out out;
    out.Bytes(HeroFileMagic, sizeof HeroFileMagic);
    out.U64(h.stamp);
    out.Bytes(h.name.data(), h.name.size());
    out.Bytes(h.text.data(), h.text.size());
    out.U32(h.recordFlags);
    out.U32(h.heroFlags);
    WriteValues(out, h);
    out.Bytes(h.reserved.data(), kHeaderReserved);
    if (h.IsShort())
        return std::move(out.Result());

    for (LONG v : h.hostValues)
        out.I32(v);
    out.U32(h.spareValue);
    out.U32(h.quickKeys);
    WriteValues(out, h);
    out.Bytes(h.reserved.data(), kRecordReserved);
    for (size_t group : kUnitGroups)
        out.Bytes(h.unit.bytes.data() + group, GroupSize(group));
    out.U32(h.unitKind);
    out.U32(h.unitFace);
    out.Bytes(h.reserved.data(), h.reserved.size());
    out.U32(h.quickKeys);
    for (const std::optional<CClientItem>& item : h.items)
        out.U32(item ? 1 : 0);
    for (const std::optional<CClientItem>& item : h.items) {
        if (!item)
            continue;
        CMemFile record;
        item->Write(record);
        out.Bytes(record.Data().data(), record.Data().size());
    }
    out.U32(static_cast<DWORD>(h.hostData.size()));
    for (WORD w : h.hostData) {
        const BYTE b[2] = {static_cast<BYTE>(w), static_cast<BYTE>(w >> 8)};
        out.Bytes(b, sizeof b);
    }
    return std::move(out.Result());
}

void WriteHeroFile(CFile& file, const CHeroFile& hero) {
    const std::vector<BYTE> bytes = HeroFileBytes(hero);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

bool ReadHeroFile(CFile& file, CHeroFile* hero, std::string* why) {
    CHeroFile h;
    In in(file);
    char magic[sizeof HeroFileMagic];
    if (!in.Bytes(magic, sizeof magic) || std::memcmp(magic, HeroFileMagic, sizeof magic) != 0)
        return Fail(why, "it is not a hero file");
    if (!in.U64(h.stamp) || !in.Bytes(h.name.data(), h.name.size()) ||
        !in.Bytes(h.text.data(), h.text.size()) || !in.U32(h.recordFlags) || !in.U32(h.heroFlags) ||
        !ReadValues(in, h) || !in.Bytes(h.reserved.data(), kHeaderReserved))
        return Fail(why, "it ends inside its header");
    if (!h.IsShort()) {
        for (LONG& v : h.hostValues)
            if (!in.I32(v))
                return Fail(why, "it ends inside the hero's values");
        if (!in.U32(h.spareValue) || !in.U32(h.quickKeys) || !ReadValues(in, h) ||
            !in.Bytes(h.reserved.data(), kRecordReserved))
            return Fail(why, "it ends inside the hero's values");
        for (size_t group : kUnitGroups)
            if (!in.Bytes(h.unit.bytes.data() + group, GroupSize(group)))
                return Fail(why, "it ends inside the hero's figure");
        if (!in.U32(h.unitKind) || !in.U32(h.unitFace) ||
            !in.Bytes(h.reserved.data(), h.reserved.size()) || !in.U32(h.quickKeys))
            return Fail(why, "it ends inside the hero's figure");
        std::array<DWORD, HeroItemSlots> markers{};
        for (DWORD& marker : markers)
            if (!in.U32(marker))
                return Fail(why, "it ends inside the hero's equipment");
        for (size_t slot = 0; slot < HeroItemSlots; ++slot) {
            if (markers[slot] == 0)
                continue;
            CClientItem item;
            if (!item.Read(file))
                return Fail(why, "it ends inside the hero's equipment");
            item.containerKind = ItemContainerWorn;
            h.items[slot] = std::move(item);
        }
        DWORD count = 0;
        if (!in.U32(count))
            return Fail(why, "it ends before the host's data");
        if (count > HeroHostDataLimit)
            return Fail(why, "it holds more host data than the game uses");
        if (static_cast<size_t>(count) * 2 > in.Left())
            return Fail(why, "it ends inside the host's data");
        h.hostData.resize(count);
        for (WORD& w : h.hostData) {
            BYTE b[2];
            if (!in.Bytes(b, sizeof b))
                return Fail(why, "it ends inside the host's data");
            w = static_cast<WORD>(b[0] | b[1] << 8);
        }
    }
    *hero = std::move(h);
    return true;
}

bool ParseHeroFile(std::span<const BYTE> bytes, CHeroFile* hero, std::string* why) {
    CMemFile file(bytes.data(), bytes.size());
    return ReadHeroFile(file, hero, why);
}

std::string HeroFileName(DWORD number) {
    char name[32];
    std::snprintf(name, sizeof name, "game%04u.chr", static_cast<unsigned>(number));
    return name;
}

std::optional<DWORD> HeroFileNumber(std::string_view fileName) {
    constexpr size_t kLength = 12;
    if (fileName.size() != kLength || !platform::EqualsNoCase(fileName.substr(0, 4), "game") ||
        !platform::EqualsNoCase(fileName.substr(8), ".chr"))
        return std::nullopt;
    DWORD number = 0;
    for (char c : fileName.substr(4, 4)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + static_cast<DWORD>(c - '0');
    }
    return number;
}

std::string FieldText(std::span<const char> field) {
    if (field.empty())
        return {};
    const size_t limit = field.size() - 1;
    size_t n = 0;
    while (n < limit && field[n] != '\0')
        ++n;
    return std::string(field.data(), n);
}

void SetFieldText(std::span<char> field, std::string_view text) {
    std::fill(field.begin(), field.end(), '\0');
    if (field.empty())
        return;
    const size_t n = std::min(text.size(), field.size() - 1);
    std::copy_n(text.data(), n, field.data());
}
