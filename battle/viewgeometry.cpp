// The view's size in cells, its per-cell tables, the origin and scrolling within the map less
// its border, and the side panel and bottom bar placed under the map.
#include "battle/battleview.h"

#include <algorithm>

#include "battle/clientstate.h"
#include "shell/chatline.h"
#include "shell/mainwindow.h"

namespace {

constexpr LONG kCell = 32;
// The panels' places: the bar alone at the bottom, or above the side panel.
constexpr LONG kBarHeight = 85;
constexpr LONG kBarAboveSide = 175;
constexpr LONG kSideHeight = 90;
// The bar's place inside the shop screen.
constexpr RECT kBarInShop = {0, 305, 480, 390};
constexpr int kPanelEffect = 7;
// The view tables reach 3 cells left, right and above the view, and 7 below it (the relief and
// tall sprites of the cells below reach up into the view); the vertices one more, the heights
// one more on every side.
constexpr int kCellsAround = CBattleView::TableCellsAround;
constexpr int kCellsBelow = CBattleView::TableCellsBelow;

// Origin bounds in one direction: inside the map less its border, at 0 on a map too small for
// that. The lower bound is applied first, the upper second.
int ClampOrigin(int origin, int mapSize, int viewSize) {
    origin = std::max(origin, CBattleView::MapBorder);
    origin = std::min(origin, mapSize - CBattleView::MapBorder - viewSize);
    return std::max(origin, 0);
}

// Makes child a child of parent (and of nothing else).
void Attach(CVisualObject* parent, CVisualObject* child) {
    if (child->Parent() == parent)
        return;
    if (child->Parent())
        child->Parent()->RemoveChild(child);
    parent->AddChild(child);
}

} // namespace

// --- Tables

void CBattleView::AllocViewTables() {
    viewWidth = static_cast<int>(m_rect.Width() / kCell);
    viewHeight = static_cast<int>(m_rect.Height() / kCell);
    if (m_terrain) {
        originX = std::max(0, std::min(originX, mapWidth - MapBorder - viewWidth));
        originY = std::max(0, std::min(originY, mapHeight - MapBorder - viewHeight));
    }
    m_rect.bottom = m_rect.top + viewHeight * kCell;

    const size_t w = static_cast<size_t>(viewWidth), h = static_cast<size_t>(viewHeight);
    const size_t cells = (w + 2 * kCellsAround) * (h + kCellsAround + kCellsBelow);
    const size_t vertices = (w + 2 * kCellsAround + 1) * (h + kCellsAround + kCellsBelow + 1);
    const size_t heights = (w + 2 * kCellsAround + 2) * (h + kCellsAround + kCellsBelow + 2);
    for (std::vector<CGameObject*>& layer : layers)
        layer.assign(cells, nullptr);
    cellTop.assign(cells, 0);
    cellBottom.assign(cells, 0);
    cellShade.assign(cells, 0);
    fogTable.assign(vertices, 0);
    previousFog.assign(vertices, 0);
    vertexY.assign(vertices, 0);
    lightTable.assign(vertices, 0);
    cellHeight.assign(heights, 0);

    FullRedraw = 1;
    pendingScrollX = pendingScrollY = 0;
    MessageLog.SetRect(m_rect);
}

void CBattleView::FreeViewTables() {
    for (std::vector<CGameObject*>& layer : layers)
        std::vector<CGameObject*>().swap(layer);
    for (std::vector<int>* table :
         {&cellTop, &cellBottom, &fogTable, &previousFog, &vertexY, &cellHeight})
        std::vector<int>().swap(*table);
    for (std::vector<BYTE>* table : {&cellShade, &lightTable})
        std::vector<BYTE>().swap(*table);
}

// --- Origin and scrolling

void CBattleView::SetTerrainMap(std::unique_ptr<CTerrainMap> map) {
    m_terrain = std::move(map);
    mapWidth = m_terrain ? m_terrain->width : 0;
    mapHeight = m_terrain ? m_terrain->height : 0;
}

void CBattleView::ScrollX(int cells) {
    if (!m_terrain)
        return;
    pendingScrollX = ClampOrigin(originX + pendingScrollX + cells, mapWidth, viewWidth) - originX;
}

