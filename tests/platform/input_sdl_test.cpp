/*
 * Checks how SDL events become window messages. The fixture pushes made-up key, text and mouse
 * events into SDL's queue, lets CSdlInput pump them, and collects what arrives at a message
 * window. Tests then compare the kind, order and parameters of those messages. Key and button
 * state lasts from one pump to the next within a test, and a new input object is made for each
 * test.
 */
#include "platform/input_sdl.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/winmsg.h"

namespace {

class SdlInput : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The driver is chosen in the line above, before video starts, so that no real screen is
        // needed.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        m_window = SDL_CreateWindow("test", 0, 0, 640, 480, 0);
        ASSERT_NE(m_window, nullptr);
        m_target = CreateMessageWindow(nullptr);
        m_input = std::make_unique<platform::CSdlInput>();
        m_input->SetTarget(m_target);
        // Making the window queues events of its own; they are gathered and thrown away so that
        // Messages returns only what a test pushed.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // The input goes first, as it still has the message window as its target.
        m_input.reset();
        DestroyMessageWindow(m_target);
        SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Queues one key event. The modifiers are those written into the event; pushing it does not
    // press the modifier keys themselves.
    void Key(SDL_Keycode sym, SDL_Scancode scan, Uint16 mod, bool down = true) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(m_window);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scan;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    void Text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(m_window);
        // The event starts zeroed and the copy stops one byte short, so the text is always
        // terminated.
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
    // SDL's own click count is passed along in clicks, since an event pushed by hand is not
    // counted by SDL.
    void Button(Uint8 button, bool down, int x, int y, Uint8 clicks = 1) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(m_window);
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // Pumps the queued SDL events into messages and then removes the messages until none is left,
    // so each call returns only what came since the last one.
    std::vector<MSG> Messages() {
        m_input->Pump();
        std::vector<MSG> out;
        MSG m;
        while (PeekMessage(&m, m_target, 0, 0, PM_REMOVE))
            out.push_back(m);
        return out;
    }

    SDL_Window* m_window = nullptr;
    HWND m_target = nullptr;
    std::unique_ptr<platform::CSdlInput> m_input;
};

} // namespace

TEST_F(SdlInput, KeysBecomeVirtualKeyMessages) {
    // The modifiers decide both the message and, for the keypad, the key: 5 with Num Lock is a
    // digit key, without it VK_CLEAR.
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scan;
        Uint16 mod;
        UINT message;
        WPARAM vk;
    } cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 0, WM_KEYDOWN, 'A'},
        {SDLK_7, SDL_SCANCODE_7, 0, WM_KEYDOWN, '7'},
        {SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NUM, WM_KEYDOWN, VK_NUMPAD0 + 5},
        {SDLK_KP_5, SDL_SCANCODE_KP_5, 0, WM_KEYDOWN, VK_CLEAR},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, WM_KEYDOWN, VK_ADD},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 0, WM_KEYDOWN, VK_OEM_3},
        {SDLK_PAUSE, SDL_SCANCODE_PAUSE, 0, WM_KEYDOWN, VK_PAUSE},
        {SDLK_F12, SDL_SCANCODE_F12, 0, WM_KEYDOWN, VK_F12},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0, WM_KEYDOWN, VK_SHIFT},
        {SDLK_s, SDL_SCANCODE_S, KMOD_LALT, WM_SYSKEYDOWN, 'S'},
        {SDLK_LALT, SDL_SCANCODE_LALT, 0, WM_SYSKEYDOWN, VK_MENU},
        {SDLK_s, SDL_SCANCODE_S, KMOD_RALT, WM_SYSKEYDOWN, 'S'},
        // AltGr, as Ctrl+Alt or as the mode key, types: ordinary key messages.
        {SDLK_2, SDL_SCANCODE_2, Uint16(KMOD_LCTRL | KMOD_RALT), WM_KEYDOWN, '2'},
        {SDLK_q, SDL_SCANCODE_Q, Uint16(KMOD_RALT | KMOD_MODE), WM_KEYDOWN, 'Q'},
    };
    for (const Case& c : cases) {
        Key(c.sym, c.scan, c.mod);
        const std::vector<MSG> m = Messages();
        ASSERT_EQ(m.size(), 1u) << c.sym;
        EXPECT_EQ(m[0].message, c.message) << c.sym;
        EXPECT_EQ(m[0].wParam, c.vk) << c.sym;
        // The Alt bit follows the Alt key even for AltGr, whose messages are ordinary ones. The
        // Alt key's own press sets it too, though its event carries no modifier.
        EXPECT_EQ((m[0].lParam & KeyDataAlt) != 0, (c.mod & KMOD_ALT) != 0 || c.vk == VK_MENU)
            << c.sym;
    }
    // The table sent presses without releases, so A still counts as held until the release below.
    EXPECT_TRUE(m_input->IsKeyDown('A'));
    Key(SDLK_a, SDL_SCANCODE_A, 0, false);
    const std::vector<MSG> up = Messages();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].message, WM_KEYUP);
    EXPECT_NE(up[0].lParam & KeyDataReleased, 0);
    EXPECT_FALSE(m_input->IsKeyDown('A'));

    // Keys that type a control character also give it as WM_CHAR.
    Key(SDLK_RETURN, SDL_SCANCODE_RETURN, 0);
    // Enter gives two messages, the key press first and then the character 13.
    const std::vector<MSG> enter = Messages();
    ASSERT_EQ(enter.size(), 2u);
    EXPECT_EQ(enter[1].message, WM_CHAR);
    EXPECT_EQ(enter[1].wParam, 13u);
}

