// The information window: its messages, buttons, tooltips, cursor and drawing.
#include "battle/infowindow.h"

#include <algorithm>
#include <cstdio>

#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/structure.h"
#include "battle/unitlooks.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "shell/mainwindow.h"
#include "shell/shellglobals.h"

namespace {

constexpr int kClickSound = 1;
constexpr WPARAM kTabKey = 9;

// Battle flag masks of the window's buttons.
constexpr int kBookFlags = 0x3;
// A button's mask is tested with &, so one shared bit is enough. 0x226 is made of 0x200, 0x20, 0x4
// and 0x2; the last bit is also in kBookFlags, so the book and the arrows can be active together.
constexpr int kArrowFlags = 0x226;
constexpr int kHeroListFlags = 0x400;
constexpr int kHeroScreenFlags = 0x600;
// The union of the masks above: 0x3 | 0x226 | 0x400 | 0x600 = 0x627. A new button mask with
// another bit must be added here too, or Draw returns before drawing it.
constexpr int kDrawFlags = 0x627;

// Text lines.
constexpr int kLineBookClosed = 8;
// The open state's text is the next line of the table: RegionText adds 1 while the panel is shown,
// giving 11 here and 9 for the book.
constexpr int kLineBackpackClosed = 10;
constexpr int kLineTextMode = 12;
constexpr int kLinePictureMode = 13;
constexpr int kLineGameMenu = 14;
constexpr int kLineStructure = 19;
// This message and the next take two table lines each: DrawShown also prints the constant plus 1,
// so 47 brings 48 and 49 brings 50.
constexpr int kLineNothingSelected = 47;
constexpr int kLineManySelected = 49;
constexpr int kLineLeftArrow = 52;
constexpr int kLineRightArrow = 53;
constexpr int kLineHeroLeftArrow = 121;
constexpr int kLineHeroRightArrow = 122;

// The regions, relative to the window's corner; right and bottom edges exclusive.
constexpr RECT kBook{0, 0, 28, 36};
// This region overlaps the left arrow, and the right arrow overlaps the game menu, so the flag
// tests and their order decide which region answers.
constexpr RECT kBackpack{0, 202, 28, 242};
constexpr RECT kModeSwitch{128, 0, 160, 36};
constexpr RECT kLeftArrow{1, 205, 33, 237};
constexpr RECT kRightArrow{119, 205, 151, 237};
constexpr RECT kGameMenu{126, 206, 158, 238};

// Left and top edges count as inside, right and bottom do not: for kBook, x = 27 is a hit and x =
// 28 is not.
bool Inside(const RECT& r, LONG x, LONG y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

CMainWindow* Window() {
    return GetMainWindow();
}

bool Dragging() {
    const CMainWindow* w = Window();
    return w && w->DragItem;
}

// The size is cut to the picture's own, so a smaller picture is never read past its edge. A null
// picture draws nothing, which lets callers pass art pointers unchecked.
void DrawTopLeft(const CBmp64k* picture, LONG x, LONG y, LONG w, LONG h) {
    if (picture)
        picture->DrawRect(x, y, 0, 0, std::min(w, picture->GetWidth(0)),
                          std::min(h, picture->GetHeight(0)));
}

void DrawWhole(const CBmp64k* picture, LONG x, LONG y) {
    if (picture)
        DrawTopLeft(picture, x, y, picture->GetWidth(0), picture->GetHeight(0));
}

// Draws nothing without a font or a text, so callers can hand over table lookups without testing
// them.
void ShadowText(LONG x, LONG y, const char* text, const WORD* ramp) {
    if (Font2 && text)
        Font2->DrawTextShadow(x, y, text, TextCentre, ramp, 1);
}

} // namespace

// --- Shared with the structure panel

void DrawStructureTexts(const CStructure& structure, LONG x, LONG top) {
    // Kind 0 has no line of its own in the building table.
    if (structure.kind >= 1)
        ShadowText(x, top + 28, TableText(TextBuilding, structure.kind - 1), TextRampGold);
    ShadowText(x, top + 44, TextLine(kLineStructure), TextRampGold);
    // Two 32-bit numbers with sign, the slash and the closing zero need at most 24 bytes.
    char hp[32];
    std::snprintf(hp, sizeof hp, "%d/%d", structure.hitPoints, structure.maxHitPoints);
    ShadowText(x, top + 54, hp, TextRampGreen);
}

CGameObject* DescribedObject(const CBattleView* view) {
    if (!view)
        return nullptr;
    // Hovering counts only when the flags equal BattleShown exactly; one more bit, such as an open
    // shop, turns it off. If the hovered id no longer yields an object, the selection is used
    // instead.
    if (view->HoverId() != 0 && !Dragging() && BattleFlags() == BattleShown)
        if (CGameObject* hovered = view->HoverObject())
            return hovered;
    return view->SelectedCount() == 1 ? view->FirstSelected() : nullptr;
}

void SelectColumnCursor(const RECT& screenRect) {
    const LONG x = MousePointer.X(), y = MousePointer.Y();
    if (!Inside(screenRect, x, y))
        return;
    if (const CMainWindow* w = Window(); w && w->DragItem) {
        // The drag's own cursor replaces the choice.
        if (w->DragCursor)
            w->DragCursor->SelectUnlessShown();
        // Returns even when the drag has no cursor of its own, so the pointer then keeps the one
        // it has.
        return;
    }
    int cursor = CursorDefault;
    if (BattleFlags() == BattleShown) {
        // The right edge is tested first and so owns its corners. On a 640 x 480 screen, x of 638
        // or more gives arrow 1 at y = 0, arrow 3 from y = 478 and arrow 2 between; the rest of
        // the bottom edge gives arrow 4. At the top just the single row 0 counts, against two
        // pixels at the other edges.
        if (x >= ScreenWidth - 2)
            cursor = y == 0 ? CursorArrow1 : y >= ScreenHeight - 2 ? CursorArrow3 : CursorArrow2;
        else if (y >= ScreenHeight - 2)
            cursor = CursorArrow4;
    }
    if (const CGameCursor* c = GameCursors[cursor])
        c->SelectUnlessShown();
}

// The cast is checked, so the result is also null when the main window holds no information window
// or a panel of another type.
CInfoWindow* FindInfoWindow() {
    const CMainWindow* w = Window();
    return w ? dynamic_cast<CInfoWindow*>(w->InfoWindow) : nullptr;
}

// --- The window

CInfoWindow::CInfoWindow(LONG id, const RECT& rect)
    : CPanel(id, rect), m_picture(std::make_unique<CBmp64k>(PictureWidth, PictureHeight)),
      m_slotMap(std::make_unique<CBmp256>(PictureWidth, PictureHeight)) {}

CInfoWindow::~CInfoWindow() = default;

// Asks whether more than one further window height is free below. With the window's bottom at 242,
// a screen 480 high leaves 238 and fails, while 600 leaves 358 and passes. The answer also depends
// on the battle flags, so it can change while the screen size stays the same.
bool CInfoWindow::IsTallScreen() const {
    return Height < ScreenHeight - ScreenRect().bottom && BattleFlags() == BattleShown;
}

CGameObject* CInfoWindow::ShownObject() const {
    return DescribedObject(view);
}

// Unlike ShownObject this ignores hovering, so the unit drawn and the unit returned here can
// differ; SlotAt checks for that.
CUnit* CInfoWindow::WindowUnit() const {
    if (!view || view->SelectedCount() != 1)
        return nullptr;
    return AsUnit(view->FirstSelected());
}

int CInfoWindow::SlotAt(LONG x, LONG y) const {
    const CRect r = ScreenRect();
    const LONG px = x - r.left, py = y - r.top - PictureTop;
    // The window's top two rows and anything beside the picture name no slot.
    if (px < 0 || px >= PictureWidth || py < 0 || py >= PictureHeight)
        return 0;
    CUnit* unit = WindowUnit();
    // The mask belongs to a portrait, so it counts only if the last portrait drawn was this
    // unit's. While a hovered human is shown instead, the ids differ and no slot is reported.
    if (!unit || m_portraitUnit == 0 || unit->id != m_portraitUnit ||
        !(unit->unitFlags & (UnitFlagComposedHuman | UnitFlagHuman)))
        return 0;
    const CPortrait& portrait = UnitPortrait(*unit);
    if (!portrait.mask)
        return 0;
    // The mask is read row by row with PictureWidth pixels to a row: px = 10, py = 3 reads index 3
    // * 160 + 10 = 490. It must therefore be as large as the picture.
    return portrait.mask->Pixels()[size_t(py) * size_t(PictureWidth) + size_t(px)];
}

// Must follow each change of pictureMode, since the view keeps its own copy. Before a view is
// attached nothing is copied, which is why MsgViewReady calls this too.
void CInfoWindow::ModeChanged() {
    if (view)
        view->infoPictureMode = pictureMode;
}

void CInfoWindow::ClickSound() {
    PlayViewSound(kClickSound);
}

LRESULT CInfoWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The base panel goes first, and a nonzero answer from it ends the handling here.
    if (const LRESULT r = CPanel::HandleMessage(message, wParam, lParam))
        return r;
    switch (message) {
    case MsgViewDraw: {
        const int flags = BattleFlags();
        // The flags are compared as whole values, so other combinations leave needsRedraw set for
        // a later draw message.
        if ((flags == 1 || flags == 3) && needsRedraw)
            Redraw();
        if (flags & kBookFlags)
            UpdateCursor();
        return 0;
    }
    case MsgViewReady:
        needsRedraw = 1;
        // The sender passes the address as a CVisualObject pointer. It has to be cast back to that
        // same type before the checked cast; going straight to CBattleView could give a wrong
        // address.
        view = dynamic_cast<CBattleView*>(reinterpret_cast<CVisualObject*>(wParam));
        ModeChanged();
        return 0;
    // These messages just mark the window; the drawing waits for the next MsgViewDraw, so several
    // changes in between cost one redraw.
    case MsgViewChanged:
    case MsgSelectionChanged:
    case MsgToggleSidePanel:
    case MsgToggleBottomBar:
        needsRedraw = 1;
        return 0;
    case MsgSwitchInfoMode:
        // On a tall screen Draw holds the window in picture mode, so a switch is ignored here,
        // without a click sound.
        if (IsTallScreen())
            return 0;
        ClickSound();
        // Flips between 0 and 1, and relies on the field holding no other value.
        pictureMode = 1 - pictureMode;
        needsRedraw = 1;
        ModeChanged();
        return 0;
    default:
        return 0;
    }
}

