// Resource archives: whatever the reader accepts, every entry it can reach reads in full.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/registry.h"

namespace {

// Descends depth first, building each entry's full backslash path from its parent's, since the
// lookup takes a path and not a node. The one buffer is passed down so that its storage is reused
// from entry to entry.
void Walk(const CRegistry& reg, RegRef section, const std::string& path, std::vector<BYTE>& buf) {
    const RegNode& s = reg.Node(section);
    for (DWORD i = 0; i < s.size; ++i) {
        const RegRef child = reg.ChildRef(section, i);
        const RegNode& node = reg.Node(child);
        const std::string childPath = path + "\\" + std::string(node.Name());
        if (node.IsSection()) {
            Walk(reg, child, childPath, buf);
            continue;
        }
        ResEntry entry;
        // A leaf the lookup does not report as found is passed over, so the length and offset are
        // used only after a found result.
        if (reg.FindArchiveEntry(childPath.c_str(), &entry) != ArchiveLookup::found)
            continue;
        buf.resize(entry.length);
        entry.file->Seek(static_cast<LONG>(entry.offset), CFile::begin);
        if (entry.file->Read(buf.data(), entry.length) != entry.length)
            std::abort(); // an accepted entry lies inside the archive
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CRegistry reg;
    try {
        reg.AttachArchive(std::make_unique<CMemFile>(data, size), "graphics.res");
    } catch (const CFileException&) {
        return 0;
    }
    std::vector<BYTE> buf;
    Walk(reg, RegRoot, "graphics", buf);
    ResEntry entry;
    // These fixed paths are looked up whatever the tree holds; the results are ignored.
    reg.FindArchiveEntry("graphics\\units\\units.reg", &entry);
    reg.FindArchiveEntry("graphics/a", &entry);
    return 0;
}
