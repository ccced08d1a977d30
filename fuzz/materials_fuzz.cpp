// The materials: a material.reg (from its text form) and a main\id file load into the code
// page, the lens table and sixteen material folders, or are refused with an exception.
// Input: the id file (length first), then the registry text.
#include <cstdint>
#include <string>

#include "foundation/core/gameglobals.h"
#include "foundation/files/registry.h"
#include "fuzz/fuzzfiles.h"
#include "platform/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (fuzzfiles::UseGameFiles(), true);
    (void)ready;
    const auto parts = fuzzfiles::Split(data, size, 2);
    CRegistry reg;
    try {
        reg.CompileText(std::string(parts[1]));
    } catch (const CRegException&) {
        return 0;
    }
    CMemFile compiled;
    reg.Write(&compiled);
    const std::vector<BYTE>& bytes = compiled.Data();
    fuzzfiles::Put("graphics\\units\\material.reg",
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    fuzzfiles::Put("main\\id", parts[0]);
    try {
        LoadMaterials();
    } catch (const CRegException&) {
        return 0;
    } catch (const CFileException&) {
        return 0;
    }
    fuzzfiles::Check(MaterialPaths.size() == 16 && LensTable != nullptr);
    return 0;
}
