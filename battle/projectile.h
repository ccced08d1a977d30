// CProjectile: a missile or spell effect between its launch and its end: arrows and bolts that
// fly to a target (following it while it lives), fireballs with smoke trails, lightning between
// targets, spells that travel onto their target and hand it a lasting effect, the scorching
// explosion, and a few effects standing in one place. The message handler and the units'
// launches make them; the battle view keeps them under a running 16-bit key, ticks them (a
// tick of 0 removes one), lets them light the map and draws them after the map's objects.
//
// The target is an object id looked up in the view at each tick, so a target that goes is
// simply no longer followed.
//
// Main thread only.
#pragma once

#include <vector>

#include "battle/gameobject.h"

class CProjectileSpriteFile;

// Projectile kinds with a rule of their own.
inline constexpr int ProjectileLens = 7;
inline constexpr int ProjectileFireball = 10;
inline constexpr int ProjectileIceball = 12;
inline constexpr int ProjectileExplosion = 13;
inline constexpr int ProjectileLightning = 34;
inline constexpr int ProjectileChainLightning = 36;
inline constexpr int ProjectileFallingStar = 51;
inline constexpr int ProjectileStanding = 60;
// The command of a projectile on its way.
inline constexpr int ProjectileFlying = 1;

class CProjectile : public CGameObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    // A trail holds the positions of the last steps, oldest first.
    static constexpr size_t TrailLength = 6;
    // The count of the effect entry a spark spell hands over.
    static constexpr DWORD HandedSparkCount = 32;

    CProjectile() = default;
    CProjectile(const CProjectile&) = default;
    CProjectile& operator=(const CProjectile&) = delete;

    GameObjectClass ClassTag() const override { return GameObjectClass::Projectile; }
    // Slots 8 and 9: one cell.
    int GetWidthCells() const override { return 1; }
    int GetHeightCells() const override { return 1; }
    // Slot 10: the body (the view passes 0 for every argument).
    void DrawBody(int cellX, int cellY, int light) override;
    // Slot 15: one tick of the flight; 0 once its ticks are spent.
    int Tick() override;
    // Slot 16: the light of fireballs, iceballs, the explosion and the lightning.
    void AddLight() override;
    // Slot 20: the lightning kinds build their bolts.
    void UpdateEffects() override;

    // Sets up a projectile of the kind standing at (x, y) (256ths of a cell), owned by the
    // player, with ticks to live and the flying command; its target is its own place.
    void Launch(int projectileKind, int x, int y, int ownerIndex, int ticks);

    // Positions of the last steps (x | y << 16, 256ths of a cell), oldest first.
    std::vector<DWORD> trail;


private:
    // The catalogue entry of the kind, null without one.
    const CProjectileSpriteFile* Desc() const;
    // The object followed, null when there is none (any more).
    CGameObject* Target() const;
    // The explosion's marks on the 3 x 3 cells around it: scorched ground (step 7) and the
    // cells that catch fire (step 3), clipped to the map.
    void Scorch();
    void SetCellsOnFire();
    // The effect handed to the target: its entry of this kind gets the count.
    void HandOver(CGameObject& target, DWORD count) const;
    // The smoke trail, oldest puff first.
    void DrawTrail() const;
    void DrawBolts(int kindOfSet, bool bySprite) const;
};

// The projectile class as the object pointer's, or null.
CProjectile* AsProjectile(CGameObject* object);

// The entry of the effect id gets the count: the existing entry is replaced, else one is
// appended. Returns true when the list changed.
bool SetEffectEntry(std::vector<DWORD>& effects, int effectId, DWORD count);
// Removes the entry of the effect id; true when there was one.
bool RemoveEffectEntry(std::vector<DWORD>& effects, int effectId);
