// The quick-item bar as the player sees it: the spell summary of real casters from the sample
// spell rules, the tooltip of a slot with one caster and with several, a dragged item dropped on
// the bar, and the bar's looks at 640 and 1024 wide in both pixel formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/clientunit.h"
#include "battle/itemcontainer.h"
#include "battle/quickitembar.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "platform/ddraw.h"
#include "tests/battle/battlefixture.h"
#include "tests/support/goldenpicture.h"
#include "tests/support/tempdir.h"
#include "world/staticdata/staticdata.h"

namespace battle_test {
namespace {

constexpr int kFireArrowBit = 0;
constexpr int kBlessBit = 5;

class QuickItemBarLooksTest : public BattleViewTest {
protected:
    void SetUp() override {
        BattleViewTest::SetUp();
        MountArchive("main.res");
        MountArchive("patch.res");
        MountArchive("graphics.res");
        LoadGameTexts();
        TheStaticData().SetConsole([](const std::string&) {});
        ASSERT_EQ(TheStaticData().Load(testing_support::GameDir() + "/World/Data/"), 0);
    }
    void TearDown() override {
        CloseDisplay();
        FreeGameTexts();
        BattleViewTest::TearDown();
    }
    void OpenBar(const char* commandLine = "") {
        Open(commandLine, true);
        view().SetPlayer(1, std::make_unique<CPlayer>(1, 3));
        view().SetOwnPlayer(1);
    }
    // The headless screen of the window's size with the interface pictures and fonts.
    void OpenDisplay(bool format555) {
        platform::HeadlessVideoOptions options;
        options.format555 = format555;
        platform::UseHeadlessVideo(options);
        ASSERT_EQ(InitDisplay(), TRUE);
        SetDisplayPointerHooks(&m_noPointer);
        LoadInterfaceArt();
        LoadFonts();
        m_display = true;
    }
    void CloseDisplay() {
        if (!m_display)
            return;
        FreeFonts();
        FreeInterfaceArt();
        SetDisplayPointerHooks(nullptr);
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
        m_display = false;
    }
    // A selected caster of the own player (kind 23) with the spell bits, its skill in every
    // school and its mind.
    CUnit& Caster(WORD id, int bits, int skill, int mind) {
        auto unit = std::make_unique<CUnit>();
        unit->id = id;
        unit->kind = 23;
        unit->owner = 1;
        unit->hitPoints = 5;
        unit->spellButtons = bits;
        unit->skills.fill(static_cast<BYTE>(skill));
        unit->mind = static_cast<BYTE>(mind);
        CUnit& ref = *unit;
        view().AddObject(std::move(unit));
        ref.SetSelected(1);
        return ref;
    }
    CQuickItemBar& Bar() { return *FindQuickItemBar(); }
    int Summary(int row, int bit) { return view().spellSummary[size_t(row)][size_t(bit)]; }
    static std::string Line(int n) { return TextLine(n); }
    static std::string Duration(int sixteenths) {
        char text[16];
        std::snprintf(text, sizeof text, "%5.1f", sixteenths / 16.0);
        return text;
    }

