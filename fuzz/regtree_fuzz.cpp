// Registry files: whatever the reader accepts must survive lookups, edits, compaction and a
// write that reads back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/files/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CRegistry reg;
    reg.SetRootName("fuzz.reg");
    CMemFile in(data, size);
    try {
        reg.Read(&in);
    } catch (const CRegException&) {
        return 0;
    }

    const RegNode& root = reg.Root();
    for (DWORD i = 0; i < root.size; ++i) {
        const RegRef section = reg.ChildRef(RegRoot, i);
        const std::string name(reg.Node(section).Name());
        reg.FindChild(RegRoot, name);
        reg.FindPath(("fuzz\\" + name).c_str());
        if (!reg.Node(section).IsSection())
            continue;
        for (DWORD k = 0; k < reg.Node(section).size; ++k)
            reg.FindChild(section, std::string(reg.Node(reg.ChildRef(section, k)).Name()));
    }

    // Data first: a growing block may compact, which moves nodes.
    const DWORD at = reg.AllocData(4);
    std::memcpy(reg.Data() + at, "abc", 4);
    RegRef added = reg.AddSection(nullptr, "Fuzz");
    if (added != RegNone) {
        const RegRef key = reg.InsertChild(&added, "Key");
        reg.Node(key).value = at;
        reg.Node(key).size = 4;
    }
    reg.CompactData();

    CMemFile out;
    reg.Write(&out);
    CRegistry back;
    out.SeekToBegin();
    try {
        back.Read(&out);
    } catch (const CRegException&) {
        std::abort(); // our own output must read back
    }
    return 0;
}
