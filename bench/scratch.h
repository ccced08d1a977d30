// A folder of the program's own in the temporary folder ($TMPDIR, else /tmp) for the files a
// benchmark writes: made with a name no other run has, and removed with everything in it when
// the program ends, so that two runs at once, or anything else in the temporary folder, never
// meet in it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bench {

class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix = "tarvel-bench") {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec)
            base = "/tmp";
        std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no folder of the benchmark's own in " + base.string());
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // A path inside the folder.
    std::string File(std::string_view name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// The program's folder: made at the first call, removed when the program ends.
inline const ScratchFolder& ProgramScratch() {
    static const ScratchFolder folder;
    return folder;
}

} // namespace bench
