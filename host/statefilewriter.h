// CStateFileWriter: a small file that a server rewrites whenever something changes (the server
// state file), written off the stepping thread and at most once an interval, so that a burst of
// changes costs the world no disk time: each write goes beside the file, is synced and renamed
// over it, as before, on a thread of its own.
//
// The caller hands over the whole text each time (a copy: nothing of the game is read off the
// main thread); the latest text wins over one that has not been written yet. The first text
// after a quiet interval is written at once, later ones when the interval since the last write
// has passed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CStateFileWriter {
public:
    // Writes the text to the path; false when it could not (the next change writes again).
    using WriteFn = std::function<bool(const std::filesystem::path&, const std::string&)>;

    // Without a write function the file is written beside and renamed over the path, synced.
    explicit CStateFileWriter(WriteFn write = {},
                              std::chrono::milliseconds interval = std::chrono::seconds(1));
    // Drops a text still waiting and waits for a write under way.
    ~CStateFileWriter();
    CStateFileWriter(const CStateFileWriter&) = delete;
    CStateFileWriter& operator=(const CStateFileWriter&) = delete;

    // The text to be in the file at the path; returns at once.
    void Post(std::filesystem::path path, std::string text);
    // Writes a text that waits now, whatever the interval, and returns once it is written.
    void Flush();
    // Drops a text that waits and waits for a write under way: afterwards nothing is written
    // until the next Post (the file can be deleted).
    void Cancel();
    // Writes made so far, whether they succeeded or not.
    unsigned long Writes() const;

private:
    void Run();

    WriteFn m_write;
    std::chrono::milliseconds m_interval;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::filesystem::path m_path;
    std::string m_text;
    bool m_pending = false;
    bool m_writing = false;
    bool m_flush = false;
    bool m_stop = false;
    std::chrono::steady_clock::time_point m_lastWrite{};
    unsigned long m_writes = 0;
    std::thread m_thread;
};