void CBattleView::ScrollY(int cells) {
    if (!m_terrain)
        return;
    pendingScrollY =
        ClampOrigin(originY + pendingScrollY + cells, mapHeight, viewHeight) - originY;
}

void CBattleView::SetOrigin(int x, int y) {
    if (!m_terrain)
        return;
    pendingScrollX = ClampOrigin(x, mapWidth, viewWidth) - originX;
    pendingScrollY = ClampOrigin(y, mapHeight, viewHeight) - originY;
    PassToPanel(BattlePanel::MiniMap, MsgViewChanged);
}

// --- The side panel and the bottom bar

bool CBattleView::IsSidePanelShown() const {
    return FindChild(SidePanelId) != nullptr;
}

bool CBattleView::IsBottomBarShown() const {
    const CVisualObject* parent =
        (BattleFlags() & BattleShopOpen) ? FindBattlePanel(BattlePanel::ShopScreen) : this;
    return parent && parent->FindChild(BottomBarId) != nullptr;
}

void CBattleView::ShowSidePanel() {
    CVisualObject* side = FindBattlePanel(BattlePanel::SidePanel);
    if (!side)
        return;
    if (CVisualObject* bar = FindBattlePanel(BattlePanel::BottomBar); bar && IsBottomBarShown())
        bar->SetRect(0, m_rect.bottom - kBarAboveSide, m_rect.right, m_rect.bottom - kSideHeight);
    Attach(this, side);
    PlayViewSound(kPanelEffect);
    UpdateLayout();
}

void CBattleView::HideSidePanel() {
    CVisualObject* side = FindBattlePanel(BattlePanel::SidePanel);
    if (!side)
        return;
    if (CVisualObject* bar = FindBattlePanel(BattlePanel::BottomBar); bar && IsBottomBarShown())
        bar->SetRect(0, m_rect.bottom - kBarHeight, m_rect.right, m_rect.bottom);
    if (side->Parent() == this)
        RemoveChild(side);
    PlayViewSound(kPanelEffect);
    UpdateLayout();
}

void CBattleView::ShowBottomBar() {
    CVisualObject* bar = FindBattlePanel(BattlePanel::BottomBar);
    if (!bar)
        return;
    if (!IsSidePanelShown())
        bar->SetRect(0, m_rect.bottom - kBarHeight, m_rect.right, m_rect.bottom);
    else
        bar->SetRect(0, m_rect.bottom - kBarAboveSide, m_rect.right, m_rect.bottom - kSideHeight);
    if (!(BattleFlags() & BattleShopOpen)) {
        Attach(this, bar);
    } else {
        bar->SetRect(kBarInShop);
        if (CVisualObject* shop = FindBattlePanel(BattlePanel::ShopScreen))
            Attach(shop, bar);
    }
    PlayViewSound(kPanelEffect);
    PassToPanel(BattlePanel::RightColumn, MsgViewChanged);
    UpdateLayout();
}

void CBattleView::HideBottomBar() {
    CVisualObject* bar = FindBattlePanel(BattlePanel::BottomBar);
    if (!bar)
        return;
    if (bar->Parent())
        bar->Parent()->RemoveChild(bar);
    PlayViewSound(kPanelEffect);
    PassToPanel(BattlePanel::RightColumn, MsgViewChanged);
    UpdateLayout();
}

void CBattleView::UpdateLayout() {
    LONG h = m_rect.bottom & ~(kCell - 1);
    if (const CVisualObject* side = FindChild(SidePanelId))
        h = side->Rect().top;
    if (const CVisualObject* bar = FindChild(BottomBarId))
        h = bar->Rect().top;
    // h / 32, rounded up.
    viewHeight = static_cast<int>((((h - 1) & ~(kCell - 1)) + kCell) / kCell);
    // Never beyond the height the tables were made for.
    viewHeight = std::clamp(viewHeight, 0, static_cast<int>(m_rect.Height() / kCell));
    if (m_terrain && originY > mapHeight - MapBorder - viewHeight)
        originY = std::max(0, mapHeight - MapBorder - viewHeight);
    if (auto* console = dynamic_cast<CConsoleWindow*>(FindChild(ConsoleWindowId)))
        console->UpdateLayout();
    FullRedraw = 1;
}
