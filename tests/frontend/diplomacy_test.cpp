// The relations dialog in a host-and-play battle on the sample map with the game's own host:
// the rows of the human players, the own one included, the switches sent to the host (message
// 69) and the host's relations changed by them; the own word written only with the others;
// cancel changes nothing; the dialog's picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/catalogues/interfaceart.h"
#include "foundation/text/font.h"
#include "frontend/diplomacy.h"
#include "frontend/frontendcommands.h"
#include "host/mapfile/playerentry.h"
#include "platform/winmsg.h"
#include "shell/controls/choicegroup.h"
#include "shell/gamecommands.h"
#include "shell/toolkitmsg.h"
#include "tests/frontend/hostsession.h"
#include "tests/support/goldenpicture.h"
#include "world/objects/player.h"
#include "world/services/ai.h"

namespace {

using namespace frontend_test;
using namespace mainwindow_test;

class Diplomacy : public HostSession {
protected:
    void StartBattle() {
        OpenWithView("-map\"glade.tvm\" -nameBob");
        AppServices().heroFromCommandLine();
        ::PostMessage(window->Window(), CommandHostAndPlayFromList, 0, 0);
        RunQueue();
        ASSERT_EQ(window->ScreenFlags, ScreenBattle);
        window->SetGameCommandHandler(RunFrontEndCommand);
    }
    CDiplomacyDialog* Dialog() { return dynamic_cast<CDiplomacyDialog*>(window->RelationsDialog); }
    CGameServer& Host() { return static_cast<CGameServerHost*>(WorldHost)->Server(); }
    int IdOf(const std::string& name) {
        const Player* p = Host().GetWorld().Players().FindByName(name);
        return p ? p->id : -1;
    }
    int OwnId() { return testView().PlayerId(testView().OwnPlayerIndex()); }
    // Host sub-steps until the host has taken what the view sent.
    void LetTheHostRead() {
        for (int i = 0; i < 4; ++i) {
            WorldHost->Tick();
            testView().HandleServerMessages(0);
        }
    }
    void Flip(CDiplomacyDialog& dialog, LONG row, CHelpContextList::Column column) {
        CChoiceSwitch* box = dialog.List()->Switch(row, column);
        ASSERT_NE(box, nullptr);
        const CRect r = box->ScreenRect();
        box->OnLButtonDown(0, r.left + 4, r.top + 4);
    }
    // The row of the player of that name; -1 when none.
    static LONG RowOf(const CDiplomacyDialog& dialog, const std::string& name) {
        for (size_t i = 0; i < dialog.Rows().size(); ++i)
            if (dialog.Rows()[i].name == name)
                return static_cast<LONG>(i);
        return -1;
    }
    // A click on the switch when it is not in the state wanted.
    void Set(CDiplomacyDialog& dialog, LONG row, CHelpContextList::Column column, bool on) {
        CChoiceSwitch* box = dialog.List()->Switch(row, column);
        ASSERT_NE(box, nullptr);
        if ((box->IsTicked(0) != 0) != on)
            Flip(dialog, row, column);
        EXPECT_EQ(box->IsTicked(0) != 0, on);
    }
};

TEST_F(Diplomacy, TheSwitchesGoToTheHostWhichChangesItsRelations) {
    StartBattle();
    Send(CommandRelations);
    CDiplomacyDialog* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    // The human sides in the order of their players, the own one too; the computer's side is
    // not listed.
    std::vector<std::string> names;
    for (const RelationRow& row : dialog->Rows())
        names.push_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Bob", "West", "East"}));
    const int own = OwnId();
    const int west = IdOf("West"), east = IdOf("East");
    ASSERT_GT(west, 0);
    ASSERT_GT(east, 0);
    const LONG self = RowOf(*dialog, "Bob"), westRow = RowOf(*dialog, "West"),
               eastRow = RowOf(*dialog, "East");
    ASSERT_GE(self, 0);
    ASSERT_GE(westRow, 0);
    ASSERT_GE(eastRow, 0);
    EXPECT_EQ(dialog->Rows()[size_t(self)].alliance, 1) << "the own side is its own ally";

    // East becomes an ally, West an enemy to be silenced; the own row's switches change
    // nothing: the own word is the own side's mark.
    Set(*dialog, eastRow, CHelpContextList::Enemy, false);
    Set(*dialog, eastRow, CHelpContextList::Alliance, true);
    Set(*dialog, eastRow, CHelpContextList::Silence, false);
    Set(*dialog, westRow, CHelpContextList::Enemy, true);
    Set(*dialog, westRow, CHelpContextList::Silence, true);
    Set(*dialog, self, CHelpContextList::Enemy, true);
    Set(*dialog, self, CHelpContextList::Silence, true);
    Send(CMD_OK);
    RunQueue();
    EXPECT_EQ(window->RelationsDialog, nullptr);
    EXPECT_EQ(testView().RelationWord(east) & 7, 2);
    EXPECT_EQ(testView().RelationWord(west) & 7, 5);
    EXPECT_EQ(testView().RelationWord(own), PlayerRelationSelf);
    LetTheHostRead();
    EXPECT_EQ(RelationBetween(Host().Ai(), own, east), kRelationAllied);
    EXPECT_EQ(RelationBetween(Host().Ai(), own, west), kRelationEnemy | 4);

    // Cancel changes nothing and sends nothing.
    Send(CommandRelations);
    dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Rows()[size_t(eastRow)].alliance, 1)
        << "the dialog shows the words as they are";
    Set(*dialog, eastRow, CHelpContextList::Enemy, true);
    Send(WM_KEYDOWN, VK_ESCAPE);
    RunQueue();
    EXPECT_EQ(testView().RelationWord(east) & 7, 2);
    LetTheHostRead();
    EXPECT_EQ(RelationBetween(Host().Ai(), own, east), kRelationAllied);
}

