// The operations of the view that the rest of the battle client fills in: the frame drawing
// and the fog renewal, the ambient sound, the host's messages about structures, sacks, items
// and projectiles, the senders of the player's requests and the command modes. Until that code
// is here the message handler reads those messages and applies nothing of them, the frame
// draws only the damage numbers and the view's child panels, and nothing is sent.
#include "battle/battleview.h"
#include "battle/clientstate.h"

void CBattleView::DrawFrame() {
    if (BattleFlags() != BattleShown || !m_terrain)
        return;
    ++drawCounter;
    DrawDamageNumbers(damageNumbers, *this);
    CVisualObject::Draw();
}

void CBattleView::RefreshFog() {
    if (!m_terrain)
        return;
}

void CBattleView::UpdateAmbientSound() {}

void CBattleView::StopLoopSounds() {}

// Structures, sacks, items, projectiles and effect markers.
void CBattleView::OnItemList(const CMsgItemList&) {}
void CBattleView::OnBackpackNew(const CMsgObjectPlace&) {}
void CBattleView::OnBuilding(const CMsgBuilding&) {}
void CBattleView::OnSpellCast(const CMsgProjectile&) {}
void CBattleView::OnSpellCastAtPoint(const CMsgProjectile&) {}
void CBattleView::OnProjectileHit(const CMsgWordArray&) {}
void CBattleView::OnObjectName(const CMsgObjectName&) {}
void CBattleView::OnItem(const CMsgItem&) {}
