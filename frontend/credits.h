// The credits and the logo pictures.
//
// CCreditsScreen scrolls main\text\credits.txt up over a black 640 x 480 area, one pixel a step
// and at most one step each 23 ms, with the two company logos drawn in the flow of the text at
// the lines that name them ("Orvenn", "Drasta"; the "Kestrion" line leaves a gap). Line 0 and
// every line after an empty one are headings. The credits end when the last line has left the
// top, or at once on any key or click; the main window then goes on to the hall of fame (after a
// won campaign) or the main menu.
//
// CLogoScreen shows one full-screen 8-bit picture of its table for a given time and tells the
// main window when the time is up or a key or click skips it (1080 with the picture's index);
// the main window chains the pictures.
//
// Pictures and text are loaded when the screen is activated and freed when it ends; a file that
// is missing leaves its part out (said in the screen log).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "shell/panel.h"

class CBmp256;
class CBmp64k;

class CCreditsScreen : public CPanel {
public:
    static constexpr int LogoCount = 3;
    static constexpr LONG Width = 640;
    static constexpr LONG Height = 480;
    // At most one step in this many milliseconds.
    static constexpr DWORD StepPeriod = 23;
    static constexpr LONG EnterButtonId = 4;
    static constexpr const char* TextFile = "main\\text\\credits.txt";

    // rect: the centred 640 x 480 area of the screen.
    CCreditsScreen(LONG id, const RECT& rect);
    ~CCreditsScreen() override;

    // No logos loaded; the hidden Enter button (command 1093).
    void CreateChildren() override;
    // The text and logos loaded, the text below the bottom edge, the pointer shown, the display
    // cleared.
    void Activate() override;
    // Frees the pictures and the text; the pointer's showing given back.
    void Deactivate(UINT result) override;

    // One scrolling step when one is due (only while the credits run).
    void Draw() override;
    void DrawBackground(const RECT&) override {}
    // The per-pass draw message steps and shows the credits.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Any key or click ends the credits.
    LRESULT OnKeyDown(WPARAM key) override;
    LRESULT OnLButtonDown(WPARAM keys, LONG x, LONG y) override;

    // The step clock is kept for the whole run (the credits go on at the same pace when shown
    // again); tests start it afresh.
    static void ForgetStepTime();

    bool Running() const { return m_running; }
    LONG Offset() const { return m_offset; }
    LONG FirstVisibleLine() const { return m_firstVisible; }
    const std::vector<std::string>& Lines() const { return m_lines; }
    // The line a logo stands at (-1: none), and its picture (null: not loaded).
    LONG LogoLine(int k) const { return m_logoLines[size_t(k)]; }
    const CBmp64k* Logo(int k) const { return m_logos[size_t(k)].get(); }
    // The lines drawn in the last step, and which of them as headings.
    const std::vector<LONG>& DrawnLines() const { return m_drawn; }
    const std::vector<LONG>& HeadingLines() const { return m_headings; }
    static bool IsLogoText(const std::string& line);

    // The area drawn whole at the current offset into the back buffer: black, the logos and the
    // lines on it. A step draws so when the area does not hold the last
    // step's picture; else it moves the area up a row and draws the new bottom row alone, which
    // gives the same picture.
    void DrawWhole();

private:
    void Load();
    void Free();
    // One step: the text up by a pixel, drawn; the end when the last line has gone.
    void Step();
    // The end of the lines drawn at the current offset: those from the first on the area, as many
    // as the area's height holds whole, and one more.
    LONG LinesEnd() const;
    // The part of the area on the screen, the clip of the steps' drawing.
    CRect AreaClip() const;
    // The logos and the lines that meet the area's rows top to bottom (area coordinates), drawn
    // over what is there, clipped to the current clip.
    void DrawRows(LONG top, LONG bottom) const;
    // The last step's picture moved up a row and the new bottom row drawn (with the rows of a line
    // that joins the lines drawn).
    void Scroll(const CRect& clip);
    // The columns of row y (of the clip) that are not black, into m_rowLeft and m_rowRight.
    void MeasureRow(const CRect& clip, LONG y);
    void AddUnshown(const CRect& r);

    std::array<std::unique_ptr<CBmp64k>, LogoCount> m_logos;
    std::vector<std::string> m_lines;
    bool m_running = false;
    std::array<LONG, LogoCount> m_logoLines{-1, -1, -1};
    LONG m_offset = Height;
    LONG m_firstVisible = 0;
    bool m_pointerShown = false;
    std::vector<LONG> m_drawn;
    std::vector<LONG> m_headings;
    // Whether the back buffer's area holds the picture at m_areaOffset drawn at m_areaClip (not
    // before the first step after the activation), and the end of the lines drawn in it.
    bool m_areaHeld = false;
    LONG m_areaOffset = 0;
    LONG m_areaLinesEnd = 0;
    CRect m_areaClip{0, 0, 0, 0};
    // For each row of that clip, the columns from the first to the last pixel that is not black
    // (left >= right: a black row).
    std::array<LONG, Height> m_rowLeft{};
    std::array<LONG, Height> m_rowRight{};
    // What the steps since the last present changed.
    std::vector<RECT> m_unshown;
};

class CLogoScreen : public CPanel {
public:
    static constexpr int PictureCount = 10;
    static constexpr DWORD Untimed = 2147483647;
    static constexpr LONG EnterButtonId = 4;
    // Message: the picture of the table entry in wParam becomes current.
    static constexpr UINT MessagePicture = 1082;
    // Message: the current picture stays wParam milliseconds from now.
    static constexpr UINT MessageTime = 1081;
    // Message: draw once on the next draw message.
    static constexpr UINT MessageDrawOnce = 1032;
    // Posted to the main window: the picture (wParam) is done.
    static constexpr UINT CommandDone = 1080;

    CLogoScreen(LONG id, const RECT& rect);
    ~CLogoScreen() override;

    void CreateChildren() override;
    void Deactivate(UINT result) override;
    // The picture, opaque, at the screen's corner.
    void Draw() override;
    void DrawBackground(const RECT&) override {}
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Skip the picture.
    LRESULT OnKeyDown(WPARAM key) override;
    LRESULT OnLButtonDown(WPARAM keys, LONG x, LONG y) override;

    // The file of table entry index, or null.
    static const char* PictureFile(int index);
    int Index() const { return m_index; }
    DWORD Duration() const { return m_duration; }
    const CBmp256* Picture() const { return m_picture.get(); }

private:
    void Done();

    std::unique_ptr<CBmp256> m_picture;
    int m_index = -1;
    DWORD m_start = 0;
    DWORD m_duration = Untimed;
    bool m_drawRequested = false;
};
