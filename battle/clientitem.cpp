/*
 * Turns the item records of the host and of hero files into what the player sees: a picture path
 * and a tooltip. An item arrives through the record constructor, through Read, or through SetType
 * followed by AddProperty, and in each case ends up with a packed byte list beside an entry count
 * and a byte count. ForEachProperty decodes that list for the value lookup, the bonus search, the
 * validity check and the tooltip. The tooltip also takes spell numbers from SpellFactsAt and, for
 * items of other kinds than 14, a level from the function installed in ItemLevelSource.
 */
#include "battle/clientitem.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "foundation/files/filesystem.h"
#include "foundation/text/texttable.h"
#include "net/drivers.h"
#include "net/netmsg.h"
#include "net/transport.h"
#include "platform/file.h"
#include "world/objects/spell.h"
#include "world/staticdata/staticdata.h"

const CRuntimeClass CClientItem::Class = {"CClientItem", static_cast<int>(sizeof(CClientItem)),
                                          0xFFFF, nullptr, &CObject::Class};

namespace {

// Two bytes of item code, then one each for flags, entry count and byte count. Write and Read both
// rely on this size and order.
constexpr size_t kFormHeader = 5;
// Main text lines of the tooltip.
constexpr int kSpellPrefixLine = 90;     // " <90> <spell><91>" on the name's line
constexpr int kSpellSuffixLine = 91;
constexpr int kCastPrefixLine = 92;      // "#<92> <spell><93>"
constexpr int kCastSuffixLine = 93;
constexpr int kDamageLine = 118;
constexpr int kLevelLine = 123;
constexpr int kDurationLine = 124;
constexpr int kSpeedLine = 182;
constexpr int kProtectionLine = 183;
constexpr int kLightLine = 184;
constexpr int kBlessLine = 185;
constexpr int kRaysLine = 186;
constexpr int kCurseLine = 187;
constexpr int kMagicLine = 189;
// Over TCP/IP the stone curse lasts d / 7 + 10 sixteenths.
constexpr int kStoneCurse = 20;

// Matched whole and with exact case against lines of the hero picture table, so an entry here must
// be spelled as it is there.
constexpr std::array<const char*, 6> kTwoHanded = {"bowman",   "archer",      "xbowman",
                                                   "axeman2h", "swordsman2h", "mage_st"};

// Null for a code the name table lacks, so callers test the result before using it as text.
const char* ItemName(WORD code) {
    const auto it = ItemNames.find(code);
    return it == ItemNames.end() ? nullptr : it->second;
}

// Runs snprintf twice: first to measure, then to fill a buffer with one extra byte for the
// terminator, which the last resize drops. An empty result or a formatting error gives an empty
// string. The arguments must match the format's types, which is why callers cast LONG to long for
// %ld.
template <class... Args>
std::string Format(const char* format, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<size_t>(n));
    return out;
}

// With no transport in place the answer is false, so the tooltip then shows the unshortened curse
// duration.
bool OverTcpIp() {
    const CTransport* transport = ClientDriver().GetLlDriver();
    return transport && transport->GetConnectionKind() == ConnKindTcp;
}

} // namespace

const char* TableText(TextTableId table, int n) {
    const CTextTable& t = GameText(table);
    if (!t.IsLoaded() || n < 0 || n >= t.Count())
        return "";
    return t.GetText(n);
}

// Sets up a temporary Spell with its static row and the given power, then copies out the results.
// Mana cost and school are read only when there is a row; an id of 0 or less gets none, and both
// stay 0.
ItemSpellFacts SpellFactsAt(int spellId, int power) {
    Spell spell;
    spell.spellId = static_cast<BYTE>(spellId);
    spell.staticRow = spellId > 0 ? TheStaticData().spells.At(spellId) : nullptr;
    spell.SetSkill(power);
    ItemSpellFacts facts;
    if (spell.staticRow) {
        facts.manaCost = spell.staticRow->Value(SpellColumn::ManaCost);
        facts.school = spell.School();
    }
    facts.damageMin = spell.damageMin;
    facts.damageSpan = spell.damageSpan;
    facts.level = spell.level;
    facts.duration = spell.duration;
    facts.speedChange = spell.SpeedChange(power);
    facts.bless = spell.BlessAmount(power);
    facts.curse = spell.CurseAmount(power);
    facts.protection = spell.ProtectionAmount(power);
    facts.rays = spell.PrismaticRayCount(power);
    facts.lightChange = spell.LightChange(power);
    facts.shield = spell.ShieldAmount(power);
    return facts;
}

