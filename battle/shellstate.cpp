// What the shell keeps of the view and puts back: the relation words of the relations dialog,
// what the hero screens set, and the client block of a save (view position, the quick-item bar's choice and keys,
// selection, groups, the missiles in flight and their next key, fog).
#include <memory>
#include <vector>

#include "battle/battleview.h"
#include "battle/gameobject.h"
#include "battle/infowindow.h"
#include "battle/projectile.h"
#include "battle/quickitembar.h"
#include "shell/battlestate.h"

// Copies the view's state into a CBattleState and back. FillBattleState and ApplyBattleState
// mirror each other, with MissileState and SetMissile as the matching pair for one missile, so a
// field added on one side needs its counterpart on the other. Objects are saved by id and looked
// up again on load, so they must be in the view before the state is applied; ids that find nothing
// are passed over. The assertion ties the save's shortcut count to the bar's keys, because the
// loops over the saved shortcuts also index keySlots.
static_assert(SaveShortcutCount == CQuickItemBar::KeyCount);

namespace {

// A slot a save names: one of the bar's, else none.
int SavedSlot(int slot) {
    // Applied on load to the pressed slot and to every key, so a number outside the bar becomes -1
    // and never an index beyond its slots.
    return slot >= 0 && slot < CQuickItemBar::SlotCount ? slot : -1;
}

// The key is passed in because the one saved is the key of the view's map, not the missile's own
// id field.
CProjectileState MissileState(WORD key, const CGameObject& m) {
    CProjectileState p;
    p.key = key;
    p.x = m.posX;
    p.y = m.posY;
    p.z = m.height;
    p.picture = m.kind;
    p.dir = m.direction;
    p.phase = m.frame;
    p.lastAction = m.shownAction;
    p.action = m.command;
    p.actionDir = m.commandDirection;
    p.actionTarget = m.targetId;
    p.actionX = m.targetX;
    p.actionY = m.targetY;
    p.actionZ = m.targetHeight;
    p.actionPhase = m.stepCounter;
    p.actionSegments = m.ticksLeft;
    p.actionSpell = m.spellId;
    return p;
}

void SetMissile(CProjectile& m, const CProjectileState& p) {
    m.id = p.key;
    // The draw position is not part of the save, so it restarts equal to the true position.
    m.posX = m.drawX = p.x;
    m.posY = m.drawY = p.y;
    m.height = p.z;
    m.kind = p.picture;
    m.direction = p.dir;
    m.frame = p.phase;
    m.shownAction = p.lastAction;
    m.command = p.action;
    m.commandDirection = p.actionDir;
    m.targetId = p.actionTarget;
    m.targetX = p.actionX;
    m.targetY = p.actionY;
    m.targetHeight = p.actionZ;
    m.stepCounter = p.actionPhase;
    m.ticksLeft = p.actionSegments;
    m.spellId = p.actionSpell;
}

} // namespace

WORD CBattleView::RelationWord(int playerId) const {
    const CPlayer* own = OwnPlayer();
    // Negative ids must be stopped before the cast, which would turn -1 into a huge index.
    return own && playerId >= 0 ? own->RelationTo(static_cast<size_t>(playerId)) : 0;
}

void CBattleView::SetRelationWord(int playerId, WORD word) {
    CPlayer* own = OwnPlayer();
    // The upper bound is what makes the resize below sufficient: any id that passes fits in
    // DefaultRelationCount words.
    if (!own || playerId < 0 || static_cast<size_t>(playerId) >= CPlayer::DefaultRelationCount)
        return;
    // A short list grows to the full count at once; words already there are kept and the new ones
    // are 0.
    if (own->relations.size() <= static_cast<size_t>(playerId))
        own->relations.resize(CPlayer::DefaultRelationCount, 0);
    own->relations[static_cast<size_t>(playerId)] = word;
}

void CBattleView::ForgetObjects() {
    DeleteAllObjects();
    CountPlayerObjects();
}

void CBattleView::ShowInfoPicture() {
    if (CInfoWindow* info = FindInfoWindow())
        info->pictureMode = 1;
}

