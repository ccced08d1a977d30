/*
 * Fills two tables indexed by ID, one of projectile and one of structure descriptors, from
 * registry files, and holds the palettes and smoke sets that go with the projectiles. A load frees
 * the old table, reads the declared count and walks the numbered sections; each becomes a
 * descriptor through ReadCatalogueEntry, which turns a refused entry into null, and goes to the
 * slot of its ID. Only descriptions are read at that point: the sprite files of a projectile wait
 * for its Load. Freeing a table destroys its descriptors, so pointers from the lookup functions
 * must not be kept across a reload.
 */
#include "foundation/catalogues/artcatalogue.h"

#include <algorithm>
#include <array>

#include "foundation/catalogues/catalogue.h"
#include "foundation/core/loadpump.h"
#include "foundation/files/registry.h"

std::vector<std::unique_ptr<CProjectileSpriteFile>> ProjectileDescs;
std::vector<std::unique_ptr<CStructureSpriteFile>> StructureDescs;
std::unique_ptr<CGamePalette> ProjectilePalettes[2];
std::unique_ptr<CA16> SmokeSprites[2];

namespace {

const char kProjectileCatalogue[] = "graphics\\projectiles\\projectiles.reg";
const char kStructureCatalogue[] = "graphics\\structures\\structures.reg";
const char* const kProjectilePaletteFiles[2] = {"graphics\\projectiles\\projectiles.pal",
                                                "graphics\\projectiles\\projectile_.pal"};

std::unique_ptr<CProjectileSpriteFile> ReadProjectile(const CRegistry& reg,
                                                      const std::string& section) {
    const char* s = section.c_str();
    // A missing key gives an empty text here and is refused only after the ID check, so an entry
    // lacking both is logged for its ID.
    const std::string file = ReadCatalogueText(reg, s, "File", "", 255);
    const int a16 = reg.GetInt(s, "A16", 0);
    auto d = std::make_unique<CProjectileSpriteFile>(file.c_str(), a16);
    d->phases = reg.GetInt(s, "Phases", -1);
    d->id = reg.GetInt(s, "ID", -1);
    CheckCatalogueId(d->id);
    if (file.empty())
        throw CatalogueBadEntry{"it has no \"File\""};
    d->rotationPhases = reg.GetInt(s, "RotationPhases", 16);
    d->width = reg.GetInt(s, "Width", 64);
    d->height = reg.GetInt(s, "Height", 64);
    d->sfx = reg.GetInt(s, "SFX", 0);
    d->ownPalette = reg.GetInt(s, "Palette", 0);
    d->homing = reg.GetInt(s, "Homing", 0);
    d->flip = reg.GetInt(s, "Flip", 0);
    return d;
}

std::unique_ptr<CStructureSpriteFile> ReadStructure(const CRegistry& reg, const char* logName,
                                                    const std::string& section) {
    const char* s = section.c_str();
    const std::string file = ReadCatalogueText(reg, s, "File", "", 255);
    auto d = std::make_unique<CStructureSpriteFile>(file.c_str());
    d->id = reg.GetInt(s, "ID", -1);
    CheckCatalogueId(d->id);
    if (file.empty())
        throw CatalogueBadEntry{"it has no \"File\""};
    // The -1 defaults mark sizes the entry doesn't give. They are not refused, so a stored
    // descriptor can still carry them.
    d->tileWidth = reg.GetInt(s, "TileWidth", -1);
    d->tileHeight = reg.GetInt(s, "TileHeight", -1);
    d->fullHeight = reg.GetInt(s, "FullHeight", -1);
    d->phases = reg.GetInt(s, "Phases", -1);
    d->selectionX1 = reg.GetInt(s, "SelectionX1", -1);
    d->selectionY1 = reg.GetInt(s, "SelectionY1", -1);
    d->selectionX2 = reg.GetInt(s, "SelectionX2", -1);
    d->selectionY2 = reg.GetInt(s, "SelectionY2", -1);
    d->shadowY = reg.GetInt(s, "ShadowY", 0);
    // A structure with one phase or none keeps an empty sequence, a sequenceLength of 0 and a null
    // animMask, whatever its animation keys say.
    if (d->phases > 1) {
        std::vector<DWORD> times, frames;
        if (!reg.GetDWordArray(s, "AnimTime", times))
            times.clear();
        if (!reg.GetDWordArray(s, "AnimFrame", frames))
            frames.clear();
        // An array that is missing was cleared above, which leaves no pairs and so an empty
        // sequence. With times 2, 3 and frames 0, 1 the sequence is 0 0 1 1 1 and its length 5. A
        // sequence that is cut is only logged; the entry stays usable.
        if (!BuildFrameSequence(times, frames, d->sequence))
            CatalogueLog(std::string(logName) + ": [" + section +
                         "] the sequence of \"AnimTime\" is cut to " +
                         std::to_string(MaxFrameSequence) + " frames");
        d->sequenceLength = int(d->sequence.size());
        std::string mask = reg.GetString(s, "AnimMask", "");
        if (!mask.empty()) {
            // One character a tile of tile width x full height; a longer mask is cut.
            const LONGLONG tiles = std::max<LONGLONG>(0, LONGLONG(d->tileWidth)) *
                                   std::max<LONGLONG>(0, LONGLONG(d->fullHeight));
            // The product is taken in 64 bits, and negative sizes count as 0, so the -1 defaults
            // can't make a positive tile count. A structure 2 wide with a full height of 3 has 6
            // tiles: a mask of 8 characters loses its last 2. A shorter mask is not padded, so its
            // length can be less than the tile count.
            if (LONGLONG(mask.size()) > tiles) {
                CatalogueLog(std::string(logName) + ": [" + section + "] \"AnimMask\" of " +
                             std::to_string(mask.size()) + " characters is cut to " +
                             std::to_string(tiles));
                mask.resize(size_t(tiles));
            }
            // Counted after the cut, so that the number agrees with the mask that is stored.
            d->animatedTiles =
                int(std::count_if(mask.begin(), mask.end(), [](char c) { return c != '-'; }));
            // The mask can be empty here, when it was cut to 0 tiles; the pointer is then set but
            // the string has no characters.
            d->animMask = std::make_unique<std::string>(std::move(mask));
        }
    }
    // Too long a text throws, which drops the whole structure rather than shortening the text.
    // This can happen after the lines about a cut sequence or mask were logged.
    d->picture = ReadCatalogueText(reg, s, "Picture", "", StructurePictureMax);
    d->indestructible = reg.GetInt(s, "Indestructible", 0);
    d->description = ReadCatalogueText(reg, s, "DescText", "", StructureDescTextMax);
    d->variableSize = reg.GetInt(s, "VariableSize", 0);
    d->usable = reg.GetInt(s, "Usable", 0);
    d->flat = reg.GetInt(s, "Flat", 0);
    d->lightRadius = reg.GetInt(s, "LightRadius", 0);
    d->lightPulse = reg.GetInt(s, "LightPulse", 0);
    return d;
}

template <class T>
T* At(const std::vector<std::unique_ptr<T>>& v, int i) {
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    // Holes in the table give null just as indexes past its end do.
    return i >= 0 && size_t(i) < v.size() ? v[size_t(i)].get() : nullptr;
}

} // namespace

