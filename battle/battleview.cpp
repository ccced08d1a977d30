// The battle view object: construction, its messages, the per-tick step, the display objects,
// the selection summary, the player entries, the daylight and leaving a mission.
#include "battle/battleview.h"

#include <algorithm>
#include <vector>

#include "battle/backpackpanel.h"
#include "battle/backpackview.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/commandpanel.h"
#include "battle/infowindow.h"
#include "battle/inputpanel.h"
#include "battle/quickitembar.h"
#include "battle/structureinfo.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/artwork.h"
#include "foundation/graphics/pointer.h"
#include "foundation/sound/sfx.h"
#include "foundation/sound/sound.h"
#include "net/drivers.h"
#include "net/hldriver.h"
#include "platform/crtrand.h"
#include "shell/appservices.h"
#include "shell/screenfactory.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"

namespace {

constexpr int kClickEffect = 1;
constexpr int kWaterLoopEffect = 50;
constexpr int kFireLoopEffect = 90;
// The priority given to the sounds PlayViewSound starts.
constexpr int kEffectPriority = 220;
// Fog renewal every 32 ticks; the daylight moves on every 20 game minutes.
constexpr int kFogPeriod = 32;
// In game minutes; UpdateDayLight tests the time of day for a multiple of it.
constexpr int kDayLightStep = 20;
constexpr int kDayStart = 360; // 6:00
// A flash cell goes at this age.
constexpr int kFlashLife = 22;
// Cell-mark bits that set the shade of the cell's corners: burning (0) and darkened (80).
constexpr DWORD kMarkBright = 0x1000;
// When a cell carries both bits, this one wins.
constexpr DWORD kMarkDark = 0x20000;
constexpr BYTE kDarkShade = 80;
// Kinds of the two caster units.
constexpr int kCasterKindA = 23;
constexpr int kCasterKindB = 24;
constexpr DWORD kAllCommands = 0xFF;
// The full mask without bit 0x10, used while no caster is selected.
constexpr DWORD kCommandsButCast = 0xEF;

// Start values of the spell summary's rows: the sums start at 0, the minima high, the maxima
// low (the speed and light changes may be negative).
constexpr std::array<int, CBattleView::SpellSummaryRows> kSummaryStart = {
    0,      0, 0xFFFF, 0,      0xFFFF, 0, 0xFFFF, 0, 0xFFFF, -65535, 0xFFFF,
    0,      0xFFFF, -65535, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0};

} // namespace

// An effect that is not there is passed over silently.
void PlayViewSound(int effect) {
    if (CSound* sound = GetSfx(effect))
        sound->Play(SoundSettings.SoundSfxPos, 0, 0, kEffectPriority, 0);
}

// Gives the shell's factory the functions that create the battle screen's view and panels, so the
// shell handles them through their base classes. InstallRightColumn goes first, so the entries set
// here hold if both set the same one.
void InstallBattleView(CScreenFactory& factory) {
    InstallRightColumn(factory);
    factory.battleView = [](const RECT& rect) -> CBattleViewBase* {
        return new CBattleView(rect.left, rect.top, rect.right, rect.bottom);
    };
    factory.commandPanel = [](LONG id, const RECT& rect) -> CPanel* {
        return new CCommandPanel(id, rect);
    };
    factory.backpackPanel = [](LONG id, const RECT& rect) -> CPanel* {
        return new CBackpackPanel(id, rect);
    };
    factory.quickItemBar = [](LONG id, const RECT& rect) -> CPanel* {
        return new CQuickItemBar(id, rect);
    };
    factory.infoWindow = [](LONG id, const RECT& rect) -> CPanel* {
        return new CInfoWindow(id, rect);
    };
    factory.structureInfo = [](LONG id, const RECT& rect) -> CPanel* {
        return new CStructureInfo(id, rect);
    };
}

// --- Construction