// Returns a reference so that the installer can assign to it. The function object is created on
// the first call, so installing it doesn't depend on the initialisation order of globals in
// different source files.
std::function<std::optional<int>(WORD)>& ItemLevelSource() {
    static std::function<std::optional<int>(WORD)> source;
    return source;
}

CClientItem::CClientItem(const ItemRecordView& record, int container)
    : type(record.typeId), flags(record.flags), propertyCount(record.attrCount),
      propertyBytes(record.attrBytes), count(record.count), containerKind(container) {
    // The bytes are copied into the item's own buffer, so the record need not outlive the
    // constructor. With a byte count of 0 the record's pointer is not touched.
    if (propertyBytes)
        properties.assign(record.attrs, record.attrs + propertyBytes);
}

CClientItem::~CClientItem() = default;

void CClientItem::SetType(WORD code, int capacity) {
    type = code;
    // The capacity is cut to a byte, so 300 would give 44. The buffer is sized from the cut value
    // to keep both in agreement.
    propertyBytes = static_cast<BYTE>(capacity);
    properties.assign(propertyBytes, 0);
}

bool CClientItem::AddProperty(BYTE code, BYTE value) {
    // The write position is twice the entry count, which holds only while every earlier entry is
    // two bytes long; a price takes five. The count must also start at 0 for a fresh buffer, since
    // SetType leaves it alone.
    const size_t at = 2 * size_t(propertyCount);
    if (propertyCount == 0xFF || at + 2 > properties.size())
        return false;
    properties[at] = code;
    properties[at + 1] = value;
    ++propertyCount;
    return true;
}

template <class Fn>
int CClientItem::ForEachProperty(Fn fn) const {
    // The fields are public and can differ from the vector's size, so the smaller of the two
    // limits the walk.
    const int size = static_cast<int>(std::min<size_t>(propertyBytes, properties.size()));
    int pos = 0;
    for (int k = 0; k < propertyCount; ++k) {
        if (pos + 2 > size)
            break;
        const BYTE code = properties[size_t(pos)];
        if (code == ItemPropertyPrice) {
            // A price is its code plus four value bytes, low byte first: 10 27 00 00 in hex reads
            // as 10000. With 7 bytes holding a price and one pair, the position goes 0, 5, 7; a
            // claimed third entry stops the walk there and 7 is returned.
            if (pos + 5 > size)
                break;
            const BYTE* v = &properties[size_t(pos) + 1];
            fn(code, static_cast<LONG>(static_cast<DWORD>(v[0]) | static_cast<DWORD>(v[1]) << 8 |
                                       static_cast<DWORD>(v[2]) << 16 |
                                       static_cast<DWORD>(v[3]) << 24));
            pos += 5;
        } else {
            fn(code, static_cast<LONG>(properties[size_t(pos) + 1]));
            pos += 2;
        }
    }
    return pos;
}

LONG CClientItem::GetProperty(BYTE code) const {
    LONG value = 0;
    ForEachProperty([&](BYTE c, LONG v) {
        if (c == code)
            value = v;
    });
    return value;
}

BYTE CClientItem::GetFirstBonusCode() const {
    BYTE first = 0;
    // The walk can't be stopped early, so the test for 0 keeps later matches from replacing the
    // first. Code 0 lies in none of the ranges and can stand for "none yet".
    ForEachProperty([&](BYTE c, LONG) {
        if (first == 0 && ((c >= 2 && c <= 11) || (c >= 27 && c <= 31) || (c >= 33 && c <= 37)))
            first = c;
    });
    return first;
}

