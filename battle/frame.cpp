// One frame of the battle map: the terrain cache brought up to date and copied, the objects
// cell by cell so that nearer things cover farther ones, the decorations and cell markers, the
// fog overlay, the frame strip at the right edge, the damage numbers, the message log and the
// frame rate; then only what changed is presented.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/framesprites.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "platform/clock.h"
#include "shell/redrawgate.h"
#include "shell/settings.h"
#include "shell/stepareas.h"

namespace {

constexpr int kCell = 32;
// Cells this far outside the left, right and top edges are visited too, since the picture of a
// thing standing out there can reach into the view.
constexpr int kAround = 3;
// More rows are taken below than above because ground height lifts a picture up the screen, so a
// thing well under the bottom edge can still show.
constexpr int kBelow = 7;
constexpr int kRowsBelow = 4;
// Fog is held per cell corner: 0 is in sight, this value halves the picture beneath and 16 blacks
// it out.
constexpr int kFogExplored = 8;
constexpr int kFogUnexplored = 16;
// A unit under this effect is unseen by players that do not share its owner's sight.
constexpr int kEffectInvisible = 38;
// Effect sprites of the projectile catalogue that the frame draws.
constexpr int kSpriteSplash = 8;
constexpr int kSpriteFire = 15;
constexpr int kSpriteMarkA = 23;
constexpr int kSpriteMarkB = 25;
constexpr int kSpriteMarkC = 47;
// Cell marks with a marker sprite.
constexpr DWORD kMarkBurning = 8;
constexpr DWORD kMarkA = 0x80;
constexpr DWORD kMarkB = 0x100;
constexpr DWORD kMarkC = 0x80000;
// A splash on water shows while the flash is younger.
constexpr int kSplashAge = 18;
// Shade rows of decoration shadows: the body's and its overlay's.
constexpr LONG kShadowLevel = 8;
constexpr LONG kOverlayShadowLevel = 4;
// The frame strip at the right edge.
constexpr LONG kStripWidth = 16;
constexpr LONG kStripFill = 32;
constexpr LONG kCrystalHeight = 158;
constexpr LONG kTextBackTop = 238;
constexpr LONG kExtraTop = 480;
// The frame rate's box.
constexpr LONG kFpsLeft = 120;
constexpr LONG kFpsRight = 30;
constexpr LONG kFpsHeight = 24;
constexpr LONG kFpsTextRight = 38;
constexpr BYTE kFpsGrey = 8;

// A rectangle whose sides have crossed counts as empty too, which lets Intersect detect that its
// inputs do not overlap.
bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return Empty(r) ? RECT{0, 0, 0, 0} : r;
}