    CDisplayPointerHooks m_noPointer;
    bool m_display = false;
};

TEST_F(QuickItemBarLooksTest, TheSummaryGathersTheSelectedCasters) {
    OpenBar();
    const int bits = 1 << kFireArrowBit | 1 << kBlessBit;
    Caster(1, bits, 50, 40); // skill 60
    Caster(2, bits, 20, 30); // skill 20
    view().CountPlayerObjects();
    ASSERT_NE(view().selectionFlags & SelectionCasters, 0u);
    const ItemSpellFacts a = SpellFactsAt(1, 60), b = SpellFactsAt(1, 20);
    ASSERT_GT(a.damageMin, b.damageMin);
    EXPECT_EQ(Summary(CBattleView::SummaryDamageMin, kFireArrowBit), a.damageMin + b.damageMin);
    EXPECT_EQ(Summary(CBattleView::SummaryDamageMax, kFireArrowBit),
              a.damageMin + a.damageSpan + b.damageMin + b.damageSpan);
    // The level is the row's base level 1 plus a level per 30 points of skill.
    EXPECT_EQ(Summary(CBattleView::SummaryLevelMin, kFireArrowBit), 1);
    EXPECT_EQ(Summary(CBattleView::SummaryLevelMax, kFireArrowBit), 3);
    EXPECT_EQ(Summary(CBattleView::SummaryManaCost, kFireArrowBit), 5);
    EXPECT_EQ(Summary(CBattleView::SummaryManaCostLast, kFireArrowBit), 5);
    // The fire arrow changes no speed and no light: those rows keep their start values; the
    // protection row takes its zero amounts.
    EXPECT_EQ(Summary(CBattleView::SummarySpeedMin, kFireArrowBit), 0xFFFF);
    EXPECT_EQ(Summary(CBattleView::SummarySpeedMax, kFireArrowBit), -65535);
    EXPECT_EQ(Summary(CBattleView::SummaryLightMax, kFireArrowBit), -65535);
    EXPECT_EQ(Summary(CBattleView::SummaryProtectionMin, kFireArrowBit), 0);
    // Bless: s x 4 / 5 + 20 for each caster.
    EXPECT_EQ(Summary(CBattleView::SummaryBlessMin, kBlessBit), 36);
    EXPECT_EQ(Summary(CBattleView::SummaryBlessMax, kBlessBit), 68);
    // A bit no caster has keeps the start values.
    EXPECT_EQ(Summary(CBattleView::SummaryLevelMin, 3), 0xFFFF);
    EXPECT_EQ(Summary(CBattleView::SummaryDamageMax, 3), 0);
}

TEST_F(QuickItemBarLooksTest, ATooltipShowsOneValueOrARange) {
    OpenBar();
    const int bits = 1 << kFireArrowBit | 1 << kBlessBit;
    CUnit& first = Caster(1, bits, 50, 40);
    view().CountPlayerObjects();
    const ItemSpellFacts a = SpellFactsAt(1, 60);
    const std::string arrow = std::string(TableText(TextSpells, kFireArrowBit)) + "#" +
                              Line(117) + ": 5#" + Line(118) + ": " +
                              std::to_string(a.damageMin) + "-" +
                              std::to_string(a.damageMin + a.damageSpan) + "#" + Line(123) +
                              ": 3";
    EXPECT_EQ(Bar().TooltipText(kFireArrowBit), arrow);
    const ItemSpellFacts blessA = SpellFactsAt(23, 60);
    ASSERT_NE(blessA.duration, 0);
    std::string bless = Bar().TooltipText(kBlessBit);
    EXPECT_NE(bless.find("#" + Line(124) + ": " + Duration(blessA.duration)), std::string::npos)
        << bless;
    const std::string blessAmount = "#" + Line(185) + ": +68%";
    ASSERT_GT(bless.size(), blessAmount.size());
    EXPECT_EQ(bless.substr(bless.size() - blessAmount.size()), blessAmount) << bless;

    // A second caster of skill 20: ranges.
    Caster(2, bits, 20, 30);
    view().CountPlayerObjects();
    const std::string range = Bar().TooltipText(kFireArrowBit);
    EXPECT_NE(range.find("#" + Line(123) + ": 1-3"), std::string::npos) << range;
    bless = Bar().TooltipText(kBlessBit);
    const ItemSpellFacts blessB = SpellFactsAt(23, 20);
    EXPECT_NE(bless.find(Duration(blessB.duration) + "-" + Duration(blessA.duration)),
              std::string::npos)
        << bless;
    EXPECT_NE(bless.find("#" + Line(185) + ": +36...+68%"), std::string::npos) << bless;

    // Over the slot the text is the pointer's tooltip; over a slot the selection lacks, or
    // off the slots, there is none.
    auto at = [&](int slot) {
        const CRect r = Bar().ScreenRect();
        MousePointer.MoveTo(r.left + Bar().Margin() + 10 + 38 * (slot % 12),
                            r.top + 10 + 38 * (slot / 12));
        return Bar().GetText();
    };
    ASSERT_NE(at(kFireArrowBit), nullptr);
    EXPECT_EQ(std::string(at(kFireArrowBit)), range);
    EXPECT_EQ(at(1), nullptr);
    first.SetSelected(0);
    view().CountPlayerObjects();
    EXPECT_NE(at(kFireArrowBit), nullptr);
    MousePointer.MoveTo(0, 0);
    EXPECT_EQ(Bar().GetText(), nullptr);
}

// A container that takes its items back.
class Shelf : public CItemContainer {
public:
    int ContainerCode() const override { return 2; }
    void ReturnItem(CClientItem* item, int index) override {
        returned.reset(item);
        at = index;
    }
    std::unique_ptr<CClientItem> returned;
    int at = -1;
};

TEST_F(QuickItemBarLooksTest, AnItemDroppedOnTheBarGoesBack) {
    OpenBar();
    Shelf shelf;
    auto* item = new CClientItem();
    window->DragItem = item;
    window->DragSource = &shelf;
    window->DragIndex = 4;
    EXPECT_EQ(Bar().OnLButtonUp(0, 10, 10), 1);
    EXPECT_EQ(shelf.returned.get(), item);
    EXPECT_EQ(shelf.at, 4);
    EXPECT_EQ(window->DragItem, nullptr);
    EXPECT_EQ(window->DragSource, nullptr);
    // Nothing dragged: nothing happens.
    EXPECT_EQ(Bar().OnLButtonUp(0, 10, 10), 1);
}

class QuickItemBarGoldenTest : public QuickItemBarLooksTest,
                               public ::testing::WithParamInterface<bool> {};

TEST_P(QuickItemBarGoldenTest, TheLooksAt640And1024Wide) {
    for (const char* line : {"", "-1024"}) {
        SCOPED_TRACE(line);
        OpenBar(line);
        OpenDisplay(GetParam());
        // Slots 0 to 5 and 12 to 15 available; slot 2 chosen; F5 on slot 0, F6 on the chosen
        // slot, F7 on slot 13, F8 on slot 20, which the selection lacks.
        Caster(1, 0x3F | 0xF << 12, 40, 30);
        view().CountPlayerObjects();
        Bar().selectedSlot = 2;
        Bar().keySlots = {0, 2, 13, 20};
        const CRect r = Bar().ScreenRect();
        const RECT area{0, r.top, ScreenWidth, r.bottom};
        LockBackBuffer();
        FillRect(0, r.top, ScreenWidth, r.bottom, 0);
        Bar().DrawBar();
        UnlockBackBuffer();
        const std::string name = std::string("quickitembar_") + (line[0] ? "1024" : "640") +
                                 (GetParam() ? "_555" : "_565");
        EXPECT_TRUE(testing_support::MatchesGolden(TARVEL_GOLDEN_DIR, name, area));
        // A chosen slot that the selection lacks (recalled by a key) is drawn as no choice.
        auto draw = [&](int chosen) {
            Bar().selectedSlot = chosen;
            LockBackBuffer();
            FillRect(0, r.top, ScreenWidth, r.bottom, 0);
            Bar().DrawBar();
            UnlockBackBuffer();
            return testing_support::CaptureBackBuffer(area).rgb;
        };
        EXPECT_EQ(draw(20), draw(-1));
        EXPECT_NE(draw(3), draw(-1));
        CloseDisplay();
        window.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, QuickItemBarGoldenTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rgb555" : "Rgb565"; });

} // namespace
} // namespace battle_test
