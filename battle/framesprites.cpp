/*
 * Loads sprite sets when they are first asked for and draws effect sprites by id, so that a file
 * that can't be used costs one log line and no picture. Body and overlay sets go through
 * SetsReady, which hands them to the caller's file object only when both have been read.
 * Projectile entries go through ReadyProjectile, which the frame count and draw functions call
 * themselves, so no separate load call has to come first. The set of reported names is shared by
 * all these paths and also tells them which files not to try again.
 */
#include "battle/framesprites.h"

#include <memory>
#include <set>
#include <string>

#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/catalogue.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/files/filesystem.h"

namespace {

// The sets already reported, so that each is reported once.
std::set<std::string>& Reported() {
    static std::set<std::string> reported;
    return reported;
}

void ReportOnce(const std::string& name, const std::string& reason) {
    // insert().second is true only for a name not seen before, so a later, different reason for
    // the same name is dropped.
    if (Reported().insert(name).second)
        CatalogueLog("Sprite set " + name + " can't be drawn: " + reason);
}

bool Exists(const std::string& name) {
    CResFile file;
    return file.Open(name.c_str(), CFile::modeRead) != FALSE;
}

} // namespace

std::unique_ptr<CSprite256> ReadSpriteSet(const std::string& name, std::string* reason) {
    CResFile file;
    if (!file.Open(name.c_str(), CFile::modeRead)) {
        *reason = "no such file";
        return nullptr;
    }
    auto set = std::make_unique<CSprite256>();
    if (!set->Read(file, reason))
        return nullptr;
    return set;
}

void ReportSpritesOnce(const std::string& name, const std::string& reason) {
    ReportOnce(name, reason);
}

namespace {

// Loads a sprite file's two sets on first use, with the body set's tinted colour table when
// asked; false (reported once) when they can't be used.
bool SetsReady(CSpriteSetPair& file, bool colourTable) {
    if (file.loaded)
        return true;
    // A reported path is given up for good: a bad set asked for in each frame is not read again
    // each time.
    if (Reported().count(file.path))
        return false;
    std::string reason;
    std::unique_ptr<CSprite256> body = ReadSpriteSet(file.path + ".256", &reason);
    // For the path "x" the pair is "x.256" and "xb.256". The second is read only after the first
    // succeeded, so reason still holds the first failure.
    std::unique_ptr<CSprite256> overlay =
        body ? ReadSpriteSet(file.path + "b.256", &reason) : nullptr;
    if (!body || !overlay) {
        ReportOnce(file.path, reason);
        return false;
    }
    if (colourTable)
        body->BuildPalette(16, CGamePalette::Bright, TRUE);
    // The file object is changed only from here on, so a failed read never leaves it with one set
    // of the two.
    file.sprites = std::move(body);
    file.shadows = std::move(overlay);
    file.loaded = TRUE;
    return true;
}

} // namespace

bool ObjectSpritesReady(CObjectSpriteFile& file) {
    return SetsReady(file, true);
}

CProjectileSpriteFile* ReadyProjectile(int id) {
    CProjectileSpriteFile* desc = GetProjectileDesc(id);
    if (!desc)
        return nullptr;
    if (!desc->loaded) {
        const std::string base = "graphics\\projectiles\\" + desc->fileName;
        if (Reported().count(base))
            return nullptr;
        // Load reads what is there; a file that is not there is reported instead.
        const bool present =
            desc->a16 ? Exists(base + ".16a") : Exists(base + ".256") && Exists(base + "b.256");
        if (!present) {
            ReportOnce(base, "no such file");
            return nullptr;
        }
        desc->Load();
    }
    // An entry can count as loaded and still have no sprites; the test lets callers use
    // desc->sprites without one of their own.
    return desc->sprites ? desc : nullptr;
}

int EffectFrameCount(int id) {
    const CProjectileSpriteFile* desc = ReadyProjectile(id);
    return desc ? static_cast<int>(desc->sprites->FrameCount()) : 0;
}

void DrawEffectSprite(int id, int frame, int x, int y) {
    const CProjectileSpriteFile* desc = ReadyProjectile(id);
    // The range test must come before GetWidth and GetHeight, which are asked about this very
    // frame.
    if (!desc || frame < 0 || frame >= desc->sprites->FrameCount())
        return;
    const CSprite256& set = *desc->sprites;
    // Halves round down: a frame 33 pixels wide centred on x = 100 starts at 100 - 16 = 84.
    DrawEffectSpriteAt(id, frame, x - set.GetWidth(frame) / 2, y - set.GetHeight(frame) / 2);
}

void DrawEffectSpriteAt(int id, int frame, int left, int top) {
    const CProjectileSpriteFile* desc = ReadyProjectile(id);
    if (!desc || frame < 0 || frame >= desc->sprites->FrameCount())
        return;
    const CSprite256& set = *desc->sprites;
    // The shared palette is used only for a .256 set without its own palette, and only once
    // palette 0 exists.
    if (desc->a16 || desc->ownPalette || !ProjectilePalettes[0])
        set.DrawOwn(left, top, frame, 0, FALSE);
    else
        set.Draw(left, top, frame, 0, ProjectilePalettes[0].get(), FALSE);
}

bool UnitSpritesReady(CUnitSpriteFile& file) {
    return SetsReady(file, false);
}
