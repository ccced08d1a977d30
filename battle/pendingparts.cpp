// The operations of the view that the rest of the battle client fills in: the ambient sound, the host's messages about structures, sacks, items
// and projectiles, the senders of the player's requests and the command modes. Until that code
// is here the message handler reads those messages and applies nothing of them and nothing is sent.
#include "battle/battleview.h"
#include "battle/clientstate.h"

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

// The senders.
void CBattleView::SendChat(const char*, int) {}
void CBattleView::SendEvent4(int) {}
void CBattleView::SendEvent62(int) {}
void CBattleView::SendEvent63(int, int) {}
void CBattleView::SendEvent70(int) {}
void CBattleView::SendEvent70b(int) {}
void CBattleView::SendEvent70c(int) {}
void CBattleView::SendEvent70d(int) {}
void CBattleView::SendRelations() {}
void CBattleView::SendSignal74() {}
void CBattleView::SendText7(const char*) {}
void CBattleView::SendWord50() {}
void CBattleView::SendWord54() {}
void CBattleView::TalkToNpc(const char*) {}

void CBattleView::SetCommandMode(int) {}