LRESULT CInfoWindow::OnKeyDown(WPARAM key) {
    if (key != kTabKey)
        return 0;
    // Tab is reported as handled even on the hero screens, where it switches nothing.
    if (!(BattleFlags() & kHeroScreenFlags))
        HandleMessage(MsgSwitchInfoMode, 0, 0);
    return 1;
}

// The press has no effect of its own; the buttons act on release, in OnLButtonUp.
LRESULT CInfoWindow::OnLButtonDown(WPARAM, LONG, LONG) {
    return 1;
}

LRESULT CInfoWindow::OnRButtonDown(WPARAM, LONG, LONG) {
    return 1;
}

LRESULT CInfoWindow::OnRButtonDblClk(WPARAM, LONG, LONG) {
    return 1;
}

LRESULT CInfoWindow::OnRButtonUp(WPARAM, LONG, LONG) {
    // Outside the plain battle the click is consumed without reaching the view.
    if (BattleFlags() != BattleShown)
        return 1;
    return view ? view->HandleMessage(MsgCancelCommand, 0, 0) : 1;
}

LRESULT CInfoWindow::OnLButtonUp(WPARAM, LONG x, LONG y) {
    if (CMainWindow* w = Window(); w && w->DragItem) {
        auto* item = static_cast<CClientItem*>(w->DragItem);
        if (item->containerKind == ItemContainerWorn ||
            item->containerKind == ItemContainerBackpack) {
            if (GameCursors[CursorDefault])
                GameCursors[CursorDefault]->Select();
            // The slot comes from the item's kind, not from the point of release: kind 1 goes to
            // slot 0, kind 12 to slot 11. The player can drop the item anywhere on the window.
            DropItem(ItemKindOf(item->type) - 1);
            return 1;
        }
        // Items of other container kinds fall through to the button tests below, with the drag
        // still going on.
        if (item->containerKind >= 5 && item->containerKind <= 8) {
            // The shop's items go back where they came from.
            ReturnDraggedItem();
            return 1;
        }
    }
    const CRect r = ScreenRect();
    const LONG px = x - r.left, py = y - r.top;
    // Read once, so a message sent by one button below can't change which of the later tests
    // apply.
    const int flags = BattleFlags();
    if ((flags & BattleShown) && Inside(kBackpack, px, py)) {
        // The window's own handling merely asks for a redraw of the button; the view gets the
        // message separately. The book below works the same way.
        HandleMessage(MsgToggleSidePanel, 0, 0);
        if (view)
            view->HandleMessage(MsgToggleSidePanel, 0, 0);
    }
    if ((flags & kBookFlags) && Inside(kBook, px, py)) {
        HandleMessage(MsgToggleBottomBar, 0, 0);
        if (view)
            view->HandleMessage(MsgToggleBottomBar, 0, 0);
        if (flags & BattleShopOpen)
            PassToPanel(BattlePanel::ShopScreen, MsgToggleBottomBar);
    }
    // The same condition guards the drawing in DrawButtons and the tooltip in RegionText; change
    // all three together, or the button can be seen without working.
    if (!(flags & kHeroScreenFlags) && !IsTallScreen() && Inside(kModeSwitch, px, py)) {
        HandleMessage(MsgSwitchInfoMode, 0, 0);
        if (view)
            view->forceFullDirty = 1;
    }
    if (flags & kArrowFlags) {
        if (Inside(kLeftArrow, px, py)) {
            ClickSound();
            PassToRoot(MsgLeftArrow, 0, 0);
        }
        if (Inside(kRightArrow, px, py)) {
            ClickSound();
            PassToRoot(MsgRightArrow, 0, 0);
        }
    }
    if ((flags & BattleShown) && Inside(kGameMenu, px, py)) {
        ClickSound();
        // Posted, not sent, so the menu is dealt with after this click has returned.
        if (CMainWindow* w = Window())
            w->PostMessage(MsgGameMenu, 0, 0);
    }
    return 1;
}

