// The records of a map file as the parser keeps them, and the one list of each record's fields
// in file order that the parser, the map writer and the size computation all walk.
//
// A field list is a template over an IO object with these members (mapformat.h has the three):
//   U32(DWORD&), U16(WORD&), U8(BYTE&), F32(float&), Text(std::string&, size_t n)
// A reader fills the arguments; a writer and the size counter take them as they are. Fields
// that memory keeps narrower or otherwise than the file go through a file-width local.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// Format versions at which records change.
inline constexpr DWORD MapVersionUnitSpares = 951;     // unit fields 14 and 15
inline constexpr DWORD MapVersionUnitAbsorption = 985; // unit field 22
inline constexpr DWORD MapVersionUnitTemplate = 987;   // unit field 6
inline constexpr DWORD MapVersionItemSetGold = 989;
inline constexpr DWORD MapVersionMagicFirstWord = 990;

// The building kind whose record carries two extra parameters.
inline constexpr DWORD MapStructureKindExtra = 33;

// The general block: sizes, light, record counts, title, slots and description.
struct MapGeneral {
    DWORD width = 16;
    DWORD height = 16;
    float sunAngle = 0.0f;
    DWORD displayWord2 = 0;
    DWORD darkness = 32;
    DWORD contrast = 32;
    DWORD displayWord5 = 0;
    DWORD playerCount = 0;
    DWORD structureCount = 0;
    DWORD unitCount = 0;
    DWORD logicCount = 0;
    DWORD itemSetCount = 0;
    std::string title;
    DWORD slots = 1;
    DWORD slots2 = 1;
    std::string description;
};

inline constexpr size_t MapTitleSize = 64;
inline constexpr size_t MapDescriptionSize = 512;

template <class IO>
void TransferGeneral(IO& io, MapGeneral& g) {
    io.U32(g.width);
    io.U32(g.height);
    io.F32(g.sunAngle);
    io.U32(g.displayWord2);
    io.U32(g.darkness);
    io.U32(g.contrast);
    io.U32(g.displayWord5);
    io.U32(g.playerCount);
    io.U32(g.structureCount);
    io.U32(g.unitCount);
    io.U32(g.logicCount);
    io.U32(g.itemSetCount);
    io.Text(g.title, MapTitleSize);
    io.U32(g.slots);
    io.U32(g.slots2);
    io.Text(g.description, MapDescriptionSize);
}

// A structure record: a building at a cell. In the file the position is in 256ths of a cell;
// the record keeps the cell.
struct MapStructure {
    WORD cellX = 0;
    WORD cellY = 0;
    // 34 and 35 are shops.
    WORD kind = 0;
    // Shops: the shop value in thousands; others: 0 makes a building without hit points.
    WORD value = 0;
    // Map player number.
    WORD owner = 0;
    // Kind 33 only, else 0.
    WORD extra1 = 0;
    WORD extra2 = 0;
    // By which logic and magic records name the building.
    int number = 0;

    bool operator==(const MapStructure&) const = default;
};

template <class IO>
void TransferStructure(IO& io, MapStructure& s) {
    // Positions are read as signed: the cell is the arithmetic shift.
    DWORD x = DWORD(s.cellX) << 8, y = DWORD(s.cellY) << 8;
    DWORD kind = s.kind, owner = s.owner;
    WORD value = s.value, number = static_cast<WORD>(s.number);
    io.U32(x);
    io.U32(y);
    io.U32(kind);
    io.U16(value);
    io.U32(owner);
    io.U16(number);
    s.cellX = static_cast<WORD>(static_cast<LONG>(x) >> 8);
    s.cellY = static_cast<WORD>(static_cast<LONG>(y) >> 8);
    s.kind = static_cast<WORD>(kind);
    s.value = value;
    s.owner = static_cast<WORD>(owner);
    s.number = static_cast<short>(number);
    if (kind == MapStructureKindExtra) {
        DWORD e1 = s.extra1, e2 = s.extra2;
        io.U32(e1);
        io.U32(e2);
        s.extra1 = static_cast<WORD>(e1);
        s.extra2 = static_cast<WORD>(e2);
    } else {
        s.extra1 = 0;
        s.extra2 = 0;
    }
}

