/*
 * Turns the object and unit registry files into tables of sprite files and descriptions, and
 * prepares the palettes that units are drawn with. Each loader empties its tables, reads the
 * sprite file names, then builds the entries in section order, so an entry can borrow values only
 * from a parent already built. The unit loader goes on to read the raw palette bytes, which are
 * kept so that colour tables can be built on demand and built again after a light change. Look-ups
 * return plain pointers into the global tables, and these stay valid until the catalogue is freed
 * or loaded again.
 */
#include "foundation/catalogues/unitcatalogue.h"

#include <cstring>

#include "foundation/catalogues/catalogue.h"
#include "foundation/core/loadpump.h"
#include "foundation/files/registry.h"

std::vector<std::unique_ptr<CObjectSpriteFile>> ObjectSpriteFiles;
std::vector<std::unique_ptr<CObjectDesc>> ObjectDescs;
std::vector<std::unique_ptr<CUnitSpriteFile>> UnitSpriteFiles;
std::vector<std::unique_ptr<CUnitDesc>> UnitDescs;
std::vector<std::unique_ptr<CGamePalette>> HumanPalettes;
std::vector<BYTE> HumanPaletteData;
WORD PlayerColourRamps[HumanPaletteCount][16];

namespace {

const char kObjectCatalogue[] = "graphics\\objects\\objects.reg";
const char kUnitCatalogue[] = "graphics\\units\\units.reg";
const char kHumanPalettes[] = "graphics\\units\\humans\\human.pal";

// Makes section and key names: prefix "Object" with n = 12 gives "Object12".
std::string Numbered(const char* prefix, int n) {
    return prefix + std::to_string(n);
}

// The sprite file names of [Files]: a missing or over-long name leaves its slot null.
template <class File>
void ReadSpriteFiles(const CRegistry& reg, const char* logName, const char* folder,
                     std::vector<std::unique_ptr<File>>& files) {
    const int count = ReadCatalogueCount(reg, logName, "FileCount", MaxCatalogueCount);
    for (int i = 0; i < count; ++i) {
        const std::string key = Numbered("File", i);
        const std::string name = reg.GetString("Files", key.c_str(), "");
        std::unique_ptr<File> file;
        // GetString falls back to an empty string, so a missing key and an empty name are handled
        // alike here.
        if (name.empty())
            CatalogueLog(std::string(logName) + ": [Files] " + key +
                         " is missing; entries that use it are skipped");
        else if (name.size() > SpriteFileNameMax)
            CatalogueLog(std::string(logName) + ": [Files] " + key + " is longer than " +
                         std::to_string(SpriteFileNameMax) +
                         " characters; entries that use it are skipped");
        else
            file = std::make_unique<File>(std::string(folder) + name);
        // A null slot is pushed too, because an entry's "File" number is a position in this
        // vector; leaving the slot out would shift every later file by one.
        files.push_back(std::move(file));
    }
}

// Throws CatalogueBadEntry unless file is -1 (no sprite file) or names a slot that holds a file.
// Code that runs after it can index files without testing again, once it has ruled out -1.
template <class File>
void CheckFileIndex(int file, const std::vector<std::unique_ptr<File>>& files) {
    if (file == -1)
        return;
    if (file < 0 || size_t(file) >= files.size())
        throw CatalogueBadEntry{"\"File\" " + std::to_string(file) +
                                " is not a sprite file of [Files]"};
    if (!files[size_t(file)])
        throw CatalogueBadEntry{"\"File\" " + std::to_string(file) +
                                " names no usable sprite file"};
}

// Builds one animation sequence from a pair of arrays, times and frames. Each array falls back to
// the parent's section by itself, so a child that gives only its own times is paired with the
// parent's frames. A sequence that is too long is logged and used in its cut form; the entry is
// not rejected.
void ReadSequence(const CRegistry& reg, const char* logName, const std::string& section,
                  const std::string* parentSection, const char* timeKey, const char* frameKey,
                  std::vector<DWORD>& sequence, int& length) {
    const char* fallback = parentSection ? parentSection->c_str() : nullptr;
    const std::vector<DWORD> times = ReadArrayOrParent(reg, section.c_str(), fallback, timeKey);
    const std::vector<DWORD> frames = ReadArrayOrParent(reg, section.c_str(), fallback, frameKey);
    if (!BuildFrameSequence(times, frames, sequence))
        CatalogueLog(std::string(logName) + ": [" + section + "] the sequence of \"" + timeKey +
                     "\" is cut to " + std::to_string(MaxFrameSequence) + " frames");
    // The length is a separate copy of the vector's size, so code that changes a sequence later
    // must set both.
    length = int(sequence.size());
}

// Builds object n from its section; descs must already hold slots 0 to n - 1. Scalars missing from
// the section come from the parent's built description, so they carry on through a chain of
// parents. "ID", "File", "InMapEditor" and the text have fixed defaults and are not inherited.
std::unique_ptr<CObjectDesc>
ReadObject(const CRegistry& reg, const char* logName, int n,
           const std::vector<std::unique_ptr<CObjectSpriteFile>>& files,
           const std::vector<std::unique_ptr<CObjectDesc>>& descs) {
    const std::string section = Numbered("Object", n);
    const char* s = section.c_str();
    const CObjectDesc* parent = nullptr;
    std::string parentSection;
    const int parentIndex = reg.GetInt(s, "Parent", -1);
    if (parentIndex != -1) {
        // Object 5 may name 0 to 4 as its parent. Since descs has one slot per earlier section,
        // the test against n also keeps the index inside the vector; a slot left null by a skipped
        // entry is refused as well.
        if (parentIndex < 0 || parentIndex >= n || !descs[size_t(parentIndex)])
            throw CatalogueBadEntry{"\"Parent\" " + std::to_string(parentIndex) +
                                    " is not an object loaded before it"};
        parent = descs[size_t(parentIndex)].get();
        parentSection = Numbered("Object", parentIndex);
    }

    auto d = std::make_unique<CObjectDesc>();
    d->id = reg.GetInt(s, "ID", -1);
    d->index = n;
    d->file = reg.GetInt(s, "File", -1);
    CheckFileIndex(d->file, files);
    d->firstFrame = reg.GetInt(s, "Index", parent ? parent->firstFrame : -1);
    d->phases = reg.GetInt(s, "Phases", parent ? parent->phases : -1);
    d->width = reg.GetInt(s, "Width", parent ? parent->width : -1);
    d->height = reg.GetInt(s, "Height", parent ? parent->height : -1);
    d->centerX = reg.GetInt(s, "CenterX", parent ? parent->centerX : -1);
    d->centerY = reg.GetInt(s, "CenterY", parent ? parent->centerY : -1);
    ReadSequence(reg, logName, section, parent ? &parentSection : nullptr, "AnimationTime",
                 "AnimationFrame", d->sequence, d->sequenceLength);
    d->fireObject = reg.GetInt(s, "FireObject", parent ? parent->fireObject : -1);
    d->deadObject = reg.GetInt(s, "DeadObject", parent ? parent->deadObject : -1);
    d->inMapEditor = reg.GetInt(s, "InMapEditor", 0);
    d->description = ReadCatalogueText(reg, s, "DescText", " ", ObjectDescTextMax);
    return d;
}

// Builds the unit of section n. Unlike an object's, its parent is named by unit ID, and "File" is
// inherited along with the other scalars.
std::unique_ptr<CUnitDesc> ReadUnit(const CRegistry& reg, const char* logName, int n,
                                    const std::vector<std::unique_ptr<CUnitSpriteFile>>& files,
                                    const std::vector<std::unique_ptr<CUnitDesc>>& descs) {
    const std::string section = Numbered("Unit", n);
    const char* s = section.c_str();
    const int id = reg.GetInt(s, "ID", -1);
    CheckCatalogueId(id);

    const CUnitDesc* parent = nullptr;
    std::string parentSection;
    const int parentId = reg.GetInt(s, "Parent", -1);
    if (parentId != -1) {
        if (parentId < 0 || size_t(parentId) >= descs.size() || !descs[size_t(parentId)])
            throw CatalogueBadEntry{"\"Parent\" " + std::to_string(parentId) +
                                    " is not a unit loaded before it"};
        parent = descs[size_t(parentId)].get();
        // descs is indexed by ID while sections are numbered by position, so the section name
        // comes from the parent's index. A parent with ID 40 that was read from [Unit12] gives
        // "Unit12", not "Unit40".
        parentSection = Numbered("Unit", parent->index);
    }
    const std::string* fallback = parent ? &parentSection : nullptr;
    // The section's own value wins, then the parent's field; def counts only for a unit without a
    // parent.
    auto inherit = [&](const char* key, int def, int CUnitDesc::*field) {
        return reg.GetInt(s, key, parent ? parent->*field : def);
    };

    auto d = std::make_unique<CUnitDesc>();
    d->id = id;
    d->index = n;
    d->file = inherit("File", -1, &CUnitDesc::file);
    CheckFileIndex(d->file, files);
    d->firstFrame = inherit("Index", -1, &CUnitDesc::firstFrame);
    d->movePhases = inherit("MovePhases", -1, &CUnitDesc::movePhases);
    d->moveBeginPhases = inherit("MoveBeginPhases", -1, &CUnitDesc::moveBeginPhases);
    d->attackPhases = inherit("AttackPhases", -1, &CUnitDesc::attackPhases);
    d->dyingPhases = inherit("DyingPhases", -1, &CUnitDesc::dyingPhases);
    d->bonePhases = inherit("BonePhases", -1, &CUnitDesc::bonePhases);
    d->idlePhases = inherit("IdlePhases", 0, &CUnitDesc::idlePhases);
    d->width = inherit("Width", -1, &CUnitDesc::width);
    d->height = inherit("Height", -1, &CUnitDesc::height);
    d->centerX = inherit("CenterX", -1, &CUnitDesc::centerX);
    d->centerY = inherit("CenterY", -1, &CUnitDesc::centerY);
    ReadSequence(reg, logName, section, fallback, "MoveAnimTime", "MoveAnimFrame", d->moveSequence,
                 d->moveSequenceLength);
    ReadSequence(reg, logName, section, fallback, "AttackAnimTime", "AttackAnimFrame",
                 d->attackSequence, d->attackSequenceLength);
    ReadSequence(reg, logName, section, fallback, "IdleAnimTime", "IdleAnimFrame", d->idleSequence,
                 d->idleSequenceLength);
    d->selectionX1 = inherit("SelectionX1", -1, &CUnitDesc::selectionX1);
    d->selectionY1 = inherit("SelectionY1", -1, &CUnitDesc::selectionY1);
    d->selectionX2 = inherit("SelectionX2", -1, &CUnitDesc::selectionX2);
    d->selectionY2 = inherit("SelectionY2", -1, &CUnitDesc::selectionY2);
    d->dying = inherit("Dying", 0, &CUnitDesc::dying);
    d->paletteCount = inherit("Palette", 0, &CUnitDesc::paletteCount);
    // LoadUnitCatalogue fills palettes[0 .. paletteCount - 1] without a bounds test of its own, so
    // a count above the array size has to be refused here.
    if (d->paletteCount < 0 || d->paletteCount > MaxUnitPalettes)
        throw CatalogueBadEntry{"\"Palette\" " + std::to_string(d->paletteCount) +
                                " is outside 0.." + std::to_string(MaxUnitPalettes)};
    // LoadUnitCatalogue takes the palette folder from UnitSpriteFiles[file] for any unit with
    // palettes. This test and CheckFileIndex together ensure that the slot exists and is not null.
    if (d->paletteCount > 0 && d->file == -1)
        throw CatalogueBadEntry{"it has palettes but no sprite file whose folder holds them"};
    d->sounds = ReadArrayOrParent(reg, s, fallback ? fallback->c_str() : nullptr, "Sound");
    d->tileSize = inherit("TileSize", 1, &CUnitDesc::tileSize);
    d->projectile = inherit("Projectile", 0, &CUnitDesc::projectile);
    d->infoPicture = ReadCatalogueText(reg, s, "InfoPicture", "", InfoPictureMax);
    // An empty text counts as missing. The fallback is read from the parent's section under the
    // same length limit.
    if (d->infoPicture.empty() && parent)
        d->infoPicture =
            ReadCatalogueText(reg, parentSection.c_str(), "InfoPicture", "", InfoPictureMax);
    d->shootOffsets =
        ReadArrayOrParent(reg, s, fallback ? fallback->c_str() : nullptr, "ShootOffset");
    d->shootDelay = inherit("ShootDelay", 0, &CUnitDesc::shootDelay);
    d->attackDelay = inherit("AttackDelay", 0, &CUnitDesc::attackDelay);
    d->z = inherit("Z", 0, &CUnitDesc::z);
    d->flip = inherit("Flip", 0, &CUnitDesc::flip);
    d->description = ReadCatalogueText(reg, s, "DescText", "", UnitDescTextMax);
    return d;
}

void FillPlayerColourRamp(int p) {
    const CGamePalette* palette = HumanPalettes[size_t(p)].get();
    for (int y = 0; y < 16; ++y) {
        // Two neighbouring entries share a level: y = 0 and 1 take level 15, y = 14 and 15 take
        // level 8, so levels 0 to 7 are not used. A missing row gives 0.
        const WORD* row = palette->Row(15 - y / 2);
        PlayerColourRamps[p][y] = row ? row[PlayerRampColour] : 0;
    }
}

// Builds the sixteen tinted palettes and their ramps from HumanPaletteData, which must already
// hold all sixteen raw palettes. It serves both the first load and later rebuilds.
void BuildHumanPaletteTables() {
    for (int p = 0; p < HumanPaletteCount; ++p) {
        // Palettes are created on the first load only. A rebuild reuses the same objects, so
        // pointers from GetHumanPalette stay valid, and the grey palette at index 16 is not
        // touched.
        if (size_t(p) >= HumanPalettes.size())
            HumanPalettes.push_back(std::make_unique<CGamePalette>());
        CGamePalette& palette = *HumanPalettes[size_t(p)];
        palette.Free();
        // Raw palettes lie end to end at 1024 bytes each, so palette 3 starts at byte 3072.
        palette.Build(HumanPaletteData.data() + size_t(p) * SourcePaletteBytes, 16,
                      CGamePalette::Bright, TRUE);
        FillPlayerColourRamp(p);
    }
}

} // namespace

