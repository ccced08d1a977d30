// The structure information panel at the three screen sizes: nothing at 480 lines, the filling
// picture only at 600, the texts in the lower 242 pixels at 768; its tooltip, its redraws and a
// golden picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/infowindow.h"
#include "battle/structure.h"
#include "battle/structureinfo.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/texttable.h"
#include "tests/battle/infopanelsfixture.h"
#include "tests/battle/recordingfont.h"
#include "tests/support/goldenpicture.h"
#include "tests/support/tempdir.h"

namespace battle_test {
namespace {

class StructureInfoTest : public InfoPanelsTest {
protected:
    // The panel is destroyed before the base class takes down what it set up, so it never outlives
    // the surroundings it was opened in.
    void TearDown() override {
        panel.reset();
        InfoPanelsTest::TearDown();
    }
    // The panel where the column puts it on the screen of the command line.
    void OpenPanel(const char* commandLine) {
        OpenScreen(commandLine);
        recording = MakeRecordingFont();
        Font2 = recording.get();
        const LONG left = ScreenWidth - 160;
        panel = std::make_unique<CStructureInfo>(CStructureInfo::PanelId,
                                                 CRect(left, 480, left + 160, ScreenHeight));
        panel->HandleMessage(MsgViewReady, ViewParam(), 0);
    }
    // The screen's pixels under the panel's rectangle.
    testing_support::Picture Pixels() const {
        return testing_support::CaptureBackBuffer(panel->ScreenRect());
    }
    std::unique_ptr<CStructureInfo> panel;
    std::unique_ptr<RecordingFont> recording;
};

TEST_F(StructureInfoTest, At480LinesThePanelHasNoHeightAndDrawsNothing) {
    OpenPanel("");
    EXPECT_EQ(panel->ScreenRect().Height(), 0);
    EXPECT_FALSE(panel->TextArea(nullptr));
    // With a building selected there is something to describe, so an empty result comes from the
    // panel's size and not from an empty selection.
    Select({&Building(5, 1)});
    LockBackBuffer();
    // The colour is not black, so that even black drawing would show. The whole screen is compared
    // because the panel's own rectangle is empty.
    FillRect(0, 0, ScreenWidth, ScreenHeight, PixelFormat.MakePixel(10, 20, 30));
    UnlockBackBuffer();
    const testing_support::Picture before =
        testing_support::CaptureBackBuffer(RECT{0, 0, ScreenWidth, ScreenHeight});
    panel->Draw();
    EXPECT_EQ(testing_support::CaptureBackBuffer(RECT{0, 0, ScreenWidth, ScreenHeight}).rgb,
              before.rgb);
    EXPECT_TRUE(recording->drawn.empty());
}

TEST_F(StructureInfoTest, At600LinesOnlyTheFillingIsDrawnAndOnlyWithTheColumn) {
    OpenPanel("-800");
    EXPECT_EQ(panel->ScreenRect().Height(), 120);
    EXPECT_FALSE(panel->TextArea(nullptr));
    CUnit& u = AddUnit(7, 1, kOwn, 20, 20);
    Select({&u});
    // No tooltip without a text area.
    const CRect r = panel->ScreenRect();
    // The pointer lies inside the panel and a unit is selected, so only the missing text area can
    // keep the tooltip away.
    MousePointer.MoveTo(r.left + 20, r.top + 60);
    EXPECT_EQ(panel->GetText(), nullptr);
    // 1026 never draws it, asked or not.
    panel->HandleMessage(MsgViewChanged, 0, 0);
    EXPECT_EQ(panel->needsRedraw, 1);
    const testing_support::Picture before = Pixels();
    // The request stays pending: the flag is still 1 afterwards, and only Draw clears it.
    panel->HandleMessage(MsgViewDraw, 0, 0);
    EXPECT_EQ(Pixels().rgb, before.rgb);
    EXPECT_EQ(panel->needsRedraw, 1);
    // The column's drawing shows extra800r and no texts.
    panel->Draw();
    EXPECT_EQ(panel->needsRedraw, 0);
    EXPECT_TRUE(recording->drawn.empty());
    ASSERT_TRUE(InterfaceArt.extra800r);
    // The expected picture is made by drawing the art straight to the panel's place, 160 by 120
    // pixels, and capturing it.
    LockBackBuffer();
    FillRect(r.left, r.top, r.right, r.bottom, 0);
    InterfaceArt.extra800r->DrawRect(r.left, r.top, 0, 0, 160, 120);
    UnlockBackBuffer();
    const testing_support::Picture filling = Pixels();
    // Blanked again before the panel draws; otherwise the reference still on the screen would let
    // the comparison pass even if Draw did nothing.
    LockBackBuffer();
    FillRect(r.left, r.top, r.right, r.bottom, 0);
    UnlockBackBuffer();
    panel->Draw();
    EXPECT_EQ(Pixels().rgb, filling.rgb);
}

TEST_F(StructureInfoTest, At768LinesTheTextsLieInTheLower242Pixels) {
    OpenPanel("-1024");
    const CRect r = panel->ScreenRect();
    EXPECT_EQ(r.Height(), 288);
    RECT area;
    ASSERT_TRUE(panel->TextArea(&area));
    // The panel is 288 pixels high, so a text area of 242 at its bottom begins 288 - 242 = 46
    // pixels below its top.
    EXPECT_EQ(area.top, r.bottom - 242);
    EXPECT_EQ(area.top, r.top + 46);
    EXPECT_EQ(area.bottom, r.bottom);

    CStructure& house = Building(5, 1);
    Select({&house});
    panel->Draw();
    const LONG x = area.left + 72;
    ASSERT_EQ(recording->drawn.size(), 3u);
    // The building names are counted from 0 and the kinds from 1, so kind 1 takes entry 0.
    EXPECT_EQ(recording->drawn[0].text, TableText(TextBuilding, 0));
    EXPECT_EQ(recording->drawn[0].y, area.top + 28);
    EXPECT_EQ(recording->drawn[1].text, TextLine(19));
    EXPECT_EQ(recording->drawn[1].y, area.top + 44);
    EXPECT_EQ(recording->drawn[2].text, "120/300");
    EXPECT_EQ(recording->drawn[2].y, area.top + 54);
    for (const auto& d : recording->drawn) {
        EXPECT_EQ(d.x, x);
        EXPECT_EQ(d.align, TextCentre);
    }
    // A structure has no tooltip.
    MousePointer.MoveTo(area.left + 20, area.top + 60);
    EXPECT_EQ(panel->GetText(), nullptr);

    // Kind 0 has no building line: the other two are drawn.
    recording->drawn.clear();
    // With no name for kind 0 the panel must leave that line out instead of looking up entry -1;
    // the line that was second now comes first.
    house.kind = 0;
    panel->Draw();
    ASSERT_EQ(recording->drawn.size(), 2u);
    EXPECT_EQ(recording->drawn[0].text, TextLine(19));
    house.kind = 1;

    // 1026 redraws only when asked.
    recording->drawn.clear();
    // The Draw above has cleared the redraw flag, so this message finds nothing to do until a
    // changed selection sets it again.
    panel->HandleMessage(MsgViewDraw, 0, 0);
    EXPECT_TRUE(recording->drawn.empty());
    panel->HandleMessage(MsgSelectionChanged, 0, 0);
    panel->HandleMessage(MsgViewDraw, 0, 0);
    EXPECT_FALSE(recording->drawn.empty());
    EXPECT_EQ(panel->needsRedraw, 0);
    // Not outside the battle.
    recording->drawn.clear();
    window->ScreenFlags = BattleShown | BattleShopOpen;
    // A redraw is asked for first, so the silence that follows is due to the open shop and not to
    // a missing request. Calling Draw directly is held back too.
    panel->HandleMessage(MsgSelectionChanged, 0, 0);
    panel->HandleMessage(MsgViewDraw, 0, 0);
    panel->Draw();
    EXPECT_TRUE(recording->drawn.empty());
    window->ScreenFlags = BattleShown;
}

TEST_F(StructureInfoTest, At768LinesAUnitGetsItsPageAndItsTooltip) {
    OpenPanel("-1024");
    RECT area;
    ASSERT_TRUE(panel->TextArea(&area));
    CUnit& u = AddUnit(7, 1, kOwn, 20, 20);
    Select({&u});
    panel->Draw();
    ASSERT_FALSE(recording->drawn.empty());
    for (const auto& d : recording->drawn)
        EXPECT_GE(d.y, area.top) << d.text;
    // The tooltip is the page's explanation at the pointer, one shared with the window.
    bool found = false;
    // Searches the text area in steps of 4 pixels for a point the unit's page explains. The page's
    // own coordinates start at the area's left edge and 2 pixels below its top, hence the - 2.
    for (LONG y = area.top; y < area.bottom && !found; y += 4)
        for (LONG x = area.left; x < area.right && !found; x += 4) {
            const std::string stats = u.FormatStatsText(x - area.left, y - area.top - 2);
            if (stats.empty())
                continue;
            MousePointer.MoveTo(x, y);
            // Asserted before the comparison, because comparing a null character pointer with a
            // std::string is undefined.
            ASSERT_NE(panel->GetText(), nullptr);
            EXPECT_EQ(panel->GetText(), stats);
            found = true;
        }
    // Without this the test would pass if the search never met an explained point and so compared
    // nothing.
    EXPECT_TRUE(found);
    // Not while an item is dragged.
    DragFromShelf(Item(0x0401, 0x02), 0);
    EXPECT_EQ(panel->GetText(), nullptr);
    delete static_cast<CClientItem*>(window->DragItem);
    window->EndDragItem();
    // The hovered object is described over the selection.
    CStructure& house = Building(5, 2);
    // Unit 7 stays selected, yet the first text is now the name of the hovered building: kind 2,
    // entry 1.
    view().SetHoverObject(house.id);
    recording->drawn.clear();
    panel->Draw();
    ASSERT_FALSE(recording->drawn.empty());
    EXPECT_EQ(recording->drawn[0].text, TableText(TextBuilding, 1));
}

TEST_F(StructureInfoTest, At768LinesAStructureLooksAsBefore) {
    OpenPanel("-1024");
    // Replaces the recording font that OpenPanel has just set, so it must come after that call and
    // before Draw.
    Font2 = font.get();
    CStructure& house = Building(5, 1);
    Select({&house});
    panel->Draw();
    EXPECT_TRUE(
        testing_support::MatchesGolden(testing_support::SourceDir() + "/tests/battle/golden",
                                       "structureinfo_1024_565", panel->ScreenRect()));
}

} // namespace
} // namespace battle_test
