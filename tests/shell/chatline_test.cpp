/*
 * Tests the row-wrapping text line used for battle chat and the console window that carries it.
 * Some tests build a CInputLine directly and feed it characters and keys to see how rows fill,
 * break and come back. The others go through the main window: OpenChatLine attaches the console to
 * the battle view, characters arrive as window messages, and Enter or Escape closes it, with the
 * outcome checked after Pump. Name matching and drawing are checked against the player list and
 * the green ramp of SetUp.
 */
#include "shell/chatline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "shell/toolkitmsg.h"
#include "tests/shell/mainwindowfixture.h"

namespace {

using namespace mainwindow_test;

class ChatLine : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Open();
        Send(WM_SETFOCUS);
        window->ScreenFlags = ScreenBattle;
        window->RootControl->AddChild(window->BattleView);
        window->BattleView->SetFocus(TRUE);
        // The second value picks the colour ramp, while a chat is addressed by position in this
        // list: Carol is entry 3 with ramp 2. The unnamed entry at 1 makes the two numbers differ
        // for Bob and Carol.
        view().players = {{"Alice", 0}, {"", 0}, {"Bob", 1}, {"Carol", 2}};
        for (int i = 0; i < 16; ++i)
            PlayerColourRamps[2][i] = PixelFormat.MakePixel(0, 255, 0);
    }

    // A line of its own, as wide as the text given plus the caret: that text fills it.
    std::unique_ptr<CInputLine> LineFilledBy(const std::string& text) {
        const LONG width = font->GetTextWidth("_") + font->GetTextWidth(text);
        return std::make_unique<CInputLine>(4, 0, 0, width, 30, font.get(), TextRampWhite);
    }
    static void Type(CInputLine& line, const std::string& text) {
        for (char c : text)
            line.OnChar(static_cast<unsigned char>(c));
    }
    void TypeInWindow(const std::string& text) {
        for (char c : text)
            Send(WM_CHAR, static_cast<unsigned char>(c), 1);
    }
    CInputLine& Line() { return *window->ConsoleWindow->InputLine; }
};

TEST_F(ChatLine, TypingSkipsControlCodesAndConvertsTheCodePage) {
    CInputLine line(4, 0, 0, 400, 30, font.get(), TextRampWhite);
    EXPECT_EQ(line.OnChar('h'), 1);
    EXPECT_EQ(line.OnChar(13), 0);
    EXPECT_EQ(line.OnChar(31), 0);
    EXPECT_EQ(line.OnChar(' '), 1);
    EXPECT_EQ(line.Current(), "h ");
    // The setting is global, so it goes back to 0 straight after the one conversion checked, where
    // 0xC0 is stored as 0x80.
    CodePageSetting = 1;
    EXPECT_EQ(line.OnChar(0xC0), 1);
    CodePageSetting = 0;
    EXPECT_EQ(line.Current(), "h \x80");
    EXPECT_EQ(view().FullRedraw, 1);
    EXPECT_TRUE(line.TestFlags(VoFocusable));
}

// A full row breaks after its blank when that blank is at index 10 or later; otherwise the whole
// row moves up. With the blank at 10, klm comes down in front of the typed n; with it at 9, n
// starts the new row alone. The blank stays at the end of the finished row, so joining the rows
// gives back the typed text.
TEST_F(ChatLine, AFullRowBreaksAtALateBlankOrMovesUpWhole) {
    struct Case {
        std::string fill, next;
        std::vector<std::string> rows;
        std::string current;
    } cases[] = {
        {"abcde fghij", "k", {"abcde fghij"}, "k"},             // blank at 5
        {"abcdefghijkl mnop", "q", {"abcdefghijkl "}, "mnopq"}, // blank at 12
        {"abcdefghij klm", "n", {"abcdefghij "}, "klmn"},       // blank at 10
        {"abcdefghi jklm", "n", {"abcdefghi jklm"}, "n"},       // blank at 9
        {"abcdefghijklmn", "o", {"abcdefghijklmn"}, "o"},       // no blank
        {"abcdefghijkl mn", " ", {"abcdefghijkl "}, "mn "},
    };
    for (const Case& c : cases) {
        auto line = LineFilledBy(c.fill);
        Type(*line, c.fill);
        ASSERT_TRUE(line->Rows().empty()) << c.fill;
        Type(*line, c.next);
        EXPECT_EQ(line->Rows(), c.rows) << c.fill;
        EXPECT_EQ(line->Current(), c.current) << c.fill;
    }
}

