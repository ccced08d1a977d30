// The unit and object catalogues: descriptions of every unit type (graphics\units\units.reg)
// and every map object (graphics\objects\objects.reg), read once, with parent entries and frame
// sequences. Sprite files are listed once and their sets loaded on first use. The unit catalogue
// also loads the sixteen shared human palettes and one text colour ramp per palette.
//
// units.reg: [Global] FileCount, UnitCount; [Files] File0..; [Unit0].. with the keys below and
// "Parent", a unit ID. objects.reg: [Global] FileCount, ObjectCount; [Files]; [Object0].. with
// "Parent", an object index. A child takes the inheritable values of its (already built) parent
// and, where its own array keys are missing or empty, the arrays of the parent's section.
//
// Unit palette k (1..4) lies in the folder of the unit's sprite file: palette.pal,
// palette2.pal, .. (1024 bytes from byte 54). graphics\units\humans\human.pal holds the sixteen
// human palettes, 16 x 1024 bytes from its start.
//
// Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/catalogues/spritesetpair.h"
#include "foundation/graphics/gamebitmap.h"
#include "platform/wintypes.h"

class CRegistry;

// A sprite file of the object catalogue: "graphics\objects\" + name, ".256" and "b.256".
class CObjectSpriteFile : public CSpriteSetPair {
public:
    using CSpriteSetPair::CSpriteSetPair;
    // Loads both sets when not loaded and builds the body set's tinted colour table.
    void Load() { LoadSets(true); }
    std::string DumpText() const { return "CObjectSpriteFile " + path; }
};

// A sprite file of the unit catalogue: "graphics\units\" + name. Units are drawn with their
// description's palettes or a human palette, so no colour table is built here.
class CUnitSpriteFile : public CSpriteSetPair {
public:
    using CSpriteSetPair::CSpriteSetPair;
    void Load() { LoadSets(false); }
    std::string DumpText() const { return "CUnitSpriteFile " + path; }
};

// Longest "DescText" of an object (its field holds 32 bytes).
inline constexpr size_t ObjectDescTextMax = 30;
// Longest "DescText" of a unit, and its "InfoPicture".
inline constexpr size_t UnitDescTextMax = 31;
inline constexpr size_t InfoPictureMax = 15;
// Longest sprite file name in [Files].
inline constexpr size_t SpriteFileNameMax = 255;
// Map data names an object by one byte.
inline constexpr int MaxObjectCount = 256;
inline constexpr int MaxUnitPalettes = 4;

class CObjectDesc {
public:
    CObjectDesc() = default;
    // Copies the scalar head (ID through the phases); the sequence starts empty.
    CObjectDesc(const CObjectDesc& other);
    CObjectDesc& operator=(const CObjectDesc&) = delete;
    std::string DumpText() const { return "CObjectDesc " + std::to_string(index); }

    int id = -1;
    int index = 0;
    int file = -1;
    int firstFrame = -1;
    int phases = -1;
    int width = -1;
    int height = -1;
    int centerX = -1;
    int centerY = -1;
    std::vector<DWORD> sequence; // frame offsets from firstFrame
    int sequenceLength = 0;
    int fireObject = -1;
    int deadObject = -1;
    int inMapEditor = 0;
    std::string description = " ";
};

class CUnitDesc {
public:
    CUnitDesc() = default;
    // Copies the scalar head (ID through the idle phases); arrays and palettes start empty.
    CUnitDesc(const CUnitDesc& other);
    CUnitDesc& operator=(const CUnitDesc&) = delete;
    std::string DumpText() const { return "CUnitDesc " + std::to_string(id); }

    // Palette k (0 .. paletteCount - 1) with its colour table built (16 levels, mode 2,
    // tinted) when it has none; null for any other k.
    const CGamePalette* GetPalette(int k);
    // A grey version of palette 0 (16 levels, greyscale, no tint), built on first use; null
    // without palettes.
    const CGamePalette* GetGreyPalette();
    // Frees the colour tables (rebuilt on next use).
    void DropPaletteTables();

