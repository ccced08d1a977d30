// The conversation window on talk texts of the test's own: opened by its talk name over the
// screen, it shows page 1, turns the pages with its OK button, Return or Escape, names each
// page's speech file, and after the last page asks for the tips its pages named and ends. A
// talk text that is missing shows nothing and is said in the screen log. A page in both 16-bit
// layouts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "campaign/talk/npctalk.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/files/filesystem.h"
#include "foundation/text/font.h"
#include "frontend/screenfiles.h"
#include "platform/winmsg.h"
#include "shell/boundcontrol.h"
#include "shell/controls/textbox.h"
#include "shell/gamecommands.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"
#include "tests/frontend/frontendwindow.h"
#include "tests/support/goldenpicture.h"

using namespace mainwindow_test;

namespace {

const char* const kWell =
    "<part=1 npc=35 tips=4>\r\n"
    "The gate stays shut, stranger. Nobody rides out of town without a task to ride for.\r\n"
    "<part=2 npc=35 sound=\"gate_two\";>\r\n"
    "Go and ask at the inn. Old Tomas knows who pays for a sword these days.\r\n"
    "<part=3>\r\n"
    "The guard turns back to his fire.\r\n";

class NpcTalk : public frontend_test::FrontEndWindow {
protected:
    void SetUp() override {
        FrontEndWindow::SetUp();
        AddSearchPath(m_dir.Path().c_str());
        m_log = SetScreenLog([this](const std::string& line) { logged.push_back(line); });
        Font1 = Font2 = nullptr;
        LoadFonts();
    }
    void TearDown() override {
        FreeFonts();
        Font1 = Font2 = font.get();
        SetScreenLog(m_log);
        FrontEndWindow::TearDown();
    }
    void Write(const std::string& talk, const std::string& text) {
        std::string path = "main/text/" + talk + ".txt";
        for (char& c : path)
            if (c == '\\')
                c = '/';
        const std::filesystem::path file = m_dir / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    // The window with the interface's art in the display's layout.
    void Open(bool format555 = false) {
        OpenWindow("", format555);
        LoadInterfaceArt();
    }
    void Close() {
        FreeInterfaceArt();
        CloseWindow();
    }
    CNpcTalkWindow* Talk() { return dynamic_cast<CNpcTalkWindow*>(Top()); }
    std::string Shown() {
        std::string text;
        for (std::string row : Talk()->TextBox()->Rows()) {
            if (!row.empty() && row.back() == '\r')
                row.pop_back();
            text += row + "|";
        }
        return text;
    }
    // What was posted, run as the message loop would.
    std::vector<UINT> RunPosted() {
        std::vector<UINT> posted;
        for (int round = 0; round < 4; ++round)
            for (const Seen& s : TakePosted()) {
                posted.push_back(s.message);
                Send(s.message, s.wParam, s.lParam);
            }
        return posted;
    }
    std::vector<std::string> logged;

private:
    ScreenLogHook m_log;
};

TEST_F(NpcTalk, PagesTurnWithOkReturnAndEscapeThenTheTipsAndTheEnd) {
    Write("tests\\gate", kWell);
    Open();
    ASSERT_TRUE(ShowNpcTalk(nullptr, "tests\\gate"));
    ASSERT_NE(Talk(), nullptr);
    CNpcTalkWindow* talk = Talk();
    EXPECT_TRUE(talk->IsActive());
    EXPECT_EQ(talk->Rect().Width(), 488);
    EXPECT_EQ(talk->Rect().Height(), 232);
    EXPECT_EQ(talk->Page(), 1);
    EXPECT_NE(Shown().find("The gate stays shut"), std::string::npos) << Shown();
    EXPECT_NE(talk->Portrait(), nullptr);
    EXPECT_EQ(talk->SpeechFile(), "speech\\tests\\gatep1.wav");
    EXPECT_NE(window->ScreenFlags & ScreenModal, 0u);

    // The OK button's command, then Return, then Escape.
    auto* ok = dynamic_cast<CTextButton*>(talk->FindChild(CNpcTalkWindow::OkId));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->Command(), CNpcTalkWindow::CommandNextPage);
    Send(CNpcTalkWindow::CommandNextPage);
    EXPECT_EQ(talk->Page(), 2);
    EXPECT_NE(Shown().find("Old Tomas"), std::string::npos) << Shown();
    EXPECT_EQ(talk->SpeechFile(), "speech\\tests\\gate_two.wav");
    // Return reaches the focused OK button, which posts its command.
    Send(WM_KEYDOWN, VK_RETURN);
    for (const Seen& s : TakePosted())
        Send(s.message, s.wParam, s.lParam);
    EXPECT_EQ(talk->Page(), 3);
    EXPECT_FALSE(talk->HasNpc());
    EXPECT_TRUE(talk->IsActive());
    Send(WM_KEYDOWN, 27);
    EXPECT_FALSE(talk->IsActive());
    EXPECT_EQ(talk->Result(), static_cast<UINT>(CMD_OK));
    const std::vector<Seen> posted = TakePosted();
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, CommandTips);
    EXPECT_EQ(posted[0].wParam, 4u) << "page 1's tips, kept over pages without any";
    EXPECT_EQ(posted[1].message, static_cast<UINT>(CMD_DIALOGDONE));
    for (const Seen& s : posted)
        Send(s.message, s.wParam, s.lParam);
    EXPECT_EQ(Talk(), nullptr);
    EXPECT_EQ(window->ScreenFlags & ScreenModal, 0u);
    Close();
}

// Without page 1 the window says "Nothing to say" and its first OK looks for page 2; a text
// that names no NPC has no portrait.
TEST_F(NpcTalk, WithoutPageOneNothingIsSaidUntilTheFirstOk) {
    Write("school\\plain", "<part=2>\r\nSecond\r\n");
    Open();
    ASSERT_TRUE(ShowNpcTalk(nullptr, "school\\plain"));
    ASSERT_NE(Talk(), nullptr);
    EXPECT_EQ(Talk()->Portrait(), nullptr);
    EXPECT_EQ(Shown(), "Nothing to say|");
    Send(CNpcTalkWindow::CommandNextPage);
    EXPECT_EQ(Shown(), "Second|");
    Send(CNpcTalkWindow::CommandNextPage);
    EXPECT_FALSE(Talk()->IsActive());
    RunPosted();
    Close();
}

// A talk text that is missing: nothing is shown, the screen log says which.
TEST_F(NpcTalk, AMissingTalkTextShowsNothingAndIsLogged) {
    Open();
    EXPECT_FALSE(ShowNpcTalk(nullptr, "inn\\NPC\\npc99m10"));
    EXPECT_EQ(Talk(), nullptr);
    EXPECT_EQ(window->ScreenFlags & ScreenModal, 0u);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("main\\text\\inn\\NPC\\npc99m10.txt"), std::string::npos)
        << logged[0];
    Close();
}

// A page as the player reads it, in both 16-bit layouts.
TEST_F(NpcTalk, Picture) {
    const std::string folder = testing_support::SourceDir() + "/tests/campaign/golden";
    Write("tests\\gate", kWell);
    for (const bool format555 : {false, true}) {
        Open(format555);
        ASSERT_TRUE(ShowNpcTalk(nullptr, "tests\\gate"));
        Frame();
        EXPECT_TRUE(testing_support::MatchesGolden(
            folder, std::string("npctalk_") + (format555 ? "555" : "565"), RECT{0, 0, 640, 480}));
        for (int page = 0; page < 3; ++page)
            Send(CNpcTalkWindow::CommandNextPage);
        RunPosted();
        Close();
    }
}

} // namespace
