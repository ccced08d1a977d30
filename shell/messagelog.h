// Short-lived lines of text in the battle view (and the dedicated server's console), and the
// console output through which any code puts a line there.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// The game command that carries a console line (a heap copy in wParam) to the main window.
inline constexpr UINT CommandConsoleText = 1137;
// Handed to the lobby when a line went into the log: its chat list shows the newest line.
inline constexpr UINT MessageLogLineAdded = 1119;

class CMessageLog {
public:
    CMessageLog() = default;
    virtual ~CMessageLog() { Clear(); }

    // The wrapping area, and the line limit that follows from it.
    void SetRect(const RECT& rect);
    // Wraps the text and adds its rows, each shown for ms once it is the oldest.
    void Add(const char* text, const WORD* ramp, DWORD milliseconds);
    // Like Add with Font1, but a one-row text equal to the last line is not added again.
    void AddOnce(const char* text, const WORD* ramp, DWORD milliseconds);
    void Clear();
    // Removes the oldest line when its time is up; at most one a call.
    void Expire();
    void Draw() const;

    size_t Count() const { return m_lines.size(); }
    const std::string& Line(size_t i) const { return m_lines[i]; }
    const WORD* Ramp(size_t i) const { return m_ramps[i]; }
    DWORD Time(size_t i) const { return m_times[i]; }
    LONG LineLimit() const { return m_lineLimit; }

private:
    void AddRows(const std::vector<std::string>& rows, const WORD* ramp, DWORD milliseconds);
    void RemoveOldest();

    std::vector<std::string> m_lines;
    std::vector<const WORD*> m_ramps;
    std::vector<DWORD> m_times;
    DWORD m_lastTime = 0;
    DWORD m_elapsed = 0;
    LONG m_lineLimit = 0;
    CRect m_area;
};

// Console output: posts the text as command 1137 to the main window, which frees the copy.
void ConsolePostText(const char* text);
void ConsolePost(std::string text);
void ConsolePostTurnStatus(int turn, int players);
// Internal diagnostics that are never shown.
void ReleaseStringArg(std::string text);
std::string IntToString(int value);
// Makes discarded 1137 messages free their text (once, at start-up).
void RegisterConsoleTextRelease();
