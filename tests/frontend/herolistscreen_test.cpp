// The hero list screen as the main menu's network button shows it, on the sample screen art,
// over a scratch hero folder: the rows and the preview, moving along the list, renaming in place
// (cut to the name's field, never empty), deleting after the yes/no question, its ends, and
// golden pictures in both pixel layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontendcommands.h"
#include "frontend/herolistscreen.h"
#include "shell/controls/editfield.h"
#include "tests/frontend/herofixture.h"
#include "tests/support/tempdir.h"
#include "world/staticdata/staticdata.h"

namespace fs = std::filesystem;
using namespace frontend_test;

namespace {

constexpr UINT kAnswerYes = 1095;
constexpr UINT kAnswerNo = 1096;

class HeroListScreen : public HeroScreensTest {
protected:
    void SetUp() override {
        HeroScreensTest::SetUp();
        char start[1024];
        GetStartDirectory(start, static_cast<int>(sizeof start) - 1);
        m_savedStart = start;
        folder = m_dir.MakeDir("heroes");
        SetStartDirectory(folder.c_str());
        AppServices().loadStaticData = [] {
            TheStaticData().LoadOrRebuild(testing_support::GameDir() + "/World/Data/");
        };
        AppServices().loadStaticData();
    }
    void TearDown() override {
        SetStartDirectory(m_savedStart.c_str());
        TheHeroList() = CHeroList();
        HeroScreensTest::TearDown();
    }

