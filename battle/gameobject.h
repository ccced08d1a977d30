// CGameObject: the base of the client's display objects (structures, bridges, sacks, units,
// flying units, projectiles), kept by the battle view under their 16-bit object ids. The view
// reaches them through the slots below, in the order the display objects have always had them,
// and through their fields; each class fills in its own slots. The base places an object on
// the screen, writes it into the view's layer tables, keeps its fog state, opens the fog around
// it when its owner shares sight with the player, and draws the health bar and group number of
// the overlays.
//
// References to other objects and to players are ids, never pointers: the owner is a player
// index that the view looks up (CBattleView::PlayerAt), so an entry can go while its objects
// stay.
//
// Positions come from the host: every read of the map around one (heights, fog, the reveal)
// stays on the map.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "battle/clientitem.h"
#include "platform/object/runtimeclass.h"
#include "platform/wintypes.h"

class CBattleView;
class CTerrainMap;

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

// One point of an object's effect shape: offsets from its centre in pixels (y downwards; a
// positive z lies behind the owner and is drawn that much higher), the projectile catalogue's
// sprite set and the frame.
struct CEffectPoint {
    short x = 0;
    short y = 0;
    short z = 0;
    BYTE sprite = 0;
    BYTE frame = 0;
    bool operator==(const CEffectPoint&) const = default;
};
using CEffectPointArray = std::vector<CEffectPoint>;

// An effect entry: effect id x 65536 + a tick count; this count lasts until the host ends it.
inline constexpr DWORD EffectLasting = 0xFFFF;

