// How a projectile looks: its body by kind (the lens bubble, the lightning's points, the
// falling star, the smoke trail of fireballs and iceballs) and the light it throws.
#include <algorithm>
#include <memory>

#include "battle/battleview.h"
#include "battle/framesprites.h"
#include "battle/projectile.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/lens.h"

namespace {

// Draws a projectile and lights the map around it from the state its last tick left, without
// changing the projectile. DrawBody chooses the picture by kind and sends sprite frames through
// DrawSetFrame, which drops frames the set lacks; bolts are drawn from effectPoints and smoke from
// trail. AddLight works apart from the drawing and reads the same frame and effectPoints, so light
// and picture keep step. Without a ready catalogue entry no body is drawn.
constexpr int kCell = 32;
// Lightning points are drawn from their sprite's corner this far up and left.
constexpr int kPointOffset = 8;
// Each colour of the chain lightning has this many frames.
constexpr int kChainFrames = 5;
// The falling star falls this far and 4 pixels a frame, then shows its landing frames.
constexpr int kStarLanding = 8;
constexpr int kStarDrop = 28;
constexpr int kStarFall = 4;

// Frame f of the entry's set with its top left at (x, y); frames it lacks are not drawn.
void DrawSetFrame(const CProjectileSpriteFile& desc, LONG frame, int x, int y, BOOL mirror) {
    const CSprite256& set = *desc.sprites;
    if (frame < 0 || frame >= set.FrameCount())
        return;
    // The shared palette serves sets without colours of their own; while it is missing, every set
    // is drawn with its own. Shadows belong to the first path alone, and a shadow set may be
    // shorter than its sprite set.
    if (desc.a16 || desc.ownPalette || !ProjectilePalettes[0]) {
        set.DrawOwn(x, y, frame, 0, mirror);
        if (desc.shadows && frame < desc.shadows->FrameCount())
            desc.shadows->DrawOwn(x, y, frame, 0, mirror);
    } else {
        set.Draw(x, y, frame, 0, ProjectilePalettes[0].get(), mirror);
    }
}

// The light of the explosion by its frame: radius and level.
struct Spot {
    int radius;
    int level;
};
Spot ExplosionLight(int frame) {
    // A short flash at frames 0 and 1, dark at 2 and 3, then a rise from 8 at frame 4 to 46 at
    // frames 9 and 10. Later frames give level 0 again.
    switch (frame) {
    case 0:
        return {1, 16};
    case 1:
        return {2, 8};
    case 4:
        return {3, 8};
    case 5:
        return {3, 16};
    case 6:
        return {3, 24};
    case 7:
        return {3, 32};
    case 8:
        return {3, 40};
    case 9:
    case 10:
        return {3, 46};
    default:
        return {3, 0};
    }
}

} // namespace

void CProjectile::DrawBody(int, int, int) {
    const CProjectileSpriteFile* desc = ReadyProjectile(kind);
    if (!desc)
        return;
    const int x0 = screenX - desc->width / 2;
    const int y0 = screenY - desc->height / 2 - height - groundHeight;
    // Turns the 16 directions by half a circle so that direction 8 is rotation 0. A flipping set
    // needs rotations 0 to 8 alone: direction 2 gives 10, which becomes rotation 6 mirrored.
    int t = (direction - 8) & 15;
    BOOL mirror = FALSE;
    if (desc->flip && t > 8) {
        t = 16 - t;
        mirror = TRUE;
    }
    // Frames lie rotation by rotation: with 5 phases, rotation 6 and frame 2 it is 5 * 6 + 2 = 32.
    // A set with one rotation uses the frame as it is.
    const int F = desc->rotationPhases == 1 ? frame : std::max(desc->phases, 0) * t + frame;
    switch (kind) {
    case ProjectileLens:
        if (LensTable)
            LensTable->Apply(screenX, screenY - height - groundHeight);
        return;
    // This kind has no body; its work is the spark count that Tick hands to the target.
    case 20:
        return;
    case ProjectileLightning:
        DrawBolts(ProjectileLightning, false);
        return;
    case ProjectileChainLightning:
        DrawBolts(ProjectileChainLightning, true);
        return;
    case ProjectileFallingStar:
        // Set frame 8 is the falling picture and the landing starts at set frame 0. Frame 1 is
        // drawn 24 pixels above the spot and frame 7 right on it, so the landing follows without a
        // jump.
        if (frame >= kStarLanding)
            DrawSetFrame(*desc, frame - kStarLanding, x0, y0, FALSE);
        else
            DrawSetFrame(*desc, kStarLanding, x0, y0 + frame * kStarFall - kStarDrop, FALSE);
        return;
    case ProjectileStanding:
        DrawSetFrame(*desc, frame, x0, y0, FALSE);
        return;
    default:
        DrawSetFrame(*desc, F, x0, y0, mirror);
        if (kind == ProjectileFireball || kind == ProjectileIceball)
            DrawTrail();
        return;
    }
}