// --- Descriptions

CObjectDesc::CObjectDesc(const CObjectDesc& o)
    : id(o.id), index(o.index), file(o.file), firstFrame(o.firstFrame), phases(o.phases) {}

// The members left out take their defaults. paletteCount is therefore 0 in a copy, and both
// GetPalette and GetGreyPalette return null for it.
CUnitDesc::CUnitDesc(const CUnitDesc& o)
    : id(o.id), index(o.index), file(o.file), firstFrame(o.firstFrame), movePhases(o.movePhases),
      moveBeginPhases(o.moveBeginPhases), attackPhases(o.attackPhases), dyingPhases(o.dyingPhases),
      bonePhases(o.bonePhases), idlePhases(o.idlePhases) {}

// The table is built at the first request and again at the first one after DropPaletteTables, from
// the raw bytes kept beside it. The description keeps ownership of the result.
const CGamePalette* CUnitDesc::GetPalette(int k) {
    if (k < 0 || k >= paletteCount || k >= MaxUnitPalettes || !palettes[k] || !rawPalettes[k])
        return nullptr;
    if (!palettes[k]->Table())
        palettes[k]->Build(rawPalettes[k]->data(), 16, CGamePalette::Bright, TRUE);
    return palettes[k].get();
}

// Built from the raw bytes of palette 0, not from its colour table, so it doesn't matter whether
// GetPalette(0) was called before.
const CGamePalette* CUnitDesc::GetGreyPalette() {
    if (paletteCount <= 0 || !rawPalettes[0])
        return nullptr;
    if (!greyPalette)
        greyPalette = std::make_unique<CGamePalette>();
    if (!greyPalette->Table())
        greyPalette->Build(rawPalettes[0]->data(), 16, CGamePalette::Greyscale, FALSE);
    return greyPalette.get();
}

