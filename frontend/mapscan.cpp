/*
 * Walks a folder on a thread of its own and turns map files into records. Run lists and sorts the
 * files once, passes them through ScanMapFile one by one and queues what comes back; Take empties
 * that queue from another thread, and the lock guards nothing but the queue. Stop sets a flag that
 * is passed down into the listing and the header reading, then joins the thread.
 */
#include "frontend/mapscan.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include "platform/file.h"

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values, which
// it does not accept.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool Stopped(const std::atomic<bool>* stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

} // namespace

std::optional<MapInfo> ScanMapFile(const std::filesystem::path& path,
                                   const std::atomic<bool>* stop) {
    std::error_code error;
    if (Stopped(stop) || !std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    CFile file;
    CFileException failure;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite, &failure))
        return std::nullopt;
    std::optional<MapInfo> info = ReadMapHeader(file, path.filename().string(), stop);
    if (!info || !info->IsMultiplayer())
        return std::nullopt;
    return info;
}

std::vector<std::filesystem::path> ListMapFiles(const std::filesystem::path& folder,
                                                const std::atomic<bool>* stop) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (Stopped(stop))
            return {};
        std::error_code kind;
        if (!it->is_regular_file(kind))
            continue;
        if (Lower(it->path().extension().string()) == ".tvm")
            files.push_back(it->path());
    }
    // Names that differ only in case are equal in lower case, so the exact name decides between
    // them.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        const std::string x = Lower(a.filename().string()), y = Lower(b.filename().string());
        return x != y ? x < y : a.filename() < b.filename();
    });
    return files;
}

CMapScanner::CMapScanner(std::filesystem::path folder, std::function<void()> notify)
    : m_folder(std::move(folder)), m_notify(std::move(notify)) {
    m_thread = std::thread([this] { Run(); });
}

CMapScanner::~CMapScanner() {
    Stop();
}

void CMapScanner::Stop() {
    // joinable is false after the first join, so the destructor can call this again after an
    // explicit Stop.
    m_stop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<MapInfo> CMapScanner::Take() {
    std::lock_guard lock(m_mutex);
    std::vector<MapInfo> taken;
    taken.swap(m_ready);
    return taken;
}

void CMapScanner::Run() {
    for (const std::filesystem::path& path : ListMapFiles(m_folder, &m_stop)) {
        if (Stopped(&m_stop))
            break;
        std::optional<MapInfo> info = ScanMapFile(path, &m_stop);
        if (!info)
            continue;
        bool first = false;
        {
            std::lock_guard lock(m_mutex);
            // Read before the push: only a record that ends an empty queue gives a notice, so the
            // taker must empty the queue, as Take does.
            first = m_ready.empty();
            m_ready.push_back(std::move(*info));
        }
        // One notice for the records waiting: the main thread takes them all at once.
        if (first && m_notify)
            m_notify();
    }
    m_finished.store(true, std::memory_order_release);
}