// A player who leaves while the dialog is open, and one who takes his place, do not shift the
// rows onto other players.
TEST_F(Diplomacy, APlayerWhoLeavesWhileTheDialogIsOpenShiftsNoRelation) {
    StartBattle();
    Send(CommandRelations);
    CDiplomacyDialog* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    const int west = IdOf("West"), east = IdOf("East");
    const std::vector<size_t> indexes = dialog->RowIndexes();
    ASSERT_EQ(indexes.size(), 3u);
    const LONG westRow = RowOf(*dialog, "West"), eastRow = RowOf(*dialog, "East");
    ASSERT_GE(westRow, 0);
    ASSERT_GE(eastRow, 0);
    EXPECT_EQ(int(indexes[size_t(westRow)]), west);
    EXPECT_EQ(int(indexes[size_t(eastRow)]), east);
    const WORD eastBefore = testView().RelationWord(east);
    Set(*dialog, westRow, CHelpContextList::Enemy, true);
    Set(*dialog, eastRow, CHelpContextList::Enemy, false);
    Set(*dialog, eastRow, CHelpContextList::Alliance, true);
    // West leaves; a newcomer takes its place in the view's list.
    testView().DeletePlayer(west);
    auto newcomer = std::make_unique<CPlayer>(west, 4);
    newcomer->SetName("Zed");
    testView().SetPlayer(west, std::move(newcomer));
    Send(CMD_OK);
    RunQueue();
    EXPECT_EQ(testView().RelationWord(west) & 7, 0) << "the newcomer keeps his word";
    EXPECT_EQ(testView().RelationWord(east), (eastBefore & 8) | 2) << "East's row stays East's";
}

// With no side listed (every one the computer's), OK writes no word, the own one neither.
TEST_F(Diplomacy, WithNobodyListedOkLeavesTheOwnWordAsItWas) {
    StartBattle();
    for (int i = 0; i < testView().PlayerCount(); ++i)
        if (CPlayer* player = testView().PlayerAt(i))
            player->flags |= PlayerFlagComputer;
    const int own = OwnId();
    testView().SetRelationWord(own, 8);
    Send(CommandRelations);
    CDiplomacyDialog* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->Rows().empty());
    Send(CMD_OK);
    RunQueue();
    EXPECT_EQ(window->RelationsDialog, nullptr);
    EXPECT_EQ(testView().RelationWord(own), 8);
}

TEST_F(Diplomacy, Pictures) {
    StartBattle();
    const std::string folder = testing_support::SourceDir() + "/tests/frontend/golden";
    Font1 = Font2 = nullptr;
    for (const bool format555 : {false, true}) {
        ShutdownDisplay();
        platform::HeadlessVideoOptions options;
        options.format555 = format555;
        platform::UseHeadlessVideo(options);
        ASSERT_EQ(InitDisplay(), TRUE);
        // The fonts and the art in the display's layout.
        FreeInterfaceArt();
        LoadFonts();
        LoadInterfaceArt();
        Send(CommandRelations);
        CDiplomacyDialog* dialog = Dialog();
        ASSERT_NE(dialog, nullptr);
        Set(*dialog, 1, CHelpContextList::Enemy, true);
        Set(*dialog, 1, CHelpContextList::Silence, true);
        Set(*dialog, 2, CHelpContextList::Alliance, true);
        dialog->Redraw();
        EXPECT_TRUE(testing_support::MatchesGolden(
            folder, format555 ? "diplomacy_555" : "diplomacy_565", dialog->ScreenRect()));
        Send(WM_KEYDOWN, VK_ESCAPE);
        RunQueue();
    }
    FreeInterfaceArt();
    FreeFonts();
    Font1 = Font2 = font.get();
}

} // namespace