// There is room for two finished rows and the one being typed. Of 40 characters 10 + 10 + 10 are
// taken; OnChar returns 0 for the other 10 and the text stays as it is.
TEST_F(ChatLine, AThirdFinishedRowIsNeverMade) {
    auto line = LineFilledBy("xxxxxxxxxx");
    int typed = 0;
    for (int i = 0; i < 40; ++i)
        typed += int(line->OnChar('x'));
    EXPECT_EQ(typed, 30);
    EXPECT_EQ(line->Rows(), (std::vector<std::string>{"xxxxxxxxxx", "xxxxxxxxxx"}));
    EXPECT_EQ(line->Current(), "xxxxxxxxxx");
}

TEST_F(ChatLine, BackspaceTabAndEnter) {
    auto line = LineFilledBy("abcdefghijkl mnop");
    Type(*line, "abcdefghijkl mnopq");
    ASSERT_EQ(line->Current(), "mnopq");
    // Four presses shorten mnopq to m; the fifth empties the row and fetches the finished one in
    // the same press.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(line->OnKeyDown(VK_BACK), 1);
    // The row emptied: the finished row is typed again, from its end.
    EXPECT_TRUE(line->Rows().empty());
    EXPECT_EQ(line->Current(), "abcdefghijkl ");
    line->OnKeyDown(VK_BACK);
    EXPECT_EQ(line->Current(), "abcdefghijkl");
    // The return value does not tell whether the text changed: Tab returns 1 and changes nothing,
    // Enter returns 0 and finishes the row.
    EXPECT_EQ(line->OnKeyDown(VK_TAB), 1);
    EXPECT_EQ(line->Current(), "abcdefghijkl");
    EXPECT_EQ(line->OnKeyDown(VK_RETURN), 0);
    EXPECT_EQ(line->Rows(), std::vector<std::string>{"abcdefghijkl"});
    EXPECT_EQ(line->Current(), "");
    EXPECT_EQ(line->OnKeyDown(VK_RETURN), 0);
    EXPECT_EQ(line->Rows().size(), 1u);
    EXPECT_EQ(line->OnKeyDown(VK_ESCAPE), 0);
    // Backspace on an empty row with a finished one brings it back whole.
    EXPECT_EQ(line->OnKeyDown(VK_BACK), 1);
    EXPECT_EQ(line->Current(), "abcdefghijkl");
    EXPECT_EQ(line->OnKeyDown(VK_BACK), 1);
    EXPECT_EQ(line->Current(), "abcdefghijk");
    // Blanks left at the start of the row go with the character after them.
    auto spaced = LineFilledBy("abcdefghijklmnop");
    // Nothing but blanks would be left before b, so one press clears the three characters. In the
    // next text an a stands before the blanks, and the press takes just the b.
    Type(*spaced, "  b");
    spaced->OnKeyDown(VK_BACK);
    EXPECT_EQ(spaced->Current(), "");
    Type(*spaced, "a  b");
    spaced->OnKeyDown(VK_BACK);
    EXPECT_EQ(spaced->Current(), "a  ");
}

