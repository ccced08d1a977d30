// The documents screen on the campaign's records and the sample art: opened from a battle
// (1123, as the object information window posts it), it pages through long texts and steps
// from document to document with its arrows; OK or Enter closes it and the battle is back.
// Documents whose files are missing show a blank sheet. A page in both 16-bit layouts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "campaign/documents/documents.h"
#include "campaign/state/campaign.h"
#include "foundation/files/filesystem.h"
#include "foundation/text/font.h"
#include "frontend/screenfiles.h"
#include "shell/toolkitmsg.h"
#include "tests/frontend/frontendwindow.h"
#include "tests/support/goldenpicture.h"

using namespace mainwindow_test;

namespace {

constexpr UINT kOpenDocuments = 1123;
using Look = CDocumentsScreen::Look;

// The letter of the pictures.
const char* const kLetter =
    "To the hero who cleared the miller's road,\r\n"
    "\r\n"
    "The council thanks you. The wolves are gone from the northern woods and the carts "
    "run to the old mill again, as they did in my father's time. The town has not forgotten "
    "what it owes you, and the inn will keep a room for you for as long as you stay.\r\n"
    "\r\n"
    "But hear this. The bandits who followed the wolves did not go with them. Hunters have "
    "seen their fires on the ridge above the ford, and two of our shepherds are missing since "
    "the new moon. They say a man with a red cloak leads them, and that he pays in old silver.\r\n"
    "\r\n"
    "Rest, and see the smith before you ride. The road east is yours to choose.\r\n"
    "\r\n"
    "Aldric, reeve of the town\r\n";

class Documents : public frontend_test::FrontEndWindow {
protected:
    void SetUp() override {
        FrontEndWindow::SetUp();
        AddSearchPath(m_dir.Path().c_str());
        m_log = SetScreenLog([this](const std::string& line) { logged.push_back(line); });
        SetCampaignLog([this](const std::string& line) { campaignLog.push_back(line); });
        std::swap(m_documents, TheCampaign().documents);
        Font1 = Font2 = nullptr;
        LoadFonts();
    }
    void TearDown() override {
        std::swap(m_documents, TheCampaign().documents);
        FreeFonts();
        Font1 = Font2 = font.get();
        SetCampaignLog({});
        SetScreenLog(m_log);
        FrontEndWindow::TearDown();
    }

    // A text document of the campaign with its file.
    void AddText(int number, const std::string& text) {
        const std::filesystem::path path = m_dir / ("main/text/docs/" + std::to_string(number) +
                                                    ".txt");
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        TheCampaign().documents.emplace_back(number, CDocumentRecord::kText);
    }
    // Lines "Line 0" .. "Line n-1", one paragraph each.
    static std::string Numbered(int n, const char* word = "Line") {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += std::string(word) + " " + std::to_string(i) + "\r\n";
        return text;
    }
    CDocumentsScreen* Screen() { return dynamic_cast<CDocumentsScreen*>(window->DocumentsScreen); }
    // The screen opened from the battle's state, as the information window's use of a document
    // item does.
    void Open(bool format555 = false) {
        OpenWindow("", format555);
        window->ScreenFlags = ScreenBattle;
        Send(kOpenDocuments);
        ASSERT_NE(Screen(), nullptr);
        ASSERT_TRUE(Screen()->IsActive());
        ASSERT_EQ(window->ScreenFlags, ScreenBattle | ScreenDocuments);
    }
    void Mouse(UINT message, WPARAM keys, POINT p) {
        const CRect r = Screen()->Rect();
        input.SetCursorPos(r.left + p.x, r.top + p.y);
        Send(message, keys, MAKELPARAM(r.left + p.x, r.top + p.y));
    }
    void Click(POINT p) {
        Mouse(WM_MOUSEMOVE, 0, p);
        Mouse(WM_LBUTTONDOWN, MK_LBUTTON, p);
        Mouse(WM_LBUTTONUP, 0, p);
    }
    const CDocumentRecord& Shown() { return *Screen()->CurrentDocument(); }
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

