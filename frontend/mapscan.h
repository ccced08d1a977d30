// The map list's scan: a worker thread reads the header of every map file in a folder while the
// lobby stays usable. The worker reads each file with a file stream of its own (never the
// game's file layer, which is the main thread's) and shares nothing with the main thread but
// the finished records, handed over under a lock, and the stop flag.
//
// Map files come from other players: every file's blocks are walked within its length and the
// general block is read only when it is whole; a file that is no map, too short, has fewer
// than two blocks, no general block or fewer than two player slots is left out. Only regular
// files are opened (a pipe or a device named like a map would block the worker), and the stop
// flag is looked at before every file and every block, so Stop returns in bounded time.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/mapfile/mapheader.h"

// One file as the scan reads it; nothing for a file the list leaves out, or when the flag asks
// to stop.
std::optional<MapInfo> ScanMapFile(const std::filesystem::path& path,
                                   const std::atomic<bool>* stop = nullptr);

// The map files of a folder: its regular files whose extension is ".tvm" in any case, by name
// (ignoring case), so that every player's list has the same order.
std::vector<std::filesystem::path> ListMapFiles(const std::filesystem::path& folder,
                                                const std::atomic<bool>* stop = nullptr);

class CMapScanner {
public:
    // Starts the worker over the folder. notify runs on the worker's thread when it queues a
    // record while none waited (the lobby posts itself a message with it); it must not touch
    // the lobby.
    CMapScanner(std::filesystem::path folder, std::function<void()> notify);
    // Stops the worker; the records it did not hand over go with the scanner.
    ~CMapScanner();
    CMapScanner(const CMapScanner&) = delete;
    CMapScanner& operator=(const CMapScanner&) = delete;

    // Asks the worker to stop and waits for its thread to end (any thread but the worker's).
    void Stop();
    // The records finished since the last call, in the worker's order.
    std::vector<MapInfo> Take();
    // The worker has gone through the folder, or stopped.
    bool Finished() const { return m_finished.load(std::memory_order_acquire); }

private:
    void Run();

    std::filesystem::path m_folder;
    std::function<void()> m_notify;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_mutex;
    std::vector<MapInfo> m_ready;
    std::thread m_thread;
};
