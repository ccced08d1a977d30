/*
 * Collects the rectangles a step changed, then repaints and presents just those. Add keeps the
 * rule the rest relies on: the stored rectangles are not empty and no two overlap. DrawAndPresent
 * paints once for each visible rectangle and ends in Present, which adds the cursor to a copy, so
 * the collected list stays as it was.
 */
#include "shell/stepareas.h"

#include <algorithm>

#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"

namespace {

// Right and bottom are exclusive, so areas that only share an edge, such as 0 to 10 and 10 to 20,
// do not meet and stay separate.
bool Meets(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

RECT Union(const RECT& a, const RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

} // namespace

void CStepAreas::Add(const RECT& rect) {
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    RECT merged = rect;
    // A merge can make the rectangle meet one it did not: look again until none meets it.
    for (bool again = true; again;) {
        again = false;
        for (auto it = m_areas.begin(); it != m_areas.end(); ++it) {
            if (Meets(*it, merged)) {
                merged = Union(*it, merged);
                // Erasing invalidates the iterator, so the scan has to stop here and start over.
                m_areas.erase(it);
                again = true;
                break;
            }
        }
    }
    m_areas.push_back(merged);
}

void CStepAreas::AddBox(LONG x, LONG y, LONG width, LONG height) {
    Add(RECT{x, y, x + width, y + height});
}

void CStepAreas::DrawAndPresent(const std::function<void()>& paint) const {
    RECT saved;
    GetClipRect(&saved);
    for (const RECT& area : m_areas) {
        // Narrowing within the caller's clip keeps the painting from reaching outside it.
        const RECT clip = {std::max(area.left, saved.left), std::max(area.top, saved.top),
                           std::min(area.right, saved.right), std::min(area.bottom, saved.bottom)};
        if (clip.right <= clip.left || clip.bottom <= clip.top)
            continue;
        SetClipRect(&clip);
        paint();
    }
    SetClipRect(&saved);
    Present();
}

void CStepAreas::Present() const {
    if (m_areas.empty())
        return;
    // Stays empty unless the pointer has a new frame to show; Add then leaves it out.
    RECT cursor = {0, 0, 0, 0};
    if (MousePointer.IsOnScreen() && MousePointer.IsFrameUnshown())
        cursor = MousePointer.CursorRect();
    const std::vector<RECT> presented = Presented(cursor);
    PresentRects(presented.data(), presented.size());
}

std::vector<RECT> CStepAreas::Presented(const RECT& extra) const {
    if (m_areas.empty())
        return {};
    CStepAreas presented = *this;
    presented.Add(extra);
    return presented.m_areas;
}
