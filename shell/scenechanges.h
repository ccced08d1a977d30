// What changed between two draws of a screen made of pictures at places. A screen lists what it
// draws, in its order, each thing with the rectangle it may touch; the rectangles of the things
// one list has and the other has not are where the screen changed, and the screen draws again
// only there (everything, clipped to them) and presents only them. A thing is the same in both
// lists when its picture, its frame and its rectangle are.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/wintypes.h"

struct SSceneItem {
    const void* picture = nullptr;
    LONG frame = 0;
    CRect rect;
    bool operator==(const SSceneItem& o) const {
        return picture == o.picture && frame == o.frame && rect == o.rect;
    }
};

class CSceneChanges {
public:
    // Two rectangles are drawn as one when their joint rectangle is at most this many pixels
    // more than the two.
    static constexpr LONGLONG JoinSlack = 64 * 64;

    // Where `items` draws otherwise than the list of the last call, within `bounds`, joined into
    // few rectangles; the list becomes the last one. Without a last list (the first call, or
    // after Forget) the whole of `bounds`.
    std::vector<CRect> Take(std::vector<SSceneItem> items, const CRect& bounds) {
        std::vector<CRect> out;
        if (!m_known) {
            out.push_back(bounds);
        } else {
            std::vector<bool> matched(m_last.size(), false);
            for (const SSceneItem& item : items) {
                bool found = false;
                for (size_t i = 0; i < m_last.size() && !found; ++i)
                    if (!matched[i] && m_last[i] == item)
                        matched[i] = found = true;
                if (!found)
                    Add(out, item.rect, bounds);
            }
            for (size_t i = 0; i < m_last.size(); ++i)
                if (!matched[i])
                    Add(out, m_last[i].rect, bounds);
            Join(out);
        }
        m_last = std::move(items);
        m_known = true;
        return out;
    }
    // The next Take gives the whole bounds (what the screen shows is not the last list's).
    void Forget() {
        m_known = false;
        m_last.clear();
    }

private:
    static LONGLONG Area(const CRect& r) { return LONGLONG(r.Width()) * r.Height(); }
    static void Add(std::vector<CRect>& out, const CRect& rect, const CRect& bounds) {
        CRect r;
        if (r.IntersectRect(rect, bounds))
            out.push_back(r);
    }
    // Joins rectangles while a joint one costs little more than the two (or they overlap), so
    // that the screen draws and presents each pixel at most once.
    static void Join(std::vector<CRect>& rects) {
        for (bool joined = true; joined;) {
            joined = false;
            for (size_t i = 0; i < rects.size() && !joined; ++i)
                for (size_t j = i + 1; j < rects.size() && !joined; ++j) {
                    CRect u;
                    u.UnionRect(rects[i], rects[j]);
                    CRect meet;
                    if (meet.IntersectRect(rects[i], rects[j]) ||
                        Area(u) <= Area(rects[i]) + Area(rects[j]) + JoinSlack) {
                        rects[i] = u;
                        rects.erase(rects.begin() + ptrdiff_t(j));
                        joined = true;
                    }
                }
        }
    }

    std::vector<SSceneItem> m_last;
    bool m_known = false;
};