// --- Tooltips and the cursor

const char* CInfoWindow::RegionText(LONG px, LONG py) const {
    const int flags = BattleFlags();
    if ((flags & kBookFlags) && Inside(kBook, px, py))
        return TextLine(kLineBookClosed + (view && view->IsBottomBarShown() ? 1 : 0));
    if ((flags & BattleShown) && !(flags & BattleShopOpen) && Inside(kBackpack, px, py))
        return TextLine(kLineBackpackClosed + (view && view->IsSidePanelShown() ? 1 : 0));
    if (!(flags & kHeroScreenFlags) && !IsTallScreen() && Inside(kModeSwitch, px, py))
        return TextLine(pictureMode ? kLinePictureMode : kLineTextMode);
    if (flags & kArrowFlags) {
        const bool hero = (flags & 0x200) && SessionMode != SessionSinglePlayer;
        if (Inside(kLeftArrow, px, py))
            return TextLine(hero ? kLineHeroLeftArrow : kLineLeftArrow);
        if (Inside(kRightArrow, px, py))
            return TextLine(hero ? kLineHeroRightArrow : kLineRightArrow);
    } else if (!(flags & kHeroListFlags) && Inside(kGameMenu, px, py)) {
        return TextLine(kLineGameMenu);
    }
    return nullptr;
}

