// What follows the end of a screen or a dialog (command 1100), and the party list of the
// relations dialog.
#include <algorithm>
#include <vector>

#include "foundation/graphics/cursor.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/battleviewbase.h"
#include "shell/chatline.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/panel.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"
#include "shell/worldhost.h"

namespace {

// The join dialog's three choices.
constexpr UINT kJoinAsClient = 1103;
constexpr UINT kJoinDedicated = 1101;
constexpr UINT kJoinHostAndPlay = 1102;
// The relation bits the dialog edits, and the own entry's word.
constexpr WORD kRelationKept = 0x8;
constexpr WORD kOwnRelation = 0xA;

UINT ResultOf(const CVisualObject* object) {
    const auto* panel = dynamic_cast<const CPanel*>(object);
    return panel ? panel->Result() : 0;
}

} // namespace

void CMainWindow::AdoptDialog(CVisualObject* dialog) {
    if (dialog)
        m_dialogs.insert(dialog);
}

void CMainWindow::StepGameState(CVisualObject* object) {
    if (object && RootControl)
        RootControl->RemoveChild(object);
    if (BattleView)
        BattleView->FullRedraw = 1;
    // The pointer came through the message queue: only an object this window still has is
    // looked at. A completion repeated after its dialog went, or of something never made
    // here, changes nothing more.
    const std::vector<CVisualObject*> owned = OwnedObjects();
    if (object && !m_dialogs.count(object) &&
        std::find(owned.begin(), owned.end(), object) == owned.end())
        return;
    const UINT result = ResultOf(object);
    const bool single = SessionMode == SessionSinglePlayer;
    // The object is deleted only when this window made it and still has it: a repeated
    // completion, or one of an object it never made, deletes nothing.
    auto drop = [this](CVisualObject* dialog) {
        if (!dialog || !m_dialogs.erase(dialog))
            return;
        for (CPanel** member :
             {&LoadGameDialog, &SaveGameDialog, &RelationsDialog, &JoinGameDialog, &ProtocolDialog,
              &MapSelectDialog, &ServerConsolePanel, &CutSceneDialog, &ServerGameDialog,
              &ServerMenuDialog, &NoticeDialog})
            if (*member == dialog)
                *member = nullptr;
        delete dialog;
    };
    auto restartTicksInBattle = [this](bool local) {
        if (ScreenFlags == ScreenBattle && local)
            Ticks.Restart();
    };
    bool finish = true;

    if (!object) {
    } else if (object == ShopScreen) {
        if (BattleView) {
            BattleView->SendWord54();
            BattleView->CountPlayerObjects();
        }
        if (!single)
            PlayBattleMusic();
    } else if (object == LogoScreen) {
        ScreenFlags &= ~ScreenLogo;
    } else if (object == DocumentsScreen) {
        ScreenFlags &= ~ScreenDocuments;
    } else if (object == FameHallScreen) {
        ScreenFlags &= ~ScreenFameHall;
        PostMessage(CommandMainMenu, 0, 0);
    } else if (object == MainMenuScreen) {
        ScreenFlags &= ~ScreenMainMenu;
    } else if (object == TownScreen) {
    } else if (object == SchoolScreen) {
        ScreenFlags &= ~ScreenSchool;
    } else if (object == InnScreen) {
        ScreenFlags &= ~ScreenInn;
    } else if (object == GlobalMapScreen) {
        ScreenFlags &= ~ScreenGlobalMap;
    } else if (object == CreditsScreen) {
        ScreenFlags &= ~ScreenCredits;
        const bool finished = AppServices().campaignFinished && AppServices().campaignFinished();
        PostMessage(finished ? CommandFameHall : CommandMainMenu, 0, 0);
    } else if (object == HeroCreateScreen || object == HeroSelectScreen ||
               object == HeroListScreen || object == CutSceneDialog) {
        // The hero screens and the movie gallery: the front end's to continue.
        ScreenFlags &= object == HeroCreateScreen   ? ~ScreenHeroCreate
                       : object == HeroSelectScreen ? ~ScreenHeroSelect
                       : object == HeroListScreen   ? ~ScreenHeroList
                                                    : ~ScreenModal;
        if (m_commands)
            m_commands(CMD_DIALOGDONE, reinterpret_cast<WPARAM>(object), 0);
        // The cut-scene list is made for each showing; the screens stay.
        if (object == CutSceneDialog)
            drop(object);
        return;
    } else if (object == AmountDialog) {
        ScreenFlags &= ~ScreenModal;
        Ticks.Restart();
    } else if (object == SaveGameDialog) {
        ScreenFlags &= ~ScreenModal;
        if (result == CMD_OK) {
            SaveBattleState();
            restartTicksInBattle(LocalWorldHost != 0);
        }
        drop(object);
    } else if (object == LoadGameDialog) {
        ScreenFlags &= ~ScreenModal;
        if (result == CMD_OK) {
            PostMessage(CommandLoadGame, 0, 0);
            finish = false;
        } else if (!WorldHost) {
            PostMessage(CommandMainMenu, 0, 0);
        } else if (LastEventNumber == 255) {
            PostMessage(CommandEndGame, 0, 0);
        }
        restartTicksInBattle(LocalWorldHost != 0);
        drop(object);
    } else if (object == JoinGameDialog) {
        ScreenFlags &= ~ScreenModal;
        drop(object);
        finish = false;
        if (result == kJoinAsClient) {
            LocalWorldHost = 0;
            ConnectToServer();
        } else if (result == kJoinDedicated) {
            StartDedicatedServer();
        } else if (result == kJoinHostAndPlay) {
            StartHostAndPlay();
        } else {
            PostMessage(CommandMainMenu, 0, 0);
        }
    } else if (object == ProtocolDialog) {
        ScreenFlags &= ~ScreenModal;
        drop(object);
        finish = false;
        if (result == CMD_CANCEL) {
            if (SessionMode == SessionDedicatedServer)
                PostMessage(CommandMainMenu, 0, 0);
            else
                ShowHeroList();
        }
    } else if (object == MapSelectDialog) {
        ScreenFlags &= ~ScreenModal;
        drop(object);
        finish = false;
        if (result != CMD_CANCEL) {
            PostMessage(CommandWaitAndBattle, 0, 0);
        } else {
            if (RootControl)
                RootControl->HandleMessage(CMD_CANCEL, 0, 0);
            PostMessage(CommandConnectionLost, 0, 0);
        }
    } else if (object == ServerConsolePanel) {
        ScreenFlags = 0;
        if (result == CMD_OK)
            PostMessage(CommandMainMenu, 0, 0);
        drop(object);
    } else if (object == RelationsDialog) {
        RelationsDialog = nullptr;
        ScreenFlags &= ~ScreenModal;
        if (result == CMD_OK) {
            WriteBackRelations();
            if (BattleView)
                BattleView->SendRelations();
        }
        // The member is cleared already: the dialog is known by the list of those made.
        if (m_dialogs.erase(object))
            delete object;
    } else if (object == ServerGameDialog) {
        ScreenFlags &= ~ScreenModal;
        PostMessage(result == CMD_OK ? CommandEndGame : CommandLoadDialog, 0, 0);
        drop(object);
    } else if (object == NoticeDialog) {
        ScreenFlags &= ~ScreenNotice;
        drop(object);
        if (!BattleActive() && RootControl)
            RootControl->SetPrevCapture(TownScreen);
    } else {
        if (ScreenFlags & ScreenModal) {
            ScreenFlags &= ~ScreenModal;
            restartTicksInBattle(single);
        }
        drop(object);
    }

    if (!finish)
        return;
    if (ScreenFlags == ScreenMainMenu && GameCursors[CursorSelect])
        GameCursors[CursorSelect]->Select();
    if (RightColumn)
        RightColumn->HandleMessage(MessagePanelsRefresh, 0, 0);
    if (RootControl && !(ScreenFlags == ScreenBattle && BattleView && !BattleView->FullRedraw))
        RootControl->Redraw();
}

