/*
 * Draws structures, bridges and sacks with their shadows, and gives structures a health bar, a
 * minimap block, light and a fog state. A structure's picture is cut into cell-sized tiles:
 * TilesAt finds the tiles shown at a view cell, FrameOfTile picks the frame of each, and DrawTiles
 * or DrawShadow paints them. Desc is enough for sizes and timing, while painting goes through
 * Ready, which loads the pictures first. UpdateFog sets the fogState that lets Tick advance the
 * animation. Sacks use no tiles and are painted as one frame around their screen centre.
 */
#include "battle/structure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battle/battleview.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/draw.h"
#include "shell/settings.h"

// No serialisation: the schema of a class that is never written.
const CRuntimeClass CStructure::Class = {"CStructure", static_cast<int>(sizeof(CStructure)), 0xFFFF,
                                         nullptr, &CGameObject::Class};
const CRuntimeClass CBridge::Class = {"CBridge", static_cast<int>(sizeof(CBridge)), 0xFFFF, nullptr,
                                      &CStructure::Class};
const CRuntimeClass CVerticalWoodenBridge::Class = {"CVerticalWoodenBridge",
                                                    static_cast<int>(sizeof(CVerticalWoodenBridge)),
                                                    0xFFFF, nullptr, &CBridge::Class};
const CRuntimeClass CBackPack::Class = {"CBackPack", static_cast<int>(sizeof(CBackPack)), 0xFFFF,
                                        nullptr, &CGameObject::Class};

namespace {

// Side of a cell in pixels. Map positions are finer, 256 units to a cell, hence the shifts by 8 in
// DrawOnMinimap.
constexpr int kCell = 32;
// A footprint side the catalogue may give; larger values are cut to it.
constexpr int kMaxSide = 64;
// Shade rows of the shadows: the body's and its overlay's.
constexpr LONG kShadowLevel = 8;
constexpr LONG kOverlayShadowLevel = 4;
// The light of a structure without a pulse; the pulse swings around it.
constexpr int kSteadyLight = 32;
constexpr int kBrightest = 0;
constexpr int kDarkest = 254;
// The health bar's marks: the top-left corner of the selection-mark picture.
constexpr int kMarkSize = 4;
// Colour levels of the bar.
constexpr int kBright = 255;
constexpr int kMedium = 192;
constexpr int kDark = 128;
// The light level of minimap blocks, and the owner's colour in the player palette.
constexpr LONG kMinimapLevel = 8;
constexpr int kLargestMinimapShift = 15;
// A sack's picture stands this much above the cell's centre.
constexpr int kSackLift = 4;

int Side(int v) {
    // A zero or negative side becomes 1, so no footprint is empty.
    return std::clamp(v, 1, kMaxSide);
}

// The footprint of an entry and its full height (at least the footprint's).
struct Shape {
    // These sides also serve a kind without a catalogue entry, which counts as a single cell.
    int w = 1, h = 1, f = 1;
};

// The full height is never below the footprint's, so f - h, the rows rising above the footprint,
// cannot be negative. A footprint 3 wide and 2 high with full height 4 has 2 such rows.
Shape ShapeOf(const CStructureSpriteFile* d) {
    Shape s;
    if (d) {
        s.w = Side(d->tileWidth);
        s.h = Side(d->tileHeight);
        s.f = std::max(s.h, Side(d->fullHeight));
    }
    return s;
}

// The entry with its sets loaded, or null.
CStructureSpriteFile* Ready(int kind) {
    CStructureSpriteFile* d = GetStructureDesc(kind);
    if (!d)
        return nullptr;
    d->Load();
    // The sprites are tested again after loading, so callers may use them without a check of their
    // own.
    return d->sprites ? d : nullptr;
}

double SunSlope(const CTerrainMap* map) {
    // The tangent turns the angle into pixels of sideways shift per pixel of height; without a
    // map, shadows fall straight.
    return map ? std::tan(map->ShadowSlope()) : 0.0;
}

CGameObject::BarColour Hue(int r, int g, int b, int level) {
    // Scales each channel by level / 255: full red at level 192 gives 192.
    return {r * level / kBright, g * level / kBright, b * level / kBright};
}

bool HasFrame(const CSprite256& set, int frame) {
    // Also catches the -1 that FrameOfTile returns when a ruin's pictures cannot be loaded.
    return frame >= 0 && frame < set.FrameCount();
}

} // namespace