TEST_F(ChatLine, StateIsTheRowsAndTheCaretBlinks) {
    auto line = LineFilledBy("abcde fghij");
    Type(*line, "abcde fghijkl");
    std::string text = "> ";
    // The BYTE pointer really leads to a std::string, to which the finished row is appended; the
    // kl still being typed is not saved. LoadState differs: it reads plain characters and puts
    // them in the row being typed.
    line->SaveState(reinterpret_cast<BYTE*>(&text));
    EXPECT_EQ(text, "> abcde fghij");
    EXPECT_EQ(line->StateSize(), 4u);
    line->LoadState(reinterpret_cast<const BYTE*>("loaded"));
    EXPECT_EQ(line->Current(), "loaded");

    line->SetCaretTime(now);
    view().FullRedraw = 0;
    // The caret flips once more than 500 has passed since CaretTime: at 500 it is still on, at 501
    // it goes off and CaretTime becomes now, which starts the next interval.
    now += 500;
    line->HandleMessage(WM_DRAWFRAME, 0, 0);
    EXPECT_TRUE(line->CaretOn());
    EXPECT_EQ(view().FullRedraw, 1);
    now += 1;
    line->HandleMessage(WM_DRAWFRAME, 0, 0);
    EXPECT_FALSE(line->CaretOn());
    EXPECT_EQ(line->CaretTime(), now);
    line->Reset();
    EXPECT_TRUE(line->Rows().empty());
    EXPECT_EQ(line->Current(), "");
    EXPECT_EQ(line->Target(), -1);
}

TEST_F(ChatLine, OpensAtTheBottomOfTheBattleViewAboveTheShownPanels) {
    CConsoleWindow& console = *window->ConsoleWindow;
    // Three rows of text, two finished and one being typed, plus 4 that the console has beyond its
    // input line.
    const LONG h = 3 * font->LineHeight() + 4;
    EXPECT_EQ(console.Rect().Height(), h);
    EXPECT_EQ(console.InputLine->Rect(), CRect(0, 0, 480, 3 * font->LineHeight()));
    window->OpenChatLine();
    EXPECT_EQ(console.Parent(), window->BattleView);
    EXPECT_EQ(console.Rect(), CRect(0, 480 - h, 480, 480));
    EXPECT_EQ(window->ChatLineOpen, 1);
    EXPECT_TRUE(console.Open);
    EXPECT_TRUE(console.IsActive());
    EXPECT_EQ(window->BattleView->FocusChild(), &console);
    EXPECT_EQ(console.FocusChild(), console.InputLine);
    EXPECT_EQ(console.InputLine->CaretTime(), now);

    // Each shown panel lifts the console by 90 and the lifts add up to 180, with the height
    // unchanged.
    view().bottomBar = true;
    console.UpdateLayout();
    EXPECT_EQ(console.Rect().top, 480 - h - 90);
    view().sidePanel = true;
    console.UpdateLayout();
    EXPECT_EQ(console.Rect().top, 480 - h - 180);
    EXPECT_EQ(console.Rect().Height(), h);

    // Opening again does not attach it twice.
    window->OpenChatLine();
    int count = 0;
    for (CVisualObject* child : window->BattleView->Children())
        count += child == &console;
    EXPECT_EQ(count, 1);
}

// The text before the colon, without its outer blanks and with letter case kept, is compared with
// the player names and gives the position in the list. Without a match the index is 0, which is
// also Alice's. An empty name gives 0 and not 1, so the unnamed entry is not matched.
TEST_F(ChatLine, EnterSendsToThePlayerNamedAndEscapeCancels) {
    struct Case {
        std::string typed;
        int index;
    } cases[] = {
        {"Carol: see you at the gate", 3},
        {"Bob:hello", 2},
        {"  Carol  : blanks around the name", 3},
        {"carol: other letter case", 0},
        {"Alice: the first entry", 0},
        {"Dave: nobody", 0},
        {"no colon at all", 0},
        {": empty name", 0},
    };
    for (const Case& c : cases) {
        view().chats.clear();
        window->OpenChatLine();
        TypeInWindow(c.typed);
        Send(WM_KEYDOWN, VK_RETURN, 1);
        // The flag drops while the key message is handled; the detaching and the chat are checked
        // after Pump has run.
        EXPECT_EQ(window->ChatLineOpen, 0) << c.typed;
        EXPECT_EQ(Pump(), 1) << c.typed;
        EXPECT_EQ(window->ConsoleWindow->Parent(), nullptr) << c.typed;
        ASSERT_EQ(view().chats.size(), 1u) << c.typed;
        EXPECT_EQ(view().chats[0].first, c.typed);
        EXPECT_EQ(view().chats[0].second, c.index) << c.typed;
    }

    view().chats.clear();
    window->OpenChatLine();
    TypeInWindow("Bob: never mind");
    Send(WM_KEYDOWN, VK_ESCAPE, 1);
    Pump();
    EXPECT_TRUE(view().chats.empty());
    EXPECT_EQ(window->ConsoleWindow->Parent(), nullptr);
    EXPECT_EQ(window->ConsoleWindow->Result(), CMD_CANCEL);
    EXPECT_EQ(window->ChatLineOpen, 0);
}

