#include "net/netreport.h"

#include <cstdio>
#include <mutex>

#include "platform/msgbox.h"

namespace {
std::mutex g_hookLock;
NetReportSink g_sink;
NetConsoleHook g_console;

void Report(NetReportKind kind, const std::string& text) {
    NetReportSink sink;
    {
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
    Report(NetReportKind::warning, std::string("WARNING!\n") + (text ? text : ""));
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
    return sink;
}

NetConsoleHook net::SetConsoleHook(NetConsoleHook hook) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    std::swap(hook, g_console);
    return hook;
}