// --- CStructure

const CStructureSpriteFile* CStructure::Desc() const {
    return GetStructureDesc(kind);
}

int CStructure::GetWidthCells() const {
    return ShapeOf(Desc()).w;
}

int CStructure::GetHeightCells() const {
    return ShapeOf(Desc()).h;
}

int CStructure::RowsAbove() const {
    const Shape s = ShapeOf(Desc());
    return s.f - s.h;
}

void CStructure::RegisterInLayers() {
    RegisterInLayer(LayerStructures, this);
}

// Frames lie in the set as one whole picture of w * f tiles, then the animation phases with only
// their moving tiles, and the ruin as the last w * f frames. Tile numbers run row by row from the
// top left.
int CStructure::FrameOfTile(int i, int phase, bool ruined) const {
    const CStructureSpriteFile* d = Desc();
    const Shape s = ShapeOf(d);
    const int tiles = s.w * s.f;
    if (ruined) {
        // Only the ruin is counted from the end of the set, so only this case needs the pictures
        // loaded.
        const CStructureSpriteFile* loaded = Ready(kind);
        return loaded ? loaded->sprites->FrameCount() - tiles + i : -1;
    }
    // Phase 0 is the still picture. Tiles marked '-' or beyond the end of the mask keep their
    // still frame in the other phases too.
    if (phase > 0 && d && d->animMask && i < static_cast<int>(d->animMask->size()) &&
        (*d->animMask)[static_cast<size_t>(i)] != '-') {
        const auto begin = d->animMask->begin();
        const int before =
            static_cast<int>(std::count_if(begin, begin + i, [](char c) { return c != '-'; }));
        // With 4 tiles, the mask "-x-x" and 2 animated tiles, tile 3 in phase 2 has one moving
        // tile before it, giving 4 + 1 * 2 + 1 = 7.
        return tiles + (phase - 1) * d->animatedTiles + before;
    }
    return i;
}

// The arguments a and b are a cell of the view. Cells outside the footprint give no tiles; the
// rows that rise above it come with the footprint's top row.
std::vector<CStructure::Tile> CStructure::TilesAt(int a, int b, bool shadow) const {
    std::vector<Tile> tiles;
    const CStructureSpriteFile* d = Desc();
    if (!d || !view)
        return tiles;
    const Shape s = ShapeOf(d);
    const int col = view->originX + a - cellX;
    const int rowRel = view->originY + b - cellY;
    if (col < 0 || col >= s.w || rowRel < 0 || rowRel >= s.h)
        return tiles;
    int phase = 0;
    if (!d->sequence.empty() && Animation) {
        const int n = static_cast<int>(d->sequence.size());
        // The double remainder keeps the index in range for a negative frame as well: -1 of 4
        // becomes 3.
        phase = static_cast<int>(d->sequence[static_cast<size_t>((frame % n + n) % n)]);
    }
    // The body of an indestructible structure stays whole at zero hit points; the shadow does not
    // look at that flag.
    const bool ruined = hitPoints <= 0 && (shadow || !d->indestructible);
    // With footprint height 2 and full height 4, the top footprint row yields picture rows 2, 1
    // and 0, each 32 pixels higher than the last, and the next footprint row yields only row 3.
    const int first = rowRel == 0 ? s.f - s.h : rowRel - s.h + s.f;
    const int last = rowRel == 0 ? 0 : first;
    int y = b * kCell - groundHeight - height;
    for (int r = first; r >= last; --r, y -= kCell)
        tiles.push_back({FrameOfTile(r * s.w + col, phase, ruined), y, r});
    return tiles;
}

