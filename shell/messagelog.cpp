/*
 * Keeps a short list of wrapped text rows, draws them, and drops them by count and by time. Text
 * is wrapped to the area given to SetRect, and its rows go through AddRows, which enforces the
 * limit. Expire times only the front row, so it has to be called repeatedly. The console functions
 * don't touch the log: they post a heap copy of the text to the main window.
 */
#include "shell/messagelog.h"

#include <cstdio>
#include <cstring>

#include "foundation/graphics/display.h"
#include "foundation/text/font.h"
#include "platform/clock.h"
#include "shell/shellglobals.h"

namespace {

const CGameFont* LogFont() {
    return SessionMode == SessionDedicatedServer ? Font2 : Font1;
}

} // namespace

void CMessageLog::SetRect(const RECT& rect) {
    m_area = rect;
    if (SessionMode == SessionDedicatedServer) {
        const LONG h2 = Font2 ? Font2->LineHeight() : 12;
        // With a screen 600 high and no Font2, this gives 120 / 14 + 14 = 22 rows.
        m_lineLimit = (ScreenHeight - 480) / (h2 + 2) + 14;
    } else {
        const LONG h1 = Font1 ? Font1->LineHeight() : 14;
        // Rows fill at most half the area: a height of 320 without Font1 gives 320 / 16 / 2 = 10.
        m_lineLimit = ((rect.bottom - rect.top) / (h1 + 2)) / 2;
    }
}

// The three vectors stay parallel, one entry in each per row. Until SetRect has run the limit is
// 0, so added rows are dropped at once.
void CMessageLog::AddRows(const std::vector<std::string>& rows, const WORD* ramp, DWORD ms) {
    // A line's time counts from when it became the oldest: a first line, wrapped or not, or
    // the one left first when the limit drops the oldest.
    bool newOldest = m_lines.empty();
    for (std::string row : rows) {
        for (char& c : row)
            if (c == '\r')
                c = ' ';
        m_lines.push_back(row);
        m_ramps.push_back(ramp);
        m_times.push_back(ms);
    }
    while (static_cast<LONG>(m_lines.size()) > m_lineLimit && !m_lines.empty()) {
        RemoveOldest();
        newOldest = true;
    }
    if (newOldest) {
        m_lastTime = timeGetTime();
        m_elapsed = 0;
    }
}

void CMessageLog::Add(const char* text, const WORD* ramp, DWORD milliseconds) {
    const CGameFont* font = LogFont();
    if (!font || !text)
        return;
    AddRows(font->WrapText(m_area, text), ramp, milliseconds);
}

void CMessageLog::AddOnce(const char* text, const WORD* ramp, DWORD milliseconds) {
    if (!Font1 || !text)
        return;
    const std::vector<std::string> rows = Font1->WrapText(m_area, text);
    if (rows.size() == 1 && !m_lines.empty()) {
        std::string row = rows[0];
        // Stored rows had this same replacement, so without it a repeat containing '\r' would
        // never match.
        for (char& c : row)
            if (c == '\r')
                c = ' ';
        if (row == m_lines.back())
            return;
    }
    AddRows(rows, ramp, milliseconds);
}

// The clock fields can stay stale, since AddRows restarts them when it finds the log empty.
void CMessageLog::Clear() {
    m_lines.clear();
    m_ramps.clear();
    m_times.clear();
}

// The log must not be empty; both callers check first.
void CMessageLog::RemoveOldest() {
    m_lines.erase(m_lines.begin());
    m_ramps.erase(m_ramps.begin());
    m_times.erase(m_times.begin());
}

void CMessageLog::Expire() {
    if (m_lines.empty())
        return;
    const DWORD now = timeGetTime();
    // Unsigned subtraction stays right when the millisecond clock wraps to 0.
    m_elapsed += now - m_lastTime;
    m_lastTime = now;
    if (m_elapsed > m_times.front()) {
        // Overshoot isn't carried over, so the next row gets its full time.
        m_elapsed = 0;
        RemoveOldest();
    }
}

void CMessageLog::Draw() const {
    const bool server = SessionMode == SessionDedicatedServer;
    const CGameFont* font = server ? Font2 : Font1;
    if (!font)
        return;
    LONG y = server ? 220 : 8;
    const LONG x = server ? 0 : 8;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        font->DrawTextShadow(x, y, m_lines[i].c_str(), 0, m_ramps[i], 1);
        y += font->LineHeight() + 2;
    }
}

void ConsolePostText(const char* text) {
    const char* t = text ? text : "";
    char* copy = new char[std::strlen(t) + 1];
    std::strcpy(copy, t);
    // A failed post leaves the copy owned here.
    if (!PostToMainWindow(CommandConsoleText, reinterpret_cast<WPARAM>(copy), 0))
        delete[] copy;
}

void ConsolePost(std::string text) {
    ConsolePostText(text.c_str());
}

void ConsolePostTurnStatus(int turn, int players) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "Turn %d. %d players online", turn, players);
    ConsolePostText(buf);
}

void ReleaseStringArg(std::string) {}

std::string IntToString(int value) {
    return std::to_string(value);
}

void RegisterConsoleTextRelease() {
    // Must be delete[] on char*, matching the new char[] in ConsolePostText.
    platform::SetMessagePayloadRelease(CommandConsoleText,
                                       [](WPARAM w) { delete[] reinterpret_cast<char*>(w); });
}