// Frees the tables but keeps the palette objects and raw bytes, which is what lets the two getters
// rebuild. A pointer obtained earlier stays valid but has no table until its getter is called
// again.
void CUnitDesc::DropPaletteTables() {
    for (auto& palette : palettes)
        if (palette)
            palette->Free();
    if (greyPalette)
        greyPalette->Free();
}

// --- Look-ups

namespace {
// Shared bounds test of the look-ups; the vector keeps ownership of what is returned.
template <class T>
T* At(const std::vector<std::unique_ptr<T>>& v, int i) {
    return i >= 0 && size_t(i) < v.size() ? v[size_t(i)].get() : nullptr;
}
} // namespace

CObjectDesc* GetObjectDesc(int index) {
    return At(ObjectDescs, index);
}
CObjectSpriteFile* GetObjectSpriteFile(int index) {
    return At(ObjectSpriteFiles, index);
}
CUnitDesc* GetUnitDesc(int id) {
    return At(UnitDescs, id);
}
CUnitSpriteFile* GetUnitSpriteFile(int index) {
    return At(UnitSpriteFiles, index);
}
CGamePalette* GetHumanPalette(int index) {
    return At(HumanPalettes, index);
}

// --- Reading

void ReadObjectEntries(const CRegistry& reg, const char* logName,
                       std::vector<std::unique_ptr<CObjectSpriteFile>>& files,
                       std::vector<std::unique_ptr<CObjectDesc>>& descs) {
    files.clear();
    descs.clear();
    // The file list must be complete before the entries are read, because ReadObject checks "File"
    // against it.
    ReadSpriteFiles(reg, logName, "graphics\\objects\\", files);
    const int count = ReadCatalogueCount(reg, logName, "ObjectCount", MaxObjectCount);
    for (int n = 0; n < count; ++n) {
        PumpLoading();
        // The result is pushed even when null, which keeps slot n equal to section n for "Parent"
        // numbers and for GetObjectDesc.
        descs.push_back(ReadCatalogueEntry(logName, Numbered("Object", n), [&] {
            return ReadObject(reg, logName, n, files, descs);
        }));
    }
}

