// Graphics catalogues from any registry text: whatever compiles is read by all four catalogue
// readers without a crash, and nothing they keep goes past its limits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/catalogue.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/files/registry.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser runs once per process, so the empty log hook is set before the first
    // input is compiled and is not set again for later ones.
    static const bool quiet = [] {
        SetCatalogueLogHook([](const char*) {});
        return true;
    }();
    (void)quiet;
    CRegistry reg;
    try {
        reg.CompileText(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const CRegException&) {
        return 0;
    }
    // Each reader has its own try block, so a registry error in one ends only that block and the
    // next reader still runs on the same registry.
    try {
        std::vector<std::unique_ptr<CUnitSpriteFile>> unitFiles;
        std::vector<std::unique_ptr<CUnitDesc>> units;
        ReadUnitEntries(reg, "fuzz", unitFiles, units);
        // The + 1 leaves room for slots 0 to MaxCatalogueId inclusive; a slot may be null, which
        // the loop skips.
        Check(units.size() <= size_t(MaxCatalogueId) + 1);
        for (const auto& u : units) {
            if (!u)
                continue;
            Check(u->paletteCount >= 0 && u->paletteCount <= MaxUnitPalettes);
            // A file of -1 passes on its own; any other value must index a non-null slot of
            // unitFiles. With two files, 0 and 1 can pass and 2 fails.
            Check(u->file == -1 || (u->file >= 0 && size_t(u->file) < unitFiles.size() &&
                                    unitFiles[size_t(u->file)]));
            Check(u->moveSequence.size() <= MaxFrameSequence);
            Check(u->infoPicture.size() <= InfoPictureMax);
        }
    } catch (const CRegException&) {
    }
    try {
        std::vector<std::unique_ptr<CObjectSpriteFile>> objectFiles;
        std::vector<std::unique_ptr<CObjectDesc>> objects;
        ReadObjectEntries(reg, "fuzz", objectFiles, objects);
        Check(objects.size() <= size_t(MaxObjectCount));
        for (const auto& o : objects)
            Check(!o || o->description.size() <= ObjectDescTextMax);
    } catch (const CRegException&) {
    }
    try {
        std::vector<std::unique_ptr<CProjectileSpriteFile>> shots;
        ReadProjectileEntries(reg, "fuzz", shots);
        Check(shots.size() <= size_t(MaxCatalogueId) + 1);
    } catch (const CRegException&) {
    }
    try {
        std::vector<std::unique_ptr<CStructureSpriteFile>> structures;
        ReadStructureEntries(reg, "fuzz", structures);
        for (const auto& s : structures) {
            if (!s || !s->animMask)
                continue;
            // Negative sizes are raised to 0 before the cast, as -1 would turn into a huge size_t
            // and make the bound meaningless. A 4 by 3 structure allows up to 12 mask entries, a
            // -1 by 3 one none.
            Check(s->animMask->size() <=
                  size_t(std::max(0, s->tileWidth)) * size_t(std::max(0, s->fullHeight)));
        }
    } catch (const CRegException&) {
    }
    return 0;
}
