// Hero files: one hero a file, "game%04d.chr", all values little-endian.
//
//   0   "TvCh"                      76  record flags (bit 0: short record)
//   4   creation stamp (8 bytes)    80  hero flags (0x40 mage, 0x80 female)
//   12  name (32 bytes)             84  Body, Reaction, Mind, Spirit, Skill, Face (i32), server id
//   44  second text (32 bytes)      112 the first 28 bytes of the reserved block
//
// A short record ends there (140 bytes). A full record goes on with the host values (4 x i32),
// a spare value, the quick keys, the header's values from Body to the server id and the first
// 4 reserved bytes again (56 bytes at 140); the display unit's hit-point group (16 bytes at
// 196), characteristics (32 at 212), name group (16 at 244) and the group from its second name
// (16 at 260, overlapping the name group and the hit-point group by 4 bytes each); the unit's
// kind and face (u32 each); the reserved block (32); the quick keys; twelve item slot markers
// (u32, non-zero for a held item); one item record for each marked slot (the client item's
// hero-file form); the number of host data words (u32) and the words.
//
// What is read again later wins: the second copies of the header's values, and of the unit's
// bytes where its groups overlap. Writing writes the same value in every place.
//
// A hero file comes from outside (players copy them): every read is bounded by the file, and a
// file that ends early, counts more than it holds or more host data than a message carries is
// refused with the reason.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "battle/clientitem.h"
#include "platform/wintypes.h"

class CFile;
class CUnit;

inline constexpr char HeroFileMagic[4] = {'T', 'v', 'C', 'h'};
// Record flags: only the header is stored (the display unit is rebuilt from it); the hero
// was completed on the hero creation screen.
inline constexpr DWORD HeroRecordShort = 0x1;
inline constexpr DWORD HeroRecordCompleted = 0x4;
// Hero flags.
inline constexpr DWORD HeroFlagsMage = 0x40;
inline constexpr DWORD HeroFlagsFemale = 0x80;

inline constexpr size_t HeroTextSize = 32;
inline constexpr size_t HeroReservedSize = 32;
inline constexpr size_t HeroItemSlots = 12;
inline constexpr size_t HeroUnitNameSize = 12;
// Where the fields that are read or patched alone lie.
inline constexpr size_t HeroNameOffset = 12;
inline constexpr size_t HeroRecordFlagsOffset = 76;
inline constexpr size_t HeroServerIdOffset = 108;
inline constexpr size_t HeroShortSize = 140;
inline constexpr size_t HeroUnitNameOffset = 244;
inline constexpr size_t HeroItemsOffset = 368;
// The most host data words a file may hold: what one hero-data message carries.
inline constexpr size_t HeroHostDataLimit = 65536;

// The display unit's bytes a full hero file keeps, in the unit's order from its name on:
//   0  name (12)        12 second name (12)
//   24 hit points, the next value, maximum hit points, sight, speed, load (i16 each),
//      experience (i32)
//   40 Body, Mind, Spirit, Reaction (u8), mana, maximum mana, a spare word (u16), absorption,
//      monster mark (u8), defence, attack (u16), damage minimum and span (u8), the five skills,
//      the five resistances, life state, NPC number, price A, price B (u8)
struct CHeroUnitImage {
    static constexpr size_t Size = 72;
    // The file's groups as windows onto the bytes.
    static constexpr size_t HitPointGroup = 24;
    static constexpr size_t Characteristics = 40;
    static constexpr size_t NameGroup = 0;
    static constexpr size_t SecondNameGroup = 12;
    std::array<BYTE, Size> bytes{};
    bool operator==(const CHeroUnitImage&) const = default;
};
CHeroUnitImage UnitImageOf(const CUnit& unit);
void ApplyUnitImage(const CHeroUnitImage& image, CUnit& unit);

// One hero file as it lies on disk.
struct CHeroFile {
    ULONGLONG stamp = 0;
    std::array<char, HeroTextSize> name{};
    std::array<char, HeroTextSize> text{};
    DWORD recordFlags = HeroRecordShort;
    DWORD heroFlags = 0;
    LONG body = 0;
    LONG reaction = 0;
    LONG mind = 0;
    LONG spirit = 0;
    LONG skill = 0;
    LONG face = 0;
    DWORD serverId = 0;
    std::array<BYTE, HeroReservedSize> reserved{};
    // The rest belongs to full records.
    std::array<LONG, 4> hostValues{};
    DWORD spareValue = 0;
    DWORD quickKeys = 0xFFFFFFFF;
    CHeroUnitImage unit;
    DWORD unitKind = 0;
    DWORD unitFace = 0;
    std::array<std::optional<CClientItem>, HeroItemSlots> items;
    std::vector<WORD> hostData;

    bool IsShort() const { return (recordFlags & HeroRecordShort) != 0; }
};

// Reads a hero file from the file's position; false with the reason when it is not a whole
// hero file (the record is then not to be used). File exceptions pass.
bool ReadHeroFile(CFile& file, CHeroFile* hero, std::string* why);
bool ParseHeroFile(std::span<const BYTE> bytes, CHeroFile* hero, std::string* why);
// A short record writes its header only; a full one everything, the marked slots' records
// as they are.
void WriteHeroFile(CFile& file, const CHeroFile& hero);
std::vector<BYTE> HeroFileBytes(const CHeroFile& hero);

// "game%04d.chr" (more digits for numbers from 10000).
std::string HeroFileName(DWORD number);
// The number of a name "game" + four decimal digits + ".chr" (in any case); none for any other
// name.
std::optional<DWORD> HeroFileNumber(std::string_view fileName);
// A text field's characters up to its first zero, at most its size less one (the field keeps
// a zero at its end).
std::string FieldText(std::span<const char> field);
// The text into the field, cut to its size less one, zeros after it.
void SetFieldText(std::span<char> field, std::string_view text);