// Both forms give seven digits. Kind 14 uses the low byte as one number: 0x0E25 gives 0014037.
// Other kinds split it into three and five bits: 0x1234 gives 0102120.
std::string CClientItem::GetPictureName() const {
    const int t = type;
    if ((t & 0xF00) == 0xE00)
        return Format("%02d%02d%03d", t >> 12, (t >> 8) & 15, t & 255);
    return Format("%02d%02d%1d%02d", t >> 12, (t >> 8) & 15, (t >> 5) & 7, t & 31);
}

std::string CClientItem::PicturePath() const {
    return "graphics\\inventory\\" + GetPictureName() + ".16a";
}

// Opens the file on each call and remembers nothing, so avoid calling it for every frame drawn.
bool CClientItem::IsPictureMissing() const {
    CResFile file;
    if (!file.Open(PicturePath().c_str(), CFile::modeRead | CFile::shareDenyWrite))
        return true;
    file.Close();
    return false;
}

bool CClientItem::HasName() const {
    return ItemName(type) != nullptr;
}

bool CClientItem::IsTwoHanded() const {
    // The low five bits count classes from 1 while table lines count from 0. A value of 0 asks for
    // line -1, gets empty text and matches nothing.
    const char* picture = TableText(TextHeroPicture, (type & 31) - 1);
    for (const char* name : kTwoHanded)
        if (std::strcmp(picture, name) == 0)
            return true;
    return false;
}

bool CClientItem::IsValid() const {
    if (type == ItemCodeMoney)
        return true;
    int entries = 0;
    // Three things must agree: the entries decoded with the entry count, the bytes they took with
    // the byte count, and that with the buffer's size. Spare capacity left after AddProperty
    // therefore fails the check.
    const int used = ForEachProperty([&](BYTE, LONG) { ++entries; });
    return HasName() && entries == propertyCount && used == propertyBytes &&
           properties.size() == propertyBytes;
}

std::string CClientItem::Describe() const {
    const char* name = ItemName(type);
    return Format("%s (%04X x%ld)", name ? name : "?", type, static_cast<long>(count));
}

