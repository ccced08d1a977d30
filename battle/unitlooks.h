// What the unit looks offer besides the unit's own operations: the composed figures' weapon
// table, the portraits kept in memory, the place unit sounds go, and the projectiles a unit
// launches.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

class CBmp256;
class CBmp64k;
class CClientItem;
class CSound;
class CUnit;

// --- Composed figures (unitfigure.cpp)

// The catalogue kind whose entry gives a composed weapon folder its frame layout and timings;
// 0 for a folder of no kind (the unit keeps its kind).
int ComposedKindOf(std::string_view weaponFolder);
// The weapon is drawn in front of the portrait's figure (two-handed weapons are held across
// it).
bool WeaponDrawnInFront(const CClientItem& weapon);

// One layer of a portrait: a worn slot's primary or secondary picture, or the face (slot -1).
struct PortraitLayer {
    int slot = -1;
    bool secondary = false;
    bool operator==(const PortraitLayer&) const = default;
};
// The portrait's layers from the back to the front; the mask's order (forMask) also holds the
// mages' slot 8.
std::vector<PortraitLayer> PortraitLayers(const CUnit& unit, bool forMask);

// A portrait: 160 x 240 pixels and the slot under each pixel (slot + 1, 0 none or the face).
struct CPortrait {
    static constexpr LONG Width = 160;
    static constexpr LONG Height = 240;
    std::unique_ptr<CBmp64k> picture;
    std::unique_ptr<CBmp256> mask;
};
// The unit's portrait from the cache, kept by unit id and what it wears; drawn when the cache
// has none for what it wears now. Nothing is written to disk.
const CPortrait& UnitPortrait(CUnit& unit);
// Drops the unit's portrait (the unit goes).
void ForgetPortrait(WORD unitId);
// Empties the portrait cache and the pictures portraits are drawn from.
void ClearPortraitCache();
// How many portrait pictures were read from files since the cache was last emptied.
int PortraitPicturesRead();

// --- Sounds and launches (unitsounds.cpp)

// Where the units' sounds go: the sound at a volume (hundredths of a decibel), a pan and a
// priority. By default the sound plays once; tests record. Returns the one replaced.
using UnitSoundOutput = std::function<void(CSound& sound, int volume, int pan, int priority)>;
UnitSoundOutput SetUnitSoundOutput(UnitSoundOutput output);

// A projectile a unit launches: its kind, where it starts, what it flies to and for how long.
struct ProjectileLaunch {
    int kind = 0;
    int x = 0;
    int y = 0;
    int height = 0;
    int direction = 0;
    int commandDirection = 0;
    WORD targetId = 0;
    int owner = -1;
    int targetX = 0;
    int targetY = 0;
    int targetHeight = 0;
    int ticks = 0;
    std::vector<WORD> targetList;
};
// Where launched projectiles go: by default a CProjectile into the unit's view, under the
// view's running projectile key; tests record. Returns the one replaced.
using ProjectileLauncher = std::function<void(const ProjectileLaunch& launch)>;
ProjectileLauncher SetProjectileLauncher(ProjectileLauncher launcher);
