// CBattleView: the battle map screen, one control of the interface toolkit that the screen
// factory makes at start-up and the main window keeps for the whole run. It owns the client's
// display copy of a running battle: the display objects by object id, the missiles in flight,
// the cell marks, the player entries, the terrain map and the view's per-cell tables; it steps
// them once per client frame (message 1025) and reshades the terrain as the day goes on.
//
// Every removal of a display object goes through RemoveObject, which leaves no reference to it
// behind: the hero, the object under the pointer and the first selected object are ids, and the
// selection, the command mode and the panels hear of the removal.
//
// Main thread only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "battle/damagenumber.h"
#include "battle/gameobject.h"
#include "battle/mapordermap.h"
#include "battle/terrainmap.h"
#include "host/mapfile/playerentry.h"
#include "shell/battleview.h"

struct CScreenFactory;

// The view's per-cell object tables of a frame.
enum ObjectLayer : int {
    LayerSacks = 0,
    LayerStructures = 1,
    LayerWalking = 2,
    LayerFlying = 3,
    LayerFallen = 4, // dead units and units the host took off the map
    LayerCount = 5,
};

// Bits of the selection summary.
inline constexpr DWORD SelectionUnits = 0x01;
inline constexpr DWORD SelectionFlyers = 0x02;
inline constexpr DWORD SelectionForeign = 0x04;
inline constexpr DWORD SelectionHeroes = 0x08;
inline constexpr DWORD SelectionStructures = 0x20;
inline constexpr DWORD SelectionCasters = 0x200;

class CBattleView : public CBattleViewBase {
public:
    static constexpr LONG ViewId = 1;
    // The cells along each map edge that the view never shows.
    static constexpr int MapBorder = 8;
    static constexpr int SpellBits = 24;
    static constexpr int SpellSummaryRows = 20;
    // Entry 0 of a new view: colour 15, a computer side.
    static constexpr int FirstEntryColour = 15;

    CBattleView(LONG left, LONG top, LONG right, LONG bottom);
    ~CBattleView() override;

    // Slot 11: the whole terrain again, then a frame.
    void Draw() override;
    // Slot 18: the toolkit's routing first; what nobody handled is the view's (1025 tick, 1026
    // draw, 1029 cancel, 1030 origin, 1036 command button, 1038 and 1039 panel toggles, 1156
    // ambient sound).
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // --- The running battle (battleview.cpp)
    // The per-tick step: objects and projectiles tick, removals, fog, the selection recount.
    void UpdateObjects();
    // Leaves a finished mission: the objects, the terrain and the other players go; the own
    // entry and entry 0 stay.
    void EndMission() override;
    // Empties the battle state. keep 0: the player entries of computer sides go; otherwise
    // every entry but entry 0.
    void ClearObjects(int keep) override;
    // Reshades the terrain every 20 game minutes (or now, when forced) and tells the minimap.
    void UpdateDayLight(int force);
    // The shade of the cells under the marks of burning (0) and darkening (80) areas.
    void ApplyCellMarksToShade();
    // Flash cells age by one tick; at 22 they go.
    void AgeFlashCells();
    // The first object in map order that is in sight on the cell; 0 when none.
    WORD FindObjectAtCell(int x, int y) const;
    // The selected unit that voices an acknowledgement, or null.
    CGameObject* PickSpeaker() const;

    // --- Display objects
    CGameObject* ObjectAt(WORD id) const;
    // Keeps the object under its id; an object already under that id is removed first.
    CGameObject* AddObject(std::unique_ptr<CGameObject> object);
    // Takes the object out of the view and deletes it: a selected object leaves the selection
    // (command mode 0, the quick-item choice ended, 1035 to the command panel, a recount); its
    // damage numbers go; no reference to it is left.
    void RemoveObject(WORD id);
    const CMapOrderMap<std::unique_ptr<CGameObject>>& Objects() const { return m_objects; }
    // Keeps a missile under the next projectile key, which it returns.
    WORD AddProjectile(std::unique_ptr<CGameObject> projectile);
    CGameObject* ProjectileAt(WORD key) const;
    const CMapOrderMap<std::unique_ptr<CGameObject>>& Projectiles() const {
        return m_projectiles;
    }

    CGameObject* HeroUnit() const { return ObjectAt(m_heroId); }
    void SetHeroUnit(WORD id) { m_heroId = id; }
    CGameObject* HoverObject() const { return ObjectAt(m_hoverId); }
    WORD HoverId() const { return m_hoverId; }
    void SetHoverObject(WORD id) { m_hoverId = id; }

    // --- The selection summary
    void CountPlayerObjects() override;
    CGameObject* FirstSelected() const { return ObjectAt(m_firstSelectedId); }
    int SelectedCount() const { return m_selectedCount; }
    // The command modes the selection allows: bit m - 1 for mode m.
    DWORD CommandEnableMask() const;
    // Message 1029: without a command mode the selection is emptied; otherwise the mode ends.
    void CancelCommandOrSelection();
    void SetCommandMode(int n);

    // --- Player entries, by player index
    CPlayer* PlayerAt(int index) const;
    // Stores the entry at the index (the list grows as needed); null for a negative index.
    CPlayer* SetPlayer(int index, std::unique_ptr<CPlayer> entry);
    // Deletes the entry; the own player is cleared when it was this one.
    void DeletePlayer(int index);
    CPlayer* OwnPlayer() const { return PlayerAt(m_ownPlayer); }
    int OwnPlayerIndex() const { return m_ownPlayer; }
    void SetOwnPlayer(int index) { m_ownPlayer = index; }
    int PlayerCount() const override { return static_cast<int>(m_players.size()); }
    const char* PlayerName(int index) const override;
    int PlayerId(int index) const override;
    int PlayerColour(int index) const override;
    bool IsOwnPlayer(int index) const override;

