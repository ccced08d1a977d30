// Units drawn on the headless display from the sample unit catalogue: the own player 1 (colour
// 2), an ally 2 (colour 5) that shares sight, an enemy 3 (colour 8), on a flat map with the sun
// low enough to throw shadows. Units are made directly, placed by cell and drawn through their
// own slots.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "battle/clientunit.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "tests/battle/framefixture.h"
#include "tests/shell/toolkitfixture.h"

namespace battle_test {

inline constexpr int kOwn = 1;
inline constexpr int kAlly = 2;
inline constexpr int kEnemy = 3;

class UnitLooksTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_fonts = {Font2, Font3};
    }
    void OpenUnits(bool format555 = false) {
        auto map = FlatMap(64, 64);
        map->sunAngle = 0.6;
        for (auto& tile : map->tiles)
            tile |= TileSightBits;
        OpenFrame("", format555, std::move(map));
        MountArchive("patch.res");
        LoadGameTexts();
        font = toolkit_test::MakeBlockFont();
        Font2 = Font3 = font.get();
        auto entry = [&](int index, int colour) {
            view().SetPlayer(index, std::make_unique<CPlayer>(index, colour));
            return view().PlayerAt(index);
        };
        CPlayer* own = entry(kOwn, 2);
        entry(kAlly, 5);
        entry(kEnemy, 8);
        own->relations[kOwn] = PlayerRelationSelf;
        own->relations[kAlly] = PlayerRelationSharesSight;
        own->relations[kEnemy] = PlayerRelationHostile;
        view().SetOwnPlayer(kOwn);
    }
    void TearDown() override {
        Font2 = m_fonts[0];
        Font3 = m_fonts[1];
        FreeGameTexts();
        FrameTest::TearDown();
    }

    // A unit of the catalogue kind at cell (x, y) of the map, facing south, placed on the screen.
    CUnit& AddUnit(WORD id, int kind, int owner, int x, int y, bool air = false) {
        std::unique_ptr<CUnit> u = air ? std::make_unique<CAirUnit>() : std::make_unique<CUnit>();
        u->view = &view();
        u->id = id;
        u->kind = kind;
        u->variant = 1;
        u->owner = owner;
        u->posX = u->drawX = x * 256 + 128;
        u->posY = u->drawY = y * 256 + 128;
        u->direction = 8;
        u->hitPoints = u->maxHitPoints = 20;
        CUnit& unit = *u;
        view().AddObject(std::move(u));
        unit.ComputeScreenPos();
        return unit;
    }
    // Fills the area with one colour on the locked back buffer.
    static void Fill(const RECT& area, int r, int g, int b) {
        FillRect(area.left, area.top, area.right, area.bottom, PixelFormat.MakePixel(r, g, b));
    }
    static void DrawAll(CUnit& u) {
        u.DrawShadow(0, 0, 0);
        u.DrawBody(0, 0, 4);
        u.DrawOverlay(0, 0, 0);
    }

    std::unique_ptr<CGameFont16> font;

private:
    std::array<CGameFont*, 2> m_fonts{};
};

} // namespace battle_test