// A player record as the file holds it; the parser makes a CPlayer of it.
struct MapPlayerRecord {
    DWORD colour = 0;
    DWORD computer = 0;
    DWORD gold = 0;
    std::string name;
    // Towards map players 1 to 16.
    std::array<WORD, 16> relations{};
};

inline constexpr size_t MapPlayerNameSize = 32;

template <class IO>
void TransferPlayer(IO& io, MapPlayerRecord& p) {
    io.U32(p.colour);
    io.U32(p.computer);
    io.U32(p.gold);
    io.Text(p.name, MapPlayerNameSize);
    for (WORD& w : p.relations)
        io.U16(w);
}

// A unit record; every field at full width, whatever the file's version holds (a field the
// version lacks reads as 0).
struct MapUnit {
    DWORD x = 0; // in 256ths of a cell
    DWORD y = 0;
    short type = 0; // below 26: a human
    WORD subtype = 0;
    DWORD flags = 0;
    DWORD templateId = 0;
    DWORD owner = 0; // map player number
    // The item set, 0-based; -1 none (the file holds the 1-based number, 0 for none).
    int itemSet = -1;
    DWORD spare9 = 0;
    short hitPoints = -1; // -1: the table's value
    WORD spare11 = 0;
    short mana = -1;
    WORD spare13 = 0;
    WORD spare14 = 0;
    WORD spare15 = 0;
    BYTE body = 0; // 0: the table's value, as for the bytes below
    BYTE mind = 0;
    BYTE spirit = 0;
    BYTE reaction = 0;
    BYTE spare20 = 0;
    BYTE defence = 0;
    BYTE absorption = 0;
    BYTE spare23 = 0;
    BYTE spare24 = 0;
    std::array<BYTE, 6> elements1{}; // bytes 1 to 5: elements 1 to 5
    std::array<BYTE, 5> elements2{};
    short number = 0; // by which logic records, item sets and magic records name the unit
    DWORD group = 0;

    bool operator==(const MapUnit&) const = default;
};

template <class IO>
void TransferUnit(IO& io, MapUnit& u, DWORD version) {
    auto i16 = [&io](short& v) {
        WORD w = static_cast<WORD>(v);
        io.U16(w);
        v = static_cast<short>(w);
    };
    io.U32(u.x);
    io.U32(u.y);
    i16(u.type);
    io.U16(u.subtype);
    io.U32(u.flags);
    if (version >= MapVersionUnitTemplate)
        io.U32(u.templateId);
    else
        u.templateId = 0;
    io.U32(u.owner);
    DWORD itemSet = static_cast<DWORD>(u.itemSet) + 1u;
    io.U32(itemSet);
    u.itemSet = static_cast<int>(itemSet - 1u);
    io.U32(u.spare9);
    i16(u.hitPoints);
    io.U16(u.spare11);
    i16(u.mana);
    io.U16(u.spare13);
    if (version >= MapVersionUnitSpares) {
        io.U16(u.spare14);
        io.U16(u.spare15);
    } else {
        u.spare14 = 0;
        u.spare15 = 0;
    }
    io.U8(u.body);
    io.U8(u.mind);
    io.U8(u.spirit);
    io.U8(u.reaction);
    io.U8(u.spare20);
    io.U8(u.defence);
    if (version >= MapVersionUnitAbsorption)
        io.U8(u.absorption);
    else
        u.absorption = 0;
    io.U8(u.spare23);
    io.U8(u.spare24);
    for (BYTE& b : u.elements1)
        io.U8(b);
    for (BYTE& b : u.elements2)
        io.U8(b);
    i16(u.number);
    io.U32(u.group);
}

// A logic record: an instant or a check of the mission's logic.
struct MapLogicRecord {
    static constexpr size_t ArgumentCount = 10;
    static constexpr size_t TextSize = 64;

    std::string name;
    int type = 0;
    DWORD number = 0; // by which pattern records name it
    DWORD extra = 0;  // a check's enabled word
    std::array<DWORD, ArgumentCount> values{};
    std::array<DWORD, ArgumentCount> kinds{};
    std::array<std::string, ArgumentCount> argumentNames;

    MapLogicRecord() = default;
    // From its values; kinds 0.
    MapLogicRecord(std::string name, int type, const std::array<DWORD, ArgumentCount>& values,
                   const std::array<std::string, ArgumentCount>& argumentNames, DWORD extra);

