/*
 * Gives fuzz targets a scratch folder that the game's file system searches before its archives.
 * UseGameFiles installs a new file system over that folder, and Put writes a file there and marks
 * its name as overridden in the current file system, so UseGameFiles has to come first. Original
 * reads through the same file system, so a target that wants an archive's own bytes must ask for
 * them before it puts a file of that name.
 */
#include "fuzz/fuzzfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "foundation/files/filesystem.h"
#include "platform/diskpath.h"
#include "platform/msgbox.h"

namespace fuzzfiles {
namespace {

// Lives as a function static, so the folder is removed at a normal exit; std::abort runs no
// destructors and leaves it on disk.
struct ScratchFolder {
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvelfuzzXXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

} // namespace

const std::string& Scratch() {
    static ScratchFolder folder;
    return folder.path;
}

void UseGameFiles(std::initializer_list<const char*> archives) {
    ReplaceFileSystem(std::make_unique<CFileSystem>(Scratch().c_str()));
    AddSearchPath(GameDir());
    for (const char* archive : archives)
        MountArchive(archive);
    platform::SetFatalHook([](const char* text) { throw Fatal{text ? text : ""}; });
}

bool Put(const std::string& gameName, std::string_view bytes) {
    const std::string folded = FoldPathCase(gameName);
    if (folded.empty() || folded.size() > 200 ||
        folded.find_first_of(std::string("/\0", 2)) != std::string::npos ||
        !platform::IsSafeRelativePath(folded) || folded.back() == '\\')
        return false;
    std::string disk = folded;
    for (char& c : disk)
        if (c == '\\')
            c = '/';
    const std::filesystem::path path = std::filesystem::path(Scratch()) / disk;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    TheFileSystem().MarkOverridden(folded.c_str());
    return true;
}

// Holds the old current folder as an open descriptor, so the destructor can return to it without
// its path.
InScratch::InScratch() : m_previous(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (m_previous < 0 || ::chdir(Scratch().c_str()) != 0)
        std::abort();
}

InScratch::~InScratch() {
    if (::fchdir(m_previous) != 0)
        std::abort();
    ::close(m_previous);
}

std::string Original(const char* gameName) {
    CResFile file;
    CFileException error;
    if (!file.Open(gameName, CFile::modeRead, &error))
        return {};
    std::string bytes(file.GetLength(), '\0');
    // Cuts the string to the bytes really read, which may be fewer than the file's length.
    bytes.resize(file.Read(bytes.data(), static_cast<UINT>(bytes.size())));
    return bytes;
}

// The pieces are views into data and live no longer than it does. With two parts, the bytes 02 00
// 41 42 43 give "AB" and "C".
std::vector<std::string_view> Split(const uint8_t* data, size_t size, size_t parts) {
    std::vector<std::string_view> out;
    const char* p = reinterpret_cast<const char*>(data);
    size_t left = size;
    for (size_t i = 0; i + 1 < parts; ++i) {
        size_t n = 0;
        if (left >= 2) {
            n = size_t(data[size - left]) | size_t(data[size - left + 1]) << 8;
            p += 2;
            left -= 2;
        } else {
            // A single byte left can't hold a length, so it is dropped and the remaining pieces
            // are empty.
            p += left;
            left = 0;
        }
        n = std::min(n, left);
        out.emplace_back(p, n);
        p += n;
        left -= n;
    }
    out.emplace_back(p, left);
    return out;
}

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace fuzzfiles