void CStructure::DrawTiles(int a, const std::vector<Tile>& tiles, int light) const {
    const CStructureSpriteFile* d = Ready(kind);
    if (!d)
        return;
    for (const Tile& t : tiles) {
        if (!HasFrame(*d->sprites, t.frame))
            continue;
        d->sprites->DrawOwn(a * kCell, t.y, t.frame, light, FALSE);
        // The overlay has the same frame numbers as the body and is drawn in the body's palette,
        // on top of it.
        if (GameOptions.Smoothing && d->shadows && HasFrame(*d->shadows, t.frame))
            d->shadows->Draw(a * kCell, t.y, t.frame, light, &d->sprites->Palette(), FALSE);
    }
}

void CStructure::DrawBody(int a, int b, int light) {
    DrawTiles(a, TilesAt(a, b, false), light);
}

void CStructure::DrawShadow(int a, int b, int) {
    const CStructureSpriteFile* d = Ready(kind);
    if (!d)
        return;
    const Shape s = ShapeOf(d);
    const double slope = SunSlope(Terrain());
    // The skew is passed in 16.16 fixed point: a slope of 0.5 becomes 32768.
    const LONG skew = static_cast<LONG>(slope * 65536.0);
    for (const Tile& t : TilesAt(a, b, true)) {
        // Each tile row is skewed by itself, so higher rows must start further along for the
        // pieces to join. With slope 0.5, full height 4 and shadowY 0, row 3 shifts by 16 pixels
        // and row 0 by 64.
        const int x = a * kCell + static_cast<int>(slope * ((s.f - t.row) * kCell - d->shadowY));
        if (HasFrame(*d->sprites, t.frame))
            d->sprites->DrawShadowSkewed(x, t.y, t.frame, kShadowLevel, skew, FALSE);
        if (GameOptions.Smoothing && d->shadows && HasFrame(*d->shadows, t.frame))
            d->shadows->DrawShadowSkewed(x, t.y, t.frame, kOverlayShadowLevel, skew, FALSE);
    }
}

void CStructure::DrawOverlay(int a, int b, int) {
    const CStructureSpriteFile* d = Desc();
    // The call comes per cell, but the bar belongs to the whole structure, so it is drawn only for
    // the cell at viewLeft, viewTop.
    if (!d || !view || a != viewLeft || b != viewTop || d->indestructible)
        return;
    const int left = (cellX - view->originX) * kCell;
    const int y = (cellY - view->originY - RowsAbove()) * kCell + d->selectionY1 - groundHeight;
    const int x1 = left + d->selectionX1, x2 = left + d->selectionX2;
    if (const CBmp64k* ball = InterfaceArt.ball.get()) {
        ball->DrawRect(x1, y - 2, 0, 0, kMarkSize, kMarkSize);
        ball->DrawRect(x2 - kMarkSize, y - 2, 0, 0, kMarkSize, kMarkSize);
    }
    int length = 0;
    // The 8 leaves room for the two end marks of 4 pixels. A span of 104 pixels with 50 of 200 hit
    // points gives 50 * 96 / 200 = 24.
    if (maxHitPoints > 0)
        length = hitPoints * (x2 - x1 - 8) / maxHitPoints;
    // A structure with few hit points left still shows one pixel when the division rounds down to
    // nothing.
    if (length == 0 && hitPoints != 0)
        length = 1;
    int r = 0, g = kBright;
    // Red below a quarter, yellow below half, else green: of 200 hit points, 49 is red, 50 yellow
    // and 100 green.
    if (hitPoints < maxHitPoints / 4)
        r = kBright, g = 0;
    else if (hitPoints < maxHitPoints / 2)
        r = kBright;
    DrawBar(x1, x2, y, length, Hue(r, g, 0, kBright), Hue(r, g, 0, kMedium), Hue(r, g, 0, kDark));
}