// --- Projectiles

void CProjectileSpriteFile::Load() {
    // The flag, not the pointers, decides whether files are read, so Unload has to clear it for a
    // later Load to work.
    if (loaded)
        return;
    const std::string base = "graphics\\projectiles\\" + fileName;
    if (a16) {
        sprites = std::make_unique<CA16>((base + ".16a").c_str());
        // This kind has no shadow set, so code that draws shadows must expect null here.
        shadows.reset();
        if (ownPalette)
            sprites->BuildPalette(16, CGamePalette::Opacity, FALSE);
    } else {
        sprites = std::make_unique<CSprite256>((base + ".256").c_str());
        shadows = std::make_unique<CSprite256>((base + "b.256").c_str());
        if (ownPalette) {
            sprites->BuildPalette(16, CGamePalette::Bright, TRUE);
            shadows->BuildPalette(16, CGamePalette::Bright, TRUE);
        }
    }
    loaded = TRUE;
}

// Destroys both sets, so raw pointers to them end here. The descriptor's own values stay, and Load
// can read the files again from fileName.
void CProjectileSpriteFile::Unload() {
    sprites.reset();
    shadows.reset();
    loaded = FALSE;
}

// The table keeps ownership. Null means that the ID is outside the table or that no usable entry
// had it.
CProjectileSpriteFile* GetProjectileDesc(int id) {
    return At(ProjectileDescs, id);
}

