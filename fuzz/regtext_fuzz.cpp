// Registry text form: whatever compiles writes a file that reads back, and every key shows as
// text in any buffer size.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/files/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CRegistry reg;
    reg.SetRootName("fuzz.reg");
    try {
        reg.CompileText(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const CRegException&) {
        return 0;
    }
    std::vector<std::string> sections;
    reg.GetSectionNameArray(sections);
    char buf[16];
    for (const std::string& section : sections) {
        const RegRef s = reg.FindChild(RegRoot, section);
        if (s == RegNone || !reg.Node(s).IsSection())
            continue;
        for (DWORD i = 0; i < reg.Node(s).size; ++i) {
            const std::string key(reg.Node(reg.ChildRef(s, i)).Name());
            for (UINT n : {1u, 2u, 7u, 16u})
                reg.GetValueText(section.c_str(), key.c_str(), "", buf, n);
        }
    }
    reg.GetSectionNames(buf, sizeof buf);

    CMemFile out;
    reg.Write(&out);
    out.SeekToBegin();
    CRegistry back;
    try {
        back.Read(&out);
    } catch (const CRegException&) {
        std::abort(); // a compiled tree must write a readable file
    }
    return 0;
}
