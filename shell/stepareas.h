// The parts of a screen that its animations changed at a step, drawn and presented without the
// rest of the screen. A screen at rest whose only news is an animation's step (a glint, an
// attract light, a caret, a figure's frame) names the rectangles the step changed, where the
// shown thing was and where it is now; each is drawn again by the screen's whole drawing clipped
// to it, so that what lies under and over it comes out as a whole draw gives it, and only they
// are presented, in one go. A step then costs in proportion to what it changed, not to the
// screen.
#pragma once

#include <functional>
#include <vector>

#include "platform/wintypes.h"

class CStepAreas {
public:
    // An empty rectangle is left out; one that meets another is merged with it, so that no
    // pixel is drawn twice.
    void Add(const RECT& rect);
    // The rectangle (x, y, x + width, y + height).
    void AddBox(LONG x, LONG y, LONG width, LONG height);
    bool Empty() const { return m_areas.empty(); }
    const std::vector<RECT>& Areas() const { return m_areas; }
    // Draws `paint` into the back buffer with the clipping rectangle narrowed to each area in
    // turn, then presents them (Present).
    void DrawAndPresent(const std::function<void()>& paint) const;
    // Presents the areas in one present (one update of the screen, without what lies between
    // them), with the pointer's cursor when its new frame is yet to be shown: one present a
    // step carries the screen's and the pointer's changes, whose own update then draws nothing
    // more.
    void Present() const;
    // The rectangles presented for these areas and an extra one (the cursor's; empty for
    // none), which is merged with those it meets.
    std::vector<RECT> Presented(const RECT& extra) const;

private:
    std::vector<RECT> m_areas;
};
