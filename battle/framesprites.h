// The sprites the battle frame draws itself: map decorations of the object catalogue and the
// effect sprites of the projectile catalogue. The map and the host name them, so a set that
// is missing or does not read is reported once in the catalogue log and drawn as nothing.
#pragma once

#include "platform/wintypes.h"

class CObjectSpriteFile;
class CProjectileSpriteFile;
class CSprite256;

// Loads the file's two sets on first use; false when they can't be used.
bool ObjectSpritesReady(CObjectSpriteFile& file);
// The projectile catalogue entry of the id with its sets loaded, or null.
CProjectileSpriteFile* ReadyProjectile(int id);
// Frame count of the effect sprite of the id; 0 when it can't be drawn.
int EffectFrameCount(int id);
// Frame frame of the effect sprite of the id, centred on (x, y).
void DrawEffectSprite(int id, int frame, int x, int y);
