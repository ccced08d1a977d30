// The projectile and structure catalogues: graphics\projectiles\projectiles.reg and
// graphics\structures\structures.reg, both [Global] "Count" and sections "Projectile<i>" /
// "Structure<i>" stored at their "ID". Sprite sets load on first use (Load does nothing once
// loaded). The projectile catalogue also loads the two projectile palettes and the two smoke
// sets of the missile trails.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/catalogues/spritesetpair.h"
#include "foundation/graphics/gamebitmap.h"
#include "platform/wintypes.h"

class CRegistry;

// Longest "Picture" and "DescText" of a structure (fields of 16 and 32 bytes).
inline constexpr size_t StructurePictureMax = 15;
inline constexpr size_t StructureDescTextMax = 31;

class CProjectileSpriteFile {
public:
    CProjectileSpriteFile() = default;
    // name: "File" of the entry (below graphics\projectiles\); a16 the "A16" value.
    CProjectileSpriteFile(const char* name, int a16) : fileName(name), a16(a16) {}
    CProjectileSpriteFile(const CProjectileSpriteFile&) = delete;
    CProjectileSpriteFile& operator=(const CProjectileSpriteFile&) = delete;

    // With "A16" set a .16a set and no shadow set, else a .256 set and its "b.256" set. With
    // "Palette" set the sets get their own colour tables (.16a: 16 levels, mode 4, no tint;
    // .256: both sets 16 levels, mode 2, tinted); the others are drawn through the projectile
    // palettes. A missing or bad file ends the program.
    void Load();
    void Unload();
    std::string DumpText() const { return "CProjectileSpriteFile " + fileName; }

    std::unique_ptr<CSprite256> sprites; // a CA16 when a16 is set
    std::unique_ptr<CSprite256> shadows;
    std::string fileName;
    int phases = -1;
    int id = -1;
    int rotationPhases = 16;
    int width = 64;
    int height = 64;
    int sfx = 0;
    int ownPalette = 0;
    int homing = 0;
    int flip = 0;
    int a16 = 0;
    BOOL loaded = FALSE;
};

class CStructureSpriteFile : public CSpriteSetPair {
public:
    CStructureSpriteFile() = default;
    // name: "File" of the entry; the path is graphics\structures\ + name.
    explicit CStructureSpriteFile(const char* name)
        : CSpriteSetPair(std::string("graphics\\structures\\") + name) {}

    // Both sets and the body set's tinted colour table.
    void Load() { LoadSets(true); }
    std::string DumpText() const { return "CStructureSpriteFile " + path; }

    int id = -1;
    int tileWidth = -1;
    int tileHeight = -1;
    int fullHeight = -1;
    int phases = -1;
    int selectionX1 = -1;
    int selectionY1 = -1;
    int selectionX2 = -1;
    int selectionY2 = -1;
    int shadowY = 0;
    // One character a tile, row by row, '-' for tiles that don't animate; only with phases > 1.
    std::unique_ptr<std::string> animMask;
    int animatedTiles = 0;
    int sequenceLength = 0;
    std::vector<DWORD> sequence;
    std::string picture;
    int indestructible = 0;
    std::string description;
    int variableSize = 0;
    int usable = 0;
    int flat = 0;
    int lightRadius = 0;
    int lightPulse = 0;
};

// Both indexed by ID; holes are null.
extern std::vector<std::unique_ptr<CProjectileSpriteFile>> ProjectileDescs;
extern std::vector<std::unique_ptr<CStructureSpriteFile>> StructureDescs;
// Built from projectiles.pal and projectile_.pal (16 levels, mode 2, no tint).
extern std::unique_ptr<CGamePalette> ProjectilePalettes[2];
// graphics\projectiles\smoke0\sprites.16a and smoke1 (16 levels, mode 4, no tint).
extern std::unique_ptr<CA16> SmokeSprites[2];

CProjectileSpriteFile* GetProjectileDesc(int id);
CStructureSpriteFile* GetStructureDesc(int id);

// Raise CRegException for a missing or bad catalogue, CFileException for a missing or short
// palette file; a missing smoke set ends the program. Loading frees what was loaded before.
void LoadProjectileCatalogue();
void FreeProjectileCatalogue();
void LoadStructureCatalogue();
void FreeStructureCatalogue();

// The entries of an open catalogue tree (no files read); see unitcatalogue.h.
void ReadProjectileEntries(const CRegistry& reg, const char* logName,
                           std::vector<std::unique_ptr<CProjectileSpriteFile>>& descs);
void ReadStructureEntries(const CRegistry& reg, const char* logName,
                          std::vector<std::unique_ptr<CStructureSpriteFile>>& descs);