const char* CInfoWindow::GetText() const {
    if (Dragging() || (BattleFlags() & ScreenModal))
        return nullptr;
    const LONG x = MousePointer.X(), y = MousePointer.Y();
    const CRect r = ScreenRect();
    if (const char* text = RegionText(x - r.left, y - r.top))
        return text;
    const CUnit* unit = WindowUnit();
    if (!unit)
        return nullptr;
    // Limits the tooltips of worn items to units of owner 0 or owners whose relation word has bit
    // 0x08. Text mode below does not use it.
    const bool known = unit->owner == 0 || (view && (view->RelationWord(unit->owner) & 0x08) != 0);
    if (pictureMode) {
        if (!known)
            return nullptr;
        // Mask values count from 1, with 0 for none: value 1 is wornItems[0] and value 12 is
        // wornItems[11]. Larger values are rejected before indexing.
        const int v = SlotAt(x, y);
        if (v == 0 || v > WornSlots || !unit->wornItems[size_t(v - 1)])
            return nullptr;
        m_tooltip = unit->wornItems[size_t(v - 1)]->FormatTooltip();
    } else {
        m_tooltip = unit->FormatStatsText(x - r.left, y - r.top - PictureTop);
    }
    // The returned pointer refers to m_tooltip, which is why the text is a member and not a local.
    // It holds until a later call refills the string.
    return m_tooltip.empty() ? nullptr : m_tooltip.c_str();
}