// An empty operand is passed over; otherwise the {0, 0, 0, 0} that stands for a missing panel
// would stretch the result to the screen's corner.
RECT Union(const RECT& a, const RECT& b) {
    if (Empty(a))
        return b;
    if (Empty(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// a less b where that leaves a rectangle: b covering a whole side of a cuts it off.
RECT Subtract(const RECT& a, const RECT& b) {
    // For a = {0, 0, 640, 480} and b = {480, 0, 640, 480} the overlap spans the full height and
    // touches the right side, so r.right becomes 480. An overlap in a corner or in the middle
    // leaves a unchanged, as the rest would not be one rectangle. If b covers a entirely, the
    // result is empty.
    const RECT i = Intersect(a, b);
    if (Empty(i))
        return a;
    RECT r = a;
    if (i.left <= a.left && i.right >= a.right) {
        if (i.top <= a.top)
            r.top = std::min(a.bottom, i.bottom);
        else if (i.bottom >= a.bottom)
            r.bottom = i.top;
    } else if (i.top <= a.top && i.bottom >= a.bottom) {
        if (i.left <= a.left)
            r.left = std::min(a.right, i.right);
        else if (i.right >= a.right)
            r.right = i.left;
    }
    return Empty(r) ? RECT{0, 0, 0, 0} : r;
}

// Pauses the drawing so that the pointer and the music keep running.
void Breathe() {
    // The back buffer must be locked on entry and is locked again on return. The clipping
    // rectangle is saved and set again round the unlocking, so the caller goes on drawing under
    // the same one.
    RECT clip;
    GetClipRect(&clip);
    UnlockBackBuffer();
    MousePointer.Update();
    LockBackBuffer();
    SetClipRect(&clip);
}

void Draw64k(const CBmp64k* picture, LONG x, LONG y) {
    if (picture)
        picture->DrawOwn(x, y, 0, 0, FALSE);
}

} // namespace

// --- Queries of the frame

bool CBattleView::IsDecorationHidden(const CObjectDesc& decoration, int x, int y,
                                     int height) const {
    // Hidden means that each fog corner the picture could cover is unexplored; a single explored
    // corner is enough to have it drawn. A decoration whose sprites are not ready counts as
    // hidden.
    CObjectSpriteFile* file = GetObjectSpriteFile(decoration.file);
    if (!file || !ObjectSpritesReady(*file))
        return true;
    const CSprite256& set = *file->sprites;
    // The same placement as DrawDecoration uses for frame 0, so the rows tested here are the ones
    // the picture covers. Change the two together.
    const int oy =
        decoration.centerY - decoration.height / 2 + static_cast<int>(set.GetHeight(0)) / 2;
    const int top = kCell * y + 16 - oy - height;
    const int first = std::max(0, RowAtScreenY(kCell * x + 16, top));
    const int last =
        std::min(viewHeight + kRowsBelow,
                 RowAtScreenY(kCell * x + 16, top + static_cast<int>(set.GetHeight(0))) + 1);
    // These are corner columns, not cells: for x = 5 they run from 4 to 7, the corners of cells 4,
    // 5 and 6, clamped to the view.
    const int left = std::max(0, x - 1), right = std::min(viewWidth, x + 2);
    for (int r = first; r <= last; ++r)
        for (int c = left; c <= right; ++c) {
            const int i = VertexIndex(c, r);
            if (i >= 0 && fogTable[static_cast<size_t>(i)] != kFogUnexplored)
                return false;
        }
    return true;
}

bool CBattleView::DecorationPicture(const CObjectDesc& decoration, int X, int Y,
                                    CObjectSpriteFile** file, int* frame) const {
    *file = GetObjectSpriteFile(decoration.file);
    if (!*file || !ObjectSpritesReady(**file))
        return false;
    *frame = decoration.firstFrame;
    // The sequence runs only while the cell is in sight; elsewhere the decoration stands still at
    // its first frame.
    if (!decoration.sequence.empty() && FogClassAt(X, Y) == TileSightBits) {
        // The cell's position shifts the phase so that neighbours do not move in step: with 5
        // steps at frame 10, cell (3, 5) gives 28 % 5 = 3 and cell (4, 5) gives 34 % 5 = 4. Adding
        // n before the second remainder keeps the index from going negative.
        const int n = static_cast<int>(decoration.sequence.size());
        *frame =
            decoration.firstFrame +
            static_cast<int>(
                decoration.sequence[static_cast<size_t>(((frameCounter + X + X * Y) % n + n) % n)]);
    }
    // A burnt tile swaps in the sprite file of the dead object, at frame 0. If that object or its
    // sprites are missing the method fails and nothing is drawn, rather than showing the living
    // picture.
    if ((m_terrain->Tile(X, Y) & TileBurnt) && decoration.deadObject != -1) {
        const CObjectDesc* dead = GetObjectDesc(decoration.deadObject);
        *file = dead ? GetObjectSpriteFile(dead->file) : nullptr;
        if (!*file || !ObjectSpritesReady(**file))
            return false;
        *frame = 0;
    }
    if (!Animation)
        *frame = 0;
    return true;
}

void CBattleView::DrawCellMarker(int px, int py, DWORD flags, int visible) {
    // The phase advances every second frame and differs from cell to cell through px * py. The
    // absolute value keeps the frame index from being negative.
    const int a = std::abs(frameCounter / 2 + px * py);
    // A sprite with no frames is skipped here, which also avoids a remainder by zero.
    auto draw = [&](int sprite) {
        if (const int count = EffectFrameCount(sprite))
            DrawEffectSprite(sprite, a % count, px, py);
    };
    // At most one marker is drawn, the first that matches. Fire uses frames 3 to 7 only: at frame
    // 20 with px = 16 and py = 48, a is 10 + 768 = 778, and 778 % 5 + 3 = 6.
    if ((flags & kMarkBurning) && visible)
        DrawEffectSprite(kSpriteFire, a % 5 + 3, px, py);
    else if ((flags & kMarkA) && !visible)
        draw(kSpriteMarkA);
    else if ((flags & kMarkB) && !visible)
        draw(kSpriteMarkB);
    else if ((flags & kMarkC) && visible)
        draw(kSpriteMarkC);
}

// --- The cell passes

namespace {

// The view's cells in drawing order: rows top to bottom, in each row right to left.
template <class Visit>
void ForEachCell(const CBattleView& view, Visit visit) {
    // The range must stay inside the tables that CellIndex addresses, because visitors use the
    // index for the cell's shade without checking it.
    for (int y = -kAround; y < view.viewHeight + kBelow; ++y)
        for (int x = view.viewWidth + kAround - 1; x >= -kAround; --x)
            visit(x, y, view.CellIndex(x, y));
}

// slope: the tangent of the sun's shadow slope.
void DrawDecoration(CBattleView& view, const CObjectDesc& entry, int x, int y, int height,
                    int shade, double slope) {
    CObjectSpriteFile* file = nullptr;
    int frame = 0;
    if (!view.DecorationPicture(entry, view.originX + x, view.originY + y, &file, &frame))
        return;
    const CSprite256& body = *file->sprites;
    const CSprite256& overlay = *file->shadows;
    // The offset puts the middle of the sprite on the middle of the entry's box, so frames of
    // different sizes stay centred. With centerX 32, width 64 and a frame 40 wide it is 32 - 32 +
    // 20 = 20 pixels left of cx.
    auto ox = [&](const CSprite256& set, int f) {
        return entry.centerX - entry.width / 2 + static_cast<int>(set.GetWidth(f)) / 2;
    };
    auto oy = [&](const CSprite256& set, int f) {
        return entry.centerY - entry.height / 2 + static_cast<int>(set.GetHeight(f)) / 2;
    };
    const int cx = kCell * x + 16, cy = kCell * y + 16 - height;
    if (Shadows) {
        // The skew is handed over as 16.16 fixed point: a slope of 0.5 becomes 32768.
        const LONG skew = static_cast<LONG>(slope * 65536.0);
        // The shadow moves left by the slope times the height of the sprite's centre above the
        // foot. With a body 64 high, an entry height of 64, centerY 48 and slope 0.5, that is (32
        // + 32 - 48) * 0.5 = 8 pixels.
        const int shift = static_cast<int>(slope * (static_cast<int>(body.GetHeight(frame)) / 2 +
                                                    entry.height / 2 - entry.centerY));
        // Shadows are anchored by the size of frame 0, whichever frame is drawn. DecorationReach
        // in framekeys.cpp repeats this arithmetic to bound the area, so a change here needs the
        // same change there, or a frame at rest may leave part of a shadow undrawn.
        body.DrawShadowSkewed(cx - ox(body, 0) - shift, cy - oy(body, 0), frame, kShadowLevel, skew,
                              FALSE);
        if (GameOptions.Smoothing)
            overlay.DrawShadowSkewed(cx - ox(overlay, 0) - shift, cy - oy(overlay, 0), frame,
                                     kOverlayShadowLevel, skew, FALSE);
    }
    // The body goes first and the overlay over it, in the body's palette; without smoothing the
    // overlay is left out, both here and in the shadow.
    body.DrawOwn(cx - ox(body, frame), cy - oy(body, frame), frame, shade, FALSE);
    if (GameOptions.Smoothing)
        overlay.Draw(cx - ox(overlay, frame), cy - oy(overlay, frame), frame, shade,
                     &body.Palette(), FALSE);
}

// The hit rectangle of a unit from its catalogue entry; empty without one.
RECT UnitHitRect(const CGameObject& o) {
    const CUnitDesc* d = GetUnitDesc(o.kind);
    if (!d)
        return RECT{0, 0, 0, 0};
    // Moves the selection box from catalogue coordinates to the screen: the entry's centre lands
    // on the unit's, raised by the ground and by the unit's own height above it.
    const int dx = o.centreScreenX - d->centerX;
    const int dy = o.centreScreenY - d->centerY - o.groundHeight - o.height;
    return RECT{d->selectionX1 + dx, d->selectionY1 + dy, d->selectionX2 + dx, d->selectionY2 + dy};
}

RECT StructureHitRect(const CGameObject& o, int height) {
    const CStructureSpriteFile* d = GetStructureDesc(o.kind);
    if (!d)
        return RECT{0, 0, 0, 0};
    const int dx = kCell * o.viewLeft;
    // A picture taller than its footprint begins above it: with viewTop 5, tileHeight 2 and
    // fullHeight 4 the box is measured from row 3, that is from pixel 96 less the ground height.
    const int dy = kCell * (o.viewTop + d->tileHeight - d->fullHeight) - height;
    return RECT{d->selectionX1 + dx, d->selectionY1 + dy, d->selectionX2 + dx, d->selectionY2 + dy};
}

// A structure without a catalogue entry counts as not flat and so is drawn in the upright pass.
bool IsFlat(const CGameObject& o) {
    const CStructureSpriteFile* d = GetStructureDesc(o.kind);
    return d && d->flat;
}

// The units, structures, decorations and markers of the map, in the order that lets nearer
// things cover farther ones.
void DrawObjects(CBattleView& view, const CTerrainMap& map) {
    const auto& layers = view.layers;
    // A negative cell index reads as an empty cell, so the passes need no check of their own
    // before looking for an object.
    auto at = [&](int layer, int i) {
        return i < 0 ? nullptr : layers[static_cast<size_t>(layer)][static_cast<size_t>(i)];
    };
    auto shadeOf = [&](int i) { return int(view.cellShade[static_cast<size_t>(i)]); };
    auto heightOf = [&](int x, int y) {
        const int i = view.HeightIndex(x, y);
        return i < 0 ? 0 : view.cellHeight[static_cast<size_t>(i)];
    };
    auto seen = [](const CGameObject* o) { return o && o->fogState == 0; };
    // Structures pass this weaker test than units do: one that is known but not in sight is still
    // drawn, though it gets no hit rectangle.
    auto known = [](const CGameObject* o) { return o && o->fogState < 2; };
    // An invisible unit is left out altogether, hit rectangle included, unless its owner's sight
    // is shared with the player.
    auto unitShown = [&](const CGameObject* o) {
        return seen(o) && (o->FindEffect(kEffectInvisible) < 0 || o->OwnerSharesSight());
    };
    auto markerY = [&](int i) {
        return (view.cellTop[static_cast<size_t>(i)] + view.cellBottom[static_cast<size_t>(i)]) / 2;
    };

    const double slope = std::tan(map.ShadowSlope());

    // The hit list is rebuilt along with the picture, its entries in drawing order. The passes
    // visit the whole range of cells whatever the clipping rectangle, so painting one small area
    // still yields the rectangles of the whole view.
    view.ClearHitList();
    // Structure shadows are finished before the first body is drawn, so that none of them darkens
    // a neighbouring structure.
    if (Shadows)
        ForEachCell(view, [&](int x, int y, int i) {
            if (CGameObject* s = at(LayerStructures, i); known(s))
                s->DrawShadow(x, y, heightOf(x, y));
        });
    // Flat structures form a layer of their own under the fallen, the sacks and the units,
    // whichever row those stand in.
    ForEachCell(view, [&](int x, int y, int i) {
        if (CGameObject* s = at(LayerStructures, i); known(s) && IsFlat(*s)) {
            s->DrawBody(x, y, shadeOf(i));
            if (seen(s))
                view.AddHitRect(StructureHitRect(*s, heightOf(x, y)), s->id);
        }
    });
    ForEachCell(view, [&](int x, int y, int i) {
        for (int layer : {int(LayerFallen), int(LayerSacks)})
            if (CGameObject* o = at(layer, i); seen(o)) {
                if (Shadows)
                    o->DrawShadow(x, y, shadeOf(i));
                o->DrawBody(x, y, shadeOf(i));
            }
    });

    // Everything upright shares this one pass. Split up by kind, all units would lie over all
    // structures, instead of the lower row covering the upper one.
    ForEachCell(view, [&](int x, int y, int i) {
        const int X = view.originX + x, Y = view.originY + y;
        const int height = heightOf(x, y);
        if (CGameObject* s = at(LayerStructures, i); known(s) && !IsFlat(*s)) {
            s->DrawBody(x, y, shadeOf(i));
            if (seen(s))
                view.AddHitRect(StructureHitRect(*s, height), s->id);
        }
        if (CGameObject* u = at(LayerWalking, i); unitShown(u)) {
            view.AddHitRect(UnitHitRect(*u), u->id);
            if (Shadows)
                u->DrawShadow(x, y, shadeOf(i));
            u->DrawBody(x, y, shadeOf(i));
        }
        // X goes in the low byte and Y in the high one: cell (5, 3) gives 773. Cells beyond the
        // map would wrap to the key of another cell, so the lookups below are made only when onMap
        // holds.
        const WORD key = static_cast<WORD>((X & 0xFF) | (Y & 0xFF) << 8);
        const bool onMap = map.Contains(X, Y);
        const int* flash = onMap ? view.flashCells.Find(key) : nullptr;
        // The splash needs a water tile, classes 8 to 11. Each sprite frame lasts two steps of the
        // flash's age, so ages 0 to 17 show frames 0 to 8.
        if (flash && Lighting && *flash < kSplashAge && TerrainClassOf(map.Tile(X, Y)) >= 8 &&
            TerrainClassOf(map.Tile(X, Y)) <= 11)
            DrawEffectSprite(kSpriteSplash, *flash / 2, kCell * x + 16, kCell * y + 16 - height);
        // Map objects are numbered from 1, with 0 for none, hence the subtraction before the
        // catalogue lookup.
        if (const BYTE c = map.MapObject(X, Y); c != 0) {
            const CObjectDesc* entry = GetObjectDesc(c - 1);
            if (entry && !view.IsDecorationHidden(*entry, x, y, height)) {
                DrawDecoration(view, *entry, x, y, height, shadeOf(i), slope);
                if (flash)
                    DrawEffectSprite(kSpriteFire, *flash / 2, kCell * x + 16,
                                     kCell * y + 16 - height);
            }
        }
        // Markers in sight are drawn inside the pass, so things in later cells can cover them.
        // Those out of sight wait for the separate loop below.
        if (const DWORD* flags = onMap ? view.cellMarks.Find(key) : nullptr;
            flags && view.FogClassAt(X, Y) == TileSightBits)
            view.DrawCellMarker(kCell * x + 16, markerY(i), *flags, 1);
    });
    Breathe();

    // Shadows of flying units come after the whole ground pass, so they fall on structures and
    // walking units as well as on the terrain.
    if (Shadows)
        ForEachCell(view, [&](int x, int y, int i) {
            if (CGameObject* f = at(LayerFlying, i); seen(f))
                f->DrawShadow(x, y, heightOf(x, y));
        });
    view.Projectiles().ForEach(
        [](WORD, const std::unique_ptr<CGameObject>& p) { p->DrawBody(0, 0, 0); });
    // Here the marker is told that its cell is out of sight, which selects the other set of
    // sprites. They lie over everything on the ground but still under the flying units.
    for (int y = 0; y < view.viewHeight + kRowsBelow; ++y)
        for (int x = 0; x < view.viewWidth; ++x) {
            const int X = view.originX + x, Y = view.originY + y;
            if (!map.Contains(X, Y))
                continue;
            const DWORD* flags = view.cellMarks.Find(static_cast<WORD>(X | Y << 8));
            if (flags && view.FogClassAt(X, Y) != TileSightBits)
                view.DrawCellMarker(kCell * x + 16, markerY(view.CellIndex(x, y)), *flags, 0);
        }
    ForEachCell(view, [&](int x, int y, int i) {
        if (CGameObject* f = at(LayerFlying, i); unitShown(f)) {
            view.AddHitRect(UnitHitRect(*f), f->id);
            f->DrawBody(x, y, shadeOf(i));
        }
    });
    // Overlays come last so that no body covers them. A selected object gets one whatever its fog
    // state, while ShowAllHitPoints adds only units that are in sight.
    ForEachCell(view, [&](int x, int y, int i) {
        const int height = heightOf(x, y);
        if (CGameObject* s = at(LayerStructures, i); s && s->selected)
            s->DrawOverlay(x, y, height);
        for (int layer : {int(LayerWalking), int(LayerFlying)})
            if (CGameObject* u = at(layer, i);
                u && (u->selected || (view.ShowAllHitPoints && seen(u))))
                u->DrawOverlay(x, y, height);
    });
    Breathe();
}

// The fog over the map, column by column in runs of cells with the same fog at their corners.
void DrawFogOverlay(const CBattleView& view) {
    auto fog = [&](int x, int y) {
        return view.fogTable[static_cast<size_t>(view.VertexIndex(x, y))];
    };
    auto vy = [&](int x, int y) {
        return view.vertexY[static_cast<size_t>(view.VertexIndex(x, y))];
    };
    const int last = view.viewHeight + kRowsBelow - 1;
    for (int x = 0; x < view.viewWidth; ++x) {
        for (int y = 0; y <= last;) {
            const int a = fog(x, y), b = fog(x + 1, y);
            int end = y;
            // A run takes in the next cell only if both that cell's upper and lower corners match
            // a and b. With 0 in rows 0 to 5 and 8 in row 6, the run covers cells 0 to 4, and cell
            // 5 is shaded alone as the transition. Stopping at last keeps end + 2 within the
            // corner row that a single last cell reads anyway.
            while (end < last && a == fog(x, end + 1) && b == fog(x + 1, end + 1) &&
                   a == fog(x, end + 2) && b == fog(x + 1, end + 2))
                ++end;
            const int c = fog(x, end + 1), d = fog(x + 1, end + 1);
            const int px = kCell * x;
            const int y00 = vy(x, y), y10 = vy(x + 1, y), y01 = vy(x, end + 1),
                      y11 = vy(x + 1, end + 1);
            const bool flat = y00 == y10 && y01 == y11;
            const bool same = a == b && a == c && a == d;
            if (same && a == 0) {
                // In sight: nothing over it.
            } else if (same && a == kFogUnexplored) {
                if (flat)
                    FillCellBlack(px, y00, y01);
                else
                    FillSlopedCellBlack(px, px + kCell, y00, y10, y01, y11);
            } else if (same && a == kFogExplored) {
                if (flat)
                    HalveCell(px, y00, y01);
                else
                    HalveSlopedCell(px, px + kCell, y00, y10, y01, y11);
            } else if (flat && y01 == y00 + kCell) {
                // The plain routine gets no lower edge, so it serves only a level area exactly 32
                // pixels high. A level cell squeezed to 64..90 by the relief, or a longer run,
                // goes to the sloped routine, which is given all the corner heights.
                ShadeCell(px, y00, a, b, c, d);
            } else {
                ShadeSlopedCell(px, px + kCell, y00, y10, y01, y11, a, b, c, d);
            }
            y = end + 1;
        }
    }
}

} // namespace

// --- The frame

void CBattleView::DrawTerrainIn3D() {
    const int w = viewWidth, h = viewHeight;
    D3DTerrainPlanes planes;
    planes.width = m_terrain->width;
    planes.height = m_terrain->height;
    planes.tiles = m_terrain->tiles.data();
    planes.heights = m_terrain->heights.data();
    planes.shade = m_terrain->shade.data();
    planes.frameCounter = frameCounter;
    // This rectangle counts map cells, not pixels.
    const RECT cells{originX, originY, originX + w, originY + h};
    D3DView->BuildTerrainMesh(&cells, &planes, lightTable.data());
    D3DView->ClearViewport();
    D3DView->RenderScene();
    // The rendered picture is the cache, from its corner.
    Copy3DSurfaceToWork(kCell * w, kCell * h);
    // The picture starts at the cache's corner, so a ring offset left from scrolling would make
    // the later copy begin in the wrong place.
    ringX = ringY = 0;
}

bool CBattleView::DrawDue() const {
    if (BattleFlags() != BattleShown || !m_terrain || viewWidth <= 0 || viewHeight <= 0)
        return true; // DrawFrame draws nothing
    // DrawFrame stores both values when it starts, so an interface change counted while it draws
    // makes another frame due.
    if (frameCounter != drawnFrame || InterfaceChanges() != drawnChanges)
        return true;
    if (FullRedraw || forceFullDirty || pendingScrollX != 0 || pendingScrollY != 0 ||
        originX != lastOriginX || originY != lastOriginY)
        return true;
    // The numbers go by the millisecond clock; the frame rate counts the frames; the 3D view
    // renders the map area every frame.
    if (!damageNumbers.empty() || showFrameRate || ((DisplayFlags & DisplayFlagD3DView) && D3DView))
        return true;
    const CVisualObject* side = FindChild(SidePanelId);
    const CVisualObject* bar = FindChild(BottomBarId);
    // This sum must be formed exactly as the signature in DrawFrame. It differs when a panel comes
    // or goes or when the number of messages changes; otherwise each call would report a frame
    // due.
    return reinterpret_cast<std::uintptr_t>(side) + reinterpret_cast<std::uintptr_t>(bar) +
               MessageLog.Count() !=
           panelSignature;
}

void CBattleView::DrawFrame() {
    if (BattleFlags() != BattleShown || !m_terrain || viewWidth <= 0 || viewHeight <= 0)
        return;
    drawnFrame = frameCounter;
    drawnChanges = InterfaceChanges();
    ++drawCounter;
    const RECT V = m_rect;
    const int w = viewWidth, h = viewHeight;
    UpdateAmbientSound();

    // A scroll by half the view or more draws the terrain whole: with 20 columns that starts at
    // 10.
    if (std::abs(pendingScrollX) >= w / 2 || std::abs(pendingScrollY) >= h / 2)
        FullRedraw = 1;
    const int scrollX = pendingScrollX, scrollY = pendingScrollY;
    originX += scrollX;
    originY += scrollY;
    // Comparing with the last origin also catches a view that was moved by setting the origin
    // directly, with no scroll pending.
    const bool moved = originX != lastOriginX || originY != lastOriginY;

    ComputeVertexGeometry();
    UpdateVisibility();
    dirtyRect = Intersect(dirtyRect, V);
    if (moved)
        dirtyRect = V;
    // A full redraw (after a dialog over the view, for one) presents the whole view.
    const bool wholeAsked = forceFullDirty != 0;
    // The flag is cleared here, which is why wholeAsked has taken its value first for the test of
    // rest below. FullRedraw stays set until the end of the frame because the terrain step still
    // reads it.
    if (forceFullDirty || FullRedraw) {
        dirtyRect = V;
        forceFullDirty = 0;
    }

    bool animationStep = false;
    // A step comes every fourth frame at the earliest: after one at frame 100 the next is at 104.
    if (frameCounter - lastAnimationFrame > 3) {
        animationStep = true;
        lastAnimationFrame = frameCounter;
    }

    const CVisualObject* side = FindChild(SidePanelId);
    const CVisualObject* bar = FindChild(BottomBarId);
    const RECT panels = Union(side ? RECT(side->Rect()) : RECT{0, 0, 0, 0},
                              bar ? RECT(bar->Rect()) : RECT{0, 0, 0, 0});
    const std::uintptr_t signature = reinterpret_cast<std::uintptr_t>(side) +
                                     reinterpret_cast<std::uintptr_t>(bar) + MessageLog.Count();
    if (signature != panelSignature)
        dirtyRect = V;

    terrainStrips.clear();
    const bool scrolled = scrollX != 0 || scrollY != 0;
    const bool terrainView = (DisplayFlags & DisplayFlagD3DView) && D3DView;
    // The view renders the whole map area every frame.
    if (terrainView)
        dirtyRect = V;
    if (!terrainView) {
        MousePointer.Update();
        LockWorkSurface();
        RECT clip;
        GetClipRect(&clip);
        auto draw = [&](const TerrainStrip& strip) {
            SetClipRect(&strip.rect);
            if (strip.waterOnly)
                DrawWaterCells(strip.rowShift);
            else
                DrawTerrainStrip(strip.rowShift);
            terrainStrips.push_back(strip);
        };
        if (!FullRedraw && !scrolled) {
            if (animationStep && Animation) {
                // The cache wraps round at ringY, so its water is drawn in two parts. With h = 15
                // and ringY = 4, cache rows 4 to 14 are drawn unshifted and rows 0 to 3 with a
                // shift of -15.
                draw({{0, kCell * ringY, kCell * w, kCell * h}, 0, true});
                if (ringY > 0)
                    draw({{0, 0, kCell * w, kCell * ringY}, -h, true});
            }
        } else if (!FullRedraw) {
            for (const TerrainStrip& strip : ScrollStrips(ringX, ringY, scrollX, scrollY, w, h))
                draw(strip);
        } else {
            // Drawing everything anew lets the ring start again at the corner, so one strip covers
            // the whole cache.
            ringX = ringY = 0;
            const RECT all{0, 0, kCell * w, kCell * h};
            SetClipRect(&all);
            DrawTerrainAll();
            terrainStrips.push_back({all, 0, false});
        }
        SetClipRect(&clip);
        UnlockWorkSurface();
    } else {
        MousePointer.Update();
        DrawTerrainIn3D();
    }

    // At rest (the view where it was, nothing asked to be drawn whole) only the areas of the
    // cells whose picture changed are drawn again; none when nothing changed. While missiles
    // fly, damage numbers show or the frame rate is shown every frame is drawn whole and no
    // keys are worked out, so the first frame after them draws whole too.
    const bool keyed =
        !terrainView && m_projectiles.Size() == 0 && damageNumbers.empty() && !showFrameRate;
    const bool rest =
        keyed && !moved && !scrolled && !FullRedraw && !wholeAsked && signature == panelSignature;
    CStepAreas areas;
    bool partial = false;
    if (keyed) {
        // The order matters: the new keys are worked out, compared with those last drawn, and only
        // then stored as the drawn ones. Stored earlier, they would match themselves and no change
        // would be found.
        ComputeCellPictures();
        partial = rest && RestAreas(areas);
        // A scene that changed at rest (the selection, which the frame strip shows; the light;
        // the message log) is drawn whole, not only where the objects marked it.
        if (rest && sceneKey != drawnSceneKey)
            dirtyRect = V;
        drawnCellPictures = cellPictures;
        drawnFogColumns = fogColumns;
        drawnSceneKey = sceneKey;
    } else {
        // With the list empty, its size no longer matches, so RestAreas refuses the next keyed
        // frame.
        drawnCellPictures.clear();
    }

    const CInterfaceArt& art = InterfaceArt;
    const bool commandBar = selectionFlags != 0 && SelectedCount() > 0 &&
                            !(selectionFlags & (SelectionForeign | SelectionStructures));
    // The map under the clipping rectangle: the terrain cache, the lit cells, the objects, the
    // fog and the frame strip. The back buffer is left locked.
    auto paintMap = [&] {
        // The caller sets the clipping rectangle beforehand. It is kept here so that it can be set
        // again once the back buffer has been locked.
        RECT clip;
        GetClipRect(&clip);
        paintedPixels += static_cast<long long>(std::max<LONG>(0, clip.right - clip.left)) *
                         std::max<LONG>(0, clip.bottom - clip.top);
        MousePointer.Update();
        // The cache is copied while the back buffer is unlocked; the lock is taken only
        // afterwards, for the drawing on top.
        CopyWorkRectToBackBuffer(ringX, ringY, kCell * w, kCell * h);
        MousePointer.Update();
        LockBackBuffer();
        SetClipRect(&clip);
        if (lightWrites > 0 && Lighting)
            DrawLitCells();
        DrawObjects(*this, *m_terrain);
        DrawFogOverlay(*this);
        Breathe();

        // The frame strip at the right edge.
        if (side && bar) {
            FillRect(V.right - kStripFill, bar->Rect().top + 2, V.right, side->Rect().bottom, 0);
            FillRect(V.left, bar->Rect().bottom, V.right, bar->Rect().bottom + 4, 0);
        } else if (bar) {
            FillRect(V.right - kStripFill, bar->Rect().top + 2, V.right, V.bottom, 0);
        } else if (side && ScreenWidth == 800) {
            FillRect(V.right - kStripFill, side->Rect().top + 2, V.right, V.bottom, 0);
        }
        const LONG sx = V.right - kStripWidth;
        Draw64k(art.crystalL.get(), sx, V.top);
        Draw64k(commandBar ? art.commandBarL.get() : art.headsL.get(), sx, V.top + kCrystalHeight);
        Draw64k(infoPictureMode ? art.humanBackL.get() : art.textBackL.get(), sx,
                V.top + kTextBackTop);
        // Screens over 480 high need more pictures to carry the strip down: one up to 600, and
        // above that another with a second text background right beneath it.
        if (ScreenHeight > 480 && ScreenHeight <= 600) {
            Draw64k(art.extra800l.get(), sx, V.top + kExtraTop);
        } else if (ScreenHeight > 600 && art.extra1024l) {
            Draw64k(art.extra1024l.get(), sx, V.top + kExtraTop);
            Draw64k(art.textBackL.get(), sx, V.top + kExtraTop + art.extra1024l->GetHeight(0));
        }
    };

    RECT saved;
    GetClipRect(&saved);
    if (partial) {
        // Emptied so that the presenting below shows only the panels and the collected areas.
        dirtyRect = RECT{0, 0, 0, 0};
        for (const RECT& area : areas.Areas()) {
            SetClipRect(&area);
            paintMap();
            SetClipRect(&area);
            MessageLog.Draw();
            // paintMap leaves the buffer locked but begins with a copy that needs it unlocked, so
            // each round has to release it.
            UnlockBackBuffer();
        }
        SetClipRect(&saved);
        // Locked again so that both branches reach the code below in the same state, even when
        // there was no area to paint.
        LockBackBuffer();
    } else {
        SetClipRect(&dirtyRect);
        paintMap();
    }

    SetClipRect(&V);
    // The areas have already drawn their part of the log, and a partial frame has no damage
    // numbers, as any of them rules it out.
    if (!partial) {
        DrawDamageNumbers(damageNumbers, *this);
        MessageLog.Draw();
    }

    ++fpsFrames;
    const DWORD now = GetTickCount();
    // The first frame only starts the clock, so its time step is 0.
    if (!fpsStarted) {
        fpsLastTime = now;
        fpsStarted = true;
    }
    fpsMilliseconds += now - fpsLastTime;
    fpsLastTime = now;
    // After 31 frames in 1010 ms the rate is 31 * 1000 / 1010, about 30.7, and the 10 ms left over
    // count towards the next second.
    if (fpsMilliseconds > 1000) {
        framesPerSecond = fpsFrames * 1000.0 / fpsMilliseconds;
        fpsMilliseconds -= 1000;
        fpsFrames = 0;
    }
    const RECT fpsBox{V.right - kFpsLeft, 0, V.right - kFpsRight, kFpsHeight};
    if (showFrameRate) {
        FillRect(fpsBox.left, fpsBox.top, fpsBox.right, fpsBox.bottom,
                 PixelFormat.MakePixel(kFpsGrey, kFpsGrey, kFpsGrey));
        if (Font2) {
            char text[32];
            std::snprintf(text, sizeof text, "%3.1f fps", framesPerSecond);
            Font2->DrawTextShadow(V.right - kFpsTextRight, V.top, text, TextRight, TextRampWhite,
                                  1);
        }
    }

    // The child controls are drawn after the map and under the caller's clipping rectangle, while
    // the buffer is still locked. It has to be released before anything is presented.
    SetClipRect(&saved);
    CVisualObject::Draw();
    UnlockBackBuffer();
    UpdateCursor();

    // With the panels as they were, they are presented apart and cut from the dirty rectangle
    // where possible, to avoid showing them twice. After a change the dirty rectangle is the whole
    // view, and nothing is cut from it.
    if (signature == panelSignature) {
        dirtyRect = Subtract(dirtyRect, panels);
        if (!Empty(panels))
            ::PresentRect(&panels);
    }
    panelSignature = signature;
    if (!Empty(dirtyRect))
        ::PresentRect(&dirtyRect);
    // The areas in one present, with the pointer's new frame when it is yet to be shown.
    if (partial)
        areas.Present();
    if (showFrameRate)
        ::PresentRect(&fpsBox);

    // The requests are dropped only now that the frame has met them. The stored origin is what the
    // next frame compares with to tell whether the view moved.
    FullRedraw = 0;
    pendingScrollX = pendingScrollY = 0;
    lastOriginX = originX;
    lastOriginY = originY;
}
