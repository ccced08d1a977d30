// The sprites the battle frame draws itself: map decorations of the object catalogue and the
// effect sprites of the projectile catalogue. The map and the host name them, so a set that
// is missing or does not read is reported once in the catalogue log and drawn as nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/wintypes.h"

class CObjectSpriteFile;
class CProjectileSpriteFile;
class CSprite256;
class CUnitSpriteFile;

// Loads the file's two sets on first use; false when they can't be used.
bool ObjectSpritesReady(CObjectSpriteFile& file);
// The projectile catalogue entry of the id with its sets loaded, or null.
CProjectileSpriteFile* ReadyProjectile(int id);
// Frame count of the effect sprite of the id; 0 when it can't be drawn.
int EffectFrameCount(int id);
// Frame frame of the effect sprite of the id, centred on (x, y).
void DrawEffectSprite(int id, int frame, int x, int y);
// The same with the frame's top-left corner at (left, top).
void DrawEffectSpriteAt(int id, int frame, int left, int top);

// Loads a unit sprite file's two sets on first use (no colour table: units are drawn through
// palettes); false when they can't be used.
bool UnitSpritesReady(CUnitSpriteFile& file);
// A .256 set by its full name, read without the fatal path: null when it is missing or bad,
// with the reason.
std::unique_ptr<CSprite256> ReadSpriteSet(const std::string& name, std::string* reason);
// Reports a set that can't be used in the catalogue log, once per name.
void ReportSpritesOnce(const std::string& name, const std::string& reason);
