// CGameObject: the base of the client's display objects (structures, bridges, sacks, units,
// flying units, projectiles), kept by the battle view under their 16-bit object ids. The view
// reaches them only through the slots below, in the order the display objects have always had
// them, and through the few fields it reads; each class fills in its own slots.
//
// References to other objects and to players are ids, never pointers: the owner is a player
// index that the view looks up (CBattleView::PlayerAt), so an entry can go while its objects
// stay.
#pragma once

#include <string>

#include "platform/object/runtimeclass.h"
#include "platform/wintypes.h"

class CBattleView;

// The display classes, for the tests the view and the panels make of an object's class.
enum class GameObjectClass : BYTE {
    Object,
    Structure,
    Bridge,
    VerticalWoodenBridge,
    BackPack,
    Unit,
    AirUnit,
    Projectile,
};

// Bits of a unit's flag word that the view reads.
inline constexpr DWORD UnitFlagComposedHuman = 0x01; // a hero-like human with a composed figure
inline constexpr DWORD UnitFlagHuman = 0x10;         // another human

class CGameObject : public CObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    // Every field 0 except groupNumber -1 and dirty 1; view is the main window's battle view
    // when there is one.
    CGameObject();
    ~CGameObject() override;
    CGameObject(const CGameObject&) = delete;
    CGameObject& operator=(const CGameObject&) = delete;

    virtual GameObjectClass ClassTag() const { return GameObjectClass::Object; }
    bool IsUnit() const {
        return ClassTag() == GameObjectClass::Unit || ClassTag() == GameObjectClass::AirUnit;
    }
    // The diagnostic dump: the class name.
    std::string Dump() const;

    // The slots, in order.
    // 5: selected := on; the object is drawn again.
    virtual void SetSelected(int on);
    // 8, 9: the footprint in cells.
    virtual int GetWidthCells() const { return 0; }
    virtual int GetHeightCells() const { return 0; }
    // 10 to 13: drawing, at a cell relative to the view origin with the cell's light or shade;
    // the minimap's mark at its picture's corner and scale.
    virtual void DrawBody(int /*cellX*/, int /*cellY*/, int /*light*/) {}
    virtual void DrawShadow(int /*cellX*/, int /*cellY*/, int /*light*/) {}
    virtual void DrawOverlay(int /*cellX*/, int /*cellY*/, int /*shade*/) {}
    virtual void DrawOnMinimap(int /*left*/, int /*top*/, int /*scaleShift*/) {}
    // 14: writes the object into the view's layer tables for this frame.
    virtual void RegisterInLayers() {}
    // 15: one view tick; 0 asks the view to remove the object. The base looks for a reveal.
    virtual int Tick();
    // 16: the object's light for this frame.
    virtual void AddLight() {}
    // 17, 18: opening the fog around an object whose owner shares sight with the player.
    virtual void CheckReveal() = 0;
    virtual void RevealAround() = 0;
    // 19: the fog state from the terrain's sight bits; 1 when the object left the selection.
    virtual int UpdateFog() = 0;
    // 20: counts the object's effects down.
    virtual void UpdateEffects() {}

    // What the view asks of a unit without knowing its class: the unit's flag word (0 for
    // every other object) and whether it holds a weapon in its first worn slot.
    virtual DWORD UnitFlags() const { return 0; }
    virtual bool HoldsWeapon() const { return false; }

    WORD id = 0;
    // Position last reported by the host, in 256ths of a cell.
    int posX = 0;
    int posY = 0;
    int height = 0;
    // The owner's player index, -1 for none.
    int owner = -1;
    int spellButtons = 0;
    DWORD spellMask = 0;
    // Catalogue index of the object's class, and the sub-type within it.
    int kind = 0;
    int variant = 0;
    // Displayed position (256ths of a cell) and its cell.
    int drawX = 0;
    int drawY = 0;
    int cellX = 0;
    int cellY = 0;
    // 0 in sight, 1 hidden (or explored, for structures), 2 never seen (structures).
    int fogState = 0;
    int selected = 0;
    int groupNumber = -1;
    short hitPoints = 0;
    short maxHitPoints = 0;
    int dirty = 1;
    CBattleView* view = nullptr;
};