CBattleView::CBattleView(LONG left, LONG top, LONG right, LONG bottom)
    : CBattleViewBase(ViewId, left, top, right, bottom) {
    FullRedraw = 1;
    AllocViewTables();
    BuildSightTables();
    // Entry 0 is a computer player and exists from the start. DeleteOtherPlayers and EndMission
    // both leave it in place.
    auto first = std::make_unique<CPlayer>(0, FirstEntryColour);
    first->flags |= PlayerFlagComputer;
    SetPlayer(0, std::move(first));
}

// The objects are destroyed while the terrain and the player entries still exist.
CBattleView::~CBattleView() {
    FreeViewTables();
    DeleteAllObjects();
    m_terrain.reset();
    m_players.clear();
}

void CBattleView::Draw() {
    FullRedraw = 1;
    DrawFrame();
}

// The base class has the first say, and a non-zero answer from it ends the matter. The cases below
// therefore see just the messages it answered with 0.
LRESULT CBattleView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (const LRESULT r = CBattleViewBase::HandleMessage(message, wParam, lParam))
        return r;
    switch (message) {
    case MsgViewTick:
        UpdateObjects();
        MessageLog.Expire();
        UpdateDayLight(0);
        return 0;
    case MsgViewDraw:
        if (DrawDue())
            DrawFrame();
        else
            UpdateAmbientSound();
        return 0;
    case MsgCancelCommand:
        CancelCommandOrSelection();
        return 1;
    case MsgSetOrigin:
        // The cast through LONG keeps the sign of a negative coordinate that arrives in the
        // unsigned wParam.
        SetOrigin(static_cast<int>(static_cast<LONG>(wParam)), static_cast<int>(lParam));
        return 1;
    case MsgCommandButton:
        PlayViewSound(kClickEffect);
        // Buttons count from 0, but command mode 0 means that no command is pending, so button 0
        // becomes mode 1 and button 4 mode 5.
        SetCommandMode(static_cast<int>(static_cast<LONG>(wParam)) + 1);
        return 1;
    case MsgToggleSidePanel:
        if (IsSidePanelShown())
            HideSidePanel();
        else
            ShowSidePanel();
        CloseSelectionBox();
        return 1;
    case MsgToggleBottomBar:
        if (IsBottomBarShown())
            HideBottomBar();
        else
            ShowBottomBar();
        CloseSelectionBox();
        return 1;
    case MsgResetAmbientSound:
        if (BattleFlags() & BattleShown) {
            // An origin of -1 cannot equal a real one of 0 or more, so the remembered place does
            // not match when the sound is updated next.
            ambientOriginX = -1;
            ambientOriginY = -1;
            UpdateAmbientSound();
        }
        return 0;
    default:
        return 0;
    }
}

// Ends an open selection frame as if the left button had been released at the pointer. Should the
// frame still be active after that, it is ended directly, so none is left open once a panel has
// been shown or hidden.
void CBattleView::CloseSelectionBox() {
    if (!MousePointer.IsFrameActive())
        return;
    OnLButtonUp(0, MousePointer.X(), MousePointer.Y());
    if (MousePointer.IsFrameActive())
        MousePointer.EndFrame();
}

// --- The per-tick step

void CBattleView::UpdateObjects() {
    ++frameCounter;
    // Falls on counter values 32, 64 and so on, and is skipped while the whole map is revealed.
    if (!RevealMap && frameCounter % kFogPeriod == 0)
        RefreshFog();

    // Objects ask to go by returning 0 from their tick; they go after the walk.
    std::vector<WORD> gone;
    m_objects.ForEach([&](WORD id, std::unique_ptr<CGameObject>& object) {
        if (!object->Tick())
            gone.push_back(id);
    });
    // A removal alone calls for a recount, even if the object was not selected.
    bool changed = !gone.empty();
    for (WORD id : gone)
        RemoveObject(id);

    AgeFlashCells();
    StepDamageNumbers(damageNumbers);
    // Runs after the removals, so just the remaining objects update their fog state.
    m_objects.ForEach([&](WORD, std::unique_ptr<CGameObject>& object) {
        if (object->UpdateFog())
            changed = true;
    });
    // One recount covers the whole tick, however many objects went or changed their fog state.
    if (changed)
        CountPlayerObjects();

    std::vector<WORD> spent;
    // Missiles move after the objects, and the spent ones are likewise collected first and removed
    // after the walk.
    m_projectiles.ForEach([&](WORD key, std::unique_ptr<CGameObject>& projectile) {
        if (!projectile->Tick())
            spent.push_back(key);
    });
    for (WORD key : spent)
        m_projectiles.Remove(key);
}

