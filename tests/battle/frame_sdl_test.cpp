// Frames of the battle map shown through SDL's dummy video driver: while the view scrolls the
// map is shown again; otherwise only the rectangles that changed reach the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "foundation/core/gameglobals.h"
#include "platform/ddraw.h"
#include "platform/video_sdl.h"
#include "tests/battle/framefixture.h"

namespace battle_test {
namespace {

// The SDL backend, remembering every rectangle it was asked to show.
class ShownRecorder : public CVideoBackend {
public:
    ShownRecorder(std::unique_ptr<CVideoBackend> inner, std::vector<RECT>* shown)
        : m_inner(std::move(inner)), m_shown(shown) {}
    DDPIXELFORMAT DesktopFormat() const override { return m_inner->DesktopFormat(); }
    DDPIXELFORMAT ModeFormat() const override { return m_inner->ModeFormat(); }
    bool HasMode(DWORD w, DWORD h, DWORD bits) const override {
        return m_inner->HasMode(w, h, bits);
    }
    bool OpenScreen(DWORD w, DWORD h, const DDPIXELFORMAT& format, bool full) override {
        return m_inner->OpenScreen(w, h, format, full);
    }
    void Show(const void* pixels, LONG pitch, const RECT& changed) override {
        m_shown->push_back(changed);
        m_inner->Show(pixels, pitch, changed);
    }
    void* NativeWindow() const override { return m_inner->NativeWindow(); }
    LONG PitchPadding() const override { return m_inner->PitchPadding(); }
    void SetCaption(const char* text) override { m_inner->SetCaption(text); }

private:
    std::unique_ptr<CVideoBackend> m_inner;
    std::vector<RECT>* m_shown;
};

class SdlFrame : public FrameTest {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        FrameTest::SetUp();
    }
    void UseVideo(bool format555) override {
        platform::SetVideoBackendFactory([this, format555]() -> std::unique_ptr<CVideoBackend> {
            std::unique_ptr<CVideoBackend> sdl = platform::MakeSdlVideo(format555);
            if (!sdl)
                return nullptr;
            return std::make_unique<ShownRecorder>(std::move(sdl), &shown);
        });
    }
    std::vector<RECT> shown;
};

TEST_F(SdlFrame, AHundredFramesOfScrollingShowOnlyWhatChanged) {
    Animation = 0;
    OpenFrame("", false, SampleScene(64, 64), 12, 12);
    auto own = std::make_unique<CPlayer>(1, 0);
    own->relations[1] = PlayerRelationSelf;
    view().SetPlayer(1, std::move(own));
    view().SetOwnPlayer(1);
    view().cellMarks.Set(WORD(16 | 16 << 8), 8); // a fire in sight
    Frame();
    view().fogChanged = 0;
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        const bool scroll = i % 2 == 0;
        // Every other frame between scrolls the fire flickers on.
        const bool flicker = i % 4 == 1;
        if (scroll)
            view().ScrollX((i / 2) % 8 < 4 ? 1 : -1);
        if (flicker)
            view().frameCounter += 2;
        shown.clear();
        Frame();
        if (scroll) {
            const std::vector<std::string> expected = {"0,0,480,480"};
            EXPECT_EQ(RectTexts(recorder.presented), expected);
            EXPECT_EQ(RectTexts(shown), expected);
        } else if (flicker) {
            // The fire's cell and the light round it, within the view and less than it.
            ASSERT_EQ(recorder.presented.size(), 1u);
            const RECT r = recorder.presented[0];
            const int rx = 16 - view().originX, ry = 16 - view().originY;
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 480 && r.bottom <= 480 &&
                        r.left <= 32 * rx && r.right >= 32 * (rx + 1) && r.top <= 32 * ry &&
                        r.bottom >= 32 * (ry + 1) &&
                        (r.right - r.left) * (r.bottom - r.top) < 480 * 240)
                << RectText(r);
            EXPECT_EQ(RectTexts(shown), RectTexts(recorder.presented));
        } else {
            // Nothing changed: nothing is shown.
            EXPECT_TRUE(recorder.presented.empty());
            EXPECT_TRUE(shown.empty());
        }
    }
}

} // namespace
} // namespace battle_test
