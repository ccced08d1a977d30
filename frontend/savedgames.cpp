/*
 * Recognises saved games by file name, lists them, reads the description out of a file and picks a
 * free name for a new save. Listing and naming both rest on SaveFileNumber. The listing does not
 * open the files, so a listed one may still fail ReadSavedDescription. The span and path forms of
 * that function just supply a reader; the checks are in the form that takes one.
 */
#include "frontend/savedgames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "platform/diskpath.h"

namespace {

constexpr char kMagic[4] = {'T', 's', 'g', '&'};
constexpr size_t kHeadSize = 8;

// lower must already be in lower case. The cast is needed because tolower is undefined for
// negative char values.
bool SameLetters(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i])
            return false;
    return true;
}

} // namespace

// The length is tested first because substr(8) throws on a name shorter than eight characters.
// "Game0042.SAV" gives 42.
int SaveFileNumber(std::string_view name) {
    // "game" + four digits + ".sav"
    if (name.size() != 12 || !SameLetters(name.substr(0, 4), "game") ||
        !SameLetters(name.substr(8), ".sav"))
        return -1;
    int number = 0;
    for (size_t i = 4; i < 8; ++i) {
        const char c = name[i];
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::vector<SavedGameFile> ListSaveGames(const std::filesystem::path& folder,
                                         bool includeAutoSave) {
    std::vector<SavedGameFile> files;
    std::error_code error;
    // A folder that can't be opened gives an empty list; an error during the walk ends it with the
    // files found so far.
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        const int number = SaveFileNumber(name);
        if (number < 0 || (!includeAutoSave && number == AutoSaveNumber))
            continue;
        // Its own error code, so that one unreadable entry is skipped without ending the loop,
        // which stops on error.
        std::error_code kind;
        if (!it->is_regular_file(kind))
            continue;
        std::error_code timeError;
        const auto written = it->last_write_time(timeError);
        // A file whose time can't be read gets the earliest time and so sorts last.
        files.push_back({name, timeError ? std::filesystem::file_time_type::min() : written});
    }
    std::sort(files.begin(), files.end(), [](const SavedGameFile& a, const SavedGameFile& b) {
        if (a.written != b.written)
            return a.written > b.written;
        return a.name < b.name;
    });
    return files;
}

std::vector<SavedGameFile> ListSaveGames(bool includeAutoSave) {
    return ListSaveGames(platform::GetCurrentDirectoryPath(), includeAutoSave);
}

bool ReadSavedDescription(uint64_t length, const SavedGameRead& read, std::string* description) {
    std::array<unsigned char, kHeadSize> head{};
    if (length < kHeadSize || read(0, head.data(), head.size()) != head.size())
        return false;
    if (std::memcmp(head.data(), kMagic, sizeof kMagic) != 0)
        return false;
    // The offset is stored low byte first: 08 01 00 00 is 264, and the file must then hold at
    // least 264 + 256 = 520 bytes. The test for offset > length comes before the subtraction,
    // which would otherwise wrap around.
    const uint64_t offset = uint64_t(head[4]) | uint64_t(head[5]) << 8 | uint64_t(head[6]) << 16 |
                            uint64_t(head[7]) << 24;
    // The description lies after the header and wholly inside the file.
    if (offset < kHeadSize || offset > length || length - offset < SavedDescriptionSize)
        return false;
    std::array<char, SavedDescriptionSize> text{};
    if (read(offset, text.data(), text.size()) != text.size())
        return false;
    // The last byte is not looked at, so a text without a terminator is cut at 255 characters. A
    // null description just asks whether the file is valid.
    if (description)
        description->assign(text.data(), strnlen(text.data(), SavedDescriptionSize - 1));
    return true;
}

bool ReadSavedDescription(std::span<const std::byte> file, std::string* description) {
    return ReadSavedDescription(
        file.size(),
        [file](uint64_t offset, void* buffer, size_t count) -> size_t {
            // Keeps the subtraction below from wrapping; a read reaching past the end is
            // shortened, which the caller takes as failure.
            if (offset > file.size())
                return 0;
            const size_t n = std::min<uint64_t>(count, file.size() - offset);
            std::memcpy(buffer, file.data() + offset, n);
            return n;
        },
        description);
}

bool ReadSavedDescription(const std::filesystem::path& path, std::string* description) {
    std::error_code error;
    const uintmax_t length = std::filesystem::file_size(path, error);
    if (error)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    return ReadSavedDescription(
        length,
        [&in](uint64_t offset, void* buffer, size_t count) -> size_t {
            // A short read leaves the stream in a failed state, in which seekg would not move, so
            // it is cleared first.
            in.clear();
            in.seekg(static_cast<std::streamoff>(offset));
            if (!in)
                return 0;
            in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
            return static_cast<size_t>(in.gcount());
        },
        description);
}

// Numbers are compared, not texts, so letter case does not matter. With 0, 1 and 3 taken the
// result is "game0002.sav".
std::string NewSaveFileName(const std::vector<std::string>& names) {
    std::set<int> taken;
    for (const std::string& name : names)
        if (const int number = SaveFileNumber(name); number >= 0)
            taken.insert(number);
    for (int n = 0; n < AutoSaveNumber; ++n)
        if (!taken.count(n)) {
            char name[16];
            std::snprintf(name, sizeof name, "game%04d.sav", n);
            return name;
        }
    return {};
}
