// Builds resource archives: a directory tree of named files in the registry-tree layout, the
// node table right after the header, the files' bytes after it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

class CResWriter {
public:
    // Adds a file at a path inside the archive ("units\units.reg" or "units/units.reg").
    // Every component must be a storable name; false with a message otherwise.
    bool AddFile(std::string_view path, std::vector<BYTE> data, std::string* error);
    // Adds every regular file below a disk folder, names lower-cased.
    bool AddFolder(const std::string& diskDir, std::string* error);

    // The archive's bytes. Fails when the archive would pass 4 GB.
    bool Build(std::vector<BYTE>* out, std::string* error) const;
    // Writes beside the target and renames, so a failed run leaves no partial archive.
    bool WriteFile(const std::string& path, std::string* error) const;

    // Why a name can't be stored in an archive; empty when it can.
    static std::string CheckName(std::string_view name);

private:
    struct Dir {
        std::map<std::string, std::unique_ptr<Dir>> dirs;
        std::map<std::string, std::vector<BYTE>> files;
    };
    bool AddFolderTo(const std::string& diskDir, const std::string& inside, std::string* error);
    Dir m_root;
};
