// A headless screen of 640 x 480, a message window standing in for the main window (its queue
// records what controls post), a block-glyph font, a recorded click sound and hand-driven input.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/catalogues/interfaceart.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/text/font.h"
#include "platform/input.h"
#include "platform/msgqueue.h"
#include "platform/winmsg.h"
#include "shell/shellglobals.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"
#include "tools/spritec/spritewriter.h"

namespace toolkit_test {

constexpr LONG kLineHeight = 10;
constexpr LONG kSpacing = 2;
// A colour no drawing of the tests makes: what the screen holds before a control draws.
constexpr WORD kBlank = 0xF81F;

struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Posted&) const = default;
};

inline std::vector<int>* g_clicks = nullptr;
inline void RecordClick(int effect) {
    if (g_clicks)
        g_clicks->push_back(effect);
}

// Glyph i: a solid block of 3 + i % 5 columns drawn in entry 15 of the ramp.
inline LONG GlyphWidth(LONG glyph) {
    return 3 + glyph % 5;
}

inline std::unique_ptr<CGameFont16> MakeBlockFont() {
    std::vector<spritec::Frame> frames;
    std::vector<LONG> widths;
    for (int i = 0; i < 224; ++i) {
        spritec::Frame f(int(GlyphWidth(i)), int(kLineHeight));
        for (int y = 0; y < kLineHeight; ++y)
            for (int x = 0; x < f.width; ++x)
                f.Set(x, y, 15);
        frames.push_back(f);
        widths.push_back(GlyphWidth(i));
    }
    std::vector<BYTE> bytes;
    std::string error;
    EXPECT_TRUE(
        spritec::BuildSpriteSet(spritec::SetKind::Sprite16, frames, nullptr, &bytes, &error))
        << error;
    auto set = std::make_unique<CSprite16>();
    CMemFile file(bytes);
    EXPECT_TRUE(set->Read(file, &error)) << error;
    return std::make_unique<CGameFont16>(std::move(set), std::move(widths), kSpacing);
}

// The bounding box of the pixels of one colour inside an area; empty when there are none.
struct Box {
    LONG left = 0, top = 0, right = 0, bottom = 0;
    int count = 0;
};

class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override { Open(false); }
    void TearDown() override { Close(); }

    void Open(bool format555) {
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::HeadlessVideoOptions options;
        options.format555 = format555;
        platform::UseHeadlessVideo(options);
        ASSERT_EQ(InitDisplay(), TRUE);
        SetDisplayPointerHooks(&m_noPointer);
        platform::SetInputBackend(&m_input);
        platform::DiscardAllMessages();
        m_window = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        MainWindowHandle = m_window;
        g_clicks = &clicks;
        SetButtonClickPlayer(RecordClick);
        ShiftDown = 0;
        font = MakeBlockFont();
        Fill(kBlank);
    }
    void Close() {
        font.reset();
        InterfaceArt.lm.reset();
        SetButtonClickPlayer(nullptr);
        g_clicks = nullptr;
        MainWindowHandle = nullptr;
        DestroyMessageWindow(m_window);
        platform::DiscardAllMessages();
        platform::SetInputBackend(nullptr);
        SetDisplayPointerHooks(nullptr);
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
        ShiftDown = 0;
        CodePageSetting = 0;
    }

    // What was posted to the main window since the last call.
    std::vector<Posted> TakePosted() {
        std::vector<Posted> posted;
        MSG msg;
        while (PeekMessage(&msg, m_window, 0, 0, PM_REMOVE))
            posted.push_back({msg.message, msg.wParam, msg.lParam});
        return posted;
    }

    void MoveCursor(LONG x, LONG y) { m_input.SetCursorPos(x, y); }

    static WORD& Back(LONG x, LONG y) {
        return reinterpret_cast<WORD*>(BackBuffer->Pixels() +
                                       ptrdiff_t(y) * BackBuffer->Pitch())[x];
    }
    static void Fill(WORD colour) {
        for (LONG y = 0; y < 480; ++y)
            for (LONG x = 0; x < 640; ++x)
                Back(x, y) = colour;
    }
    static Box Find(WORD colour, const RECT& area) {
        Box box{area.right, area.bottom, area.left, area.top, 0};
        for (LONG y = area.top; y < area.bottom; ++y)
            for (LONG x = area.left; x < area.right; ++x)
                if (Back(x, y) == colour) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                    ++box.count;
                }
        return box;
    }
    // A colour through shade row level, as the display's shading makes it.
    static WORD Shaded(WORD colour, int level) {
        const WORD saved = Back(639, 479);
        Back(639, 479) = colour;
        LockBackBuffer();
        ShadeRect(639, 479, 640, 480, level);
        UnlockBackBuffer();
        const WORD shaded = Back(639, 479);
        Back(639, 479) = saved;
        return shaded;
    }

    std::unique_ptr<CGameFont16> font;
    std::vector<int> clicks;

private:
    platform::CHeadlessInput m_input{640, 480};
    CDisplayPointerHooks m_noPointer;
    HWND m_window = nullptr;
};

} // namespace toolkit_test
