// Option lists: a column of options, each a small picture with its text beside it. The pictures
// are frames of the option-button set (InterfaceArt.radiob): 0 and 1 radio button off and on, 2
// and 3 check box, 4 and 5 toggle; a row is as high as the kind's "off" picture.
//
//   CChoiceSwitch  a check list; its value has bit i set when option i is ticked (a one-option
//                  check list is an on/off switch)
//   CToggleSwitch  the same with the toggle pictures; the option under the pointer lights up
//   CChoiceList    a radio list; its value is the index of the chosen option
//
// Clicks and Space report the new value to the parent with TN_CHANGED. Up and Down move the
// keyboard cursor of a check list (Space ticks); in a radio list they change the value without a
// notice, and Space then reports it.
#pragma once

#include <string>
#include <vector>

#include "shell/visualobject.h"

class CGameBitmap;
class CGameFont;

class CChoiceGroup : public CVisualObject {
public:
    CChoiceGroup();
    CChoiceGroup(LONG id, LONG left, LONG top, LONG right, LONG bottom, const CGameFont* font,
                 const WORD* colour, const char* helpText = nullptr);
    CChoiceGroup(LONG id, const RECT& rect, const CGameFont* font, const WORD* colour,
                 const char* helpText = nullptr);

    void AddString(const char* text);
    // The base's capture, remembered.
    void SetCapture(BOOL on) override;
    // The option row under a screen y.
    LONG RowAtY(LONG y) const;
    LONG RowHeight() const;

    // The value as a 32-bit integer.
    void SaveState(BYTE* slot) override;
    UINT StateSize() override { return 4; }
    void LoadState(const BYTE* slot) override;

    DWORD Value() const { return m_value; }
    LONG Cursor() const { return m_cursor; }
    LONG OptionCount() const { return static_cast<LONG>(m_options.size()); }
    const std::vector<std::string>& Options() const { return m_options; }
    BOOL IsCaptured() const { return m_captured; }

protected:
    // The option's picture and its text colour, for a row at screen y.
    virtual LONG FrameOf(LONG option) const = 0;
    virtual const WORD* ColourOf(LONG option, const CRect& row) const = 0;
    // The kind's "off" picture, which sets the row height.
    virtual LONG OffFrame() const = 0;
    virtual LONG TextDrop() const { return 5; }

    // Every option with its picture and text; shaded when disabled.
    void DrawOptions();
    bool Usable() const { return Parent() && TestFlags(VoEnabled) && !TestFlags(VoHidden); }
    bool IsOption(LONG row) const { return row >= 0 && row < OptionCount(); }
    // The capture follows the pointer over the list (the rectangle grown by extra to the right
    // and bottom); the list redraws.
    void TrackPointer(LONG x, LONG y, LONG extra);
    void Changed();

    BOOL m_captured = FALSE;
    std::vector<std::string> m_options;
    const CGameFont* m_font = nullptr;
    const WORD* m_colour = nullptr;
    DWORD m_value = 0;
    LONG m_cursor = 0;
};

class CChoiceSwitch : public CChoiceGroup {
public:
    CChoiceSwitch() = default;
    CChoiceSwitch(LONG id, LONG left, LONG top, LONG right, LONG bottom, const CGameFont* font,
                  const WORD* colour, const char* helpText = nullptr);

    void Draw() override { DrawOptions(); }
    // A click flips the option under the pointer; a double click flips it twice.
    LRESULT OnLButtonDown(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnLButtonDblClk(WPARAM wParam, LONG x, LONG y) override {
        return OnLButtonDown(wParam, x, y);
    }
    LRESULT OnMouseMove(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnKeyDown(WPARAM key) override;
    LRESULT OnChar(WPARAM character) override;

    BOOL IsTicked(LONG option) const {
        return option >= 0 && option < 32 && (m_value >> option) & 1;
    }

protected:
    LONG FrameOf(LONG option) const override { return IsTicked(option) ? 3 : 2; }
    const WORD* ColourOf(LONG option, const CRect& row) const override;
    LONG OffFrame() const override { return 2; }
    // Flips an option and tells the parent; false for a row that is no option.
    bool Flip(LONG option);
};

class CToggleSwitch : public CChoiceSwitch {
public:
    CToggleSwitch() = default;
    CToggleSwitch(LONG id, LONG left, LONG top, LONG right, LONG bottom, const CGameFont* font,
                  const WORD* colour, const char* helpText = nullptr);

protected:
    LONG FrameOf(LONG option) const override { return IsTicked(option) ? 5 : 4; }
    const WORD* ColourOf(LONG option, const CRect& row) const override;
    LONG OffFrame() const override { return 4; }
    LONG TextDrop() const override { return 3; }
};

class CChoiceList : public CChoiceGroup {
public:
    CChoiceList() = default;
    CChoiceList(LONG id, LONG left, LONG top, LONG right, LONG bottom, const CGameFont* font,
                const WORD* colour, const char* helpText = nullptr);

    // The value, and the keyboard cursor with it.
    void LoadState(const BYTE* slot) override;
    void Draw() override { DrawOptions(); }
    // A click chooses; so does moving with the button held.
    LRESULT OnLButtonDown(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnMouseMove(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnKeyDown(WPARAM key) override;
    LRESULT OnChar(WPARAM character) override;

protected:
    LONG FrameOf(LONG option) const override { return LONG(m_value) == option ? 1 : 0; }
    const WORD* ColourOf(LONG option, const CRect& row) const override;
    LONG OffFrame() const override { return 0; }
};
