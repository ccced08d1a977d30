/*
 * Finds the part of a panel whose pixels come out the same whatever is beneath it, and cuts
 * rectangles against that part. PanelCover measures by trial on the back buffer: it saves the
 * pixels, fills, draws and compares, then restores them. AddOutside does the cutting, and
 * CTipsCover joins the two by feeding its stored cover into a step's areas.
 */
#include "frontend/panelcover.h"

#include <algorithm>

#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "shell/stepareas.h"

CRect PanelCover(CVisualObject* panel) {
    CRect r;
    if (!panel || !r.IntersectRect(panel->ScreenRect(), CRect(0, 0, ScreenWidth, ScreenHeight)))
        return CRect();
    const size_t w = size_t(r.Width()), h = size_t(r.Height());
    // Reads the back buffer into pixels when out is true, else writes them back. The lock is
    // released before the panel draws.
    const auto copy = [&r, w, h](std::vector<WORD>& pixels, bool out) {
        if (!LockBackBuffer()) {
            UnlockBackBuffer();
            return false;
        }
        pixels.resize(w * h);
        for (size_t y = 0; y < h; ++y) {
            // lPitch counts bytes, so the row is found on a byte pointer; r.left is added after
            // the cast, in 16-bit pixels.
            WORD* row = reinterpret_cast<WORD*>(static_cast<BYTE*>(SurfaceDesc.lpSurface) +
                                                ptrdiff_t(r.top + LONG(y)) * SurfaceDesc.lPitch) +
                        r.left;
            if (out)
                std::copy(row, row + w, pixels.begin() + ptrdiff_t(y * w));
            else
                std::copy(pixels.begin() + ptrdiff_t(y * w),
                          pixels.begin() + ptrdiff_t((y + 1) * w), row);
        }
        UnlockBackBuffer();
        return true;
    };
    std::vector<WORD> saved;
    if (!copy(saved, true))
        return CRect();
    std::vector<bool> fixed(w * h, true);
    std::vector<WORD> first, drawn;
    RECT clip;
    GetClipRect(&clip);
    // Clipping to r keeps the trial draws inside the saved pixels; anything drawn outside would
    // not be put back.
    SetClipRect(&r);
    // A pixel the panel leaves alone reads 0 after the first fill and 0xFFFF after the second, so
    // it is struck out. The third fill varies with position: x = 1, y = 0 gives 0x9E3 + 0x1234 =
    // 0x1C17.
    for (int fill = 0; fill < 3; ++fill) {
        std::vector<WORD> under(w * h);
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x)
                under[y * w + x] = fill == 0   ? WORD(0)
                                   : fill == 1 ? WORD(0xFFFF)
                                               : WORD(x * 0x9E3 + y * 0x7F1 + 0x1234);
        copy(under, false);
        panel->Draw();
        copy(drawn, true);
        if (fill == 0)
            first = drawn;
        else
            for (size_t i = 0; i < w * h; ++i)
                fixed[i] = fixed[i] && drawn[i] == first[i];
    }
    SetClipRect(&clip);
    copy(saved, false);
    // Grown from the middle, a side at a time, while its next row or column is all fixed.
    const auto at = [&](LONG x, LONG y) {
        return fixed[size_t(y - r.top) * w + size_t(x - r.left)];
    };
    const CPoint middle((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (!at(middle.x, middle.y))
        return CRect();
    CRect cover(middle.x, middle.y, middle.x + 1, middle.y + 1);
    const auto column = [&](LONG x) {
        for (LONG y = cover.top; y < cover.bottom; ++y)
            if (!at(x, y))
                return false;
        return true;
    };
    const auto row = [&](LONG y) {
        for (LONG x = cover.left; x < cover.right; ++x)
            if (!at(x, y))
                return false;
        return true;
    };
    // A blocked side stays blocked, because the line it must take in can only get longer. The
    // result need not be the largest fixed rectangle.
    for (bool grew = true; grew;) {
        grew = false;
        if (cover.left > r.left && column(cover.left - 1))
            --cover.left, grew = true;
        if (cover.right < r.right && column(cover.right))
            ++cover.right, grew = true;
        if (cover.top > r.top && row(cover.top - 1))
            --cover.top, grew = true;
        if (cover.bottom < r.bottom && row(cover.bottom))
            ++cover.bottom, grew = true;
    }
    return cover;
}

// The side strips span just the height of the overlap, so the parts do not overlap. For rect
// (0,0,100,100) and cover (20,30,60,70) they are (0,0,100,30), (0,70,100,100), (0,30,20,70) and
// (60,30,100,70).
void AddOutside(std::vector<CRect>& out, const CRect& rect, const CRect& cover) {
    CRect meet;
    if (!meet.IntersectRect(rect, cover)) {
        out.push_back(rect);
        return;
    }
    const auto add = [&out](LONG l, LONG t, LONG r, LONG b) {
        if (l < r && t < b)
            out.emplace_back(l, t, r, b);
    };
    add(rect.left, rect.top, rect.right, meet.top);
    add(rect.left, meet.bottom, rect.right, rect.bottom);
    add(rect.left, meet.top, meet.left, meet.bottom);
    add(meet.right, meet.top, rect.right, meet.bottom);
}

void AddOutside(CStepAreas& areas, const CRect& rect, const CRect& cover) {
    std::vector<CRect> parts;
    AddOutside(parts, rect, cover);
    for (const CRect& part : parts)
        areas.Add(part);
}

void CTipsCover::AddUncovered(CStepAreas& areas, const RECT& rect, const RECT& bound) const {
    const CRect in(std::max(rect.left, bound.left), std::max(rect.top, bound.top),
                   std::min(rect.right, bound.right), std::min(rect.bottom, bound.bottom));
    // While the panel is hidden or its cover not yet found, Cover() is empty and the clipped
    // rectangle goes in whole.
    AddOutside(areas, in, Cover());
}