void CInfoWindow::UpdateCursor() const {
    const CRect r = ScreenRect();
    if (!(BattleFlags() & BattleShopOpen)) {
        SelectColumnCursor(r);
        return;
    }
    const LONG x = MousePointer.X(), y = MousePointer.Y();
    const CMainWindow* w = Window();
    // With the shop open and nothing dragged, no cursor is chosen here.
    if (!Inside(r, x, y) || !w || !w->DragItem)
        return;
    // Over the shop only worn equipment is put on here.
    const auto* item = static_cast<const CClientItem*>(w->DragItem);
    if (item->containerKind == ItemContainerWorn) {
        if (w->DragCursor)
            w->DragCursor->SelectUnlessShown();
    } else if (GameCursors[CursorCantPut]) {
        GameCursors[CursorCantPut]->SelectUnlessShown();
    }
}

// --- Drawing

void CInfoWindow::Draw() {
    // Leaves needsRedraw set, so the request is still pending when a screen that shows the window
    // returns.
    if (!(BattleFlags() & kDrawFlags))
        return;
    // Text mode is given up here because a window that becomes tall may still be in it, and the
    // switch no longer works then.
    if (IsTallScreen() && !pictureMode) {
        pictureMode = 1;
        ModeChanged();
    }
    // A portrait out of date is drawn again before the back buffer is locked.
    if (CUnit* unit = AsUnit(ShownObject());
        unit && pictureMode && (unit->unitFlags & (UnitFlagComposedHuman | UnitFlagHuman)))
        UnitPortrait(*unit);
    const CRect r = ScreenRect();
    // Everything up to UnlockBackBuffer draws into the locked buffer, so an early return added
    // between them would leave it locked.
    LockBackBuffer();
    const CInterfaceArt& art = InterfaceArt;
    DrawWhole(pictureMode ? art.humanBackR.get() : art.textBackR.get(), r.left, r.top);
    DrawButtons(r.left, r.top);
    DrawShown(r.left, r.top, r.right);
    UnlockBackBuffer();
    needsRedraw = 0;
}

void CInfoWindow::DrawButtons(LONG L, LONG T) const {
    const CInterfaceArt& art = InterfaceArt;
    const int flags = BattleFlags();
    if (flags & kBookFlags) {
        if (view && view->IsBottomBarShown())
            DrawTopLeft(art.bookOpened.get(), L, T, 28, 38);
        else
            DrawTopLeft(art.bookClosed.get(), L, T + 4, 28, 37);
    }
    if (flags & kArrowFlags) {
        // With bit 0x200 in single player neither arrow is drawn, and the backpack and diskette
        // are left out as well, since they belong to the other branch.
        if (!((flags & 0x200) && SessionMode == SessionSinglePlayer)) {
            DrawTopLeft(art.ar1.get(), L + 1, T + 205, 32, 32);
            DrawTopLeft(art.ar2.get(), L + 119, T + 205, 32, 32);
        }
    } else if (!(flags & kHeroListFlags)) {
        if (view && view->IsSidePanelShown())
            DrawTopLeft(art.backPackOp.get(), L, T + 208, 32, 31);
        else
            DrawTopLeft(art.backPackCl.get(), L + 1, T + 201, 28, 30);
        DrawTopLeft(art.diskette.get(), L + 126, T + 206, 32, 32);
    }
    if (!(flags & kHeroScreenFlags) && !IsTallScreen())
        DrawTopLeft(pictureMode ? art.humanMode.get() : art.textMode.get(), L + 128, T + 4, 28, 32);
}

