// The operations of the view that the rest of the battle client fills in: the host's messages
// about structures, sacks, items and projectiles. Until that code is here
// the message handler reads those messages and applies nothing of them.
#include "battle/battleview.h"
#include "battle/clientstate.h"

// Structures, sacks, items, projectiles and effect markers.
void CBattleView::OnItemList(const CMsgItemList&) {}
void CBattleView::OnBackpackNew(const CMsgObjectPlace&) {}
void CBattleView::OnBuilding(const CMsgBuilding&) {}
void CBattleView::OnItem(const CMsgItem&) {}