// A cell stored with age 0 goes at the 22nd call. The entry being visited is removed during the
// walk, so the container's ForEach has to allow that.
void CBattleView::AgeFlashCells() {
    flashCells.ForEach([this](WORD key, int& age) {
        if (++age >= kFlashLife)
            flashCells.Remove(key);
    });
}

// Takes the first object in walk order on the cell whose fog state is 0. The result 0 means there
// is none.
WORD CBattleView::FindObjectAtCell(int x, int y) const {
    WORD found = 0;
    m_objects.FindFirst(
        [&](WORD, const std::unique_ptr<CGameObject>& o) {
            return o->fogState == 0 && o->cellX == x && o->cellY == y;
        },
        &found);
    return found;
}

// Picks a random selected, living unit to answer an order. Single player only, and only with the
// acknowledgement option on.
CGameObject* CBattleView::PickSpeaker() const {
    if (SessionMode != SessionSinglePlayer || !GameOptions.Acknowledgement)
        return nullptr;
    // Heroes first; while there are none, humans with a weapon; then those without.
    std::vector<CGameObject*> lists[3];
    m_objects.ForEach([&](WORD, const std::unique_ptr<CGameObject>& o) {
        if (!o->selected || o->hitPoints <= 0 || !o->IsUnit())
            return;
        const DWORD flags = o->UnitFlags();
        // Humans met before the first hero may already be in the later lists. That does no harm,
        // because the lists are searched in order and a hero in the first one wins.
        if (flags & UnitFlagComposedHuman)
            lists[0].push_back(o.get());
        else if (lists[0].empty() && (flags & UnitFlagHuman))
            lists[o->HoldsWeapon() ? 1 : 2].push_back(o.get());
    });
    for (const std::vector<CGameObject*>& list : lists) {
        if (!list.empty()) {
            // Scales the random number to the list's length. Dividing by kMax + 1 keeps the index
            // below the size: with three entries even the highest number, kMax, gives 2.
            const size_t i = size_t(crt_rand()) * list.size() / (CRunTimeRandom::kMax + 1);
            return list[i];
        }
    }
    return nullptr;
}

// --- Display objects

void CBattleView::MergeDirty(const RECT& area) {
    // An empty area must not widen the dirty rectangle.
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    // An empty dirty rectangle is replaced, not merged. Joining 0, 0, 0, 0 with an area from 100
    // to 120 would stretch it to 0 to 120.
    if (dirtyRect.right <= dirtyRect.left || dirtyRect.bottom <= dirtyRect.top) {
        dirtyRect = area;
        return;
    }
    dirtyRect.left = std::min(dirtyRect.left, area.left);
    dirtyRect.top = std::min(dirtyRect.top, area.top);
    dirtyRect.right = std::max(dirtyRect.right, area.right);
    dirtyRect.bottom = std::max(dirtyRect.bottom, area.bottom);
}

CGameObject* CBattleView::ObjectAt(WORD id) const {
    const std::unique_ptr<CGameObject>* object = m_objects.Find(id);
    return object ? object->get() : nullptr;
}

// The view takes ownership, and the returned pointer holds until the object is removed. An object
// with the same id goes through RemoveObject first, since replacing it in the map alone would
// leave the drawing layers pointing at a destroyed object. The hero, hover and selection
// references to that id are cleared along with it.
CGameObject* CBattleView::AddObject(std::unique_ptr<CGameObject> object) {
    if (!object)
        return nullptr;
    const WORD id = object->id;
    RemoveObject(id);
    return m_objects.Set(id, std::move(object)).get();
}

