/*
 * Checks the order, filters, dispatch and payload ownership of the message queue, and its use from
 * a second thread. The fixture empties the queue around each test, because it is shared by the
 * whole process, and makes one window whose procedure logs into seen what DispatchMessage and
 * SendMessage bring it. Drain takes messages off without running that procedure.
 */
#include "platform/msgqueue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class MessageQueue : public ::testing::Test {
protected:
    void SetUp() override {
        platform::DiscardAllMessages();
        window = CreateMessageWindow([this](HWND, UINT m, WPARAM w, LPARAM) {
            // Packs message and wParam into one number: 1093 with wParam 7 becomes 1093007. The
            // two stay apart only while wParam is below 1000.
            seen.push_back(m * 1000 + static_cast<UINT>(w));
            return LRESULT(m);
        });
    }
    void TearDown() override {
        DestroyMessageWindow(window);
        platform::DiscardAllMessages();
        // A registered callback may refer to locals of its test, so it must not stay for the next
        // one.
        platform::SetMessagePayloadRelease(1137, nullptr);
    }
    std::vector<UINT> Drain() {
        std::vector<UINT> order;
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            order.push_back(m.message);
        return order;
    }
    HWND window = nullptr;
    std::vector<UINT> seen;
};

} // namespace

TEST_F(MessageQueue, PostedMessagesComeBeforeInput) {
    PostInputMessage(window, 512, 0, 0);
    PostMessage(window, 1057, 0, 0);
    PostInputMessage(window, 256, 0, 0);
    PostMessage(window, 1100, 0, 0);
    EXPECT_EQ(Drain(), (std::vector<UINT>{1057, 1100, 512, 256}));
    EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(0x7), 1, 0, 0));
}

TEST_F(MessageQueue, FiltersPeekAndDispatch) {
    HWND other = CreateMessageWindow(nullptr);
    PostMessage(other, 5, 0, 0);
    PostMessage(window, 1093, 7, 0);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, window, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, 1093u);
    // 1093 lies outside 1 to 1000, so it is skipped and stays queued for the next call.
    EXPECT_FALSE(PeekMessage(&m, window, 1, 1000, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&m, nullptr, 1000, 2000, PM_REMOVE));
    EXPECT_EQ(DispatchMessage(&m), 1093);
    EXPECT_EQ(seen, (std::vector<UINT>{1093007}));
    EXPECT_EQ(SendMessage(window, 9, 1, 0), 9);
    // Message 5 for the other window is left: 1093 was removed, and SendMessage queued nothing.
    EXPECT_EQ(platform::PendingMessageCount(), 1u);
    DestroyMessageWindow(other);
    EXPECT_EQ(platform::PendingMessageCount(), 0u);
}

TEST_F(MessageQueue, PayloadsAreFreedExactlyOnceWhenDiscarded) {
    int freed = 0;
    platform::SetMessagePayloadRelease(1137, [&freed](WPARAM w) {
        delete[] reinterpret_cast<char*>(w);
        ++freed;
    });
    auto text = [] { return reinterpret_cast<WPARAM>(new char[8]{"console"}); };
    PostMessage(window, 1137, text(), 0);
    PostMessage(window, 1137, text(), 0);
    PostMessage(window, 1100, 0, 0);

    // One is read: the reader owns it now.
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 1137, 1137, PM_REMOVE));
    delete[] reinterpret_cast<char*>(m.wParam);
    platform::DiscardAllMessages();
    EXPECT_EQ(freed, 1);
    PostMessage(window, 1137, text(), 0);
    DestroyMessageWindow(window);
    EXPECT_EQ(freed, 2);
    // TearDown destroys window, so it gets a live one again.
    window = CreateMessageWindow(nullptr);
}

TEST_F(MessageQueue, GetMessageWaitsForAnotherThreadAndStopsAtQuit) {
    std::thread poster([this] {
        PostMessage(window, 42, 0, 0);
        PostQuitMessage(3);
    });
    MSG m;
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, 42u);
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.wParam, 3u);
    poster.join();
}