    static constexpr POINT kLeft{28, 220};
    static constexpr POINT kRight{606, 220};
    static constexpr POINT kOk{582, 432};
    static constexpr POINT kElsewhere{300, 300};
    std::vector<std::string> logged;
    std::vector<std::string> campaignLog;

private:
    ScreenLogHook m_log;
    std::vector<CDocumentRecord> m_documents;
};

// One text of 50 lines: the right arrow shows lines 21..41, then 42..49, then nothing changes;
// the left arrow walks back page by page to the first.
TEST_F(Documents, ALongTextIsReadPageByPage) {
    AddText(901, Numbered(50));
    Open();
    ASSERT_EQ(Shown().lines.size(), 50u);
    EXPECT_EQ(Shown().firstLine, 0);
    for (const int first : {21, 42, 42}) {
        Click(kRight);
        EXPECT_EQ(Screen()->Current(), 0);
        EXPECT_EQ(Shown().firstLine, first);
    }
    for (const int first : {21, 0, 0}) {
        Click(kLeft);
        EXPECT_EQ(Shown().firstLine, first);
    }
    EXPECT_TRUE(logged.empty());
    EXPECT_TRUE(campaignLog.empty());
}

// Three documents: past the last page of one the right arrow shows the next from the page it
// was left at; the arrows stay idle at the ends even under the pointer.
TEST_F(Documents, TheArrowsStepFromDocumentToDocument) {
    AddText(901, Numbered(30, "First"));
    AddText(902, Numbered(30, "Second"));
    AddText(903, Numbered(5, "Third"));
    Open();
    Mouse(WM_MOUSEMOVE, 0, kLeft);
    EXPECT_EQ(Screen()->LeftLook(), Look::Idle) << "the first document: the left arrow rests";
    Mouse(WM_MOUSEMOVE, 0, kRight);
    EXPECT_EQ(Screen()->RightLook(), Look::Hover);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, kRight);
    EXPECT_EQ(Screen()->RightLook(), Look::Pressed);
    Mouse(WM_LBUTTONUP, 0, kRight); // the second page of the first
    EXPECT_EQ(Screen()->RightLook(), Look::Hover);
    Click(kRight); // the second document
    EXPECT_EQ(Screen()->Current(), 1);
    EXPECT_EQ(Shown().firstLine, 0);
    Click(kRight); // its second page
    EXPECT_EQ(Shown().firstLine, 21);
    Click(kLeft);
    Click(kLeft); // back to the first, at the page it was left at
    EXPECT_EQ(Screen()->Current(), 0);
    EXPECT_EQ(Shown().firstLine, 21);
    Click(kRight);
    Click(kRight);
    Click(kRight); // the third, and the last
    EXPECT_EQ(Screen()->Current(), 2);
    EXPECT_EQ(Screen()->RightLook(), Look::Idle);
    Click(kRight);
    EXPECT_EQ(Screen()->Current(), 2);
    Mouse(WM_MOUSEMOVE, 0, kLeft);
    EXPECT_EQ(Screen()->LeftLook(), Look::Hover);
    Mouse(WM_MOUSEMOVE, 0, kElsewhere);
    EXPECT_EQ(Screen()->LeftLook(), Look::Idle);
}

// OK closes the screen when released on it, not when released elsewhere; Enter closes it;
// other keys do nothing. The battle's state is back after it.
TEST_F(Documents, OkOrEnterCloseIt) {
    AddText(901, Numbered(3));
    Open();
    Mouse(WM_MOUSEMOVE, 0, kOk);
    EXPECT_EQ(Screen()->OkLook(), Look::Hover);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, kOk);
    EXPECT_EQ(Screen()->OkLook(), Look::Pressed);
    Mouse(WM_MOUSEMOVE, MK_LBUTTON, kElsewhere);
    Mouse(WM_LBUTTONUP, 0, kElsewhere);
    EXPECT_TRUE(Screen()->IsActive());
    for (const WPARAM key : {WPARAM('A'), WPARAM(VK_SPACE), WPARAM(VK_ESCAPE), WPARAM(VK_RIGHT)}) {
        Send(WM_KEYDOWN, key);
        Send(WM_KEYUP, key);
        EXPECT_TRUE(RunPosted().empty()) << key;
        EXPECT_TRUE(Screen()->IsActive()) << key;
    }
    EXPECT_EQ(Screen()->Current(), 0);
    Click(kOk);
    EXPECT_FALSE(Screen()->IsActive());
    EXPECT_EQ(RunPosted(), std::vector<UINT>{CMD_DIALOGDONE});
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    EXPECT_TRUE(TheCampaign().documents[0].lines.empty()) << "the content is freed";

    Send(kOpenDocuments);
    ASSERT_TRUE(Screen()->IsActive());
    Send(WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(RunPosted(), (std::vector<UINT>{CMD_OK, CMD_DIALOGDONE}));
    EXPECT_FALSE(Screen()->IsActive());
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
}

// No documents: the sheet and its controls, the arrows change nothing. Documents whose files
// are missing: a blank sheet each, said in the campaign's log; the screen's own pictures
// missing: left out, said in the screen's log.
TEST_F(Documents, NothingToShowOrFilesMissing) {
    Open();
    EXPECT_EQ(Screen()->CurrentDocument(), nullptr);
    Click(kRight);
    Click(kLeft);
    EXPECT_EQ(Screen()->Current(), 0);
    Frame();
    Send(WM_KEYDOWN, VK_RETURN);
    RunPosted();

    TheCampaign().documents.emplace_back(990, CDocumentRecord::kText);
    TheCampaign().documents.emplace_back(991, CDocumentRecord::kPicture);
    auto saved =
        ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    Send(kOpenDocuments);
    ASSERT_TRUE(Screen()->IsActive());
    EXPECT_FALSE(Screen()->Loaded());
    EXPECT_EQ(logged.size(), 11u);
    EXPECT_EQ(campaignLog.size(), 2u);
    Frame();
    Click(kRight);
    EXPECT_EQ(Screen()->Current(), 1);
    Frame();
    Click(kOk);
    EXPECT_FALSE(Screen()->IsActive());
    ReplaceFileSystem(std::move(saved));
}

// A letter as the player reads it, in both 16-bit layouts.
TEST_F(Documents, Picture) {
    const std::string folder = testing_support::SourceDir() + "/tests/campaign/golden";
    const RECT screen{0, 0, 640, 480};
    AddText(901, kLetter);
    AddText(902, Numbered(3));
    for (const bool format555 : {false, true}) {
        Open(format555);
        Mouse(WM_MOUSEMOVE, 0, kRight);
        Frame();
        EXPECT_TRUE(testing_support::MatchesGolden(
            folder, std::string("documents_") + (format555 ? "555" : "565"), screen));
        Send(WM_KEYDOWN, VK_RETURN);
        RunPosted();
        CloseWindow();
    }
}

} // namespace
