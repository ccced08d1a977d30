// How a unit is drawn: the frame of its sprite set from what it shows, its facing and its
// catalogue entry's phase counts; the palette of its owner, kind or variant (grey under effect
// 48); the body between the effect points behind and before it, translucent when invisible to
// an ally; the sun's skewed shadow; the selection marks, health and mana bars and group number.
//
// Frame layout of a unit set, for an entry with Flip 0 (16 standing frames, 8 stored
// directions) or Flip set (9 standing frames, 5 stored directions, the other three mirrored),
// M = move-begin + move phases, A attack, D dying, I idle, O bone phases:
//   0 .. B-1 standing; B + s*M + k moving; B + n*M + s*A + k attacking, shooting, casting;
//   B + n*(M+A) + s*D + k falling; B + n*(M+A+D) + s*I + k idle, or + s*O + k remains.
#include <algorithm>
#include <cmath>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "battle/framesprites.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/graphics/draw.h"
#include "shell/mainwindow.h"
#include "shell/settings.h"

namespace {

// Effects that change how a unit looks.
constexpr int kEffectInvisible = 38;
constexpr int kEffectStone = 48;
// The monster kind whose overlay is always drawn.
constexpr int kAlwaysOverlaidKind = 69;
// Shade rows of a shadow: the body's, and the overlay's or an invisible unit's.
constexpr LONG kShadowLevel = 8;
constexpr LONG kEdgeShadowLevel = 4;
// The grey player palette.
constexpr int kGreyPlayerPalette = 16;
// The selection mark: the top-left 4 x 4 pixels of the ball picture.
constexpr LONG kMarkSize = 4;

struct Layout {
    int B = 16, n = 8;
    int M = 0, MB = 0, A = 0, D = 0, I = 0, O = 0;
    bool flip = false;

    explicit Layout(const CUnitDesc& d) {
        auto z = [](int v) { return std::max(v, 0); };
        flip = d.flip != 0;
        if (flip)
            B = 9, n = 5;
        MB = z(d.moveBeginPhases);
        M = z(d.movePhases) + MB;
        A = z(d.attackPhases);
        D = z(d.dyingPhases);
        I = z(d.idlePhases);
        O = z(d.bonePhases);
    }
};

// The stored direction of a facing, mirrored from its twin with Flip.
void StoredDirection(int facing, bool flip, int& s, bool& mirror) {
    s = ((facing - 8) >> 1) & 7;
    mirror = flip && s >= 5;
    if (mirror)
        s = 8 - s;
}

// The standing frame of a facing.
CUnit::Look Standing(const CUnitDesc& e, int facing) {
    CUnit::Look look;
    look.entry = &e;
    int t = (facing - 8) & 15;
    if (e.flip && t > 8) {
        look.mirror = true;
        t = 16 - t;
    }
    look.frame = t;
    return look;
}

// Entry i of a frame sequence, held to its ends; without a sequence i itself, held to count.
int SequenceAt(const std::vector<DWORD>& sequence, int i, int count) {
    if (sequence.empty())
        return std::clamp(i, 0, std::max(count - 1, 0));
    return static_cast<int>(
        sequence[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(sequence.size()) - 1))]);
}

int Wrapped(int i, int n) {
    return n > 0 ? ((i % n) + n) % n : 0;
}

bool Dragging() {
    const CMainWindow* window = GetMainWindow();
    return window && window->DragItem;
}

struct BarHue {
    CGameObject::BarColour bright, medium, dark;
};
constexpr BarHue kRed{{255, 0, 0}, {192, 0, 0}, {128, 0, 0}};
constexpr BarHue kYellow{{255, 255, 0}, {192, 192, 0}, {128, 128, 0}};
constexpr BarHue kGreen{{0, 255, 0}, {0, 192, 0}, {0, 128, 0}};
constexpr BarHue kBlue{{0, 0, 255}, {0, 0, 192}, {0, 0, 128}};

} // namespace

// --- The frame