    // --- View geometry, scrolling and the bottom panels (viewgeometry.cpp)
    // The view's size in cells from its rectangle (whose bottom moves to a whole cell), the
    // origin kept inside the map, the per-cell tables for that size.
    void AllocViewTables();
    void FreeViewTables();
    void SetTerrainMap(std::unique_ptr<CTerrainMap> map);
    CTerrainMap* TerrainMap() const { return m_terrain.get(); }
    // The origin plus the pending scroll stays inside the map less its border (at 0 on a map
    // too small for that). Nothing without a terrain map.
    void ScrollX(int cells) override;
    void ScrollY(int cells) override;
    // Message 1030: scrolls so that the cell lies at the top left, within the same bounds, and
    // tells the minimap. Nothing without a terrain map.
    void SetOrigin(int x, int y);
    bool IsSidePanelShown() const override;
    bool IsBottomBarShown() const override;
    void ShowSidePanel() override;
    void HideSidePanel() override;
    void ShowBottomBar() override;
    void HideBottomBar() override;
    // The view's height in cells from the panels shown.
    void UpdateLayout();
    // Entries of the per-cell tables for view cell (x, y), -1 outside them: layers, cell spans
    // and shades (x -3 .. w + 2, y -3 .. h + 6); vertices, fog and light (x -3 .. w + 3,
    // y -3 .. h + 7); cell heights (x -4 .. w + 3, y -4 .. h + 7).
    int CellIndex(int x, int y) const;
    int VertexIndex(int x, int y) const;
    int HeightIndex(int x, int y) const;

    // --- The parts of the client that fill these in come with their own code (pendingparts.cpp)
    void DrawFrame();
    void RefreshFog();
    void UpdateAmbientSound();
    void StopLoopSounds() override;
    BOOL HandleServerMessages(int stopType) override;
    BOOL ConnectToServer() override;
    void SendLogin() override;
    BOOL JoinGame() override;
    void SendChat(const char* text, int index) override;
    void SendEvent4(int value) override;
    void SendEvent62(int value) override;
    void SendEvent63(int a, int b) override;
    void SendEvent70(int value) override;
    void SendEvent70b(int value) override;
    void SendEvent70c(int value) override;
    void SendEvent70d(int value) override;
    void SendRelations() override;
    void SendSignal74() override;
    void SendText7(const char* text) override;
    void SendWord50() override;
    void SendWord54() override;
    void TalkToNpc(const char* name) override;

    // View position and size in cells.
    int originX = 0;
    int originY = 0;
    int viewWidth = 0;
    int viewHeight = 0;
    int pendingScrollX = 0;
    int pendingScrollY = 0;
    int mapWidth = 0;
    int mapHeight = 0;
    // Per-cell and per-vertex tables, sized for the full view height.
    std::array<std::vector<CGameObject*>, LayerCount> layers;
    std::vector<int> cellTop;
    std::vector<int> cellBottom;
    std::vector<BYTE> cellShade;
    std::vector<int> fogTable;
    std::vector<int> previousFog;
    std::vector<int> vertexY;
    std::vector<BYTE> lightTable;
    std::vector<BYTE> previousLight;
    std::vector<int> cellHeight;
    // The fog changed since the minimap last drew; the next frame refreshes the whole view.
    int fogChanged = 1;
    int forceFullDirty = 1;
    // Where the view's top-left cell lies in the terrain cache; the last frame's origin.
    int ringX = 0;
    int ringY = 0;
    int lastOriginX = -1;
    int lastOriginY = -1;
    int panelSignature = 1;
    // The selection summary.
    DWORD selectionFlags = 0;
    DWORD spellButtonUnion = 0;
    std::array<std::array<int, SpellBits>, SpellSummaryRows> spellSummary{};
    int hoverCellX = 0;
    int hoverCellY = 0;
    // The command chosen on the command panel, 0 none.
    int commandMode = 0;
    // Cell key (x | y << 8) to mark flags, one bit per area layer.
    CMapOrderMap<DWORD> cellMarks;
    // Cell key to the age of a light flash (0 to 21).
    CMapOrderMap<int> flashCells;
    WORD projectileCounter = 0;
    int frameCounter = 0;
    int lastAnimationFrame = 0;
    int drawCounter = 0;
    std::vector<WORD> knowledgeWords;
    std::vector<CDamageNumber> damageNumbers;
    // The ambient sound's origin and next update time.
    int ambientOriginX = 40000;
    int ambientOriginY = 40000;
    DWORD nextAmbientTime = 0;

private:
    // Empties the object and projectile maps and forgets every reference to their objects.
    void DeleteAllObjects();
    void EndQuickItemChoice();
    // The left button's release at the pointer when the selection box is open.
    void CloseSelectionBox();
    // Clears the table entries that name the object.
    void ForgetInLayers(const CGameObject* object);
    // Reads and drops what waits at the client's driver; stops the sounds and the two loops.
    void DrainAndSilence();

    CMapOrderMap<std::unique_ptr<CGameObject>> m_objects;
    CMapOrderMap<std::unique_ptr<CGameObject>> m_projectiles;
    std::vector<std::unique_ptr<CPlayer>> m_players;
    int m_ownPlayer = -1;
    std::unique_ptr<CTerrainMap> m_terrain;
    WORD m_heroId = 0;
    WORD m_hoverId = 0;
    WORD m_firstSelectedId = 0;
    int m_selectedCount = 0;
};

// Plays a sound effect of the interface at the effects volume, centred.
void PlayViewSound(int effect);

// Installs the maker of the battle view in the screen factory.
void InstallBattleView(CScreenFactory& factory);
