// The battle view drawing frames on the headless display with the sample game's art: terrain
// tiles, the object and projectile catalogues and the interface pictures. The display's pointer
// hooks record every rectangle presented. SampleScene builds a map with relief, water, burnt
// ground, decorations, cell marks, light and fog in all three states.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "platform/ddraw.h"
#include "shell/settings.h"
#include "tests/battle/battlefixture.h"
#include "tests/support/battleart.h"

namespace battle_test {

// Remembers what the display presented.
struct PresentRecorder : CDisplayPointerHooks {
    // A present of several rectangles as the rectangle round them.
    void DrawIntoBackBuffer(const RECT* rects, size_t count) override {
        CRect round(rects[0]);
        for (size_t i = 1; i < count; ++i)
            round.UnionRect(round, rects[i]);
        presented.push_back(round);
    }
    std::vector<RECT> presented;
};

inline std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

inline std::vector<std::string> RectTexts(const std::vector<RECT>& rects) {
    std::vector<std::string> texts;
    for (const RECT& r : rects)
        texts.push_back(RectText(r));
    return texts;
}

// A map of the sample art: grass with a hill, a lake, burnt ground, trees and rocks, marks,
// flashes, and fog: seen round the middle, explored further out, unexplored at the edges.
inline std::unique_ptr<CTerrainMap> SampleScene(int width, int height) {
    auto map = std::make_unique<CTerrainMap>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = map->Index(x, y);
            int group = ((x / 5 + y / 7) % 3 == 0) ? 4 : 0; // grass with patches of earth
            const int lx = x - 20, ly = y - 22;
            if (lx * lx + 2 * ly * ly < 20)
                group = 8 + (x + y) % 4; // the lake
            WORD tile = static_cast<WORD>(group << 6 | ((x * 7 + y * 3) % 4) << 4 |
                                          ((x * 5 + y * 11) % 16));
            if (group != 8 && x >= 12 && x <= 15 && y >= 18 && y <= 21)
                tile |= TileBurnt;
            const int hx = x - 14, hy = y - 13;
            const int hill = 60 - 6 * (hx * hx + hy * hy);
            map->heights[i] = static_cast<signed char>(hill > 0 ? hill : 0);
            const int dx = x - 16, dy = y - 16;
            const int d = dx * dx + dy * dy;
            if (d <= 20)
                tile |= TileSightBits;
            else if (d <= 50 || x < 12)
                tile |= TileExplored;
            map->tiles[i] = tile;
            if ((x * 3 + y * 5) % 7 == 0 && group != 8)
                map->objects[i] = static_cast<BYTE>(1 + (x + y) % 5);
        }
    map->ShadeTerrain(1, 1, 0, 0);
    return map;
}

class FrameTest : public BattleViewTest {
protected:
    void SetUp() override {
        BattleViewTest::SetUp();
        m_saved = {Shadows, Lighting, Animation, GameOptions.Smoothing};
        Shadows = Lighting = Animation = 1;
        GameOptions.Smoothing = 1;
        MountArchive("graphics.res");
        MountArchive("main.res");
    }
    void TearDown() override {
        window.reset();
        SetDisplayPointerHooks(nullptr);
        testing_support::FreeBattleArtAndDisplay();
        Shadows = m_saved[0];
        Lighting = m_saved[1];
        Animation = m_saved[2];
        GameOptions.Smoothing = m_saved[3];
        BattleViewTest::TearDown();
    }

    // The main window of the screen size, the headless display in the pixel format, the art,
    // and the view over the map at the origin.
    void OpenFrame(const char* commandLine, bool format555, std::unique_ptr<CTerrainMap> map,
                   int originX = 8, int originY = 8) {
        Open(commandLine);
        window->WindowActive = 1; // presenting needs an active window
        UseVideo(format555);
        ASSERT_EQ(InitDisplay(), TRUE);
        SetDisplayPointerHooks(&recorder);
        testing_support::LoadBattleArt(map->TerrainGroupMask());
        view().SetTerrainMap(std::move(map));
        view().AllocViewTables();
        view().originX = originX;
        view().originY = originY;
        LockBackBuffer();
        FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
        UnlockBackBuffer();
    }

    // The display's backend: the headless one.
    virtual void UseVideo(bool format555) {
        platform::HeadlessVideoOptions options;
        options.format555 = format555;
        platform::UseHeadlessVideo(options);
    }

    // One frame, with what it presented.
    std::vector<std::string> Frame() {
        recorder.presented.clear();
        view().DrawFrame();
        return RectTexts(recorder.presented);
    }

    PresentRecorder recorder;
    std::array<int, 4> m_saved{};
};

} // namespace battle_test