    bool operator==(const MapLogicRecord&) const = default;
};

template <class IO>
void TransferLogic(IO& io, MapLogicRecord& r) {
    io.Text(r.name, MapLogicRecord::TextSize);
    DWORD type = static_cast<DWORD>(r.type);
    io.U32(type);
    r.type = static_cast<int>(type);
    io.U32(r.number);
    io.U32(r.extra);
    for (DWORD& v : r.values)
        io.U32(v);
    for (DWORD& k : r.kinds)
        io.U32(k);
    for (std::string& s : r.argumentNames)
        io.Text(s, MapLogicRecord::TextSize);
}

// A pattern record: a trigger over check records and instant records, 46 words.
struct MapPattern {
    static constexpr size_t WordCount = 46;
    // Words 32 to 37: conditions 1 to 3 (two check record numbers each); 38 to 41: instant
    // record numbers; 42 to 44: the conditions' operators; 45: self-destruct.
    static constexpr size_t FirstCondition = 32;
    static constexpr size_t FirstInstant = 38;
    static constexpr size_t FirstOperator = 42;
    static constexpr size_t SelfDestruct = 45;

    std::array<DWORD, WordCount> words{};

    bool operator==(const MapPattern&) const = default;
};

template <class IO>
void TransferPattern(IO& io, MapPattern& p) {
    for (DWORD& w : p.words)
        io.U32(w);
}

// An item set: items a unit carries or wears, or that lie on the ground as a sack. Its members
// are three parallel arrays.
struct MapItemSet {
    std::vector<DWORD> codes;
    std::vector<WORD> worn;
    std::vector<DWORD> magic; // magic record numbers, 1-based; 0 none
    int carrier = 0;          // unit number; 0: on the ground
    DWORD x = 0;              // in 256ths of a cell, for a set on the ground
    DWORD y = 0;
    DWORD gold = 0;

    size_t MemberCount() const { return codes.size(); }
    // A member not worn and without magic.
    void AppendMember(DWORD code);

    bool operator==(const MapItemSet&) const = default;
};

inline constexpr size_t MapItemMemberSize = 10;

// The fixed part; the members follow (TransferMember). The count is the file's.
template <class IO>
void TransferItemSetHead(IO& io, MapItemSet& s, DWORD& memberCount, DWORD version) {
    io.U32(memberCount);
    DWORD carrier = static_cast<DWORD>(s.carrier);
    io.U32(carrier);
    s.carrier = static_cast<int>(carrier);
    io.U32(s.x);
    io.U32(s.y);
    if (version >= MapVersionItemSetGold)
        io.U32(s.gold);
    else
        s.gold = 0;
}

template <class IO>
void TransferMember(IO& io, DWORD& code, WORD& worn, DWORD& magic) {
    io.U32(code);
    io.U16(worn);
    io.U32(magic);
}

struct MapMagicEntry {
    WORD modifier = 0;
    DWORD value = 0;

    bool operator==(const MapMagicEntry&) const = default;
};

inline constexpr size_t MapMagicEntrySize = 6;

// A magic record: a cell special, a spellbook spell, a building's caster or an enchantment.
struct MapMagicRecord {
    DWORD firstWord = 0;
    // The item set whose member names the record (0-based), -1 none.
    int itemSet = -1;
    DWORD cellX = 0; // 0 together with cellY: not on a cell
    DWORD cellY = 0;
    WORD selector = 0;
    DWORD value = 0;
    WORD spell = 0;
    WORD power = 0;
    std::vector<MapMagicEntry> entries;

    bool operator==(const MapMagicRecord&) const = default;
};

template <class IO>
void TransferMagicHead(IO& io, MapMagicRecord& m, DWORD& entryCount, DWORD version) {
    if (version >= MapVersionMagicFirstWord)
        io.U32(m.firstWord);
    else
        m.firstWord = 0;
    io.U32(m.cellX);
    io.U32(m.cellY);
    io.U16(m.selector);
    io.U32(m.value);
    io.U16(m.spell);
    io.U16(m.power);
    io.U32(entryCount);
}

template <class IO>
void TransferMagicEntry(IO& io, MapMagicEntry& e) {
    io.U16(e.modifier);
    io.U32(e.value);
}
