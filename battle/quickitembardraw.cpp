// The quick-item bar's looks and its tooltip of a slot's spell values.
#include <cstdio>

#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/quickitembar.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "shell/mainwindow.h"

namespace {

constexpr int kChosenGrey = 4;
// The right side piece overlaps the bar's picture by this many pixels.
constexpr LONG kRightPieceOverlap = 16;
// Both limits are exclusive. A height of 768 takes the spb1024 pieces, 600 itself still takes the
// spb800 ones, and at 480 or less no side pieces are drawn at all.
constexpr LONG kTallScreen = 600;
constexpr LONG kMiddleScreen = 480;
// Values that no caster set: the minima start high, the maxima of signed values low.
constexpr int kNoSignedValue = -65535;
// The lines of the main text table that label the values.
enum : int {
    kLineMana = 117,
    kLineDamage = 118,
    kLineLevel = 123,
    kLineDuration = 124,
    kLineSpeed = 182,
    kLineProtection = 183,
    kLineLight = 184,
    kLineBless = 185,
    kLineRays = 186,
    kLineCurse = 187,
    kLineShield = 217,
};

// Gives null when there is no main window or when its BattleView is not a CBattleView, so callers
// test the result before reading from it.
const CBattleView* View() {
    const CMainWindow* window = GetMainWindow();
    return window ? dynamic_cast<const CBattleView*>(window->BattleView) : nullptr;
}

// Builds the text in a fixed buffer. snprintf cuts the result at 255 characters plus the
// terminator, so an overlong label is shortened and cannot overrun. The arguments must match the
// format's specifiers, since nothing here checks them.
template <class... Args>
std::string Format(const char* format, Args... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Draws the whole of frame 0. A null picture is skipped, so art that is not loaded leaves a gap
// and the rest of the bar is still drawn.
void DrawPicture(const CBmp64k* picture, LONG x, LONG y) {
    if (picture)
        picture->DrawRect(x, y, 0, 0, picture->GetWidth(0), picture->GetHeight(0));
}

} // namespace

// Slots run left to right and then down: slot SlotsPerRow is the first of the second row. The
// margin moves the slots sideways only, in step with the book picture that DrawBar places at the
// same offset.
POINT CQuickItemBar::SlotCorner(int slot) const {
    const CRect r = ScreenRect();
    return {r.left + Margin() + SlotInset + SlotPitch * (slot % SlotsPerRow),
            r.top + SlotInset + SlotPitch * (slot / SlotsPerRow)};
}

// The lock is taken and released here, outside DrawBar, because DrawBar can return early when
// there is no font and the unlock must still happen.
void CQuickItemBar::Draw() {
    LockBackBuffer();
    DrawBar();
    UnlockBackBuffer();
}

// Paints from back to front: side pieces, book, covers of the unavailable slots, the chosen slot's
// shading, then the key labels. A later step draws over an earlier one, so the order matters.
void CQuickItemBar::DrawBar() const {
    const CInterfaceArt& art = InterfaceArt;
    const CRect r = ScreenRect();
    const LONG m = Margin();
    if (m != 0 && ScreenHeight > kMiddleScreen) {
        const bool tall = ScreenHeight > kTallScreen;
        const CBmp64k* left = tall ? art.spb1024l.get() : art.spb800l.get();
        const CBmp64k* right = tall ? art.spb1024r.get() : art.spb800r.get();
        // The right piece is placed by the book's width. Without a book picture the width counts
        // as 0 and the piece moves left accordingly.
        const LONG bookWidth = art.spellBook ? art.spellBook->GetWidth(0) : 0;
        DrawPicture(left, r.left, r.top);
        DrawPicture(right, r.left + m + bookWidth - kRightPieceOverlap, r.top);
    }
    DrawPicture(art.spellBook.get(), r.left + m, r.top);
    for (int i = 0; i < SlotCount; ++i) {
        if (!IsSlotAvailable(i)) {
            const POINT p = SlotCorner(i);
            DrawPicture(art.spellBack.get(), p.x, p.y);
        }
    }
    // A negative selectedSlot means no choice, and it is tested first so that IsSlotAvailable is
    // not asked about a negative slot. A chosen slot that is not available gets no shading.
    const bool chosen = selectedSlot >= 0 && IsSlotAvailable(selectedSlot);
    if (chosen) {
        const POINT p = SlotCorner(selectedSlot);
        BlendRectGrey(p.x, p.y, p.x + SlotSide, p.y + SlotSide, kChosenGrey);
    }
    // Only the key labels need the font, so the pictures are complete before this return.
    if (!Font3)
        return;
    for (int i = 0; i < SlotCount; ++i) {
        if (!IsSlotAvailable(i))
            continue;
        int key = -1;
        // The search does not stop at the first match. When several keys hold the same slot, the
        // highest key index supplies the label.
        for (int k = 0; k < KeyCount; ++k)
            if (keySlots[size_t(k)] == i)
                key = k;
        if (key < 0)
            continue;
        const POINT p = SlotCorner(i);
        // The label of the chosen slot sits two pixels further in, both across and down.
        const LONG inset = chosen && i == selectedSlot ? 4 : 2;
        // Key indices start at 0 and the labels at F5, so index 0 shows F5 and index 3 shows F8.
        Font3->DrawTextShadow(p.x + inset, p.y + inset, Format("F%d", key + 5).c_str(), 0,
                              TextRampLightGrey, 1);
    }
}

// The returned pointer looks into m_tooltip and holds only until the next call rebuilds that
// string. It is null when the pointer is over no slot or over an unavailable one.
const char* CQuickItemBar::GetText() const {
    const int slot = SlotAt(MousePointer.X(), MousePointer.Y());
    if (slot < 0 || !IsSlotAvailable(slot))
        return nullptr;
    m_tooltip = TooltipText(slot);
    return m_tooltip.c_str();
}

// The name and the mana cost are always present once a view exists and the slot is available.
// Other values join only when their maximum shows that a caster set them. Each part after the name
// opens with '#'.
std::string CQuickItemBar::TooltipText(int slot) const {
    const CBattleView* view = View();
    if (!view || !IsSlotAvailable(slot))
        return std::string();
    auto v = [&](int row) { return view->spellSummary[size_t(row)][size_t(slot)]; };
    // The single-value form when the least and the most agree (it shows the least).
    auto values = [&](int line, int row, const char* one, const char* two) {
        // The maximum is read from the row right after the minimum, so each Min and Max pair in
        // the view's summary must stay adjacent and in that order.
        const int lo = v(row), hi = v(row + 1);
        return lo == hi ? Format(one, TextLine(line), lo) : Format(two, TextLine(line), lo, hi);
    };
    std::string text = Format("%s#%s: %d", TableText(TextSpells, slot), TextLine(kLineMana),
                              v(CBattleView::SummaryManaCost));
    if (v(CBattleView::SummaryDamageMax) != 0)
        text += values(kLineDamage, CBattleView::SummaryDamageMin, "#%s: %d", "#%s: %d-%d");
    if (v(CBattleView::SummaryLevelMax) != 0)
        text += values(kLineLevel, CBattleView::SummaryLevelMin, "#%s: %d", "#%s: %d-%d");
    // Durations are kept in sixteenths of the shown unit. A stored 40 becomes 2.5, and dividing by
    // 16.0 rather than 16 is what keeps the fraction.
    if (v(CBattleView::SummaryDurationMax) != 0) {
        const double lo = v(CBattleView::SummaryDurationMin) / 16.0;
        const double hi = v(CBattleView::SummaryDurationMax) / 16.0;
        text += lo == hi ? Format("#%s: %5.1f", TextLine(kLineDuration), lo)
                         : Format("#%s: %5.1f-%5.1f", TextLine(kLineDuration), lo, hi);
    }
    // One effect: the last of these that has a value.
    std::string effect;
    // Each later test that passes replaces the effect, so a shield wins over rays and rays over a
    // curse. Speed and light compare with kNoSignedValue instead of 0 because zero and negative
    // values are real ones here: a greatest speed of -3 is still shown.
    if (v(CBattleView::SummarySpeedMax) > kNoSignedValue)
        effect = values(kLineSpeed, CBattleView::SummarySpeedMin, "#%s: %d", "#%s: %d...%d");
    if (v(CBattleView::SummaryProtectionMax) != 0)
        effect = values(kLineProtection, CBattleView::SummaryProtectionMin, "#%s: +%d",
                        "#%s: +%d...+%d");
    if (v(CBattleView::SummaryLightMax) > kNoSignedValue)
        effect = values(kLineLight, CBattleView::SummaryLightMin, "#%s: %d", "#%s: %d...%d");
    if (v(CBattleView::SummaryBlessMax) != 0)
        effect = values(kLineBless, CBattleView::SummaryBlessMin, "#%s: +%d%%",
                        "#%s: +%d...+%d%%");
    if (v(CBattleView::SummaryCurseMax) != 0)
        effect = values(kLineCurse, CBattleView::SummaryCurseMin, "#%s: +%d%%",
                        "#%s: +%d...+%d%%");
    if (v(CBattleView::SummaryRaysMax) != 0)
        effect = values(kLineRays, CBattleView::SummaryRaysMin, "#%s: %d", "#%s: %d-%d");
    if (v(CBattleView::SummaryShieldMax) != 0)
        effect = values(kLineShield, CBattleView::SummaryShieldMin, "#%s: %d", "#%s: %d-%d");
    return text + effect;
}
