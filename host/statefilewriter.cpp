/*
 * Keeps at most one waiting text and writes it on a thread that the first Post starts. Callers and
 * thread share the path, text and flags under m_lock; m_wake tells the thread of a change, m_done
 * tells Flush and Cancel that a write has ended. The lock is released during the write, so Post
 * doesn't wait for the disk.
 */
#include "host/statefilewriter.h"

#include <span>

#include "host/savegame/savefile.h"
#include "platform/wintypes.h"

namespace {

bool WriteBesideAndRename(const std::filesystem::path& path, const std::string& text) {
    std::string error;
    return savefile::WriteReplacingOnDisk(
        path.string(), std::span(reinterpret_cast<const BYTE*>(text.data()), text.size()), &error);
}

} // namespace

CStateFileWriter::CStateFileWriter(WriteFn write, std::chrono::milliseconds interval)
    : m_write(write ? std::move(write) : WriteFn(WriteBesideAndRename)), m_interval(interval) {}

CStateFileWriter::~CStateFileWriter() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_pending = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CStateFileWriter::Post(std::filesystem::path path, std::string text) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_path = std::move(path);
        m_text = std::move(text);
        m_pending = true;
        if (!m_thread.joinable())
            m_thread = std::thread(&CStateFileWriter::Run, this);
    }
    m_wake.notify_all();
}

void CStateFileWriter::Flush() {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_pending && !m_writing)
        return;
    m_flush = true;
    m_wake.notify_all();
    m_done.wait(lock, [this] { return !m_pending && !m_writing; });
    m_flush = false;
}

void CStateFileWriter::Cancel() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_pending = false;
    m_done.wait(lock, [this] { return !m_writing; });
}

unsigned long CStateFileWriter::Writes() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_writes;
}

void CStateFileWriter::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_pending; });
        if (m_stop)
            break;
        // Not sooner than the interval after the last write, unless a flush asks.
        const auto due = m_lastWrite + m_interval;
        if (!m_flush && std::chrono::steady_clock::now() < due) {
            m_wake.wait_until(lock, due, [this] { return m_stop || m_flush || !m_pending; });
            if (m_stop)
                break;
            // Cancel may have dropped the text during the wait.
            if (!m_pending)
                continue;
            if (!m_flush && std::chrono::steady_clock::now() < due)
                continue;
        }
        const std::filesystem::path path = m_path;
        const std::string text = std::move(m_text);
        // Cleared before the lock is released, so that a Post during the write sets it again and
        // gets a write of its own. m_writing keeps Flush and Cancel waiting meanwhile.
        m_pending = false;
        m_writing = true;
        lock.unlock();
        m_write(path, text);
        lock.lock();
        m_writing = false;
        // The interval runs from the end of a write: at one second, a write ended at 10.0 holds a
        // text posted at 10.3 until 11.0.
        m_lastWrite = std::chrono::steady_clock::now();
        ++m_writes;
        m_done.notify_all();
    }
    m_writing = false;
    m_done.notify_all();
}
