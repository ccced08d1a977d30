/*
 * Error and warning texts pass through Report to the sink, console lines through NetConsolePost to
 * a hook of their own. Both hooks and the warning counts share one lock, which is held to copy or
 * swap a hook but not while one runs. Errors go out unthrottled, whereas warnings must first get
 * past a limit kept per text. The variants that take a code only build a text and end in NetError
 * or NetWarning.
 */
#include "net/netreport.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "platform/clock.h"
#include "platform/msgbox.h"

namespace {
std::mutex g_hookLock;
NetReportSink g_sink;
NetConsoleHook g_console;

// Warnings of one text within one window of time (under the hook lock).
struct WarningWindow {
    ULONGLONG start = 0;
    int shown = 0;
    int held = 0;
};
std::map<std::string, WarningWindow> g_warnings;
constexpr size_t kMaxWarningTexts = 256;

// Whether a warning goes out now; a text that held some back says how many.
bool PassWarning(std::string& text) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    const ULONGLONG now = GetTickCount64();
    // Texts that vary, say by a number in them, would grow the map without end. A new text
    // arriving at 256 entries empties it, held counts included.
    if (g_warnings.size() >= kMaxWarningTexts && !g_warnings.count(text))
        g_warnings.clear();
    // The lookup comes before the count is appended, so the key stays the bare text and repeats
    // find the same entry.
    WarningWindow& w = g_warnings[text];
    if (w.shown == 0 || now - w.start >= kNetWarningWindowMs) {
        const int held = w.held;
        w = WarningWindow{now, 1, 0};
        if (held)
            text += std::to_string(held) + " more like it were not shown.\n";
        return true;
    }
    if (w.shown < kNetWarningsPerWindow) {
        ++w.shown;
        return true;
    }
    ++w.held;
    return false;
}

void Report(NetReportKind kind, const std::string& text) {
    NetReportSink sink;
    {
        // Calling a copy after the lock is released lets a sink report or swap hooks itself
        // without deadlock. A replaced sink may therefore still get a call already under way.
        std::lock_guard<std::mutex> lock(g_hookLock);
        sink = g_sink;
    }
    if (sink)
        sink(kind, text);
    else if (kind == NetReportKind::warning) // errors are shown by the message box
        std::fprintf(stderr, "%s", text.c_str());
}
} // namespace

void NetError(const char* text) {
    const char* t = text ? text : "";
    Report(NetReportKind::error, t);
    MessageBox(nullptr, t, "ERROR", MB_OK | MB_ICONERROR);
}

void NetWarning(const char* text) {
    std::string t = std::string("WARNING!\n") + (text ? text : "");
    if (PassWarning(t))
        Report(NetReportKind::warning, t);
}

void NetErrorCode(const char* text, int code) {
    NetError((std::string(text ? text : "") + ErrorCodeText(code)).c_str());
}

void NetWarningCode(const char* text, int code) {
    NetWarning((std::string(text ? text : "") + ErrorCodeText(code)).c_str());
}

void NetErrorCode(int code) {
    NetError(ErrorCodeText(code));
}

void NetWarningCode(int code) {
    NetWarning(ErrorCodeText(code));
}

const char* ErrorCodeText(int) {
    return "Unrecognized error value.\n";
}

void NetConsolePost(const std::string& text) {
    NetConsoleHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_console;
    }
    if (hook)
        hook(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

NetReportSink net::SetReportSink(NetReportSink sink) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    std::swap(sink, g_sink);
    g_warnings.clear(); // a new listener hears every kind of warning afresh
    return sink;
}

NetConsoleHook net::SetConsoleHook(NetConsoleHook hook) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    std::swap(hook, g_console);
    return hook;
}