    int id = -1;
    int index = 0;
    int file = -1;
    int firstFrame = -1;
    int movePhases = -1;
    int moveBeginPhases = -1;
    int attackPhases = -1;
    int dyingPhases = -1;
    int bonePhases = -1;
    int idlePhases = 0;
    int width = -1;
    int height = -1;
    int centerX = -1;
    int centerY = -1;
    std::vector<DWORD> moveSequence;
    int moveSequenceLength = 0;
    std::vector<DWORD> attackSequence;
    int attackSequenceLength = 0;
    std::vector<DWORD> idleSequence;
    int idleSequenceLength = 0;
    int selectionX1 = -1;
    int selectionY1 = -1;
    int selectionX2 = -1;
    int selectionY2 = -1;
    int dying = 0;
    int paletteCount = 0;
    std::unique_ptr<CGamePalette> palettes[MaxUnitPalettes];
    std::unique_ptr<std::array<BYTE, SourcePaletteBytes>> rawPalettes[MaxUnitPalettes];
    std::unique_ptr<CGamePalette> greyPalette;
    std::vector<DWORD> sounds;
    int tileSize = 1;
    int projectile = 0;
    std::string infoPicture;
    std::vector<DWORD> shootOffsets;
    int shootDelay = 0;
    int attackDelay = 0;
    int z = 0;
    int flip = 0;
    std::string description;
};

// In [Files] order; a slot whose name can't be used is null.
extern std::vector<std::unique_ptr<CObjectSpriteFile>> ObjectSpriteFiles;
// Entry n is section "Object<n>"; a skipped entry leaves its slot null.
extern std::vector<std::unique_ptr<CObjectDesc>> ObjectDescs;
extern std::vector<std::unique_ptr<CUnitSpriteFile>> UnitSpriteFiles;
// Indexed by unit ID; holes are null.
extern std::vector<std::unique_ptr<CUnitDesc>> UnitDescs;

// The sixteen human palettes (16 levels, mode 2, tinted) and a seventeenth, grey one (palette
// 0, 16 levels, mode 5, no tint): 17 entries while the unit catalogue is loaded.
inline constexpr int HumanPaletteCount = 16;
extern std::vector<std::unique_ptr<CGamePalette>> HumanPalettes;
// The raw human palettes, 16 x 1024 bytes.
extern std::vector<BYTE> HumanPaletteData;
// Text colour ramp p: entry y is colour 164 of human palette p at level 15 - y / 2.
extern WORD PlayerColourRamps[HumanPaletteCount][16];
inline constexpr int PlayerRampColour = 164;

// Look-ups; null for indexes outside the arrays and for holes.
CObjectDesc* GetObjectDesc(int index);
CObjectSpriteFile* GetObjectSpriteFile(int index);
CUnitDesc* GetUnitDesc(int id);
CUnitSpriteFile* GetUnitSpriteFile(int index);
CGamePalette* GetHumanPalette(int index);

// Raise CRegException when the catalogue file is missing or bad, CFileException for a missing
// or short palette file. Loading frees what was loaded before.
void LoadObjectCatalogue();
void FreeObjectCatalogue();
void LoadUnitCatalogue();
void FreeUnitCatalogue();
// Drops the sets of every unit sprite file (the end of a battle).
void UnloadUnitSpriteFiles();

// The catalogue's entries from an open registry tree, without palette files; logName names the
// file in log lines. Used by the loaders and by the sample-data generator.
void ReadObjectEntries(const CRegistry& reg, const char* logName,
                       std::vector<std::unique_ptr<CObjectSpriteFile>>& files,
                       std::vector<std::unique_ptr<CObjectDesc>>& descs);
void ReadUnitEntries(const CRegistry& reg, const char* logName,
                     std::vector<std::unique_ptr<CUnitSpriteFile>>& files,
                     std::vector<std::unique_ptr<CUnitDesc>>& descs);

// Rebuilds the human palettes (in place) from their raw data and the player colour ramps, for
// the current light.
void RebuildHumanPalettes();