void ReadProjectileEntries(const CRegistry& reg, const char* logName,
                           std::vector<std::unique_ptr<CProjectileSpriteFile>>& descs) {
    descs.clear();
    const int count = ReadCatalogueCount(reg, logName, "Count", MaxCatalogueCount);
    for (int i = 0; i < count; ++i) {
        PumpLoading();
        // The number in the section name only finds the section; the slot comes from "ID". If
        // [Projectile0] has ID 7 and is the first entry stored, the table grows to 8 slots, with 0
        // to 6 null.
        const std::string section = "Projectile" + std::to_string(i);
        auto d = ReadCatalogueEntry(logName, section, [&] { return ReadProjectile(reg, section); });
        if (d) {
            // Copied out first: the order in which arguments are evaluated isn't fixed, so d->id
            // in the same call as std::move(d) could read through an emptied pointer.
            const int id = d->id;
            StoreCatalogueEntry(logName, section, id, std::move(d), descs);
        }
    }
}

void LoadProjectileCatalogue() {
    FreeProjectileCatalogue();
    {
        // The inner block ends the registry's life before the palette files are read.
        CRegistry reg(kProjectileCatalogue);
        ReadProjectileEntries(reg, kProjectileCatalogue, ProjectileDescs);
    }
    // Either both palettes are built or nothing stays loaded: a failure on the second file also
    // drops the first palette and the descriptors already read, then passes the exception on to
    // the caller.
    try {
        for (int i = 0; i < 2; ++i) {
            std::array<BYTE, SourcePaletteBytes> raw;
            ReadGameFileBytes(kProjectilePaletteFiles[i], PaletteFileOffset, raw.data(),
                              raw.size());
            ProjectilePalettes[i] = std::make_unique<CGamePalette>();
            ProjectilePalettes[i]->Build(raw.data(), 16, CGamePalette::Bright, FALSE);
        }
    } catch (...) {
        FreeProjectileCatalogue();
        throw;
    }
    for (int i = 0; i < 2; ++i) {
        const std::string name =
            "graphics\\projectiles\\smoke" + std::to_string(i) + "\\sprites.16a";
        SmokeSprites[i] = std::make_unique<CA16>(name.c_str());
        SmokeSprites[i]->BuildPalette(16, CGamePalette::Opacity, FALSE);
    }
}

// Also run at the start of each load, so it must cope with tables and pointers that are already
// empty.
void FreeProjectileCatalogue() {
    ProjectileDescs.clear();
    for (auto& p : ProjectilePalettes)
        p.reset();
    for (auto& s : SmokeSprites)
        s.reset();
}

// --- Structures

CStructureSpriteFile* GetStructureDesc(int id) {
    return At(StructureDescs, id);
}

void ReadStructureEntries(const CRegistry& reg, const char* logName,
                          std::vector<std::unique_ptr<CStructureSpriteFile>>& descs) {
    descs.clear();
    const int count = ReadCatalogueCount(reg, logName, "Count", MaxCatalogueCount);
    for (int i = 0; i < count; ++i) {
        PumpLoading();
        const std::string section = "Structure" + std::to_string(i);
        // Unlike the projectile reader, ReadStructure also gets the log name, because it logs cut
        // sequences and masks itself without refusing the entry.
        auto d = ReadCatalogueEntry(logName, section,
                                    [&] { return ReadStructure(reg, logName, section); });
        if (d) {
            const int id = d->id;
            StoreCatalogueEntry(logName, section, id, std::move(d), descs);
        }
    }
}

void LoadStructureCatalogue() {
    // Freed before the registry is opened, so a catalogue that can't be opened leaves the table
    // empty rather than holding the old entries.
    FreeStructureCatalogue();
    CRegistry reg(kStructureCatalogue);
    ReadStructureEntries(reg, kStructureCatalogue, StructureDescs);
}

void FreeStructureCatalogue() {
    StructureDescs.clear();
}
