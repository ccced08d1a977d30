// A line of text drawn with a bitmap font. A label linked to a control (SetLinkedControl)
// lights up while that control has the focus.
#pragma once

#include <string>

#include "shell/visualobject.h"

class CGameFont;

class CLabel : public CVisualObject {
public:
    CLabel();
    // align: the font's alignment flags (TextRight, TextCentre, TextBottom, TextVCentre).
    CLabel(LONG id, LONG left, LONG top, LONG right, LONG bottom, const char* caption,
           const CGameFont* font, const WORD* colour, DWORD align);
    CLabel(LONG id, const RECT& rect, const char* caption, const CGameFont* font,
           const WORD* colour, DWORD align);

    // The parent's background under the label, then the caption with a shadow of 1 pixel,
    // placed by the alignment. Doesn't present.
    void Draw() override;
    // The highlight ramp (on) or the normal ramp, then Redraw.
    void SetHighlight(BOOL on);
    void OnLinkedFocus(BOOL on) override { SetHighlight(on); }

    const std::string& Caption() const { return m_caption; }
    void SetCaption(const char* caption) { m_caption = caption ? caption : ""; }
    const WORD* Colour() const { return m_colour; }
    void SetColour(const WORD* colour) { m_colour = colour; }
    DWORD Align() const { return m_align; }

private:
    std::string m_caption;
    const CGameFont* m_font = nullptr;
    const WORD* m_colour = nullptr;
    DWORD m_align = 0;
};
