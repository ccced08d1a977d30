// A scratch folder for one test, removed with everything in it when the test ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // A path below the folder; "/" separated.
    std::string operator/(std::string_view relative) const;
    // Writes a file below the folder, making its directories.
    std::string Write(std::string_view relative, std::string_view bytes) const;
    std::string Write(std::string_view relative, const std::vector<BYTE>& bytes) const;
    std::string MakeDir(std::string_view relative) const;
    // Writes a file at a full path.
    static void WriteTo(const std::string& path, std::string_view bytes);

private:
    std::string m_path;
};

std::vector<BYTE> ReadAll(const std::string& path);
// The game folder the build made from the sample data set.
std::string GameDir();
// The repository's folder, for files kept beside the sources (seed corpora, golden pictures).
std::string SourceDir();
bool Exists(const std::string& path);

} // namespace testing_support
