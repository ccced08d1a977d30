// Reporting of the network code. Errors that need the user open a message box titled "ERROR";
// warnings and console lines go to hooks that the main window binds. Without a hook a warning
// or a console line is written to stderr. Hooks may be called from the transport's threads.
#pragma once

#include <functional>
#include <string>

enum class NetReportKind { error, warning };

// Receives every error and warning text as reported (warnings with "WARNING!\n" in front).
using NetReportSink = std::function<void(NetReportKind kind, const std::string& text)>;
// Receives the lines meant for the console (the message log of the main thread).
using NetConsoleHook = std::function<void(const std::string& text)>;

// Shows the text in a message box titled "ERROR" and hands it to the sink.
void NetError(const char* text);
// Hands "WARNING!\n" and the text to the sink; never blocks. A flood is thinned out: of one
// text, kNetWarningsPerWindow go out per kNetWarningWindowMs, and the first after a window that
// held some back ends with "<n> more like it were not shown.".
void NetWarning(const char* text);
inline constexpr int kNetWarningsPerWindow = 5;
inline constexpr unsigned kNetWarningWindowMs = 10000;
void NetErrorCode(const char* text, int code);
void NetWarningCode(const char* text, int code);
void NetErrorCode(int code);
void NetWarningCode(int code);
const char* ErrorCodeText(int code);

// A line for the console, such as "Drv: unknown cmd type!".
void NetConsolePost(const std::string& text);

namespace net {
// An empty function restores the default. Each returns the one it replaced; a new sink starts
// with no warning held back.
NetReportSink SetReportSink(NetReportSink sink);
NetConsoleHook SetConsoleHook(NetConsoleHook hook);
} // namespace net