class CGameObject : public CObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    // Size of the sight window (offsets -20 .. 20 around the eye).
    static constexpr int SightWindow = 41;

    // Every field 0 except groupNumber -1 and dirty 1; view is the main window's battle view
    // when there is one.
    CGameObject();
    ~CGameObject() override;
    // Every field, the target list, effect points and effects, and a copy of each item.
    CGameObject(const CGameObject& other) = default;
    CGameObject& operator=(const CGameObject&) = delete;

    virtual GameObjectClass ClassTag() const { return GameObjectClass::Object; }
    bool IsUnit() const {
        return ClassTag() == GameObjectClass::Unit || ClassTag() == GameObjectClass::AirUnit;
    }
    // A building or a bridge.
    bool IsStructure() const {
        return ClassTag() == GameObjectClass::Structure || ClassTag() == GameObjectClass::Bridge ||
               ClassTag() == GameObjectClass::VerticalWoodenBridge;
    }
    // The diagnostic dump: the class name.
    std::string Dump() const;
    // The check of a display object: on the map within 7 cells of its edge, a catalogue index
    // of 0..256, and a target within the map. A failing object is reported in a message box
    // while a battle is shown; false then.
    bool AssertValid() const;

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
    // 17: at a cell centre, with a host position that moved since the last reveal, opens the
    // fog around an object whose owner shares sight with the player.
    virtual void CheckReveal();
    // 18: opens the fog where the object sees (the view's line of sight), when its owner shares
    // sight with the player.
    virtual void RevealAround();
    // 19: the fog state from the sight bits of the four tile words at the displayed cell; 1
    // when the object was selected and went out of sight (it is deselected).
    virtual int UpdateFog();
    // 20: counts the object's effects down.
    virtual void UpdateEffects() {}

    // What the view asks of a unit without knowing its class: the unit's flag word (0 for
    // every other object) and whether it holds a weapon in its first worn slot.
    virtual DWORD UnitFlags() const { return 0; }
    virtual bool HoldsWeapon() const { return false; }
    // The skill a unit casts a spell of the school (1 fire .. 5 astral) with: its skill in the
    // school plus its mind, less 30, not held to a range; 0 for other objects.
    virtual int CastingSkill(int /*school*/) const { return 0; }
    // An answer to an order: 1 the command voice, 2 defend, 3 retreat, 4 idle. Units with a
    // voice play it; other objects say nothing.
    virtual void PlayAcknowledgement(int /*answer*/) {}
    // The voice of a unit the player just selected.
    virtual void PlaySelectVoice() {}

    // --- The common routines
    // Sets id, kind, both positions, height, direction, frame, infoValueA and the hit points
    // with their maximum.
    void Init(WORD objectId, int objectKind, int x, int y, int h, int dir, int frameNo, int valueA,
              int hp);
    // The cached screen fields from the displayed position, the view origin and size.
    void ComputeScreenPos();
    // Writes the object into one of the view's five layer tables: structures (layer 1) into
    // every cell they cover, the others into the cell of their footprint's centre.
    void RegisterInLayer(int layer, CGameObject* object);
    // Index of the first effect entry of the id, -1 when none.
    int FindEffect(int effectId) const;
    // Facing 0..15 from the host position towards a position; 4 for the object's own.
    int DirectionTo(int x, int y) const;
    // The health bar from x1 + 4 over length pixels (the background up to x2 - 4) at row y, in
    // the three colours of its hue (8-bit levels of red, green, blue).
    struct BarColour {
        int r = 0, g = 0, b = 0;
    };
    void DrawBar(int x1, int x2, int y, int length, BarColour bright, BarColour medium,
                 BarColour dark) const;
    // The selection group's number at (x, y) in the third font, when the object is in one.
    void DrawGroupNumber(int x, int y) const;
    // The object's owner sees with the own player (relation bit 8 of the own player's word).
    bool OwnerSharesSight() const;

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
    // Covered cells relative to the view origin, clamped to the tables' reach.
    int viewLeft = 0;
    int viewTop = 0;
    int viewRight = 0;
    int viewBottom = 0;
    int onScreen = 0;
    // Pixels of the displayed position and of the footprint's centre, relative to the view.
    int screenX = 0;
    int screenY = 0;
    int centreX = 0;
    int centreY = 0;
    int centreScreenX = 0;
    int centreScreenY = 0;
    // Terrain height under the centre, in pixels.
    int groundHeight = 0;
    // 0 north, 4 east, 8 south, 12 west.
    int direction = 0;
    int frame = 0;
    int shownAction = 0;
    // Where items the unit picks up go in its list; order 33 carries it.
    WORD pickUpWord = 0;
    // 0 in sight, 1 hidden (or explored, for structures), 2 never seen (structures).
    int fogState = 0;
    int selected = 0;
    int groupNumber = -1;
    signed char command = 0;
    signed char commandDirection = 0;
    WORD targetId = 0;
    int targetX = 0;
    int targetY = 0;
    int targetHeight = 0;
    int stepCounter = 0;
    int ticksLeft = 0;
    int spellId = 0;
    std::vector<WORD> targetList;
    // Facing in 16ths of a direction while turning.
    int heading = 0;
    int lastRevealX = 0;
    int lastRevealY = 0;
    CClientItems items;
    // The index of the item in the first cell of an item grid that shows the list.
    int firstVisibleItem = 0;
    CBattleView* view = nullptr;
    char name[12] = {};
    char title[12] = {};
    short hitPoints = 0;
    short spare16 = 0;
    short maxHitPoints = 0;
    // 0: the object never opens fog.
    short sight = 0;
    short infoValueA = 0;
    short infoValueB = 0;
    int infoValueC = 0;
    int dirty = 1;
    // A unit's dirty flag as this frame's visibility pass found it: something the host said
    // changed its picture.
    int pictureChanged = 0;
    CEffectPointArray effectPoints;
    std::vector<DWORD> effects;

protected:
    // The terrain of the view, null without one.
    CTerrainMap* Terrain() const;
    // The fog bits of the 2 x 2 tile words from cell (x, y), OR-ed (cells off the map read as
    // the nearest on it); 0 without a map.
    WORD SightBitsAt(int x, int y) const;
};
