// What each cell of the view gave the last frame's picture, and the areas a frame at rest draws
// again: a key of everything a cell's drawing reads and the screen area that drawing may cover,
// compared with those of the last frame drawn.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/gamebitmap.h"
#include "shell/mainwindow.h"
#include "shell/settings.h"
#include "shell/stepareas.h"

namespace {

constexpr int kCell = 32;
constexpr int kAround = CBattleView::TableCellsAround;
constexpr int kBelow = CBattleView::TableCellsBelow;
// Rows of cells below the view that the fog overlay still covers.
constexpr int kRowsBelow = 4;
constexpr int kWaterFirst = 8;
constexpr int kWaterLast = 11;
// What a cell's marker and flash sprites reach round it.
constexpr int kCellSide = 2 * kCell;
constexpr int kCellAbove = 5 * kCell;
constexpr int kCellBelow = 2 * kCell;
// Round an object's picture: its shadow's slant and the marks, bars and group number over it.
constexpr int kMarks = 48;
// The most areas a frame draws apart.
constexpr size_t kMostAreas = 3;
// Stands for an area that can't be bounded: the whole view is drawn.
constexpr RECT kEverything{-(1 << 20), -(1 << 20), 1 << 20, 1 << 20};

class KeyHash {
public:
    void Add(std::uint64_t v) {
        m_h ^= v + 0x9E3779B97F4A7C15ULL + (m_h << 6) + (m_h >> 2);
        m_h *= 0x100000001B3ULL;
    }
    void Add(const void* p) {
        Add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)));
    }
    std::uint64_t Value() const { return m_h; }

private:
    std::uint64_t m_h = 0xCBF29CE484222325ULL;
};

RECT Union(const RECT& a, const RECT& b) {
    CRect r;
    r.UnionRect(a, b);
    return r;
}

RECT Grown(const RECT& r, int dx, int up, int down) {
    return RECT{r.left - dx, r.top - up, r.right + dx, r.bottom + down};
}

bool Dragging() {
    const CMainWindow* window = GetMainWindow();
    return window && window->DragItem;
}

// What an object shows: every field its drawing reads.
void AddObjectKey(KeyHash& k, const CBattleView& view, const CGameObject& o) {
    for (int v : {int(o.id),
                  int(o.ClassTag()),
                  o.kind,
                  o.variant,
                  o.drawX,
                  o.drawY,
                  o.screenX,
                  o.screenY,
                  o.centreScreenX,
                  o.centreScreenY,
                  o.groundHeight,
                  o.height,
                  o.direction,
                  o.frame,
                  o.shownAction,
                  o.fogState,
                  o.selected,
                  o.groupNumber,
                  int(o.hitPoints),
                  int(o.maxHitPoints),
                  int(o.command),
                  o.heading,
                  o.owner,
                  o.viewLeft,
                  o.viewTop,
                  o.viewRight,
                  o.viewBottom,
                  o.cellX,
                  o.cellY,
                  int(o.OwnerSharesSight()),
                  int(view.HoverId() == o.id && !Dragging())})
        k.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)));
    k.Add(o.effects.size());
    for (DWORD e : o.effects)
        k.Add(e);
    k.Add(o.effectPoints.size());
    for (const CEffectPoint& p : o.effectPoints)
        k.Add(std::uint64_t(std::uint16_t(p.x)) | std::uint64_t(std::uint16_t(p.y)) << 16 |
              std::uint64_t(std::uint16_t(p.z)) << 32 | std::uint64_t(p.sprite) << 48 |
              std::uint64_t(p.frame) << 56);
    // Something the host said changed the unit's looks: drawn again at this frame.
    if (o.pictureChanged)
        k.Add(static_cast<std::uint64_t>(view.drawCounter) << 1 | 1);
    if (const auto* unit = dynamic_cast<const CUnit*>(&o)) {
        const CUnit& u = *unit;
        const CUnit::Look look = u.ChooseLook();
        k.Add(look.entry);
        k.Add(static_cast<std::uint64_t>(look.frame) << 2 | look.mirror << 1 | look.grey);
        k.Add(u.LookPalette(look));
        k.Add(std::uint64_t(u.mana) << 32 | u.maxMana);
        k.Add(std::uint64_t(u.unitFlags) << 8 | u.lifeState);
        k.Add(u.bodySprites.get());
        k.Add(u.overlaySprites.get());
    }
}