// Takes the object out of the map but keeps it alive until everything that refers to it has been
// cleared. An unknown id does nothing.
void CBattleView::RemoveObject(WORD id) {
    std::optional<std::unique_ptr<CGameObject>> taken = m_objects.Take(id);
    if (!taken)
        return;
    std::unique_ptr<CGameObject> object = std::move(*taken);
    const bool wasSelected = object->selected != 0;
    // A selected object takes the pending command with it: the mode, the quick item choice and the
    // pressed button are all reset.
    if (wasSelected) {
        object->SetSelected(0);
        commandMode = 0;
        EndQuickItemChoice();
        PassToPanel(BattlePanel::CommandPanel, MsgReleaseButton);
    }
    std::erase_if(damageNumbers, [id](const CDamageNumber& n) { return n.unitId == id; });
    for (WORD* reference : {&m_heroId, &m_hoverId, &m_firstSelectedId})
        if (*reference == id)
            *reference = 0;
    // Must come before the reset, while the pointer still names a living object.
    ForgetInLayers(object.get());
    object.reset();
    // With no object left, a hero may be chosen anew.
    if (m_objects.Size() == 0)
        m_heroChosen = false;
    // The recount comes last, when the object is out of the map and its id is forgotten, so it
    // cannot be counted again.
    if (wasSelected)
        CountPlayerObjects();
}

// Takes ownership and returns the missile's key, or 0 when it was not added. The size test also
// guarantees that the search below ends: at most 65535 of the 65536 keys are then taken, so one is
// free.
WORD CBattleView::AddProjectile(std::unique_ptr<CGameObject> projectile) {
    // With every key in flight there is none to give: the missile is dropped.
    if (!projectile || m_projectiles.Size() > 0xFFFF)
        return 0;
    // A key still in use after the counter went round is passed over.
    while (m_projectiles.Contains(projectileCounter))
        ++projectileCounter;
    const WORD key = projectileCounter++;
    m_projectiles.Set(key, std::move(projectile));
    return key;
}

CGameObject* CBattleView::ProjectileAt(WORD key) const {
    const std::unique_ptr<CGameObject>* projectile = m_projectiles.Find(key);
    return projectile ? projectile->get() : nullptr;
}

// The entries are set to null rather than erased, so the others keep their places. Code that walks
// the layers must expect nulls.
void CBattleView::ForgetInLayers(const CGameObject* object) {
    for (std::vector<CGameObject*>& layer : layers)
        std::replace(layer.begin(), layer.end(), const_cast<CGameObject*>(object),
                     static_cast<CGameObject*>(nullptr));
}

// Drops everything at once, without the steps RemoveObject takes for a single object. The layers
// are emptied before the objects they point to are destroyed. No panel is told and nothing is
// recounted here.
void CBattleView::DeleteAllObjects() {
    m_heroId = m_hoverId = m_firstSelectedId = 0;
    m_heroChosen = false;
    m_selectedCount = 0;
    for (std::vector<CGameObject*>& layer : layers)
        std::fill(layer.begin(), layer.end(), nullptr);
    m_objects.Clear();
    m_projectiles.Clear();
    damageNumbers.clear();
}

// --- The selection summary