void CProjectile::DrawBolts(int kindOfSet, bool bySprite) const {
    const CProjectileSpriteFile* desc = ReadyProjectile(kindOfSet);
    if (!desc)
        return;
    for (const CEffectPoint& p : effectPoints)
        DrawSetFrame(*desc, frame + (bySprite ? kChainFrames * p.sprite : 0), p.x - kPointOffset,
                     p.y - kPointOffset, FALSE);
}

void CProjectile::DrawTrail() const {
    const CA16* smoke = SmokeSprites[kind == ProjectileFireball ? 0 : 1].get();
    if (!smoke || !view)
        return;
    for (size_t k = 0; k < trail.size(); ++k) {
        const LONG f = static_cast<LONG>(k);
        // The index is the frame, so the oldest puff has frame 0 and each puff moves down a frame
        // when a full trail drops its first. A smoke set with fewer frames cuts off the newest
        // puffs.
        if (f >= smoke->FrameCount())
            break;
        const int x = static_cast<int>(trail[k] & 0xFFFF), y = static_cast<int>(trail[k] >> 16);
        // 256 units to a cell of 32 pixels makes 8 units a pixel: 1408 >> 3 is 176, or 5.5 cells.
        // The heights are the projectile's present ones, as the trail keeps x and y alone.
        const int cx = (x >> 3) - view->originX * kCell;
        const int cy = (y >> 3) - view->originY * kCell - groundHeight - height;
        smoke->DrawOwn(cx - smoke->GetWidth(f) / 2, cy - smoke->GetHeight(f) / 2, f, 0, FALSE);
    }
}

void CProjectile::AddLight() {
    if (!view)
        return;
    CBattleView& v = *view;
    switch (kind) {
    case ProjectileFireball:
        v.AddLightSpot(cellX, cellY, 0, 16);
        return;
    case ProjectileIceball:
        v.AddLightSpot(cellX, cellY, 1, 16);
        return;
    case ProjectileExplosion: {
        const Spot spot = ExplosionLight(frame);
        v.AddLightSpot(cellX, cellY, spot.radius, spot.level);
        return;
    }
    case ProjectileLightning:
    case ProjectileChainLightning:
        for (const CEffectPoint& p : effectPoints) {
            // Points off the view are dropped before the division, which would round slightly
            // negative ones into cell 0.
            if (p.x < 0 || p.y < 0 || p.x >= v.viewWidth * kCell || p.y >= v.viewHeight * kCell)
                continue;
            const int cx = p.x / kCell, cy = p.y / kCell;
            if (Lighting)
                for (int dy = 0; dy <= 1; ++dy)
                    for (int dx = 0; dx <= 1; ++dx) {
                        // The four corners of the point's cell are set, not added to, so many
                        // points in one cell do not pile up; the value is 0 to 40.
                        const int i = v.VertexIndex(cx + dx, cy + dy);
                        if (i >= 0 && static_cast<size_t>(i) < v.lightTable.size())
                            v.lightTable[static_cast<size_t>(i)] = static_cast<BYTE>(frame * 10);
                    }
            ++v.lightWrites;
            // Three cells by three around the point: pixel (100, 40) lies in cell (3, 1) and marks
            // 64 to 160 by 0 to 96.
            v.MergeDirty(
                RECT{(cx - 1) * kCell, (cy - 1) * kCell, (cx + 2) * kCell, (cy + 2) * kCell});
        }
        return;
    default:
        // With animation off, the five by five cells around the projectile are marked for
        // redrawing here.
        if (!Animation) {
            const int rx = cellX - v.originX, ry = cellY - v.originY;
            v.MergeDirty(
                RECT{(rx - 2) * kCell, (ry - 2) * kCell, (rx + 3) * kCell, (ry + 3) * kCell});
        }
        return;
    }
}
