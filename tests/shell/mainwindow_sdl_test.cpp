// The main window over SDL's dummy video driver: the display opens the window, SDL's events
// become window messages, and the window procedure hands them down the control tree.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/graphics/display.h"
#include "platform/input_sdl.h"
#include "platform/video_sdl.h"
#include "platform/winmsg.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/shellglobals.h"
#include "shell/visualobject.h"
#include "tests/support/tempdir.h"

namespace {

// One message as a control received it. The defaulted comparison covers all three fields, so tests
// can compare whole messages and whole vectors of them.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

// Stands in for a screen's control and keeps each message in arrival order. It returns 0 without
// calling the base class, so the base class's own handling never runs.
class Recorder : public CVisualObject {
public:
    explicit Recorder(const RECT& rect) : CVisualObject(1, rect) {}
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back({message, wParam, lParam});
        return 0;
    }
    std::vector<Seen> seen;
};

class SdlMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("TARVEL_CONFIG_DIR", (m_dir / "config").c_str(), 1);
        // The backend is chosen before InitDisplay opens the window, and SDL reads SDL_VIDEODRIVER
        // when its video starts, so the variable has to be set by then.
        platform::UseSdlVideo();
        platform::DiscardAllMessages();
        window = std::make_unique<CMainWindow>("-800");
        window->CreateScreens();
        ASSERT_EQ(InitDisplay(), TRUE);
        sdlWindow = static_cast<SDL_Window*>(DirectDraw->Backend().NativeWindow());
        ASSERT_NE(sdlWindow, nullptr);
        input = std::make_unique<platform::CSdlInput>();
        input->SetTarget(window->Window());
        // Opening a window makes SDL queue events of its own. They are dropped here so that Run
        // sees only what a test pushes.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Covers the whole 800 by 600 client area, so even a click at (799, 599) falls inside it.
        root = new Recorder(CRect(0, 0, 800, 600));
        window->RootControl->AddChild(root);
    }
    void TearDown() override {
        // The input goes first because it was given the window's handle as its target. The queue
        // is emptied once the window is gone, so that no leftover message reaches the next test.
        input.reset();
        window.reset();
        platform::DiscardAllMessages();
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
        // These globals outlive the fixture: the Alt key test, for one, ends with AltDown at 1.
        SessionMode = SessionSinglePlayer;
        AltDown = LeftButtonDown = 0;
        ::unsetenv("TARVEL_CONFIG_DIR");
    }

    Uint32 Id() const { return SDL_GetWindowID(sdlWindow); }
    // Only queues the event; nothing is delivered until Run pumps it. Modifiers travel in mod
    // alone, so Alt+3 needs no separate press of Alt.
    void Key(SDL_Keycode sym, SDL_Scancode scan, Uint16 mod, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = Id();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scan;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    void Text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = Id();
        // The event starts zeroed and the last byte is never written, so the text stays
        // terminated; whatever does not fit is cut off.
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
    void Motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = Id();
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }
    void Button(Uint8 button, bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = Id();
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    void WindowEvent(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = Id();
        e.window.event = event;
        SDL_PushEvent(&e);
    }
    // SDL's events into the queue, and the queue through the window procedure; the messages
    // the root's control saw.
    std::vector<Seen> Run() {
        // Each call returns only the messages of its own run.
        root->seen.clear();
        input->Pump();
        MSG msg;
        // The loop goes on until the queue is empty, so messages posted by a handler during
        // dispatch, such as the commands keys turn into, are handled in the same call. WM_QUIT is
        // taken out but not dispatched, as it belongs to the loop and not to a window.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message != WM_QUIT)
                DispatchMessage(&msg);
        return root->seen;
    }

    // Declared first and so destroyed last, after the members that may still use the configuration
    // directory inside it.
    testing_support::TempDir m_dir;
    std::unique_ptr<CMainWindow> window;
    std::unique_ptr<platform::CSdlInput> input;
    SDL_Window* sdlWindow = nullptr;
    Recorder* root = nullptr;
};

TEST_F(SdlMainWindow, TheWindowIsBorderlessAndOfTheChosenSize) {
    int w = 0, h = 0;
    SDL_GetWindowSize(sdlWindow, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_TRUE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_BORDERLESS);
    // The caption comes from the game's texts once they are loaded.
    DirectDraw->Backend().SetCaption("Tarvel");
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), "Tarvel");
}

