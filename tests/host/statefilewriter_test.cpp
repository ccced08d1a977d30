// The writer of the server state file: off the caller's thread, at most once an interval, the
// latest text winning, and nothing after a cancel.
#include "host/statefilewriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

using namespace std::chrono_literals;

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A burst of texts costs the caller no disk time: the caller returns while a write (as slow as
// a busy disk's two syncs and a rename) is under way, and the burst becomes two writes, the
// last with the last text.
TEST(StateFileWriter, ABurstIsWrittenOffTheCallersThreadAtMostOnceAnInterval) {
    std::mutex lock;
    std::condition_variable cv;
    bool release = false;
    std::vector<std::string> written;
    CStateFileWriter writer(
        [&](const std::filesystem::path&, const std::string& text) {
            std::unique_lock<std::mutex> l(lock);
            cv.wait(l, [&] { return release; });
            written.push_back(text);
            return true;
        },
        200ms);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 256; ++i)
        writer.Post("state.srv", "Title\n" + std::to_string(i) + "\n");
    // Every post returned while the first write still waits for the disk.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    {
        std::lock_guard<std::mutex> l(lock);
        release = true;
    }
    cv.notify_all();
    writer.Flush();
    std::lock_guard<std::mutex> l(lock);
    ASSERT_LE(written.size(), 2u);
    ASSERT_GE(written.size(), 1u);
    EXPECT_EQ(written.back(), "Title\n255\n");
    EXPECT_EQ(writer.Writes(), written.size());
}

TEST(StateFileWriter, WritesTheFileWholeAndAfterACancelNothing) {
    testing_support::TempDir dir;
    const auto path = dir / "default.srv";
    CStateFileWriter writer({}, 300ms);
    writer.Post(path, "Title\n1\n");
    writer.Flush();
    EXPECT_EQ(ReadText(path), "Title\n1\n");
    // Within the interval the next text waits; a cancel drops it.
    writer.Post(path, "Title\n2\n");
    writer.Cancel();
    std::filesystem::remove(path);
    std::this_thread::sleep_for(400ms);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(writer.Writes(), 1u);
    // A text after the interval is written at once.
    writer.Post(path, "Title\n3\n");
    const auto start = std::chrono::steady_clock::now();
    while (writer.Writes() < 2 && std::chrono::steady_clock::now() - start < 5s)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(ReadText(path), "Title\n3\n");
}

} // namespace