void ReadUnitEntries(const CRegistry& reg, const char* logName,
                     std::vector<std::unique_ptr<CUnitSpriteFile>>& files,
                     std::vector<std::unique_ptr<CUnitDesc>>& descs) {
    files.clear();
    descs.clear();
    ReadSpriteFiles(reg, logName, "graphics\\units\\", files);
    const int count = ReadCatalogueCount(reg, logName, "UnitCount", MaxCatalogueCount);
    for (int n = 0; n < count; ++n) {
        PumpLoading();
        // ReadUnit looks parents up in the same descs that this loop fills, so a parent's section
        // has to come before its children's.
        std::unique_ptr<CUnitDesc> d = ReadCatalogueEntry(
            logName, Numbered("Unit", n), [&] { return ReadUnit(reg, logName, n, files, descs); });
        if (d) {
            // The ID is copied out first, since the order in which call arguments are evaluated is
            // not fixed and d might already be moved from when d->id is read.
            const int id = d->id;
            StoreCatalogueEntry(logName, Numbered("Unit", n), id, std::move(d), descs);
        }
    }
}

void LoadObjectCatalogue() {
    // Freeing before the file is opened means that a missing or bad catalogue leaves empty tables,
    // not the old entries.
    FreeObjectCatalogue();
    CRegistry reg(kObjectCatalogue);
    ReadObjectEntries(reg, kObjectCatalogue, ObjectSpriteFiles, ObjectDescs);
}