void CBattleView::CountPlayerObjects() {
    // The summary is built from nothing on each call, so it has to be run after any change to the
    // selection. The panels are told at the end, when the numbers they may read are complete.
    m_selectedCount = 0;
    m_firstSelectedId = 0;
    selectionFlags = 0;
    spellButtonUnion = 0;
    for (size_t row = 0; row < spellSummary.size(); ++row)
        spellSummary[row].fill(kSummaryStart[row]);

    // In battle means that BattleShown is the sole flag set, or that the shop is open.
    const int flags = BattleFlags();
    const bool inBattle = flags == BattleShown || (flags & BattleShopOpen);
    m_objects.ForEach([&](WORD id, const std::unique_ptr<CGameObject>& o) {
        if (!o->selected)
            return;
        // The first selected object is the first in the map's walk order, not the one selected
        // earliest.
        if (m_selectedCount++ == 0)
            m_firstSelectedId = id;
        spellButtonUnion |= static_cast<DWORD>(o->spellButtons);
        // Outside battle any selected object counts as a hero, so a single one gets its backpack
        // shown.
        if (!inBattle) {
            selectionFlags = SelectionHeroes;
            return;
        }
        switch (o->ClassTag()) {
        case GameObjectClass::Unit:
            selectionFlags |= SelectionUnits;
            // A caster without spell buttons counts as an ordinary unit and adds nothing to the
            // spell summary.
            if ((o->kind == kCasterKindA || o->kind == kCasterKindB) && o->spellButtons) {
                selectionFlags |= SelectionCasters;
                AddCasterToSummary(*o);
            }
            if (o->UnitFlags() & UnitFlagComposedHuman)
                selectionFlags |= SelectionHeroes;
            break;
        case GameObjectClass::AirUnit:
            selectionFlags |= SelectionFlyers;
            break;
        case GameObjectClass::Structure:
        case GameObjectClass::Bridge:
        case GameObjectClass::VerticalWoodenBridge:
            selectionFlags |= SelectionStructures;
            break;
        default:
            break;
        }
    });
    // The owner of the first selected object stands for the whole selection.
    if (const CGameObject* first = FirstSelected(); first && first->owner != m_ownPlayer)
        selectionFlags |= SelectionForeign;

    // One structure in a mixed selection is enough to withhold the commands, as is a foreign first
    // object or an empty selection.
    if (m_selectedCount == 0 || (selectionFlags & (SelectionForeign | SelectionStructures)))
        PassToPanel(BattlePanel::RightColumn, MsgNoCommands);
    else
        PassToPanel(BattlePanel::RightColumn, MsgCommandsAllowed, CommandEnableMask());
    PassToPanel(BattlePanel::InfoWindow, MsgSelectionChanged);
    PassToPanel(BattlePanel::StructureInfo, MsgSelectionChanged);
    // The backpack needs exactly one selected hero; two heroes bind it to 0, which shows none. A
    // missing panel, or one that is no backpack view, gives null here and is skipped.
    if (auto* backpack = dynamic_cast<CBackpackView*>(FindBattlePanel(BattlePanel::SidePanel)))
        backpack->BindToUnit(m_selectedCount == 1 && (selectionFlags & SelectionHeroes)
                                 ? m_firstSelectedId
                                 : 0);
}

DWORD CBattleView::CommandEnableMask() const {
    if (selectionFlags & SelectionForeign)
        return 0;
    return (selectionFlags & SelectionCasters) ? kAllCommands : kCommandsButCast;
}

// Works in two stages. With a command pending the command is dropped and the selection stays; with
// none pending the selection is cleared.
void CBattleView::CancelCommandOrSelection() {
    if (commandMode == 0) {
        m_objects.ForEach([](WORD, std::unique_ptr<CGameObject>& o) {
            if (o->selected)
                o->SetSelected(0);
        });
        CountPlayerObjects();
        return;
    }
    // Mode 5 comes from command button 4, and leaving it also closes the bottom bar.
    if (commandMode == 5 && IsBottomBarShown())
        HideBottomBar();
    EndQuickItemChoice();
    commandMode = 0;
    PassToPanel(BattlePanel::CommandPanel, MsgReleaseButton);
}

// --- Player entries

CPlayer* CBattleView::PlayerAt(int index) const {
    // The list may have gaps, so null stands for an index out of range as well as for an empty
    // entry.
    if (index < 0 || static_cast<size_t>(index) >= m_players.size())
        return nullptr;
    return m_players[static_cast<size_t>(index)].get();
}

// Replaces and destroys an earlier entry. The list grows as needed with empty entries between:
// index 5 in a list of one makes six entries, with 1 to 4 null. For a negative index the new entry
// is destroyed and null returned.
CPlayer* CBattleView::SetPlayer(int index, std::unique_ptr<CPlayer> entry) {
    if (index < 0)
        return nullptr;
    if (static_cast<size_t>(index) >= m_players.size())
        m_players.resize(static_cast<size_t>(index) + 1);
    m_players[static_cast<size_t>(index)] = std::move(entry);
    return m_players[static_cast<size_t>(index)].get();
}

