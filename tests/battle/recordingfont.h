// A block font for the tests that remembers the texts it draws in a colour (the shadow
// passes are left out), with where and how they were aligned.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/graphics/gamebitmap.h"
#include "foundation/text/font.h"
#include "platform/file.h"
#include "tools/spritec/spritewriter.h"

namespace battle_test {

// A font that remembers the texts it draws in a colour (the shadow passes are left out).
class RecordingFont : public CGameFont16 {
public:
    struct Drawn {
        LONG x, y;
        std::string text;
        DWORD align;
    };
    using CGameFont16::CGameFont16;
    void DrawText(LONG x, LONG y, const char* text, DWORD flags,
                  const WORD* colours) const override {
        if (colours != ShadowColours())
            drawn.push_back({x, y, text, flags});
        CGameFont16::DrawText(x, y, text, flags, colours);
    }
    bool Has(const std::string& text) const {
        return std::any_of(drawn.begin(), drawn.end(),
                           [&](const Drawn& d) { return d.text == text; });
    }
    mutable std::vector<Drawn> drawn;
};

inline std::unique_ptr<RecordingFont> MakeRecordingFont() {
    std::vector<spritec::Frame> frames;
    std::vector<LONG> widths;
    for (int i = 0; i < 224; ++i) {
        spritec::Frame f(4, 8);
        for (int y = 1; y < 7; ++y)
            for (int x = 0; x < 3; ++x)
                f.Set(x, y, 15);
        frames.push_back(f);
        widths.push_back(4);
    }
    std::vector<BYTE> bytes;
    std::string error;
    EXPECT_TRUE(
        spritec::BuildSpriteSet(spritec::SetKind::Sprite16, frames, nullptr, &bytes, &error))
        << error;
    auto set = std::make_unique<CSprite16>();
    CMemFile file(bytes);
    EXPECT_TRUE(set->Read(file, &error)) << error;
    return std::make_unique<RecordingFont>(std::move(set), std::move(widths), 1);
}

} // namespace battle_test
