// Unit palette files: the human palettes and the two palettes of a unit read from any bytes;
// the unit catalogue loads with them or is refused with a file exception and keeps nothing.
// Input: human.pal and palette.pal (lengths first), then palette2.pal.
#include <cstdint>
#include <string>

#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/files/registry.h"
#include "fuzz/fuzzfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (fuzzfiles::UseGameFiles({"graphics.res"}), true);
    (void)ready;
    const auto parts = fuzzfiles::Split(data, size, 3);
    fuzzfiles::Put("graphics\\units\\humans\\human.pal", parts[0]);
    fuzzfiles::Put("graphics\\units\\monsters\\wolf\\palette.pal", parts[1]);
    fuzzfiles::Put("graphics\\units\\monsters\\wolf\\palette2.pal", parts[2]);
    try {
        LoadUnitCatalogue();
    } catch (const CFileException&) {
        fuzzfiles::Check(HumanPalettes.empty() || HumanPaletteData.size() == 16 * 1024);
        FreeUnitCatalogue();
        return 0;
    }
    fuzzfiles::Check(HumanPaletteData.size() == 16 * 1024);
    for (int i = 0; i < HumanPaletteCount; ++i)
        fuzzfiles::Check(GetHumanPalette(i) != nullptr);
    RebuildHumanPalettes();
    FreeUnitCatalogue();
    return 0;
}