void CBattleView::SelectHero(int on) {
    if (CGameObject* hero = HeroUnit())
        hero->SetSelected(on);
}

void CBattleView::FillBattleState(CBattleState& state) const {
    state.viewX = originX;
    state.viewY = originY;
    // Without a bar, the pressed slot and shortcuts in the state stay as the caller left them.
    if (const CQuickItemBar* bar = FindQuickItemBar()) {
        state.pressed = bar->selectedSlot;
        for (size_t i = 0; i < state.shortcuts.size(); ++i)
            state.shortcuts[i] = bar->keySlots[i];
    }
    // The state may be a reused one, and the loop below only appends.
    state.selection.clear();
    for (auto& group : state.groups)
        group.clear();
    m_objects.ForEach([&](WORD id, const std::unique_ptr<CGameObject>& object) {
        if (!object)
            return;
        if (object->selected)
            state.selection.push_back(id);
        // An object has one group number, so it lands in at most one group; a number outside the
        // range puts it in none.
        if (object->groupNumber >= 0 && object->groupNumber < SaveGroupCount)
            state.groups[static_cast<size_t>(object->groupNumber)].push_back(id);
    });
    state.freeIndex = projectileCounter;
    state.projectiles.clear();
    m_projectiles.ForEach([&](WORD key, const std::unique_ptr<CGameObject>& missile) {
        if (missile)
            state.projectiles.push_back(MissileState(key, *missile));
    });
    state.fogRuns.clear();
    state.fogFirstState = 0;
    if (m_terrain)
        state.fogRuns =
            EncodeFogRuns(m_terrain->tiles.data(), m_terrain->tiles.size(), &state.fogFirstState);
}

bool CBattleView::ApplyBattleState(const CBattleState& state, bool full) {
    // A refused set of fog runs returns false before anything in the view has changed, which is
    // why this block comes first.
    if (full && state.inBattle && m_terrain) {
        // The runs are checked against the grid before a cell changes.
        std::vector<WORD> cells = m_terrain->tiles;
        // The fog bit is cleared throughout the copy, so the present fog does not mix with the
        // saved one; the other bits of each cell stay.
        for (WORD& cell : cells)
            cell &= static_cast<WORD>(~FogCellBit);
        if (!ApplyFogRuns(cells.data(), cells.size(), state.fogFirstState, state.fogRuns))
            return false;
        m_terrain->tiles = std::move(cells);
        fogChanged = 1;
        FullRedraw = 1;
    }
    SetOrigin(state.viewX, state.viewY);
    if (CQuickItemBar* bar = FindQuickItemBar()) {
        bar->selectedSlot = SavedSlot(state.pressed);
        for (size_t i = 0; i < state.shortcuts.size(); ++i)
            bar->keySlots[i] = SavedSlot(state.shortcuts[i]);
    }
    // Nothing is deselected here: the saved ids are added to whatever is already selected.
    for (WORD id : state.selection)
        if (CGameObject* object = ObjectAt(id))
            object->SetSelected(1);
    // If a save lists an id in two groups, the higher group wins, since it is written last.
    for (int n = 0; n < SaveGroupCount; ++n)
        for (WORD id : state.groups[static_cast<size_t>(n)])
            if (CGameObject* object = ObjectAt(id))
                object->groupNumber = n;
    if (full) {
        projectileCounter = state.freeIndex;
        // Each missile under its key, owned by the view as a launched one is.
        for (const CProjectileState& p : state.projectiles) {
            auto missile = std::make_unique<CProjectile>();
            missile->view = this;
            // The save holds no owner for a missile, so each one goes to the own player.
            missile->owner = OwnPlayerIndex();
            SetMissile(*missile, p);
            missile->ComputeScreenPos();
            // Set replaces whatever holds this key, so the old missile has to leave the layers
            // first, or they would keep a pointer to it.
            if (const CGameObject* old = ProjectileAt(p.key))
                ForgetInLayers(old);
            m_projectiles.Set(p.key, std::move(missile));
        }
    }
    return true;
}