// The screen area an object's drawing (shadow, body, effect points, overlay) may cover.
RECT ObjectReach(const CGameObject& o) {
    if (const auto* unit = dynamic_cast<const CUnit*>(&o)) {
        // The body, shadow and effect points are drawn from the look's entry, the marks from
        // the kind's; a unit with neither draws nothing.
        const CUnit& u = *unit;
        const CUnitDesc* look = u.ChooseLook().entry;
        RECT r{0, 0, 0, 0};
        for (const CUnitDesc* d : {look, u.Desc()}) {
            if (!d)
                continue;
            const int left = o.centreScreenX - d->centerX;
            const int top = o.centreScreenY - d->centerY - o.groundHeight - o.height;
            const int pad = std::max(d->width, d->height);
            r = Union(r, Grown(RECT{left, top, left + d->width, top + d->height + o.height}, pad,
                               pad + kMarks, pad));
        }
        if (!look)
            return r;
        for (const CEffectPoint& p : o.effectPoints)
            if (const CProjectileSpriteFile* e = GetProjectileDesc(p.sprite)) {
                const int x = o.centreScreenX + p.x - e->width / 2;
                const int y =
                    o.centreScreenY + p.y - e->height / 2 - p.z - o.groundHeight - o.height;
                r = Union(r, Grown(RECT{x, y, x + e->width, y + e->height}, e->width, e->height,
                                   e->height));
            }
        return r;
    }
    if (o.IsStructure()) {
        const CStructureSpriteFile* d = GetStructureDesc(o.kind);
        if (!d)
            return kEverything;
        const int rows = std::max({d->fullHeight, d->tileHeight, 1}) + 2;
        const RECT footprint{kCell * o.viewLeft,
                             kCell * (o.viewTop - rows) - o.groundHeight - o.height,
                             kCell * (o.viewRight + 1), kCell * (o.viewBottom + 2)};
        return Grown(footprint, kCell * (rows + 2), kMarks, kCell);
    }
    // Another class draws the whole view.
    if (o.ClassTag() != GameObjectClass::BackPack)
        return kEverything;
    // A sack: its picture at its cell.
    const int x = o.centreScreenX, y = o.centreScreenY - o.groundHeight;
    return RECT{x - 3 * kCell, y - 4 * kCell, x + 3 * kCell, y + 2 * kCell};
}

// The screen area of a decoration's picture centred at (cx, cy): its body and overlay where
// the frame draws them (frame.cpp), with room for their shadows' slant.
RECT DecorationReach(const CObjectDesc& entry, const CObjectSpriteFile& file, int frame, int cx,
                     int cy, double slope) {
    RECT r{0, 0, 0, 0};
    for (const CSprite256* set : {file.sprites.get(), file.shadows.get()}) {
        if (!set)
            continue;
        const int sw = static_cast<int>(set->GetWidth(frame));
        const int sh = static_cast<int>(set->GetHeight(frame));
        const int w0 = static_cast<int>(set->GetWidth(0)), h0 = static_cast<int>(set->GetHeight(0));
        const int left = cx - (entry.centerX - entry.width / 2 + sw / 2);
        const int top = cy - (entry.centerY - entry.height / 2 + sh / 2);
        const int left0 = cx - (entry.centerX - entry.width / 2 + w0 / 2);
        const int top0 = cy - (entry.centerY - entry.height / 2 + h0 / 2);
        // The shadow moves by the slope times its centre's height above the foot, and its
        // rows by up to the slope times its height.
        const int h = std::max(sh, h0);
        const int slant =
            static_cast<int>(std::abs(slope) *
                             (std::abs(h / 2 + entry.height / 2 - entry.centerY) + h)) +
            4;
        r = Union(r,
                  RECT{std::min(left, left0) - slant, std::min(top, top0) - 4,
                       std::max(left + sw, left0 + w0) + slant, std::max(top + sh, top0 + h0) + 4});
    }
    return r;
}

} // namespace