TEST_F(SdlInput, TypedTextBecomesCodePageBytes) {
    Text("a\xC3\xA9\xE2\x82\xAC\xD0\x96"); // a, e acute, euro, Cyrillic Zhe
    // Three messages for four characters: the one without a byte in the code page is dropped, not
    // replaced.
    std::vector<MSG> m = Messages();
    ASSERT_EQ(m.size(), 3u); // Zhe has no western byte
    EXPECT_EQ(m[0].wParam, WPARAM('a'));
    EXPECT_EQ(m[1].wParam, 0xE9u);
    EXPECT_EQ(m[2].wParam, 0x80u);
    // The same Zhe that was dropped above has the byte 0xC6 in this code page.
    m_input->SetCodePage(1251);
    Text("\xD0\x96\xD1\x8F"); // Zhe, ya
    m = Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].wParam, 0xC6u);
    EXPECT_EQ(m[1].wParam, 0xFFu);
}

TEST_F(SdlInput, MouseButtonsAndWindowEvents) {
    Button(SDL_BUTTON_LEFT, true, 100, 50);
    Button(SDL_BUTTON_LEFT, false, 101, 50);
    Button(SDL_BUTTON_LEFT, true, 101, 50, 2);
    Button(SDL_BUTTON_RIGHT, true, 7, 8);
    const std::vector<MSG> m = Messages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].message, WM_LBUTTONDOWN);
    // The parameter holds the buttons down after the event, so a press includes its own button and
    // the release below leaves 0.
    EXPECT_EQ(m[0].wParam, MK_LBUTTON);
    EXPECT_EQ(m[0].lParam, MAKELPARAM(100, 50));
    EXPECT_EQ(m[1].message, WM_LBUTTONUP);
    EXPECT_EQ(m[1].wParam, 0u);
    EXPECT_EQ(m[2].message, WM_LBUTTONDBLCLK);
    EXPECT_EQ(m[3].message, WM_RBUTTONDOWN);
    // The left button was pressed a second time and not released, so it is reported along with the
    // right one.
    EXPECT_EQ(m[3].wParam, MK_LBUTTON | MK_RBUTTON);
    EXPECT_EQ(LOWORD(m[3].lParam), 7);
    EXPECT_EQ(HIWORD(m[3].lParam), 8);
    POINT p;
    // The cursor position follows the last mouse event, the right press at (7, 8).
    EXPECT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 7);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    const std::vector<MSG> close = Messages();
    // A request to quit arrives as a close message for the target window.
    ASSERT_EQ(close.size(), 1u);
    EXPECT_EQ(close[0].message, WM_CLOSE);
}

// SDL makes a quick second press within some 32 pixels a double click; the game's double click
// is a second press on the same spot only (a 4 x 4 pixel square round the first), so a quick
// click on a button beside the one just clicked is a click of its own.
TEST_F(SdlInput, OnlyAQuickSecondPressOnTheSameSpotIsADoubleClick) {
    // One press with the message it should give. A release at the same place is sent after it.
    struct Press {
        int x, y;
        Uint8 clicks; // as SDL counts them
        UINT message;
    };
    // The distance is measured on each axis: 2 right and 2 up is still the same spot, 3 right is
    // not, though SDL counts 2 clicks in both cases.
    const std::vector<std::vector<Press>> cases = {
        {{200, 100, 1, WM_LBUTTONDOWN}, {202, 98, 2, WM_LBUTTONDBLCLK}},
        {{200, 100, 1, WM_LBUTTONDOWN}, {203, 100, 2, WM_LBUTTONDOWN}},
        {{200, 100, 1, WM_LBUTTONDOWN}, {200, 124, 2, WM_LBUTTONDOWN}},
        // A third press starts a new pair.
        {{50, 60, 1, WM_LBUTTONDOWN},
         {50, 60, 2, WM_LBUTTONDBLCLK},
         {50, 60, 3, WM_LBUTTONDOWN},
         {50, 60, 4, WM_LBUTTONDBLCLK}},
        // After a press elsewhere the next on the same spot is the pair's second.
        {{10, 10, 1, WM_LBUTTONDOWN}, {30, 10, 2, WM_LBUTTONDOWN}, {31, 11, 3, WM_LBUTTONDBLCLK}},
    };
    // The cases share one input object, so the last press of one could otherwise pair with the
    // first of the next.
    for (size_t c = 0; c < cases.size(); ++c) {
        // Each case begins with a press far away, out of the last case's reach.
        Button(SDL_BUTTON_LEFT, true, 600, 400);
        Button(SDL_BUTTON_LEFT, false, 600, 400);
        for (const Press& p : cases[c]) {
            Button(SDL_BUTTON_LEFT, true, p.x, p.y, p.clicks);
            Button(SDL_BUTTON_LEFT, false, p.x, p.y, p.clicks);
        }
        const std::vector<MSG> m = Messages();
        // The far press and its release make the first two messages, and each press of the case
        // adds two more.
        ASSERT_EQ(m.size(), 2 + 2 * cases[c].size()) << "case " << c;
        for (size_t i = 0; i < cases[c].size(); ++i) {
            // Past those two, press i is at 2 + 2 * i and its release right after: the third press
            // of a case is message 6, its release 7.
            EXPECT_EQ(m[2 + 2 * i].message, cases[c][i].message) << "case " << c << ", press " << i;
            EXPECT_EQ(m[3 + 2 * i].message, WM_LBUTTONUP) << "case " << c << ", press " << i;
        }
    }
}
