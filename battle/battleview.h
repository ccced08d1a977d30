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
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "battle/damagenumber.h"
#include "battle/gameobject.h"
#include "battle/mapordermap.h"
#include "battle/terrainmap.h"
#include "host/mapfile/playerentry.h"
#include "shell/battleviewbase.h"

class CMsgBuilding;
class CMsgDamage;
class CMsgEvent;
class CMsgItem;
class CMsgItemList;
class CMsgObjectName;
class CMsgObjectPlace;
class CMsgProjectile;
class CMsgRangedAttack;
class CMsgText;
class CMsgUnitCommand;
class CMsgUnitOrder;
class CMsgUnitUpdate;
class CMsgWordArray;
class CNetMessage;
class CObjectDesc;
class CObjectSpriteFile;
class CSound;
class CSoundChannel;
class CStepAreas;
class CUnit;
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
    // Units stand at least this many cells inside each map edge.
    static constexpr int MapEdgeCells = 7;
    static constexpr int SpellBits = 24;
    // Rows of the spell summary, each with an entry per spell bit: the damage sums, then the
    // least and the most of each value over the selected casters (both mana entries hold the
    // last caster's cost).
    enum SpellSummaryRow : int {
        SummaryDamageMin,
        SummaryDamageMax,
        SummaryLevelMin,
        SummaryLevelMax,
        SummaryManaCost,
        SummaryManaCostLast,
        SummaryDurationMin,
        SummaryDurationMax,
        SummarySpeedMin,
        SummarySpeedMax,
        SummaryProtectionMin,
        SummaryProtectionMax,
        SummaryLightMin,
        SummaryLightMax,
        SummaryBlessMin,
        SummaryBlessMax,
        SummaryCurseMin,
        SummaryCurseMax,
        SummaryRaysMin,
        SummaryRaysMax,
        SummaryShieldMin,
        SummaryShieldMax,
        SpellSummaryRows,
    };
    // The spell id of each spell bit.
    static const std::array<int, SpellBits> SpellOfBit;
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
    // Leaves a finished mission: the terrain, the other players and every object but the
    // player's party (its living heroes and people, which the host keeps for the next
    // mission under the same ids) go; the own entry and entry 0 stay, and so does the hero.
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
    // Keeps a missile under the next projectile key, which it returns. With all 65536 keys in
    // flight the missile is dropped (0); ProjectileRoom tells whether one more fits.
    bool ProjectileRoom() const { return m_projectiles.Size() <= 0xFFFF; }
    WORD AddProjectile(std::unique_ptr<CGameObject> projectile);
    CGameObject* ProjectileAt(WORD key) const;
    const CMapOrderMap<std::unique_ptr<CGameObject>>& Projectiles() const { return m_projectiles; }

    CGameObject* HeroUnit() const { return ObjectAt(m_heroId); }
    void SetHeroUnit(WORD id) {
        m_heroId = id;
        m_heroChosen = m_heroChosen || id != 0;
    }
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

    // --- Mouse, keys and map orders (input.cpp)
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDblClk(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnRButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnRButtonUp(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnKeyDown(WPARAM key) override;
    LRESULT OnChar(WPARAM key) override;
    // The order of a left click or box released at (x, y), by the cursor shown.
    void IssueMapOrder(LONG x, LONG y);
    // Drops the dragged item on the ground by the one selected object (or the hero-like unit
    // under the pointer within 2 cells). Without exactly one selected nothing is sent and the
    // item goes back to its container.
    void DropDraggedItem(LONG x, LONG y);
    // The cursor last chosen for the map (a CursorId).
    int mapCursor = 0;
    // The right button moved the view since it went down.
    int rightDragged = 0;
    // Whether the frame rate is shown.
    int showFrameRate = 0;

    // --- The pointer over the map (pointerhit.cpp)
    // What the frame drew in sight: each object's screen rectangle, newest last. The frame
    // empties it before it draws the objects and adds each object it draws; the pointer's hit
    // test and the selection read it. Together with the relief tables the frame fills
    // (cellTop, cellBottom, vertexY), it is all they know of the screen.
    struct HitEntry {
        RECT rect;
        WORD id;
    };
    std::vector<HitEntry> hitList;
    void ClearHitList() { hitList.clear(); }
    void AddHitRect(const RECT& rect, WORD id) { hitList.push_back({rect, id}); }
    // What lies under the pointer (pointer flags, mapcursor.h); sets the hover object and the
    // hover cell, and tells the information panels when the hover object changed.
    DWORD HitTestPointer();
    // The view row (from originY) whose relief holds the screen point; viewHeight + 4 when no
    // row does.
    int RowAtScreenY(LONG px, LONG py) const;
    // The fog class of a map cell: the sight bits of its four corner tiles ORed (TileSightBits
    // in sight, TileExplored explored, 0 unexplored).
    WORD FogClassAt(int x, int y) const;
    // After each frame and when the selection box closes: the cursor for what lies under the
    // pointer, selected when it differs from the pointer's picture.
    void UpdateCursor();

    // --- Selection and groups (selection.cpp)
    // A box no wider and no taller than this many pixels is a click: 10 at 640 wide.
    static int ClickThreshold();
    // Group n alone, or added to the selection with Shift.
    void SelectGroup(int n);
    // The own selected objects become group n; its old members leave it. Not for a foreign
    // selection.
    void AssignGroup(int n);
    // Group n alone, and the view centred on its members (1030).
    void SelectGroupAndCentre(int n);
    // Every own unit, flyers included, and nothing else.
    void SelectAllUnits();
    // A click selects the newest object it touches; a box the own units it covers more than
    // half of. With Shift own objects toggle; with Alt a click takes the clicked unit's group.
    void SelectInBox(const RECT& box);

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
    bool IsComputerPlayer(int index) const override;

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
    // Defined here: the frame asks for them for every cell and vertex.
    int CellIndex(int x, int y) const {
        if (x < -TableCellsAround || x >= viewWidth + TableCellsAround || y < -TableCellsAround ||
            y >= viewHeight + TableCellsBelow)
            return -1;
        return (y + TableCellsAround) * (viewWidth + 2 * TableCellsAround) + x + TableCellsAround;
    }
    int VertexIndex(int x, int y) const {
        if (x < -TableCellsAround || x > viewWidth + TableCellsAround || y < -TableCellsAround ||
            y > viewHeight + TableCellsBelow)
            return -1;
        return (y + TableCellsAround) * (viewWidth + 2 * TableCellsAround + 1) + x +
               TableCellsAround;
    }
    int HeightIndex(int x, int y) const {
        constexpr int a = TableCellsAround + 1;
        if (x < -a || x >= viewWidth + a || y < -a || y >= viewHeight + TableCellsBelow + 1)
            return -1;
        return (y + a) * (viewWidth + 2 * a) + x + a;
    }
    // The tables reach this many cells left, right and above the view, and below it.
    static constexpr int TableCellsAround = 3;
    static constexpr int TableCellsBelow = 7;

    // --- Line of sight (sight.cpp)
    // The sight window's parent and step cost of every offset (made with the view).
    void BuildSightTables();
    // The sight left at every offset of the window around the object's displayed cell, from
    // its sight value and the heights; the spread stays 7 cells inside the map's edge.
    void ComputeLineOfSight(const CGameObject& object);
    // The last computation's sight left at offset (dx, dy), -20 .. 20; 0 outside the window.
    int SightBudget(int dx, int dy) const {
        constexpr int r = CGameObject::SightWindow / 2;
        if (dx < -r || dx > r || dy < -r || dy > r)
            return 0;
        return sightBudget[static_cast<size_t>((dy + r) * CGameObject::SightWindow + dx + r)];
    }
    // The ring the last computation reached: offsets further from the eye hold no sight.
    int SightReach() const { return sightReach; }
    // One cell of the spread from the eye at map cell eye with the eye's height: the budget of
    // offset (dx, dy) from its parent's. True when the cell is blocked: it lies within 7 cells
    // of the map's edge (and is not evaluated) or keeps no sight.
    bool SightStep(int dx, int dy, POINT eye, int eyeHeight);

    // --- Fog of war and light (fog.cpp)
    // Every 32 ticks: the in-sight bits of the whole map go (explored stays) and every object
    // opens the fog around it again.
    void RefreshFog();
    // The fog value of a tile word's bits: 0 in sight, 8 explored, 16 unexplored.
    static int FogValue(WORD tile);
    // The per-frame passes, in this order: screen heights of the vertices and cell spans;
    // objects into their layers, the fog and light of every vertex and the dirty rectangle;
    // the shade of each cell's objects.
    void ComputeVertexGeometry();
    void UpdateVisibility();
    void ComputeCellShade();
    // A round light spot of radius r (0, 1 or 2 cells) at map cell (x, y); smaller values are
    // brighter and the last spot written wins. Writes outside the vertex window are dropped.
    void AddLightSpot(int x, int y, int r, int value);
    // The light of a flash of this age (0 .. 21).
    static int FlashLevel(int age);
    // How many light values this frame wrote.
    int lightWrites = 0;

    // --- The frame (frame.cpp, terraindraw.cpp, framesprites.cpp)
    // One frame of the battle map into the back buffer; presents what changed. Nothing unless
    // the battle alone is shown.
    void DrawFrame();
    // Whether the loop's frame (MsgViewDraw) has anything new to draw since the last frame: a
    // view tick came, a message reached the main window or the client applied one of the
    // host's (other than its tick), the view scrolled or was asked to draw whole, or something
    // on it moves by the clock (damage numbers, the frame rate). The passes between two ticks
    // of a battle left alone draw nothing.
    bool DrawDue() const;
    // A strip of the terrain cache that a frame drew: the cache rectangle, the row shift of
    // its cells and whether only the water was drawn again.
    struct TerrainStrip {
        RECT rect;
        int rowShift = 0;
        bool waterOnly = false;
        bool operator==(const TerrainStrip& o) const {
            return rect.left == o.rect.left && rect.top == o.rect.top &&
                   rect.right == o.rect.right && rect.bottom == o.rect.bottom &&
                   rowShift == o.rowShift && waterOnly == o.waterOnly;
        }
    };
    // What the last frame drew into the terrain cache: after a full redraw the one strip of the
    // whole cache.
    std::vector<TerrainStrip> terrainStrips;
    // Moves the ring of a w x h cell cache by a scroll of (dx, dy) cells and lists the strips
    // that came into view, normalised and not empty.
    static std::vector<TerrainStrip> ScrollStrips(int& ringX, int& ringY, int dx, int dy, int w,
                                                  int h);
    // The terrain drawers (view cells right to left in rows 0 .. h + 3): the whole cache
    // without the ring; cells at their ring places with a row shift; only the water in sight,
    // for its animation; the cells with dynamic light, straight into the back buffer.
    void DrawTerrainAll();
    void DrawTerrainStrip(int rowShift);
    void DrawWaterCells(int rowShift);
    void DrawLitCells();
    bool HasWaterInView() const;
    // With the terrain view selected (never, in this game): the view renders the visible
    // cells and its picture becomes the terrain cache.
    void DrawTerrainIn3D();
    // The sprite of a marked cell at (px, py): burning when visible, the other marks by flag.
    void DrawCellMarker(int px, int py, DWORD flags, int visible);
    // A decoration at view cell (x, y) lifted by the cell height is hidden when all the fog
    // around its picture is unexplored.
    bool IsDecorationHidden(const CObjectDesc& decoration, int x, int y, int cellHeight) const;
    // The sprite file and frame a decoration shows at map cell (X, Y): its sequence's frame
    // while in sight, its dead object's first on burnt ground, frame 0 without animation;
    // false when the sets can't be drawn.
    bool DecorationPicture(const CObjectDesc& decoration, int X, int Y, CObjectSpriteFile** file,
                           int* frame) const;
    // What each cell of the view's tables gave the picture at a frame: keys of everything its
    // drawing reads (terrain word, decoration and its frame, fog, light and relief at its
    // corners, marks, flashes, the water's step, and each object in its layers with what the
    // object shows) and the screen areas that drawing may cover (framekeys.cpp). A frame at rest
    // draws again only the areas of the cells whose key changed, as they were and as they are.
    // Kept in three parts, each with its own area: the ground (terrain, fog, light, marks,
    // flashes), the decoration, and the objects.
    struct CellPicture {
        std::array<std::uint64_t, 3> key{};
        std::array<RECT, 3> reach{};
    };
    std::vector<CellPicture> cellPictures;
    std::vector<CellPicture> drawnCellPictures;
    // The fog overlay shades each column in runs that reach from one change of its fog to the
    // next, so a change anywhere in a column's fog or relief draws the column again: a key per
    // view column.
    std::vector<std::uint64_t> fogColumns;
    std::vector<std::uint64_t> drawnFogColumns;
    // The key of what the whole view shares (options, the frame strip, the message log, the
    // missiles); the last drawn frame's.
    std::uint64_t sceneKey = 0;
    std::uint64_t drawnSceneKey = 0;
    // Fills cellPictures and sceneKey from this frame's tables (after the visibility pass).
    void ComputeCellPictures();
    // The areas of the view to draw again since the last frame drawn, into areas; false when
    // the whole view is to be drawn (no last frame of this size, the shared key changed, or
    // the areas cover more than half of the view). More than three areas become the one
    // rectangle round them.
    bool RestAreas(CStepAreas& areas) const;
    // Pixels the frames drew into the back buffer (the map's clipped areas), for the tests.
    long long paintedPixels = 0;
    // The frame rate's count (shown while showFrameRate is set).
    // The information window shows its picture (else its text); the frame strip follows it.
    int infoPictureMode = 0;
    double framesPerSecond = 0.0;
    int fpsFrames = 0;
    DWORD fpsMilliseconds = 0;
    DWORD fpsLastTime = 0;
    bool fpsStarted = false;

    // --- The host's messages (servermessages.cpp)
    // Applies the host's messages in order until one of type wait has been applied (then 1).
    // With wait 0 it applies what is queued and returns 0. 0 also after a host error outside a
    // battle, a scenario that can't be loaded, a shutdown notice to a network client (which
    // gives 1 instead), and when the awaited message does not come: the connection went, no
    // other end can still send, or HostWaitLimit ms passed (ClientErrorCode 4105).
    BOOL HandleServerMessages(int wait) override;
    static constexpr DWORD HostWaitLimit = 15000;
    // How one host message ended the loop.
    enum class Applied { Next, Stop, Done };
    Applied ApplyServerMessage(CNetMessage& message);

    // --- Scenario and map updates (mapupdates.cpp)
    // Reads the terrain of the map file the host names and sets the view up for it; only a
    // bare name ending ".tvm" is opened. The file lies in the scenario folder when the host
    // names a mission number with it (the host reads its map from there then) and always in
    // single player. A name that is refused or can't be read leaves no terrain map and passes
    // 1094 to the root.
    void LoadScenario(const char* name, int missionNumber = 0);
    // The dead-object flag over the inner area, row by row from (8, 8): the first word says
    // whether the first run is flagged, the others are the lengths of alternating runs.
    void ApplyDeadObjectRuns(const WORD* words, int count);
    // Switches area layer `layer` of the block's cells whose mask bit is set on or off. Blocks
    // of more than 96 cells and layers outside 0 .. 31 change nothing; cells off the map are
    // passed over.
    void ApplyAreaCells(int left, int top, int width, int height, int layer, const BYTE* mask,
                        int on);

    // --- Joining (joining.cpp)
    // Links this process's host in memory (single player, host and play) or connects through
    // the transport, then joins; a network client over TCP/IP logs in first and takes the
    // host's answer before it joins. 1 joined; 0 failed, the failure shown in a message dialog.
    BOOL ConnectToServer() override;
    // The login: the name and password of the server list's first two lines, joined by a
    // byte 1. Names holding a byte 1 and texts too long for one message are not sent; the
    // message's text is cleared once sent.
    void SendLogin() override;
    // Sends the join request and waits for the host's first tick (at most HostWaitLimit ms,
    // the interface kept alive); 1 once the own player has arrived, else 0 with
    // ClientErrorCode set (0 with no code when the application is quitting).
    BOOL JoinGame() override;
    // Waits for a tick from the host (at most HostWaitLimit ms, the interface kept alive) and
    // applies the host's messages up to it; false as JoinGame fails.
    bool TakeHostAnswer();

    // --- Sound placed on the map (ambientsound.cpp)
    // The attenuation (hundredths of a decibel, 0 .. -10000) and pan (-10000 .. 10000) of a
    // sound at a map position (256ths of a cell): the pan from its horizontal distance to the
    // view's centre (4000 one view width away), the attenuation growing exponentially with its
    // distance (-171 at 8 cells). Either output may be null.
    void SoundPanAt(int x, int y, int* volume, int* pan) const;
    // Plays the sound once at the position: the distance attenuation added to baseVolume, the
    // pan, and a priority that falls with the distance. The channel, or null.
    CSoundChannel* PlaySoundAt(CSound* sound, int x, int y, int baseVolume) const;
    // Effect n of the catalogue at the position, at the effects volume.
    CSoundChannel* PlayEffectAt(int effect, int x, int y) const;
    // At the start of each frame and on 1156: when the view moved, or a nature sound is due,
    // the water and fire loops follow the water and burning cells around the view (starting,
    // moving and stopping); when due, a nature sound of the map objects around may play.
    void UpdateAmbientSound();
    // Stops the two loops; the next update counts as moved.
    void StopLoopSounds() override;
    // The host's messages of the player entries, chat and notices.
    void OnMoney(const CMsgEvent& m);
    void OnChat(const CMsgText& m);
    void OnSystemText(const CMsgEvent& m);
    void OnPlayerInfo(const CMsgText& m);
    void OnPlayerLeft(const CMsgEvent& m);
    void OnDiplomacy(const CMsgWordArray& m);
    void OnKnowledge(const CMsgWordArray& m);
    void OnHeroData(const CMsgWordArray& m);
    // Of the units (108, 110, 111, 112 share one; 107, 109 and 113 one) (unitmessages.cpp).
    // A unit update is read afresh from each message; an update without the type is judged by
    // the unit's own kind. A new unit needs its hit points and type; positions lie at least
    // MapEdgeCells inside the map. The hero is the first unit of the own player made since the
    // object map was empty.
    void OnUnitUpdate(const CMsgUnitUpdate& m);
    void OnUnitCommand(const CMsgUnitCommand& m);
    void OnUnitShoot(const CMsgRangedAttack& m);
    void OnUnitDamage(const CMsgDamage& m);
    void OnUnitDie(const CMsgObjectPlace& m);
    void OnObjectRemove(const CMsgEvent& m);
    // Of the structures, sacks, items, projectiles and effect markers.
    void OnItemList(const CMsgItemList& m);
    void OnBackpackNew(const CMsgObjectPlace& m);
    void OnBuilding(const CMsgBuilding& m);
    void OnSpellCast(const CMsgProjectile& m);
    void OnSpellCastAtPoint(const CMsgProjectile& m);
    void OnProjectileHit(const CMsgWordArray& m);
    void OnObjectName(const CMsgObjectName& m);
    void OnItem(const CMsgItem& m);
    // A diagnostic line of the handler (grey), only while the protocol is traced.
    void Trace(DWORD ms, const char* format, ...);
    // The position (256ths of a cell) lies at least MapEdgeCells inside the map; any position
    // before there is a map.
    bool OnMap(int x, int y) const;
    // The area that the next frame draws again.
    void MergeDirty(const RECT& area);
    RECT dirtyRect{0, 0, 0, 0};

    // --- The senders of orders and requests (senders.cpp)
    // Unit orders carry the ids of the selected objects in map order (at most 253); each
    // fills only the fields it names, the others are 0. Most let a selected unit answer.
    void SendOrder20();                    // group action
    void SendOrderAtCell(int x, int y);    // 22: move to the cell
    void SendOrder23();                    // hold
    void SendOrder24();                    // stop
    void SendOrderTarget(WORD id);         // 25: attack the object
    void SendOrderToCell26(int x, int y);  // swarm to the cell
    void SendOrderOnUnit(WORD id);         // 27: guard the unit; nothing unless it is a CUnit
    void SendOrderToCell29(int x, int y);  // patrol
    // 30 with the spell, or 37 with the chosen item's index when the quick-item bar has one.
    void SendCastOnUnit(WORD id, int spell);
    // 31 with the spell, or 38 with the chosen item's index.
    void SendCastAtCell(int x, int y, int spell);
    // 33: pick up the sack at the cell; the last selected unit's pick-up word travels.
    void SendOrder33(int x, int y);
    void SendOrder36(WORD id); // enter the building
    void SendChat(const char* text, int index) override;
    void SendEvent4(int value) override;
    void SendSignal5();
    void SendText7(const char* text) override;
    // 34: an item moves for the first selected object: from container code `from` to `to`.
    void SendBlock34(int from, int item, int to, int value, int count);
    void SendEvent35(int a, int b);
    void SendWord50() override; // the shop object; the shop screen is then open
    void SendSelected51();
    void SendSelected52();
    void SendSelected53();
    // A shop request (50 to 54) naming the unit.
    void SendShopRequest(int type, WORD unitId) { SendWord(static_cast<BYTE>(type), unitId); }
    void SendWord54() override; // the hero; the shop screen is then closed
    // 61, the school's order: the hero trains the skill (code 1..5).
    void SendEvent61(int unitId, int skill);
    void SendEvent62(int value) override;
    void SendEvent63(int a, int b) override;
    // 64, the school asks the price of training the hero's skill; the host answers 132.
    void SendEvent64(int unitId, int skill);
    void SendRelations() override;
    void SendEvent70(int value) override;  // wimpy mode
    void SendEvent70b(int value) override; // auto-casting
    void SendEvent70c(int value) override; // formation
    void SendEvent70d(int value) override; // the system key
    // 72: the five creation values and a byte of flags; the host reads six bytes.
    void SendChooseHero(const std::array<BYTE, 5>& values, BYTE flags);
    void SendSignal74() override;
    // 73, a hero joins the party: the host makes the own player a unit of the kind row
    // (value), named by the text.
    void SendNpcText(int value, const char* text);
    // 174 through the host's driver of this process; every connection is flushed.
    void SendRelay(const char* text) override;
    void SendHeroData(const WORD* words, int count);
    // 55, the inn visit: the units of the last offer (those with an NPC index) go, the campaign's
    // current value travels (the host's tavern takes its price band from it), and a host of
    // this process answers at once.
    void TalkToNpc(const char* name) override;
    // 56, the inn's hire: the composed humans go; the campaign's current value, then its 15
    // scaled words.
    void SendWords56();
    static constexpr int InnRequestWords = 16;
    // The answers of a unit to an order.
    enum Answer { AnswerNone = 0, AnswerCommand = 1, AnswerDefend = 2, AnswerRetreat = 3, AnswerIdle = 4 };
    // What message 70 sets (its first value).
    enum OptionKind { OptionWimpy = 1, OptionFormation = 2, OptionAutoCasting = 3, OptionSystemKey = 0x80 };
    // The shop screen's first shop object, which message 50 names.
    WORD shopObjectId = 0;

    // --- What the shell keeps of the view (shellstate.cpp)
    WORD RelationWord(int playerId) const override;
    void SetRelationWord(int playerId, WORD word) override;
    void ForgetObjects() override;
    // The hero screens: the information window in picture mode; the hero unit (de)selected.
    void ShowInfoPicture() override;
    void SelectHero(int on) override;
    void FillBattleState(CBattleState& state) const override;
    bool ApplyBattleState(const CBattleState& state, bool full) override;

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
    std::vector<int> cellHeight;
    // The fog changed since the minimap last drew; the next frame refreshes the whole view.
    int fogChanged = 1;
    int forceFullDirty = 1;
    // Where the view's top-left cell lies in the terrain cache; the last frame's origin.
    int ringX = 0;
    int ringY = 0;
    int lastOriginX = -1;
    int lastOriginY = -1;
    std::uintptr_t panelSignature = 1;
    // The selection summary (the spell summary of the casters in spellsummary.cpp).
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
    // What the last frame drew from: the view tick and the count of interface changes.
    int drawnFrame = -1;
    DWORD drawnChanges = 0;
    std::vector<WORD> knowledgeWords;
    // The line-of-sight window: each offset's parent (one ring nearer the eye), the cost of the
    // step into it (1/128 cell) and the sight left there in the last computation.
    std::array<std::array<signed char, 2>, CGameObject::SightWindow * CGameObject::SightWindow>
        sightStep{};
    std::array<WORD, CGameObject::SightWindow * CGameObject::SightWindow> sightCost{};
    std::array<int, CGameObject::SightWindow * CGameObject::SightWindow> sightBudget{};
    // The farthest ring of the window whose budgets were written since it was last cleared: a
    // computation clears only that square.
    int sightReach = CGameObject::SightWindow / 2;
    std::vector<CDamageNumber> damageNumbers;
    // The ambient sound's origin and next update time.
    int ambientOriginX = 40000;
    int ambientOriginY = 40000;
    DWORD nextAmbientTime = 0;

private:
    // The order prototype of the type, cleared, with the selected ids.
    CMsgUnitOrder& NewOrder(BYTE type);
    // Sends the order; the speaker answers unless told none, or walking when quiet.
    void SendOrder(CMsgUnitOrder& m, int answer, bool quietWhileWalking = false);
    void SendEvent(BYTE type, LONG a, LONG b);
    void SendSignal(BYTE type);
    void SendWord(BYTE type, WORD word);
    void SendWords(BYTE type, const WORD* words, int count);
    // Adds a selected caster's spells to the spell summary.
    void AddCasterToSummary(const CGameObject& caster);
    // Removes every unit that passes the test.
    void RemoveUnitsWhere(const std::function<bool(const CUnit&)>& test);
    // Empties the object and projectile maps and forgets every reference to their objects.
    void DeleteAllObjects();
    // Every player entry but entry 0 goes, the own player's too.
    void DeleteOtherPlayers();
    // The player's own living heroes and people, which stay from one mission to the next.
    bool StaysBetweenMissions(const CGameObject& object) const;
    // Every other object goes; the party is left at rest and healed, as the host leaves it.
    void KeepOnlyTheParty();
    // Drops the quick-item bar's chosen item without using it up.
    void EndQuickItemChoice();
    // The left button's release at the pointer when the selection box is open.
    void CloseSelectionBox();
    // Clears the table entries that name the object.
    void ForgetInLayers(const CGameObject* object);
    // Reads and drops what waits at the client's driver; stops the sounds and the two loops.
    void DrainAndSilence();
    // The reaction to a unit's new life state; false when the unit went.
    bool ApplyLifeState(CUnit& unit, int old);
    // The traced line of a command cut short.
    void ReportOverride(const CUnit& unit, const char* next);
    // A strike or shot starts only on an idle unit whose kind has attack phases.
    bool StartStrike(CUnit& unit, int command, int dir);
    // The relation words of the own player after a diplomacy message.
    void AnnounceRelation(int index, WORD old, WORD now);

    CMapOrderMap<std::unique_ptr<CGameObject>> m_objects;
    CMapOrderMap<std::unique_ptr<CGameObject>> m_projectiles;
    std::vector<std::unique_ptr<CPlayer>> m_players;
    int m_ownPlayer = -1;
    std::unique_ptr<CTerrainMap> m_terrain;
    WORD m_heroId = 0;
    // A hero has been chosen since the object map was last empty.
    bool m_heroChosen = false;
    WORD m_hoverId = 0;
    WORD m_firstSelectedId = 0;
    int m_selectedCount = 0;
};

// Plays a sound effect of the interface at the effects volume, centred.
void PlayViewSound(int effect);
// The weight of an ambient cell at (dx, dy) cells from the view's centre: 10000 near the
// centre, falling every 8 cells (9828, 9361, 8091, 4640) to 0 from 40 cells on.
int AmbientWeight(int dx, int dy);

// The scenario names the client opens: a bare file name (no folder, drive or "..") ending
// ".tvm".
bool IsScenarioName(std::string_view name);

// How the client waits between polls of the host's messages, at most ms: on the client driver
// by default. Tests put their scripted host and their clock here. Returns the one replaced.
using ClientPollWait = std::function<void(DWORD ms)>;
ClientPollWait SetClientPollWait(ClientPollWait wait);
// One wait between two polls of the host: the poll wait, at most ms.
void WaitForHostInput(DWORD ms);
// Whether a host message can still arrive while the main thread waits: the client driver is
// connected through something besides the local link, whose host runs on this thread.
bool RemoteHostCanSend();

// The login text: the name, a byte 1, the password. False for a name holding a byte 1 or a
// zero, a password holding a zero, and a text longer than a message carries (255 bytes).
bool BuildLoginText(std::string_view name, std::string_view password, std::string* text);

// Installs the maker of the battle view in the screen factory.
void InstallBattleView(CScreenFactory& factory);