void CBattleView::DeleteOtherPlayers() {
    // Each entry goes through DeletePlayer, not just the resize, so the own player's index is
    // reset when that entry goes.
    for (int i = 1; i < PlayerCount(); ++i)
        DeletePlayer(i);
    // Only entry 0 is left: the list holds it alone, so the next join's first record is taken
    // as the own player's and a join without one is told from one with it.
    if (m_players.size() > 1)
        m_players.resize(1);
}

// Empties the entry but keeps its place, so the indices of the other players stay valid.
void CBattleView::DeletePlayer(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_players.size())
        return;
    m_players[static_cast<size_t>(index)].reset();
    if (index == m_ownPlayer)
        m_ownPlayer = -1;
}

const char* CBattleView::PlayerName(int index) const {
    const CPlayer* entry = PlayerAt(index);
    return entry ? entry->Name() : nullptr;
}

// This is the index stored in the entry, not the one passed in; -1 when there is no entry.
int CBattleView::PlayerId(int index) const {
    const CPlayer* entry = PlayerAt(index);
    return entry ? entry->index : -1;
}

int CBattleView::PlayerColour(int index) const {
    const CPlayer* entry = PlayerAt(index);
    return entry ? entry->colour : 0;
}

// The entry must exist too, so a remembered own index without a record does not count.
bool CBattleView::IsOwnPlayer(int index) const {
    return index == m_ownPlayer && PlayerAt(index) != nullptr;
}

bool CBattleView::IsComputerPlayer(int index) const {
    const CPlayer* entry = PlayerAt(index);
    return entry && (entry->flags & PlayerFlagComputer);
}

// --- Daylight

void CBattleView::UpdateDayLight(int force) {
    if (!(BattleFlags() & BattleShown) || !m_terrain)
        return;
    const int time = GameTime();
    // Sixteen time units make a game minute, and time 0 is 6:00. Time 320 gives 20 + 360 = 380
    // minutes, which is 6:20.
    const int minutes = (time >> 4) + kDayStart;
    // Without force the light changes only on the first unit of a minute divisible by 20, so once
    // in 320 units: at 320 it does, at 321 it does not.
    if (!force && !((time & 15) == 0 && minutes % kDayLightStep == 0))
        return;
    // The order matters: the light is set before the terrain is shaded by it, and the cell marks
    // go on last so that their shades replace the terrain's own.
    SetLightByTime(minutes);
    m_terrain->ShadeTerrain(1, 1, 0, 0);
    ApplyCellMarksToShade();
    ReconvertSpritePalettes();
    fogChanged = 1;
    FullRedraw = 1;
    PassToPanel(BattlePanel::MiniMap, MsgDayLightChanged);
}

void CBattleView::ApplyCellMarksToShade() {
    if (!m_terrain)
        return;
    cellMarks.ForEach([this](WORD key, const DWORD& flags) {
        if (!(flags & (kMarkBright | kMarkDark)))
            return;
        const BYTE value = (flags & kMarkDark) ? kDarkShade : 0;
        // The key holds x in its low byte and y in its high byte: 0x0A05 is x 5, y 10. Its four
        // corners are then (5,10), (6,10), (5,11) and (6,11). Neighbouring cells share corners, so
        // there the mark visited later decides.
        const int x = key & 0xFF, y = key >> 8;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                m_terrain->SetShade(x + dx, y + dy, value);
    });
}

// --- Leaving a mission

void CBattleView::DrainAndSilence() {
    // Messages still waiting are read and dropped, so none from the mission being left reaches the
    // next one.
    CHLDriver& driver = ClientDriver();
    while (driver.ReceiveMessage()) {
    }
    StopAllSoundChannels();
    for (int effect : {kWaterLoopEffect, kFireLoopEffect})
        if (CSound* sound = GetSfx(effect))
            sound->Unload();
}