void FreeObjectCatalogue() {
    ObjectSpriteFiles.clear();
    ObjectDescs.clear();
}

void LoadUnitCatalogue() {
    FreeUnitCatalogue();
    {
        // The inner block destroys the registry tree before the palette files are read.
        CRegistry reg(kUnitCatalogue);
        ReadUnitEntries(reg, kUnitCatalogue, UnitSpriteFiles, UnitDescs);
    }
    // A palette file that can't be read frees the whole unit catalogue and passes the exception
    // on, so callers don't see units with part of their palettes.
    try {
        for (auto& d : UnitDescs) {
            if (!d || d->paletteCount == 0)
                continue;
            const std::string folder = PathFolder(UnitSpriteFiles[size_t(d->file)]->path);
            for (int k = 0; k < d->paletteCount; ++k) {
                // The first file has no number and the next is 2, so k = 0 gives palette.pal and k
                // = 2 gives palette3.pal.
                const std::string name = folder + "\\palette" +
                                         (k == 0 ? std::string() : std::to_string(k + 1)) + ".pal";
                auto raw = std::make_unique<std::array<BYTE, SourcePaletteBytes>>();
                ReadGameFileBytes(name.c_str(), PaletteFileOffset, raw->data(), raw->size());
                // Only the raw bytes are read here; the palette object stays without a colour
                // table until GetPalette builds it.
                d->palettes[k] = std::make_unique<CGamePalette>();
                d->rawPalettes[k] = std::move(raw);
            }
        }
        PumpLoading();
        HumanPaletteData.assign(size_t(HumanPaletteCount) * SourcePaletteBytes, BYTE{0});
        ReadGameFileBytes(kHumanPalettes, 0, HumanPaletteData.data(), HumanPaletteData.size());
    } catch (...) {
        FreeUnitCatalogue();
        throw;
    }
    // This must run before the grey palette is added. It creates only the slots that are missing,
    // so a grey palette pushed first would sit in slot 0 and be rebuilt as human palette 0.
    BuildHumanPaletteTables();
    auto grey = std::make_unique<CGamePalette>();
    grey->Build(HumanPaletteData.data(), 16, CGamePalette::Greyscale, FALSE);
    HumanPalettes.push_back(std::move(grey));
}

// Destroys all descriptions, sprite files and palettes, so pointers from the look-ups must not be
// used afterwards. The ramps are a fixed array and are set to zero instead.
void FreeUnitCatalogue() {
    UnitSpriteFiles.clear();
    UnitDescs.clear();
    HumanPalettes.clear();
    HumanPaletteData.clear();
    std::memset(PlayerColourRamps, 0, sizeof PlayerColourRamps);
}

// The file objects stay in their slots, so "File" numbers remain valid and Load can bring the sets
// back.
void UnloadUnitSpriteFiles() {
    for (auto& file : UnitSpriteFiles)
        if (file)
            file->Unload();
}

void RebuildHumanPalettes() {
    // The size matches only once the raw data has been allocated; with no unit catalogue loaded
    // the vector is empty and the call does nothing.
    if (HumanPaletteData.size() == size_t(HumanPaletteCount) * SourcePaletteBytes)
        BuildHumanPaletteTables();
}