CUnit::Look CUnit::ChooseLook() const {
    const CUnitDesc* e = Desc();
    if (!e)
        return {};
    if (FindEffect(kEffectStone) >= 0 && lifeState <= LifeRemains) {
        Look look = Standing(*e, direction);
        look.grey = true;
        return look;
    }
    const CUnitDesc* dying = GetUnitDesc(e->dying);
    const CUnitDesc& d = dying ? *dying : *e;
    const Layout le(*e), ld(d);
    Look look;
    look.entry = e;
    int s = 0;
    switch (shownAction) {
    case 0:
        if (le.I > 0) {
            StoredDirection(direction, le.flip, s, look.mirror);
            look.frame = le.B + le.n * (le.M + le.A + le.D) + s * le.I +
                         SequenceAt(e->idleSequence, frame, le.I);
            return look;
        }
        if (lifeState == LifeFalling) {
            look.entry = &d;
            StoredDirection(direction, ld.flip, s, look.mirror);
            look.frame = ld.B + ld.n * (ld.M + ld.A) + s * ld.D + ld.D - 1;
            return look;
        }
        if (lifeState >= LifeRemains && ld.O > 0) {
            look.entry = &d;
            StoredDirection(direction, ld.flip, s, look.mirror);
            look.frame = ld.B + ld.n * (ld.M + ld.A + ld.D) + s * ld.O + (lifeState - LifeRemains);
            return look;
        }
        return Standing(*e, direction);
    case CommandWalk:
        StoredDirection(direction, le.flip, s, look.mirror);
        look.frame = le.B + s * le.M + le.MB +
                     static_cast<int>(e->moveSequence.empty()
                                          ? Wrapped(frame, le.M - le.MB)
                                          : e->moveSequence[static_cast<size_t>(Wrapped(
                                                frame, static_cast<int>(e->moveSequence.size())))]);
        return look;
    case CommandStrike:
    case CommandShoot:
    case CommandCast:
        StoredDirection(direction, le.flip, s, look.mirror);
        look.frame = le.B + le.n * le.M + s * le.A + SequenceAt(e->attackSequence, frame, le.A);
        return look;
    case CommandPlace:
        look.entry = &d;
        StoredDirection(direction, ld.flip, s, look.mirror);
        look.frame = ld.B + ld.n * (ld.M + ld.A) + s * ld.D + frame / 2;
        return look;
    default:
        // Turning, and the actions without frames of their own, stand.
        return Standing(*e, direction);
    }
}

const CGamePalette* CUnit::LookPalette(const Look& look) const {
    const CUnitDesc* e = Desc();
    if (!e || !look.entry)
        return nullptr;
    auto human = [&](int colour) { return GetHumanPalette(colour); };
    const CPlayer* entry = view ? view->PlayerAt(owner) : nullptr;
    const int colour = entry ? entry->colour : 0;
    if (e->paletteCount == 0)
        return human(look.grey ? kGreyPlayerPalette : colour);
    // The drawing entry's palettes; an entry without any borrows the kind's.
    CUnitDesc* d = GetUnitDesc(look.entry->id);
    if (!d || d->paletteCount == 0)
        d = GetUnitDesc(e->id);
    const CGamePalette* palette = nullptr;
    if (d && look.grey)
        palette = d->GetGreyPalette();
    else if (d)
        palette = d->GetPalette(e->paletteCount == 1
                                    ? 0
                                    : std::clamp(variant - 1, 0, std::max(d->paletteCount - 1, 0)));
    return palette ? palette : human(colour);
}

// --- Drawing

namespace {

// The body and overlay sets the look is drawn from: the composed figure's own, or the drawing
// entry's sprite file.
struct Sets {
    const CSprite256* body = nullptr;
    const CSprite256* overlay = nullptr;
};

Sets SetsOf(const CUnit& u, const CUnit::Look& look) {
    if (u.unitFlags & UnitFlagComposedHuman) {
        if (u.bodySprites)
            return {u.bodySprites.get(), u.overlaySprites.get()};
    }
    CUnitSpriteFile* file = GetUnitSpriteFile(look.entry->file);
    if (!file || !UnitSpritesReady(*file))
        return {};
    return {file->sprites.get(), file->shadows.get()};
}

bool HasFrame(const CSprite256* set, int frame) {
    return set && frame >= 0 && frame < set->FrameCount();
}

} // namespace