TEST_F(SdlMainWindow, KeysTextAndMouseReachTheControls) {
    // Gaining the focus sets WindowActive; the WM_SETFOCUS messages are filtered out below,
    // leaving only input to count.
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Key(SDLK_a, SDL_SCANCODE_A, 0, true);
    // One text event carries two characters in three bytes: the pair C3 A9 decodes to U+00E9 and
    // arrives as a single WM_CHAR of 0xE9.
    Text("a\xC3\xA9"); // a, e acute
    Key(SDLK_a, SDL_SCANCODE_A, 0, false);
    // With Num Lock on, the keypad's 5 is expected under the same code as the digit key, '5'.
    Key(SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NUM, true);
    Motion(120, 80);
    Button(SDL_BUTTON_LEFT, true, 100, 50);
    Button(SDL_BUTTON_LEFT, false, 101, 52);
    Button(SDL_BUTTON_RIGHT, true, 799, 599);
    const std::vector<Seen> seen = Run();

    EXPECT_EQ(window->WindowActive, 1);
    std::vector<Seen> input;
    for (const Seen& s : seen)
        if (s.message != WM_SETFOCUS)
            input.push_back(s);
    ASSERT_EQ(input.size(), 9u);
    EXPECT_EQ(input[0], (Seen{WM_KEYDOWN, 'A', 0}));
    EXPECT_EQ(input[1], (Seen{WM_CHAR, 'a', 0}));
    EXPECT_EQ(input[2], (Seen{WM_CHAR, 0xE9, 0}));
    EXPECT_EQ(input[3].message, WM_KEYUP);
    EXPECT_EQ(input[3].wParam, WPARAM('A'));
    EXPECT_NE(input[3].lParam & KeyDataReleased, 0);
    EXPECT_EQ(input[4], (Seen{WM_KEYDOWN, '5', 0}));
    EXPECT_EQ(input[5], (Seen{WM_MOUSEMOVE, 0, MAKELPARAM(120, 80)}));
    // The wParam tells which buttons are down after the event: MK_LBUTTON at the press, 0 at the
    // release. The position has x in the low word and y in the high one.
    EXPECT_EQ(input[6], (Seen{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 50)}));
    EXPECT_EQ(input[7], (Seen{WM_LBUTTONUP, 0, MAKELPARAM(101, 52)}));
    EXPECT_EQ(input[8], (Seen{WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(799, 599)}));
    EXPECT_EQ(LeftButtonDown, 0);
}

TEST_F(SdlMainWindow, TypedTextArrivesInTheGamesCodePage) {
    // In code page 1251, U+0416 is 0xC6 and U+044F is 0xFF, so each two-byte sequence becomes a
    // one-byte character.
    input->SetCodePage(1251);
    Text("\xD0\x96\xD1\x8F"); // Cyrillic Zhe and ya
    const std::vector<Seen> seen = Run();
    EXPECT_EQ(seen, (std::vector<Seen>{{WM_CHAR, 0xC6, 0}, {WM_CHAR, 0xFF, 0}}));
}

TEST_F(SdlMainWindow, SpecialKeysBecomeCommandsAndAltKeysWork) {
    window->ScreenFlags = ScreenBattle;
    SessionMode = SessionSinglePlayer;
    std::vector<UINT> commands;
    window->SetGameCommandHandler(
        [&](UINT command, WPARAM, LPARAM) { commands.push_back(command); });
    Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, true);
    Key(SDLK_F2, SDL_SCANCODE_F2, 0, true);
    Key(SDLK_3, SDL_SCANCODE_3, KMOD_LALT, true);
    std::vector<Seen> seen = Run();
    // The commands were posted by the keys and then handled by the window.
    EXPECT_EQ(commands, (std::vector<UINT>{CommandGameMenu, CommandSaveDialog}));
    std::vector<Seen> keys;
    for (const Seen& s : seen)
        if (s.message == WM_KEYDOWN)
            keys.push_back(s);
    // Escape and F2 were turned into commands and never reached the control as key presses; the 3
    // held with Alt did.
    EXPECT_EQ(keys, (std::vector<Seen>{{WM_KEYDOWN, '3', 0}}));
    EXPECT_EQ(AltDown, 1);
}

TEST_F(SdlMainWindow, ClosingTheWindowEndsTheLoop) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // The queue is stepped by hand because Run would swallow the WM_QUIT this test looks for, and
    // would read the recorder after the control tree is gone.
    input->Pump();
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_CLOSE);
    DispatchMessage(&msg);
    // Handling WM_CLOSE takes down the window and its controls at once, while the CMainWindow
    // object itself lives on until TearDown.
    EXPECT_EQ(window->Window(), nullptr);
    EXPECT_EQ(window->RootControl, nullptr);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
}

} // namespace