void CBattleView::ComputeCellPictures() {
    const int w = viewWidth, h = viewHeight;
    const size_t cells = static_cast<size_t>((w + 2 * kAround) * (h + kAround + kBelow));
    cellPictures.assign(cells, CellPicture{});
    if (!m_terrain)
        return;
    const CTerrainMap& map = *m_terrain;
    const double slope = std::tan(map.ShadowSlope());
    auto vertex = [&](const std::vector<int>& table, int x, int y) {
        return static_cast<std::uint64_t>(
            static_cast<std::uint32_t>(table[static_cast<size_t>(VertexIndex(x, y))]));
    };
    for (int y = -kAround; y < h + kBelow; ++y)
        for (int x = -kAround; x < w + kAround; ++x) {
            const int i = CellIndex(x, y);
            const int X = originX + x, Y = originY + y;
            KeyHash ground, decoration, objects;
            CellPicture& picture = cellPictures[size_t(i)];
            // The terrain, the lit cell and the fog lie within the cell's relief; the marker
            // and flash sprites round its centre.
            picture.reach[0] =
                RECT{kCell * x, std::min(cellTop[size_t(i)], kCell * y), kCell * (x + 1),
                     std::max(cellBottom[size_t(i)], kCell * (y + 1))};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    ground.Add(vertex(fogTable, x + dx, y + dy) << 32 |
                               vertex(vertexY, x + dx, y + dy));
                    ground.Add(lightTable[static_cast<size_t>(VertexIndex(x + dx, y + dy))]);
                }
            ground.Add(cellShade[size_t(i)]);
            if (map.Contains(X, Y)) {
                const WORD tile = map.Tile(X, Y);
                const int terrainClass = TerrainClassOf(tile);
                ground.Add(std::uint64_t(tile) << 8 | map.MapObject(X, Y));
                // The cache's water is drawn again at each animation step.
                if (terrainClass >= kWaterFirst && terrainClass <= kWaterLast)
                    ground.Add(static_cast<std::uint64_t>(lastAnimationFrame));
                const WORD key = static_cast<WORD>((X & 0xFF) | (Y & 0xFF) << 8);
                const int* flash = flashCells.Find(key);
                if (flash)
                    ground.Add(0x100000000ULL | static_cast<std::uint32_t>(*flash));
                const DWORD* flags = cellMarks.Find(key);
                if (flags)
                    ground.Add(std::uint64_t(*flags) << 32 | std::uint64_t(FogClassAt(X, Y)) << 16 |
                               static_cast<std::uint16_t>(frameCounter / 2));
                if (flash || flags)
                    picture.reach[0] = Grown(picture.reach[0], kCellSide, kCellAbove, kCellBelow);
                if (const BYTE c = map.MapObject(X, Y); c != 0) {
                    const CObjectDesc* entry = GetObjectDesc(c - 1);
                    CObjectSpriteFile* file = nullptr;
                    int frame = 0;
                    const int height = cellHeight[static_cast<size_t>(HeightIndex(x, y))];
                    if (entry && DecorationPicture(*entry, X, Y, &file, &frame)) {
                        // The decoration is drawn in its cell's shade, with the fire of a flash.
                        decoration.Add(file);
                        decoration.Add(static_cast<std::uint64_t>(frame) << 1 |
                                       IsDecorationHidden(*entry, x, y, height));
                        decoration.Add(
                            std::uint64_t(cellShade[size_t(i)]) << 32 |
                            (flash ? 0x100000000ULL | static_cast<std::uint32_t>(*flash) : 0));
                        picture.reach[1] = DecorationReach(*entry, *file, frame, kCell * x + 16,
                                                           kCell * y + 16 - height, slope);
                    } else {
                        decoration.Add(c);
                        picture.reach[1] = kEverything;
                    }
                }
            }
            for (const auto& layer : layers)
                if (const CGameObject* o = layer[size_t(i)]) {
                    AddObjectKey(objects, *this, *o);
                    objects.Add(cellShade[size_t(i)]);
                    picture.reach[2] = Union(picture.reach[2], ObjectReach(*o));
                } else {
                    objects.Add(std::uint64_t(0));
                }
            picture.key = {ground.Value(), decoration.Value(), objects.Value()};
        }

    fogColumns.assign(static_cast<size_t>(w), 0);
    for (int x = 0; x < w; ++x) {
        KeyHash k;
        for (int y = 0; y <= h + kRowsBelow; ++y)
            for (int c = x; c <= x + 1; ++c)
                k.Add(vertex(fogTable, c, y) << 32 | vertex(vertexY, c, y));
        fogColumns[size_t(x)] = k.Value();
    }

    KeyHash scene;
    for (int v : {int(Shadows), int(Lighting), int(Animation), int(GameOptions.Smoothing),
                  int(ShowAllHitPoints), int(LightLevelA), int(selectionFlags), SelectedCount(),
                  infoPictureMode, originX, originY, w, h, ringX, ringY, int(Dragging())})
        scene.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)));
    scene.Add(std::bit_cast<std::uint64_t>(map.ShadowSlope()));
    scene.Add(MessageLog.Count());
    for (size_t i = 0; i < MessageLog.Count(); ++i) {
        scene.Add(std::hash<std::string>{}(MessageLog.Line(i)));
        scene.Add(MessageLog.Ramp(i));
    }
    // Missiles are drawn apart from the cells: any in flight draw the whole view.
    scene.Add(m_projectiles.Size());
    m_projectiles.ForEach([&](WORD key, const std::unique_ptr<CGameObject>& p) {
        scene.Add(key);
        AddObjectKey(scene, *this, *p);
    });
    sceneKey = scene.Value();
}

