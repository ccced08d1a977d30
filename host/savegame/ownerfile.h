// The owner file beside a saved game (the save's name + ".own"): for each human player of the
// saved game its name, the login it played under and its character id, which the saved game
// itself does not keep. A host that loads the game binds each player back to its login.
//
// Bytes (integers little-endian): "Tow1", the record count (DWORD, at most kMaxOwners), then
// per record the name's length (BYTE, 1 or more) and bytes, the login's length (BYTE) and
// bytes, and the two words of the character id (DWORD each). Nothing follows the last record;
// no name comes twice.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace ownerfile {

inline constexpr char kMagic[4] = {'T', 'o', 'w', '1'};
inline constexpr const char* kExtension = ".own";
inline constexpr std::size_t kMaxOwners = 255;
inline constexpr std::size_t kMaxText = 255;
// No well-formed file is larger.
inline constexpr std::size_t kMaxFileBytes = 8 + kMaxOwners * (2 + 2 * kMaxText + 8);

struct Owner {
    std::string name;
    std::string login; // "" when the player played without one
    std::array<DWORD, 2> characterId{};
    bool operator==(const Owner&) const = default;
};

// The owner file's program path for a saved game's.
std::string PathFor(const std::string& savePath);

// The file's bytes; false (with the reason) when a name is empty, a name or login is longer
// than kMaxText, a name comes twice, or there are more than kMaxOwners.
bool Build(const std::vector<Owner>& owners, std::vector<BYTE>& bytes, std::string* error);
// The records of the bytes; false with the reason for anything Build would not make.
bool Parse(std::span<const BYTE> bytes, std::vector<Owner>& owners, std::string* error);

enum class ReadResult { ok, missing, damaged };
// Reads and parses the file at the program path: missing when there is no such file, damaged
// (with the reason) when it can't be read or is not well formed.
ReadResult Read(const std::string& path, std::vector<Owner>& owners, std::string* error);

} // namespace ownerfile