// The party is stored first, while the units are as the mission left them; KeepOnlyTheParty then
// heals the survivors and ends their effects.
void CBattleView::EndMission() {
    if (AppServices().storePartyFromWorld)
        AppServices().storePartyFromWorld();
    // Selected before the rest is removed, so the recount at the end finds the hero and sets the
    // panels accordingly.
    if (CGameObject* hero = HeroUnit())
        hero->SetSelected(1);
    KeepOnlyTheParty();
    m_terrain.reset();
    mapWidth = mapHeight = 0;
    // Entry 0 and the own player's entry stay, and the others become gaps in the list.
    for (int i = 1; i < PlayerCount(); ++i)
        if (i != m_ownPlayer)
            DeletePlayer(i);
    cellMarks.Clear();
    flashCells.Clear();
    DrainAndSilence();
    CountPlayerObjects();
}

// Only living heroes and humans of the own player stay. With an own index of 0 or -1 nothing
// stays. The cast also excludes objects that are not units, which KeepOnlyTheParty relies on.
bool CBattleView::StaysBetweenMissions(const CGameObject& object) const {
    const auto* unit = dynamic_cast<const CUnit*>(&object);
    return unit && m_ownPlayer > 0 && unit->owner == m_ownPlayer &&
           unit->lifeState == LifeAlive &&
           (unit->unitFlags & (UnitFlagComposedHuman | UnitFlagHuman)) != 0;
}

void CBattleView::KeepOnlyTheParty() {
    std::vector<WORD> gone;
    m_objects.ForEach([&](WORD id, const std::unique_ptr<CGameObject>& object) {
        if (!StaysBetweenMissions(*object))
            gone.push_back(id);
    });
    // They go as with the rest of the mission, without leaving the selection one by one: the
    // recount after the mission's end sums up what is left.
    for (WORD id : gone) {
        // The hover id is not in this list, because it is cleared below in any case.
        for (WORD* reference : {&m_heroId, &m_firstSelectedId})
            if (*reference == id)
                *reference = 0;
        m_objects.Remove(id);
    }
    // Cleared even if the unit under the pointer stays.
    m_hoverId = 0;
    // Without the hero the next mission's first own unit is the hero again.
    m_heroChosen = HeroUnit() != nullptr;
    m_projectiles.Clear();
    damageNumbers.clear();
    // The removals above bypass RemoveObject, so the layers may still point to destroyed objects.
    // All entries are emptied, those of the remaining units too.
    for (std::vector<CGameObject*>& layer : layers)
        std::fill(layer.begin(), layer.end(), nullptr);
    // As the host keeps them: at rest, healed, their timed effects over. The next mission's
    // map reveals around them afresh wherever they are placed.
    m_objects.ForEach([](WORD, std::unique_ptr<CGameObject>& object) {
        // The static cast is valid because StaysBetweenMissions let nothing but units through.
        auto& unit = static_cast<CUnit&>(*object);
        unit.command = 0;
        unit.ticksLeft = 0;
        unit.shownAction = 0;
        unit.targetId = 0;
        unit.targetList.clear();
        unit.effects.clear();
        unit.effectPoints.clear();
        unit.hitPoints = unit.maxHitPoints;
        unit.mana = unit.maxMana;
        // The drawn position is moved onto the real one, so no unit is left halfway through a
        // step.
        unit.drawX = unit.posX;
        unit.drawY = unit.posY;
        unit.lastRevealX = unit.lastRevealY = -1;
        unit.fogState = 0;
        unit.dirty = 1;
    });
}

// With keep set, entry 0 alone remains of the players. Without it the computer players' entries
// are emptied, entry 0 among them if it still has the flag it was created with, while human
// players stay and the list keeps its length.
void CBattleView::ClearObjects(int keep) {
    DeleteAllObjects();
    if (keep) {
        DeleteOtherPlayers();
    } else {
        for (int i = 0; i < PlayerCount(); ++i) {
            const CPlayer* entry = PlayerAt(i);
            if (entry && (entry->flags & PlayerFlagComputer) != 0)
                DeletePlayer(i);
        }
    }
    cellMarks.Clear();
    flashCells.Clear();
    m_terrain.reset();
    mapWidth = mapHeight = 0;
    DrainAndSilence();
}
