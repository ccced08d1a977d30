/*
 * Makes a uniquely named folder for a test, writes files into it and removes the whole tree on
 * destruction; free functions read files and find the game data. A folder or file that can't be
 * made throws, while clean-up and Exists keep filesystem errors to themselves.
 */
#include "tests/support/tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the X's in place, so pattern then holds the real name. An unset or empty
    // TMPDIR falls back to /tmp.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvel-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("can't make a scratch folder");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string TempDir::operator/(std::string_view relative) const {
    return m_path + "/" + std::string(relative);
}

std::string TempDir::Write(std::string_view relative, std::string_view bytes) const {
    const std::string path = *this / relative;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // After a failed open this writes nothing and the stream stays bad, so the one check below
    // covers both.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("can't write " + path);
    return path;
}

std::string TempDir::Write(std::string_view relative, const std::vector<BYTE>& bytes) const {
    return Write(relative,
                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Unlike Write, this makes no directories: the parent must exist.
void TempDir::WriteTo(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("can't write " + path);
}

std::string TempDir::MakeDir(std::string_view relative) const {
    const std::string path = *this / relative;
    fs::create_directories(path);
    return path;
}

// A file that can't be opened gives an empty vector, just as an empty file does.
std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string GameDir() {
    const char* dir = std::getenv("TARVEL_GAME_DIR");
    if (!dir || !*dir)
        throw std::runtime_error("TARVEL_GAME_DIR is not set: run the tests through ctest");
    return dir;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

} // namespace testing_support