std::string CClientItem::FormatTooltip() const {
    const char* name = ItemName(type);
    if (!name)
        return std::string();
    std::string text = name;
    const bool other = ItemKindOf(type) == ItemKindOther;
    // The list is unpacked first because a damage entry has to look ahead to the one after it.
    std::vector<std::pair<BYTE, LONG>> entries;
    ForEachProperty([&](BYTE c, LONG v) { entries.emplace_back(c, v); });

    int spell = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
        const auto [c, v] = entries[k];
        if (c == ItemPropertyPrice)
            continue;
        if (c == ItemPropertyDamageMin ||
            (c >= ItemPropertyElementFirst && c <= ItemPropertyElementLast)) {
            if (const char* label = TableText(TextStats, c); *label)
                text += Format("#%s %ld", label, static_cast<long>(v));
            // The second entry of the pair is the span; a list that ends early has none.
            const LONG span = k + 1 < entries.size() ? entries[k + 1].second : 0;
            // The stored span is added to the minimum, so 5 followed by 7 shows as 5-12. Skipping
            // the second entry keeps it from being taken for a property of its own, or for the
            // start of another pair.
            text += Format("-%ld", static_cast<long>(v + span));
            ++k;
        } else if (c == ItemPropertyItemLore) {
            if (const char* label = TableText(TextStats, c); *label)
                text += Format("#%s %ld", label, static_cast<long>(v));
        } else if (c == ItemPropertyCastSpell || c == ItemPropertyTeachSpell) {
            // Spell 0 names no spell.
            if (v == 0)
                continue;
            const char* spellName = TableText(TextSpell, static_cast<int>(v) - 1);
            if (c == ItemPropertyCastSpell) {
                // Remembered for the power entry, which carries no spell number itself. The cast
                // entry must therefore come before its power in the list; a teach entry doesn't
                // set it.
                spell = static_cast<int>(v);
                if (!other) {
                    text += Format("#%s %s%s", TextLine(kCastPrefixLine), spellName,
                                   TextLine(kCastSuffixLine));
                    continue;
                }
            }
            // Reached by taught spells and by cast spells on kind 14. There is no "#", so the text
            // continues the current line.
            text += Format(" %s %s%s", TextLine(kSpellPrefixLine), spellName,
                           TextLine(kSpellSuffixLine));
        } else if (c == ItemPropertySpellPower) {
            if (spell == 0)
                continue;
            ItemSpellFacts facts = SpellFactsAt(spell, static_cast<int>(v));
            // A duration of 140 becomes 30 sixteenths, shown as 1.9.
            if (spell == kStoneCurse && OverTcpIp())
                facts.duration = facts.duration / 7 + 10;
            std::string damage, level, duration, special;
            if (facts.damageSpan != 0)
                damage = Format("#%s: %d-%d", TextLine(kDamageLine), facts.damageMin,
                                facts.damageMin + facts.damageSpan);
            if (other) {
                if (facts.level != 0)
                    level = Format("#%s: %d", TextLine(kLevelLine), facts.level);
            } else if (const auto& itemLevel = ItemLevelSource()) {
                // The test is for a value being present, so a level of 0 is shown here, whereas
                // kind 14 leaves out a level of 0.
                if (const std::optional<int> itemLevelByte = itemLevel(type))
                    level = Format("#%s: %d", TextLine(kLevelLine), *itemLevelByte);
            }
            if (facts.duration != 0)
                duration = Format("#%s: %5.1f", TextLine(kDurationLine), facts.duration * 0.0625);
            const struct {
                int value;
                const char* format;
                int line;
            } specials[] = {
                {facts.speedChange, "#%s: %d", kSpeedLine},
                {facts.bless, "#%s: +%d%%", kBlessLine},
                {facts.curse, "#%s: +%d%%", kCurseLine},
                {facts.protection, "#%s: +%d", kProtectionLine},
                {facts.rays, "#%s: %d", kRaysLine},
                {facts.lightChange, "#%s: %d", kLightLine},
            };
            for (const auto& s : specials)
                if (s.value != 0)
                    special = Format(s.format, TextLine(s.line), s.value);
            text += damage + level + duration + special;
        } else if (c == ItemPropertyMagicMarker) {
            if (!other)
                text += std::string("#") + TextLine(kMagicLine);
        } else {
            // Values here are unsigned bytes, so the sign shown is always a plus: 250 prints as
            // +250.
            if (const char* label = TableText(TextStats, c); *label)
                text += Format("#%s %+ld", label, static_cast<long>(v));
            if (c == 8 || c == 11)
                text += "%";
        }
    }
    return text;
}

void CClientItem::Write(CFile& file) const {
    // The code goes low byte first, as Read expects. The stack count, id and container are not
    // part of this form.
    const BYTE head[kFormHeader] = {static_cast<BYTE>(type), static_cast<BYTE>(type >> 8), flags,
                                    propertyCount, propertyBytes};
    file.Write(head, sizeof head);
    if (propertyBytes) {
        std::vector<BYTE> bytes(properties);
        // Pads or cuts a copy to the length given in the header, so a reader finds the next record
        // where it expects it.
        bytes.resize(propertyBytes, 0);
        file.Write(bytes.data(), propertyBytes);
    }
}

// After a short header the code and flags keep their old values; after a short property list they
// already hold the new ones. The stack count is never changed.
bool CClientItem::Read(CFile& file) {
    properties.clear();
    BYTE head[kFormHeader];
    if (file.Read(head, sizeof head) != sizeof head) {
        propertyCount = propertyBytes = 0;
        return false;
    }
    type = static_cast<WORD>(head[0] | head[1] << 8);
    flags = head[2];
    propertyCount = head[3];
    propertyBytes = head[4];
    if (propertyBytes == 0)
        return true;
    properties.assign(propertyBytes, 0);
    if (file.Read(properties.data(), propertyBytes) != propertyBytes) {
        properties.clear();
        propertyCount = propertyBytes = 0;
        return false;
    }
    return true;
}