bool CBattleView::RestAreas(CStepAreas& areas) const {
    if (drawnCellPictures.size() != cellPictures.size() || cellPictures.empty() ||
        sceneKey != drawnSceneKey || m_projectiles.Size() != 0)
        return false;
    const RECT V = m_rect;
    if (drawnFogColumns.size() != fogColumns.size())
        return false;
    for (size_t x = 0; x < fogColumns.size(); ++x)
        if (fogColumns[x] != drawnFogColumns[x])
            areas.Add(RECT{kCell * LONG(x), V.top, kCell * LONG(x + 1), V.bottom});
    for (size_t i = 0; i < cellPictures.size(); ++i) {
        const CellPicture& now = cellPictures[i];
        const CellPicture& was = drawnCellPictures[i];
        for (size_t part = 0; part < now.key.size(); ++part) {
            if (now.key[part] == was.key[part])
                continue;
            const RECT r = Union(now.reach[part], was.reach[part]);
            if (r.left <= kEverything.left || r.right >= kEverything.right)
                return false;
            // Whole cell columns: the lit cells are drawn only where a cell's columns lie wholly
            // inside the clipping rectangle.
            const LONG left = std::max(r.left, V.left) & ~LONG(kCell - 1);
            const LONG right = (std::min(r.right, V.right) + kCell - 1) & ~LONG(kCell - 1);
            areas.Add(RECT{std::max(left, V.left), std::max(r.top, V.top), std::min(right, V.right),
                           std::min(r.bottom, V.bottom)});
        }
    }
    // Each area draws the cell passes over the whole view again: more than a few are drawn
    // as the one rectangle round them.
    if (areas.Areas().size() > kMostAreas) {
        RECT round = areas.Areas().front();
        for (const RECT& a : areas.Areas())
            round = Union(round, a);
        areas = CStepAreas();
        areas.Add(round);
    }
    long long covered = 0;
    for (const RECT& a : areas.Areas())
        covered += static_cast<long long>(a.right - a.left) * (a.bottom - a.top);
    return 2 * covered <= static_cast<long long>(V.right - V.left) * (V.bottom - V.top);
}