    // The window as the program makes it, a client's session, and the message box answered
    // with `answer` (its first button when 0).
    void Open(bool format555 = false) {
        OpenGame("", format555);
        SessionMode = SessionClient;
        window->SetInputPump([this] {
            auto* dialog = window->RootControl->Children().empty()
                               ? nullptr
                               : dynamic_cast<CMessageDialog*>(window->RootControl->Children().back());
            if (dialog && dialog->IsActive()) {
                modal.push_back(dialog->Text());
                dialog->HandleMessage(answer ? answer : CMD_OK, 0, 0);
            }
        });
    }
    // A hero that has played on this server (its host data from the sample's premade
    // fighter), written to its file; the list forgets it again.
    void WriteHero(const char* name, bool full = true) {
        CHeroList& list = TheHeroList();
        list.Enumerate();
        list.SetHeroFromCommandLine(0, name, nullptr);
        list.CreateNpcHero();
        list.recordFlags |= HeroRecordCompleted;
        std::vector<std::string> before;
        for (const auto& e : fs::directory_iterator(folder))
            before.push_back(e.path().string());
        if (full) {
            const std::vector<BYTE> b = testing_support::ReadAll(
                testing_support::SourceDir() + "/fuzz/corpus/herodata/fighter.hero");
            std::vector<WORD> words(b.size() / 2);
            for (size_t i = 0; i < words.size(); ++i)
                words[i] = static_cast<WORD>(b[2 * i] | b[2 * i + 1] << 8);
            ASSERT_TRUE(list.WriteHeroFile(words.data(), words.size())) << list.LastError();
        } else {
            ASSERT_TRUE(list.WriteHeroFile(nullptr, 0)) << list.LastError();
        }
        // Each file a second newer than the one before: the newest comes first.
        for (const auto& e : fs::directory_iterator(folder))
            if (std::find(before.begin(), before.end(), e.path().string()) == before.end())
                fs::last_write_time(e.path(), fs::file_time_type::clock::now() +
                                                  std::chrono::seconds(++m_age));
    }
    // The network button's command, as the main menu posts it.
    void ShowList() {
        PostedCommands();
        window->ScreenFlags = 0;
        Send(CommandClientHeroList);
        ASSERT_NE(window->HeroListScreen, nullptr);
        ASSERT_TRUE(Screen().IsActive());
    }
    CHeroListScreen& Screen() { return *static_cast<CHeroListScreen*>(window->HeroListScreen); }
    CHeroListPanel& Rows() { return *Screen().ListPanel(); }
    POINT ButtonPoint(int button) {
        const CRect r = Screen().Buttons()->ButtonRect(button);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Press(int button) {
        const POINT p = ButtonPoint(button);
        Move(p.x, p.y);
        Click(p.x, p.y);
    }
    void ClickRow(int row) {
        const CRect r = Rows().RowRect(row);
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    int Files() {
        int n = 0;
        for (const auto& e : fs::directory_iterator(folder))
            n += e.path().extension() == ".chr";
        return n;
    }

    std::string folder;
    UINT answer = 0;

private:
    std::string m_savedStart;
    int m_age = 0;
};

enum { kOk, kDelete, kRename, kCancel };

TEST_F(HeroListScreen, TheNetworkButtonListsTheHeroesNewestFirstWithTheNewHeroRowLast) {
    Open();
    WriteHero("Ann");
    WriteHero("Bob", false);
    ShowList();
    EXPECT_EQ(window->ScreenFlags & ScreenHeroList, ScreenHeroList);
    EXPECT_EQ(SessionMode, SessionClient);
    EXPECT_EQ(TheHeroList().names, (std::vector<std::string>{"Bob", "Ann", "New hero"}));
    EXPECT_EQ(Rows().Count(), 3);
    EXPECT_EQ(Rows().Selected(), 0);
    EXPECT_EQ(TheHeroList().name, "Bob");
    // The information window is borrowed to show the hero, and given back at the end.
    EXPECT_EQ(Screen().BorrowedInfoWindow(), window->InfoWindow);
    EXPECT_EQ(window->InfoWindow->Parent(), &Screen());
    // Bob's file holds only what the creation gave him: no values on this server.
    EXPECT_FALSE(Screen().Preview()->ShowsValues());
    Key(VK_DOWN);
    EXPECT_EQ(Rows().Selected(), 1);
    EXPECT_EQ(TheHeroList().name, "Ann");
    EXPECT_TRUE(Screen().Preview()->ShowsValues());
    Key(VK_DOWN);
    EXPECT_EQ(Rows().Selected(), 2);
    EXPECT_FALSE(Screen().Preview()->ShowsValues());
    Key(VK_DOWN);
    EXPECT_EQ(Rows().Selected(), 2);
    // The arrows light only where the selection can go.
    const CRect panel = Rows().ScreenRect();
    Move(panel.left + 160, panel.top + 420);
    EXPECT_EQ(Rows().DownLook(), 0);
    Move(panel.left + 160, panel.top + 20);
    EXPECT_EQ(Rows().UpLook(), 1);
    Move(panel.left + 160, panel.top + 20, MK_LBUTTON);
    EXPECT_EQ(Rows().UpLook(), 2);
    ClickRow(1);
    EXPECT_EQ(Rows().Selected(), 1);

    Press(kCancel);
    EXPECT_FALSE(Screen().IsActive());
    EXPECT_NE(window->InfoWindow->Parent(), &Screen());
    RunPosted();
    EXPECT_EQ(window->ScreenFlags, ScreenMainMenu);
}

// Renaming: the name typed is cut to the hero name's field; an empty name is refused and the
// rename goes on; Escape drops it; nothing else acts meanwhile.
TEST_F(HeroListScreen, RenameCutsToTheNameFieldAndRefusesAnEmptyName) {
    Open();
    WriteHero("Ann");
    ShowList();
    const std::string path = folder + "/" + CHeroList::GetFileName(TheHeroList().numbers[0]);

    struct Case {
        const char* what;
        std::string typed;
        WPARAM end;
        bool renaming; // still renaming after the end key
        std::string name;
    };
    const std::string longName = "Annabel Lee of the Kingdom by the Sea";
    const std::vector<Case> cases = {
        {"empty", "", VK_RETURN, true, "Ann"},
        {"blanks", "   ", VK_RETURN, true, "Ann"},
        {"dropped", "Zed", VK_ESCAPE, false, "Ann"},
        {"long", longName, VK_RETURN, false, longName.substr(0, CHeroList::NameLength)},
        {"short", "Ada", VK_RETURN, false, "Ada"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Press(kRename);
        ASSERT_TRUE(Screen().IsRenaming());
        CEditField* editor = Screen().Editor();
        EXPECT_EQ(editor->Parent(), Rows().Parent() ? &Rows() : nullptr);
        // The editor stands over the selected row.
        EXPECT_EQ(editor->ScreenRect().bottom, Rows().RowRect(0).bottom);
        for (size_t i = 0; i < 40; ++i)
            Key(VK_BACK);
        Type(c.typed);
        // The buttons and the list do nothing while the name is typed.
        Press(kCancel);
        Press(kDelete);
        EXPECT_TRUE(Screen().IsActive());
        EXPECT_TRUE(modal.empty());
        Key(c.end);
        EXPECT_EQ(Screen().IsRenaming(), c.renaming);
        if (c.renaming)
            Key(VK_ESCAPE);
        EXPECT_FALSE(Screen().IsRenaming());
        EXPECT_EQ(TheHeroList().name, c.name);
        EXPECT_EQ(TheHeroList().names[0], c.name);
    }
    // The file holds the last name.
    TheHeroList() = CHeroList();
    TheHeroList().Enumerate();
    EXPECT_EQ(TheHeroList().name, "Ada");
    EXPECT_TRUE(fs::exists(path));
    // The new-hero row has no name to change.
    Key(VK_DOWN);
    Press(kRename);
    EXPECT_FALSE(Screen().IsRenaming());
}

// Delete asks first: No keeps the hero; Yes deletes its file, and deleting the last hero leaves
// the new-hero row selected.
TEST_F(HeroListScreen, DeleteAsksFirstAndTheLastDeletedHeroLeavesTheNewHeroRow) {
    Open();
    WriteHero("Ann");
    WriteHero("Bob");
    ShowList();
    ASSERT_EQ(Files(), 2);

    answer = kAnswerNo;
    Press(kDelete);
    ASSERT_EQ(modal.size(), 1u);
    EXPECT_EQ(modal[0], TextLine(CHeroListScreen::DeleteQuestionLine));
    EXPECT_EQ(Files(), 2);
    EXPECT_EQ(Rows().Count(), 3);

    answer = kAnswerYes;
    Press(kDelete);
    EXPECT_EQ(Files(), 1);
    EXPECT_EQ(TheHeroList().names, (std::vector<std::string>{"Ann", "New hero"}));
    EXPECT_EQ(Rows().Selected(), 0);
    EXPECT_EQ(TheHeroList().name, "Ann");
    Press(kDelete);
    EXPECT_EQ(Files(), 0);
    EXPECT_EQ(Rows().Count(), 1);
    EXPECT_EQ(Rows().Selected(), 0);
    EXPECT_FALSE(Screen().Preview()->ShowsValues());
    // The new-hero row is not deleted, and not asked about.
    modal.clear();
    Press(kDelete);
    EXPECT_TRUE(modal.empty());
    EXPECT_EQ(Rows().Count(), 1);
}

// OK on a complete hero goes on to the protocol dialog; OK on the new-hero row makes a new hero
// on the selection screen; Enter is OK.
TEST_F(HeroListScreen, OkOnACompleteHeroGoesOnAndOnTheNewHeroRowMakesOne) {
    Open();
    WriteHero("Ann");
    ShowList();
    Press(kOk);
    EXPECT_FALSE(Screen().IsActive());
    EXPECT_EQ(Screen().Result(), CMD_OK);
    RunPosted(1);
    EXPECT_EQ(window->Hero.name, "Ann");
    EXPECT_TRUE(Has(PostedCommands(), CommandNetworkSetUp));

    ShowList();
    Key(VK_DOWN);
    Key(VK_RETURN);
    EXPECT_FALSE(Screen().IsActive());
    RunPosted(1);
    EXPECT_EQ(window->ScreenFlags & ScreenHeroSelect, ScreenHeroSelect);
    EXPECT_EQ(TheHeroList().recordFlags & HeroRecordCompleted, 0u);

    // A game started for a server-list file ends when the list is cancelled.
    Select().HandleMessage(CMD_CANCEL, 0, 0);
    RunPosted(1);
    EXPECT_EQ(window->ScreenFlags & ScreenHeroList, ScreenHeroList);
    window->ServerListFile = "evening.tvs";
    Press(kCancel);
    RunPosted(1);
    EXPECT_TRUE(Has(PostedCommands(), WM_CLOSE));
}

// The labels over the preview's four values read in gold on the stone, as the sheet's do.
TEST_F(HeroListScreen, ThePreviewsLabelsAreDrawnInGold) {
    Open();
    WriteHero("Ann");
    ShowList();
    LockBackBuffer();
    Screen().Draw();
    UnlockBackBuffer();
    // Each label's row: the second font's line, centred over the values' boxes.
    for (const LONG top : {53, 87, 121, 155}) {
        SCOPED_TRACE(top);
        const testing_support::Picture p =
            testing_support::CaptureBackBuffer(CRect(30, top, 142, top + 12));
        int brightest = 0;
        for (size_t i = 0; i < p.rgb.size(); i += 3)
            brightest = std::max(brightest, int(p.rgb[i]));
        EXPECT_GE(brightest, 150);
    }
}

struct Looks {
    const char* name;
    bool format555;
};
class HeroListLooks : public HeroListScreen, public ::testing::WithParamInterface<Looks> {};

TEST_P(HeroListLooks, TheScreenLooksAsBefore) {
    Open(GetParam().format555);
    WriteHero("Ann");
    WriteHero("Bob");
    WriteHero("Cyra", false);
    ShowList();
    Key(VK_DOWN);
    const POINT ok = ButtonPoint(kOk);
    Move(ok.x, ok.y);
    LockBackBuffer();
    Screen().Draw();
    UnlockBackBuffer();
    EXPECT_TRUE(LooksLike(GetParam().name, CRect(0, 0, 640, 480)));
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, HeroListLooks,
                         ::testing::Values(Looks{"herolist_565", false},
                                           Looks{"herolist_555", true}),
                         [](const auto& info) { return std::string(info.param.name).substr(9); });

} // namespace