void CStructure::DrawOnMinimap(int left, int top, int shift) {
    const int x = posX >> 8, y = posY >> 8;
    // Only the cell of the structure's position is tested, and it must have every sight bit; an
    // explored cell out of sight is not enough.
    if (SightBitsAt(x, y) != TileSightBits)
        return;
    const CPlayer* entry = view ? view->PlayerAt(owner) : nullptr;
    // A structure whose owner is not found takes the palette of colour 0.
    const CGamePalette* palette = GetHumanPalette(entry ? entry->colour : 0);
    const WORD* row = palette ? palette->Row(kMinimapLevel) : nullptr;
    if (!row)
        return;
    const WORD colour = row[PlayerRampColour];
    const int cx = x - CBattleView::MapBorder, cy = y - CBattleView::MapBorder;
    const int w = GetWidthCells(), h = GetHeightCells();
    // A negative shift halves the position but not the size: the block keeps one pixel per cell,
    // so even a structure of one cell gets a pixel.
    if (shift < 0) {
        const int px = left + (cx >> 1), py = top + (cy >> 1);
        FillRect(px, py, px + w, py + h, colour);
        return;
    }
    const int s = shift & 31;
    // Larger shifts draw nothing, which keeps the unit at 32768 pixels or less.
    if (s > kLargestMinimapShift)
        return;
    const int unit = 1 << s;
    const int px = left + cx * unit, py = top + cy * unit;
    FillRect(px, py, px + w * unit, py + h * unit, colour);
}

int CStructure::Tick() {
    const CStructureSpriteFile* d = Desc();
    const int n = d ? static_cast<int>(d->sequence.size()) : 0;
    // The frame advances whether or not Animation is on; TilesAt decides if the phase shows. Under
    // fog it stands still.
    if (n > 0 && fogState == 0)
        frame = ((frame + 1) % n + n) % n;
    return 1;
}

int CStructure::LightLevel() const {
    const CStructureSpriteFile* d = Desc();
    const int p = d ? d->lightPulse : 0;
    if (p <= 0 || !view)
        return kSteadyLight;
    const long long t = std::llabs(static_cast<long long>(view->frameCounter));
    const int inPulse = static_cast<int>(t % p);
    // A triangle wave that rises for p frames and falls for the next p. With p = 10 the level
    // climbs from 27 to 36 over frames 0 to 9, then drops from 37 to 28 over frames 10 to 19.
    const int level =
        t % (2LL * p) < p ? inPulse - p / 2 + kSteadyLight : p / 2 - inPulse + kSteadyLight;
    return std::clamp(level, kBrightest, kDarkest);
}

void CStructure::AddLight() {
    const CStructureSpriteFile* d = Desc();
    // A structure without hit points gives no light, nor does one whose entry has radius 0.
    if (!Lighting || !d || d->lightRadius == 0 || hitPoints <= 0 || !view)
        return;
    const int radius = d->lightRadius;
    const BYTE level = static_cast<BYTE>(LightLevel());
    // Only the view's vertex window is written: x from -3 to w + 3, y from -3 to h + 7.
    const int x0 = std::max(viewLeft - (radius - 1), -3);
    // The right and bottom bounds reach one vertex further than the left and top: radius 1 covers
    // viewLeft to viewRight + 1.
    const int x1 = std::min(viewRight + radius, view->viewWidth + 3);
    const int y0 = std::max(viewTop - (radius - 1), -3);
    const int y1 = std::min(viewBottom + radius, view->viewHeight + 7);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const int i = view->VertexIndex(x, y);
            // The level is stored, not added, so where two lights overlap the one written later
            // stands.
            if (i >= 0 && static_cast<size_t>(i) < view->lightTable.size())
                view->lightTable[static_cast<size_t>(i)] = level;
        }
    ++view->lightWrites;
    view->MergeDirty(RECT{(viewLeft - 2) * kCell, (viewTop - 2) * kCell, (viewRight + 3) * kCell,
                          (viewBottom + 3) * kCell});
}

// Sets fogState to 0 when any cell is in full sight, 1 when some cell was at least explored, and 2
// otherwise. Returns 1 only when the fog took away the selection.
int CStructure::UpdateFog() {
    if (OwnerSharesSight()) {
        fogState = 0;
        return 0;
    }
    const int w = GetWidthCells(), h = GetHeightCells();
    const int above = RowsAbove();
    bool explored = false;
    fogState = 2;
    // Rows above the footprint count too, so a tall structure shows when only its upper part is in
    // sight. The test of fogState ends the outer loop, since the break leaves only the inner one.
    for (int r = -above; r < h && fogState != 0; ++r)
        for (int c = 0; c < w; ++c) {
            const WORD bits = SightBitsAt(cellX + c, cellY + r);
            if (bits == TileSightBits) {
                fogState = 0;
                break;
            }
            explored = explored || (bits & TileExplored);
        }
    if (fogState != 0)
        fogState = explored ? 1 : 2;
    // A structure that is not in sight cannot stay selected.
    if (fogState != 0 && selected) {
        selected = 0;
        dirty = 1;
        return 1;
    }
    return 0;
}

