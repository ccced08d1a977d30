// The operations of the view that the rest of the battle client fills in: the frame drawing
// and the fog, the ambient sound, the reader of the host's messages, connecting and joining,
// the senders of the player's requests and the command modes. Until that code is here the
// view is a client without a host: the frame draws only the view's child panels, nothing is
// applied and nothing is sent.
#include "battle/battleview.h"
#include "battle/clientstate.h"

void CBattleView::DrawFrame() {
    if (BattleFlags() != BattleShown || !m_terrain)
        return;
    ++drawCounter;
    CVisualObject::Draw();
}

void CBattleView::RefreshFog() {
    if (!m_terrain)
        return;
}

void CBattleView::UpdateAmbientSound() {}

void CBattleView::StopLoopSounds() {}

BOOL CBattleView::HandleServerMessages(int) {
    return FALSE;
}

BOOL CBattleView::ConnectToServer() {
    return FALSE;
}

void CBattleView::SendLogin() {}

BOOL CBattleView::JoinGame() {
    return FALSE;
}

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
