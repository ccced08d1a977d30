/*
 * Shows message boxes and ends the process on fatal errors, through replaceable hooks or stderr.
 * The hooks are shared by all threads under one lock.
 */
#include "platform/msgbox.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_hookLock;
MessageBoxHook g_messageBoxHook;
FatalHook g_fatalHook;
} // namespace

int MessageBox(void*, const char* text, const char* caption, UINT type) {
    // The hook is copied under the lock and called after it is released, so it may replace hooks
    // or open another box without deadlock.
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_messageBoxHook;
    }
    if (hook)
        return hook(text ? text : "", caption ? caption : "", type);
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    // The low four bits choose the buttons: 0x24 gives 4, MB_YESNO, so IDYES.
    switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    default:
        return IDOK;
    }
}

void FatalExit(const char* text) {
    FatalHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_fatalHook;
    }
    if (hook)
        hook(text ? text : "");
    else
        std::fprintf(stderr, "%s\n", text ? text : "");
    std::exit(1);
}

MessageBoxHook platform::SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    std::swap(hook, g_messageBoxHook);
    return hook;
}

FatalHook platform::SetFatalHook(FatalHook hook) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    std::swap(hook, g_fatalHook);
    return hook;
}