void CInfoWindow::LoadPicture(const std::string& name, const std::string& fallback) {
    // Done before the early return, so SlotAt stops using the last portrait's mask even when the
    // picture itself needs no loading.
    m_portraitUnit = 0;
    if (name == m_pictureName)
        return;
    // Keeps the name asked for, even if the fallback's file is loaded below. Repeated draws of the
    // same unit then return early instead of probing the disk each time.
    m_pictureName = name;
    std::fill_n(m_slotMap->Pixels(), size_t(PictureWidth) * size_t(PictureHeight), BYTE{0});
    if (name.empty()) {
        std::fill_n(m_picture->Pixels(), size_t(PictureWidth) * size_t(PictureHeight), WORD{0});
        return;
    }
    std::string file = "graphics\\infowindow\\" + name + ".bmp";
    if (!fallback.empty()) {
        // Opened just to learn whether the file exists, and closed again before LoadBmp reads it.
        CResFile probe;
        if (probe.Open(file.c_str(), CFile::modeRead | CFile::shareDenyWrite))
            probe.Close();
        else
            file = "graphics\\infowindow\\" + fallback + ".bmp";
    }
    m_picture->LoadBmp(file.c_str(), nullptr);
}

void CInfoWindow::DrawPicture(LONG L, LONG T) const {
    // Black is left out: the background and the buttons show around the figure.
    m_picture->DrawRectTransparent(L, T + PictureTop, 0, 0, PictureWidth, PictureHeight);
}

void CInfoWindow::DrawShown(LONG L, LONG T, LONG R) {
    CGameObject* shown = ShownObject();
    if (!shown) {
        // Without a view the count is 0, which gives the message for nothing selected. A count of
        // 1 with no object prints neither message.
        const int count = view ? view->SelectedCount() : 0;
        if (count > 1) {
            ShadowText(L + 72, T + 54, TextLine(kLineManySelected), TextRampGold);
            ShadowText(L + 72, T + 66, TextLine(kLineManySelected + 1), TextRampGold);
            char n[16];
            std::snprintf(n, sizeof n, "%d", count);
            ShadowText(L + 72, T + 78, n, TextRampGold);
        } else if (count == 0) {
            ShadowText(L + 72, T + 54, TextLine(kLineNothingSelected), TextRampGold);
            ShadowText(L + 72, T + 66, TextLine(kLineNothingSelected + 1), TextRampGold);
        }
        return;
    }
    if (shown->IsStructure()) {
        const auto& structure = static_cast<const CStructure&>(*shown);
        if (pictureMode) {
            const CStructureSpriteFile* desc = structure.Desc();
            LoadPicture(desc ? desc->picture : std::string(), std::string());
            DrawPicture(L, T);
        } else {
            // The window is 160 wide, so R - 88 is the same centre as L + 72 used for the messages
            // above.
            DrawStructureTexts(structure, R - 88, T);
        }
        return;
    }
    CUnit* unit = AsUnit(shown);
    if (!unit)
        return;
    if (!pictureMode) {
        unit->FormatDamageText(RECT{L, T, R, T + Height});
        return;
    }
    if (unit->unitFlags & (UnitFlagComposedHuman | UnitFlagHuman)) {
        // Portraits are kept in memory by the portrait cache; nothing is written to disk.
        const CPortrait& portrait = UnitPortrait(*unit);
        // Tells SlotAt whose mask matches the screen; without it the worn items would have no
        // tooltips.
        m_portraitUnit = unit->id;
        // The portrait doesn't come from a named file. With the name cleared, the next named
        // picture is loaded afresh.
        m_pictureName.clear();
        if (portrait.picture)
            portrait.picture->DrawRectTransparent(L, T + PictureTop, 0, 0, PictureWidth,
                                                  PictureHeight);
        return;
    }
    const CUnitDesc* desc = unit->Desc();
    const std::string base = desc ? desc->infoPicture : std::string();
    // Variants above 1 have the number added to the name: base "abc" with variant 3 tries "abc3"
    // and falls back to "abc". An empty base is kept out, or the name would be the bare number.
    if (unit->variant > 1 && !base.empty())
        LoadPicture(base + std::to_string(unit->variant), base);
    else
        LoadPicture(base, std::string());
    DrawPicture(L, T);
}
