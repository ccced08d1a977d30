// The battle map view as the shell sees it: the fields the main window, the chat line and the
// settings touch, and the operations they call. The battle client's CBattleView (battle/)
// implements it; the shell never links the battle client.
#pragma once

#include "shell/battlestate.h"
#include "shell/messagelog.h"
#include "shell/visualobject.h"

class CBattleViewBase : public CVisualObject {
public:
    using CVisualObject::CVisualObject;

    // Lines of events, option changes and chat; the dedicated server's console.
    CMessageLog MessageLog;
    // The four options bound by the settings.
    int FormationMode = 1;
    int WimpyMode = 0;
    int ShowAllHitPoints = 0;
    int ShowFlyingHP = 1;
    // The whole view is drawn again at the next frame.
    int FullRedraw = 0;
    // The host's first state has arrived.
    int Ready = 0;

    // The player list: entries by index; an entry may be empty (no player).
    virtual int PlayerCount() const = 0;
    // Null for an empty entry.
    virtual const char* PlayerName(int index) const = 0;
    virtual int PlayerId(int index) const = 0;
    // The player's colour number, an index of PlayerColourRamps.
    virtual int PlayerColour(int index) const = 0;
    // The entry is the local player's own.
    virtual bool IsOwnPlayer(int index) const = 0;
    // The entry is a side the computer plays.
    virtual bool IsComputerPlayer(int index) const {
        (void)index;
        return false;
    }

    // Applies the host's messages in order until one of stopType has been applied (0: all).
    virtual BOOL HandleServerMessages(int stopType) = 0;
    virtual BOOL ConnectToServer() = 0;
    virtual void SendLogin() = 0;
    virtual BOOL JoinGame() = 0;

    // Messages to the host.
    // Chat to the player of entry index; 0 to everybody.
    virtual void SendChat(const char* text, int index) = 0;
    virtual void SendEvent4(int value) = 0;
    virtual void SendEvent62(int value) = 0;
    virtual void SendEvent63(int a, int b) = 0;
    virtual void SendEvent70(int value) = 0;  // wimpy option
    virtual void SendEvent70b(int value) = 0; // auto-casting
    virtual void SendEvent70c(int value) = 0; // formation
    // The debug keys: the letter's index from "A".
    virtual void SendEvent70d(int value) = 0;
    virtual void SendRelations() = 0;
    // A text the host passes to every client as it stands (the lobby's choice of map).
    virtual void SendRelay(const char* text) { (void)text; }
    virtual void SendSignal74() = 0;
    virtual void SendText7(const char* text) = 0;
    // The shop screen opened (50) or closed (54).
    virtual void SendWord50() = 0;
    virtual void SendWord54() = 0;

    // The client's objects; all: also the players other than the local one.
    virtual void ClearObjects(int all) = 0;
    virtual void CountPlayerObjects() = 0;
    virtual void EndMission() = 0;
    virtual void ScrollX(int cells) = 0;
    virtual void ScrollY(int cells) = 0;

    // The quick item bar (child id 3) and the backpack panel (child id 2).
    virtual void ShowBottomBar() = 0;
    virtual void HideBottomBar() = 0;
    virtual void ShowSidePanel() = 0;
    virtual void HideSidePanel() = 0;
    virtual bool IsBottomBarShown() const = 0;
    virtual bool IsSidePanelShown() const = 0;

    virtual void StopLoopSounds() = 0;
    virtual void TalkToNpc(const char* name) = 0;

    // The hero screens: the information window shows its picture (the hero's portrait) rather
    // than text, and the hero object is selected (on 1) or not. Nothing without them.
    virtual void ShowInfoPicture() {}
    virtual void SelectHero(int on) { (void)on; }

    // The own player's relation word toward the player of the id; 0 when there is none.
    virtual WORD RelationWord(int playerId) const {
        (void)playerId;
        return 0;
    }
    virtual void SetRelationWord(int playerId, WORD word) { (void)playerId, (void)word; }
    // Empties the object map and forgets the hero (the main menu).
    virtual void ForgetObjects() { ClearObjects(0); }
    // What a save keeps of the view: its position, the quick-item bar's button and shortcuts,
    // the selection and the groups, and in a battle the missiles and the fog.
    virtual void FillBattleState(CBattleState& state) const { (void)state; }
    // Puts a save's state back: selection and groups on the objects that exist; with full
    // (a battle's load) also the missiles and the fog. False when a value does not fit the
    // view (fog runs past its grid); nothing of the fog is changed then.
    virtual bool ApplyBattleState(const CBattleState& state, bool full) {
        (void)state, (void)full;
        return true;
    }
};