// --- CBridge

void CBridge::SetSize(int width, int height) {
    // The wooden bridge lays out its tiles over this size, not over the catalogue's footprint.
    bridgeWidth = width;
    bridgeHeight = height;
}

// Builds a bridge of any size from nine parts: corners, edges and middle. A bridge of 4 by 3 cells
// reads 0 1 1 2, then 3 4 4 5, then 6 7 7 8.
std::vector<CStructure::Tile> CVerticalWoodenBridge::TilesAt(int a, int b, bool) const {
    if (!view)
        return {};
    const int w = bridgeWidth, h = bridgeHeight;
    const int col = view->originX + a - cellX;
    const int row = view->originY + b - cellY;
    if (col < 0 || col >= w || row < 0 || row >= h)
        return {};
    int part;
    // The order of the tests settles narrow bridges: with one column the parts are 0, 3 and 6, and
    // with one row only 0, 1 and 2 occur.
    if (row == 0)
        part = col == 0 ? 0 : col == w - 1 ? 2 : 1;
    else if (col == 0)
        part = row == h - 1 ? 6 : 3;
    else if (row == h - 1)
        part = col == w - 1 ? 8 : 7;
    else if (col == w - 1)
        part = 5;
    else
        part = 4;
    // One tile per cell, with no rows above, phases or ruin; the part number is the frame itself.
    return {Tile{part, b * kCell - groundHeight - height, row}};
}

void CVerticalWoodenBridge::DrawBody(int a, int b, int light) {
    DrawTiles(a, TilesAt(a, b, false), light);
}

// --- CBackPack

void CBackPack::RegisterInLayers() {
    RegisterInLayer(LayerSacks, this);
}

void CBackPack::DrawBody(int, int, int light) {
    const CSprite256* body = InterfaceArt.backpackSprites.get();
    if (!body || body->FrameCount() == 0 || !HasFrame(*body, kind))
        return;
    // The kind picks the frame, but the size is taken from frame 0, so sacks of every kind are
    // placed alike.
    const int wf = body->GetWidth(0) / 2, hf = body->GetHeight(0) / 2;
    const int x = centreScreenX - wf, y = centreScreenY - groundHeight - hf - kSackLift;
    body->DrawOwn(x, y, kind, light, FALSE);
    const CSprite256* overlay = InterfaceArt.backpackOverlay.get();
    if (GameOptions.Smoothing && overlay && HasFrame(*overlay, kind))
        overlay->Draw(x, y, kind, light, &body->Palette(), FALSE);
}

void CBackPack::DrawShadow(int, int, int) {
    const CSprite256* body = InterfaceArt.backpackSprites.get();
    if (!body || body->FrameCount() == 0 || !HasFrame(*body, kind))
        return;
    const int wf = body->GetWidth(0) / 2, hf = body->GetHeight(0) / 2;
    const double slope = SunSlope(Terrain());
    const LONG skew = static_cast<LONG>(slope * 65536.0);
    // The shadow starts further left by the slope over half the height: 16 pixels at slope 0.5
    // move it by 8.
    const int x = centreScreenX - static_cast<int>(hf * slope) - wf;
    const int y = centreScreenY - groundHeight - hf - kSackLift;
    body->DrawShadowSkewed(x, y, kind, kShadowLevel, skew, FALSE);
    if (const CSprite256* overlay = InterfaceArt.backpackOverlay.get();
        overlay && HasFrame(*overlay, kind))
        overlay->DrawShadowSkewed(x, y, kind, kOverlayShadowLevel, skew, FALSE);
}
