/*
 * Keeps one process-wide queue, with posted messages and input in separate lists, and a table from
 * window handles to procedures, all under one lock. Adding a message wakes the waiting threads;
 * peeking or getting takes the first match, posted list first. Dispatching looks the window up
 * again and calls its procedure with the lock released. Messages discarded unread go to the
 * release function registered for their number.
 */
#include "platform/msgqueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "platform/clock.h"

namespace {

struct Queue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::map<HWND, WNDPROC> windows;
    std::map<UINT, std::function<void(WPARAM)>> releases;
    std::uintptr_t nextHandle = 0x1000;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

bool Matches(const MSG& m, HWND window, UINT first, UINT last) {
    // A window filter also skips messages that have no window, WM_QUIT among them.
    if (window && m.hwnd != window)
        return false;
    if (first == 0 && last == 0)
        return true;
    return m.message >= first && m.message <= last;
}

// Called with the lock held; frees a message that will never be read.
void Release(Queue& q, const MSG& m) {
    // The lock is not recursive, so a release function must not call back into the queue.
    const auto it = q.releases.find(m.message);
    if (it != q.releases.end() && it->second)
        it->second(m.wParam);
}

// Called with the lock held. Copies out the oldest match; without remove it stays in place and the
// next call finds it again.
bool Take(Queue& q, MSG* out, HWND window, UINT first, UINT last, bool remove) {
    for (std::deque<MSG>* list : {&q.posted, &q.input}) {
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (!Matches(*it, window, first, last))
                continue;
            if (out)
                *out = *it;
            if (remove)
                list->erase(it);
            return true;
        }
    }
    return false;
}

BOOL Add(std::deque<MSG> Queue::*list, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        // Checked under the same lock as the append, so the window can't be destroyed in between
        // and leave a message behind. A null window passes, which is how WM_QUIT gets in.
        if (window && !q.windows.count(window))
            return FALSE;
        (q.*list).push_back(MSG{window, message, wParam, lParam, timeGetTime()});
    }
    // Wakes every waiter because their filters differ; a single wake could go to a thread that
    // doesn't want this message.
    q.arrived.notify_all();
    return TRUE;
}

} // namespace

HWND CreateMessageWindow(WNDPROC procedure) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    HWND window = reinterpret_cast<HWND>(q.nextHandle);
    // Handles count up from 0x1000, then 0x1010, and are not handed out again after a window is
    // destroyed.
    q.nextHandle += 0x10;
    q.windows[window] = std::move(procedure);
    return window;
}

void DestroyMessageWindow(HWND window) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    q.windows.erase(window);
    for (std::deque<MSG>* list : {&q.posted, &q.input}) {
        for (auto it = list->begin(); it != list->end();) {
            if (it->hwnd == window) {
                Release(q, *it);
                it = list->erase(it);
            } else {
                ++it;
            }
        }
    }
}

bool IsMessageWindow(HWND window) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    return q.windows.count(window) != 0;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Add(&Queue::posted, window, message, wParam, lParam);
}

BOOL PostInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Add(&Queue::input, window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    Add(&Queue::posted, nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    // Only the PM_REMOVE bit counts; other flags are ignored.
    return Take(q, msg, window, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last) {
    Queue& q = TheQueue();
    std::unique_lock<std::mutex> guard(q.lock);
    MSG m;
    // The wait condition itself removes the message, so no other thread can take it between the
    // check and the return. A wake without a match goes back to waiting.
    q.arrived.wait(guard, [&] { return Take(q, &m, window, first, last, true); });
    if (msg)
        *msg = m;
    return m.message == WM_QUIT ? FALSE : TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg)
        return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure;
    {
        Queue& q = TheQueue();
        std::lock_guard<std::mutex> guard(q.lock);
        const auto it = q.windows.find(window);
        if (it == q.windows.end())
            return 0;
        // Copied so that the call below runs unlocked: the procedure may post, send or even
        // destroy its own window.
        procedure = it->second;
    }
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

void platform::SetMessagePayloadRelease(UINT message, std::function<void(WPARAM)> release) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    // Looked up when a message is discarded, so this also covers messages already waiting. An
    // empty function turns the release off.
    q.releases[message] = std::move(release);
}

void platform::DiscardAllMessages() {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    for (std::deque<MSG>* list : {&q.posted, &q.input}) {
        // WM_QUIT is dropped here like the rest; windows and release functions stay registered.
        for (const MSG& m : *list)
            Release(q, m);
        list->clear();
    }
}

bool platform::WaitForMessage(DWORD ms) {
    Queue& q = TheQueue();
    std::unique_lock<std::mutex> guard(q.lock);
    // Counts messages for any window and removes none. Testing the lists first means an already
    // waiting message returns at once.
    return q.arrived.wait_for(guard, std::chrono::milliseconds(ms),
                              [&] { return !q.posted.empty() || !q.input.empty(); });
}

size_t platform::PendingMessageCount() {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    return q.posted.size() + q.input.size();
}
