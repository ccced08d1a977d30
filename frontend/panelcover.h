// Where a panel drawn over a screen hides what lies under it, so that a step of the screen's
// animations there needs neither drawing nor presenting (the tips panels over the town and the
// inn's figures).
#pragma once

#include <vector>

#include "shell/visualobject.h"

// The rectangle of `panel` whose drawing sets each pixel whatever lies under it: the panel
// drawn, clipped to itself, over three fills of its rectangle (black, white and a pattern), the
// pixels that come out the same in all three; of those, the rectangle grown from the panel's
// middle while each row or column it takes in holds only such pixels (empty if the middle is
// not one). The back buffer's pixels there are put back.
CRect PanelCover(CVisualObject* panel);

// The parts of `rect` outside `cover` added to `out` (at most four: the bands above and below
// it, and left and right of it between them).
void AddOutside(std::vector<CRect>& out, const CRect& rect, const CRect& cover);

class CStepAreas;

// The same parts added to a step's areas.
void AddOutside(CStepAreas& areas, const CRect& rect, const CRect& cover);

// A tips panel over a screen's animations and where it covers them: found at the first whole
// draw with the panel (PanelCover), forgotten when the panel is made or gone.
class CTipsCover {
public:
    // The panel made (or none): its cover is to be found again.
    void Set(CVisualObject* tips) {
        m_tips = tips;
        m_cover.SetRectEmpty();
        m_found = false;
    }
    // After a whole draw with the panel: its cover found, once.
    void FindOnce() {
        if (m_tips && !m_found) {
            m_cover = PanelCover(m_tips);
            m_found = true;
        }
    }
    CVisualObject* Panel() const { return m_tips; }
    // The cover while the panel shows; else empty.
    CRect Cover() const {
        return m_tips && !m_tips->TestFlags(VoHidden) ? m_cover : CRect();
    }
    // `rect` clipped to `bound` added to a step's areas, less the cover (what changes under the
    // panel does not show).
    void AddUncovered(CStepAreas& areas, const RECT& rect, const RECT& bound) const;

private:
    CVisualObject* m_tips = nullptr;
    CRect m_cover;
    bool m_found = false;
};
