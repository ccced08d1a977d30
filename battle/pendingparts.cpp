// The operations of the view that the rest of the battle client fills in: the host's messages
// about projectiles and effect markers. Until that code is here the message handler reads
// those messages and applies nothing of them.
#include "battle/battleview.h"
#include "battle/clientstate.h"

// Projectiles and effect markers.
void CBattleView::OnSpellCast(const CMsgProjectile&) {}
void CBattleView::OnSpellCastAtPoint(const CMsgProjectile&) {}
void CBattleView::OnProjectileHit(const CMsgWordArray&) {}
void CBattleView::OnObjectName(const CMsgObjectName&) {}