void CMainWindow::RebuildPartyList() {
    RelationList.clear();
    if (!BattleView)
        return;
    const int count = BattleView->PlayerCount();
    RelationList.resize(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        const char* name = BattleView->PlayerName(i);
        if (!name || BattleView->IsComputerPlayer(i))
            continue;
        const WORD w = BattleView->RelationWord(BattleView->PlayerId(i));
        auto entry = std::make_unique<CRelationEntry>();
        entry->name = name;
        entry->playerId = BattleView->PlayerId(i);
        entry->flags = {w & 1, (w >> 1) & 1, (w >> 2) & 1};
        RelationList[static_cast<size_t>(i)] = std::move(entry);
    }
}

void CMainWindow::WriteBackRelations() {
    if (!BattleView)
        return;
    const int count = BattleView->PlayerCount();
    int own = -1;
    bool written = false;
    for (int i = 0; i < count; ++i) {
        const int id = BattleView->PlayerId(i);
        if (!BattleView->PlayerName(i))
            continue;
        if (BattleView->IsOwnPlayer(i))
            own = id;
        const CRelationEntry* entry =
            static_cast<size_t>(i) < RelationList.size() ? RelationList[size_t(i)].get() : nullptr;
        // The entry is its player's: one who left while the dialog was open and whose place
        // another took keeps the newcomer's word as it was.
        if (!entry || entry->playerId != id || entry->name != BattleView->PlayerName(i) ||
            BattleView->IsComputerPlayer(i))
            continue;
        WORD w = BattleView->RelationWord(id) & kRelationKept;
        for (int bit = 0; bit < 3; ++bit)
            if (entry->flags[size_t(bit)])
                w |= static_cast<WORD>(1 << bit);
        BattleView->SetRelationWord(id, w);
        written = true;
    }
    // The own word is the own side's mark whatever its row says, once any word was written.
    if (written && own >= 0)
        BattleView->SetRelationWord(own, kOwnRelation);
}