void CUnit::DrawBody(int, int, int light) {
    const Look look = ChooseLook();
    if (!look.entry)
        return;
    const bool invisible = FindEffect(kEffectInvisible) >= 0;
    if (invisible && !OwnerSharesSight())
        return;
    if (view && view->HoverId() == id && !Dragging())
        light = 0;
    const int lift = groundHeight + height;
    auto points = [&](bool behind) {
        for (const CEffectPoint& p : effectPoints) {
            if ((p.z > 0) != behind)
                continue;
            const CProjectileSpriteFile* desc = GetProjectileDesc(p.sprite);
            if (!desc)
                continue;
            DrawEffectSpriteAt(p.sprite, p.frame, centreScreenX - desc->width / 2 + p.x,
                               centreScreenY + p.y - desc->height / 2 - p.z - lift);
        }
    };
    points(true);

    const Sets sets = SetsOf(*this, look);
    if (!HasFrame(sets.body, look.frame))
        return;
    const CUnitDesc& d = *look.entry;
    const CGamePalette* palette = LookPalette(look);
    auto place = [&](const CSprite256& set, int& x, int& y) {
        x = centreScreenX + d.width / 2 - set.GetWidth(look.frame) / 2 - d.centerX;
        y = centreScreenY + d.height / 2 - set.GetHeight(look.frame) / 2 - d.centerY - lift;
    };
    int x = 0, y = 0;
    place(*sets.body, x, y);
    if (invisible)
        sets.body->DrawTranslucent(x, y, look.frame, light, palette, look.mirror);
    else
        sets.body->Draw(x, y, look.frame, light, palette, look.mirror);
    const bool composed = (unitFlags & UnitFlagComposedHuman) && bodySprites;
    if (HasFrame(sets.overlay, look.frame) &&
        (GameOptions.Smoothing || (!composed && kind == kAlwaysOverlaidKind))) {
        place(*sets.overlay, x, y);
        sets.overlay->DrawTranslucent(x, y, look.frame, light, palette, look.mirror);
    }
    points(false);
}

void CUnit::DrawShadow(int, int, int) {
    const Look look = ChooseLook();
    if (!look.entry)
        return;
    const bool invisible = FindEffect(kEffectInvisible) >= 0;
    if (invisible && !OwnerSharesSight())
        return;
    const Sets sets = SetsOf(*this, look);
    if (!HasFrame(sets.body, look.frame))
        return;
    const CTerrainMap* map = Terrain();
    const double slope = std::tan(map ? map->ShadowSlope() : 0.0);
    const LONG skew = static_cast<LONG>(slope * 65536.0);
    const CUnitDesc& d = *look.entry;
    const bool composed = (unitFlags & UnitFlagComposedHuman) && bodySprites;
    const bool flat = ClassTag() == GameObjectClass::AirUnit && !composed;
    auto cast = [&](const CSprite256& set, LONG level) {
        const int h = set.GetHeight(look.frame);
        const int xs = static_cast<int>(slope * (h / 2 + d.height / 2 - d.centerY));
        const int x = centreScreenX + d.width / 2 - set.GetWidth(look.frame) / 2 - d.centerX - xs;
        const int y = centreScreenY + d.height / 2 - h / 2 - d.centerY - groundHeight;
        if (flat)
            set.DrawShadow(x + xs + skew / 2000, y, look.frame, level, look.mirror);
        else
            set.DrawShadowSkewed(x, y, look.frame, level, skew, look.mirror);
    };
    cast(*sets.body, invisible ? kEdgeShadowLevel : kShadowLevel);
    if (GameOptions.Smoothing && !invisible && HasFrame(sets.overlay, look.frame))
        cast(*sets.overlay, kEdgeShadowLevel);
}

void CUnit::DrawOverlay(int, int, int) {
    if (FindEffect(kEffectInvisible) >= 0 && !OwnerSharesSight())
        return;
    const CUnitDesc* e = Desc();
    if (!e)
        return;
    const int x1 = centreScreenX + e->selectionX1 - e->centerX;
    const int x2 = centreScreenX + e->selectionX2 - e->centerX;
    const int y = centreScreenY + e->selectionY1 - e->centerY - height - groundHeight;
    auto marks = [&](int row) {
        if (const CBmp64k* ball = InterfaceArt.ball.get()) {
            ball->DrawRect(x1, row, 0, 0, kMarkSize, kMarkSize);
            ball->DrawRect(x2 - 4, row, 0, 0, kMarkSize, kMarkSize);
        }
    };
    marks(y - 2);
    const int span = x2 - x1 - 8;
    int lastBar = y;
    // An update may leave a maximum of 0: no bar then.
    if (maxHitPoints > 0) {
        int length = hitPoints * span / maxHitPoints;
        if (length == 0 && hitPoints != 0)
            length = 1;
        const BarHue& hue = hitPoints < maxHitPoints / 4   ? kRed
                            : hitPoints < maxHitPoints / 2 ? kYellow
                                                           : kGreen;
        DrawBar(x1, x2, y, length, hue.bright, hue.medium, hue.dark);
    }
    if (maxMana > 0) {
        marks(y + 2);
        const int length = std::max(mana * span / maxMana, 1);
        DrawBar(x1, x2, y + 4, length, kBlue.bright, kBlue.medium, kBlue.dark);
        lastBar = y + 4;
    }
    DrawGroupNumber(x1, lastBar + 4);
}
