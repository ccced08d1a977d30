// The saved games of the start folder as the load and save dialogs see them: the names that
// take part (game, four digits, .sav, in any case), their listing newest first, the description
// each file carries, and the name a new save takes.
//
// Saved games are files players exchange: a file's description is read only where its header
// places it inside the file, and is cut at its terminator or at 255 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The auto-save written at a battle's start.
inline constexpr int AutoSaveNumber = 9999;
inline constexpr const char* AutoSaveName = "game9999.sav";
// The description's room in a saved game: 256 bytes, the last always a terminator.
inline constexpr size_t SavedDescriptionSize = 256;

// The number of a saved game's name (game0000.sav .. game9999.sav, any case), or -1 for any
// other name.
int SaveFileNumber(std::string_view name);
inline bool IsSaveFileName(std::string_view name) {
    return SaveFileNumber(name) >= 0;
}

struct SavedGameFile {
    std::string name;
    std::filesystem::file_time_type written;
};

// The regular files of the folder whose names are saved games' (the auto-save only with
// includeAutoSave), newest first; files written at the same time by name.
std::vector<SavedGameFile> ListSaveGames(const std::filesystem::path& folder, bool includeAutoSave);
// The same for the current folder.
std::vector<SavedGameFile> ListSaveGames(bool includeAutoSave);

// A saved game's description from the file's bytes, read through `read` (offset, buffer,
// count; the count read back) from a file of `length` bytes: the magic "Tsg&", then the
// description's offset (u32), which must leave the whole 256 bytes inside the file. False for
// any other file.
using SavedGameRead = std::function<size_t(uint64_t offset, void* buffer, size_t count)>;
bool ReadSavedDescription(uint64_t length, const SavedGameRead& read, std::string* description);
bool ReadSavedDescription(std::span<const std::byte> file, std::string* description);
// The description of the file at path; false when it can't be read or is not a saved game.
bool ReadSavedDescription(const std::filesystem::path& path, std::string* description);

// The name a new save takes: "game" and the smallest number from 0 that none of the names
// has, never the auto-save's; "" when every number is taken.
std::string NewSaveFileName(const std::vector<std::string>& names);