TEST_F(ChatLine, UpRecallsTheLastTextSent) {
    // Narrow enough that the text wraps to a second row.
    window->ConsoleWindow->InputLine->SetRect(0, 0, 200, 30);
    window->OpenChatLine();
    TypeInWindow("Bob: a first row of words and a second");
    ASSERT_EQ(Line().Rows().size(), 1u);
    const std::vector<std::string> sent = {Line().Rows()[0], Line().Current()};
    Send(WM_KEYDOWN, VK_RETURN, 1);
    Pump();
    ASSERT_EQ(view().chats.size(), 1u);
    EXPECT_EQ(view().chats[0].first, sent[0] + sent[1]);
    EXPECT_EQ(view().chats[0].second, 2);

    window->OpenChatLine();
    EXPECT_TRUE(Line().Rows().empty());
    EXPECT_EQ(Line().History(), sent);
    // History keeps the text split as it was sent, so Up can put the first part back as a finished
    // row and the second as the row being typed, where the ! is then added.
    Send(WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(Line().Rows(), std::vector<std::string>{sent[0]});
    EXPECT_EQ(Line().Current(), sent[1]);
    TypeInWindow("!");
    Send(WM_KEYDOWN, VK_RETURN, 1);
    Pump();
    ASSERT_EQ(view().chats.size(), 2u);
    EXPECT_EQ(view().chats[1].first, sent[0] + sent[1] + "!");
}

TEST_F(ChatLine, DrawsBottomUpWithTheNameInThePlayersColour) {
    window->OpenChatLine();
    TypeInWindow("Carol: hi");
    CInputLine& line = Line();
    const CRect screen = line.ScreenRect();
    const LONG h = font->LineHeight();
    const WORD white = TextRampWhite[15];
    const WORD green = PlayerColourRamps[2][15];
    ASSERT_NE(white, green);

    auto find = [&](WORD colour) {
        // The box starts inside out so that the first hit sets all four edges; right and bottom
        // are one past the last pixel. Without a hit right stays -1, which the last check uses.
        CRect box(10000, 10000, -1, -1);
        for (LONG y = screen.top; y < screen.bottom; ++y)
            for (LONG x = screen.left; x < screen.right; ++x)
                if (reinterpret_cast<const WORD*>(
                        BackBuffer->Pixels() + ptrdiff_t(y) * BackBuffer->Pitch())[x] == colour) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return box;
    };
    auto draw = [&] {
        LockBackBuffer();
        FillRect(0, 0, 640, 480, 0);
        line.Draw();
        UnlockBackBuffer();
    };

    draw();
    EXPECT_EQ(line.Target(), 3);
    const CRect name = find(green);
    EXPECT_EQ(name.left, screen.left);
    EXPECT_EQ(name.top, screen.bottom - h);
    // The name ends within the width of Carol, so the colon and the text after it are not green.
    EXPECT_LE(name.right, screen.left + font->GetTextWidth("Carol"));
    const CRect rest = find(white);
    EXPECT_GE(rest.left, screen.left + font->GetTextWidth("Carol"));
    EXPECT_EQ(rest.top, screen.bottom - h);

    // Another row: the first moves up one line, the row typed stays at the bottom.
    line.OnKeyDown(VK_RETURN);
    TypeInWindow("more");
    draw();
    EXPECT_EQ(find(green).top, screen.bottom - 2 * h);
    EXPECT_EQ(find(white).bottom, screen.bottom);

    // Not a player's name: all in the normal colour, no target.
    line.Reset();
    TypeInWindow("carol: hi");
    draw();
    EXPECT_EQ(line.Target(), -1);
    EXPECT_EQ(find(green).right, -1);
}

} // namespace
