// The hall of fame's file, "famehall.dat": a 32-bit count, then each entry as the length of its
// name + 1, the name and its NUL, the score and two further values (all integers 32-bit
// little-endian, names in the game's 8-bit character set).
//
// Players copy the file between machines: the reader checks the count against the hall's ten
// places and every length against its limit and the bytes there are, and refuses the file
// whole with its reason. The file lives in the player's data folder and is written beside
// itself and renamed over the old one, so a failed write leaves the old hall.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// One hero of the hall.
struct CFameEntry {
    std::string name;
    int score = 0;
    // Written back as read; 0 in the entries the game makes.
    int second = 0;
    int third = 0;

    void CopyFrom(const CFameEntry& other) { *this = other; }
    bool operator==(const CFameEntry&) const = default;
};

// The hall holds at most this many heroes.
inline constexpr int kFameLimit = 10;
// A name is at most this long (without its NUL).
inline constexpr size_t kFameNameLength = 1023;
inline constexpr const char* kFameHallFileName = "famehall.dat";

std::vector<BYTE> FameHallBytes(const std::vector<CFameEntry>& entries);
// False, with the reason and the entries untouched, for a file that can't be right: shorter
// than its count and lengths promise, a count below 0 or above the hall's ten places, a name
// length below 1 or above 1024, a name without its NUL; bytes after the last entry too.
bool ParseFameHall(std::span<const BYTE> bytes, std::vector<CFameEntry>* entries,
                   std::string* error);

// Where the hall lives: "famehall.dat" in the player's data folder.
std::string FameHallPath();
// The installation's own "famehall.dat" (the current folder's), read while the data folder has
// none yet.
std::string InstalledFameHallPath();

// Writes the bytes beside the file, syncs them and renames them over it (making the folder
// when needed). False, with the reason, when the file was not replaced; the old one is whole.
bool WriteFileReplacing(const std::string& path, std::span<const BYTE> bytes, std::string* error);
