/*
 * Checks how raw bytes become messages, from single packet buffers and the pool that recycles them
 * up to whole streams. The stream tests create a connection on a driver, call Update to take it
 * in, then feed bytes through a CPacketStream. Finished packets queue on the connection, and the
 * driver hands out the messages they hold. A ReportCapture is set up before the feeding, so that
 * the warnings a stream raises can be checked afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "net/packet.h"
#include "nettest.h"
#include "tests/support/tempdir.h"

using namespace nettest;

TEST(PacketBuffer, WritesAndReadsWithinTheirLimits) {
    CPacketBuffer p;
    EXPECT_EQ(p.WritePos(), -1); // never used
    // A buffer accepts no data until Reset has moved its write position from -1 to 0.
    EXPECT_FALSE(p.Write("x", 1));
    p.Reset();

    // One byte short of full, so the two-byte write below must be refused while a one-byte write
    // still fits.
    Bytes big(kPacketPayloadSize - 1, 0xAB);
    ASSERT_TRUE(p.Write(big.data(), static_cast<int>(big.size())));
    EXPECT_EQ(p.FreeSpace(), 1);
    EXPECT_FALSE(p.Write("yz", 2)); // fails whole, writes nothing
    EXPECT_EQ(p.WritePos(), kPacketPayloadSize - 1);
    EXPECT_TRUE(p.Write("y", 1));
    EXPECT_EQ(p.TotalSize(), kPacketPayloadSize + kPacketHeaderSize);

    BYTE out[4];
    ASSERT_TRUE(p.Read(out, 2));
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(p.Unread(), kPacketPayloadSize - 2);
    // Sized for a full payload, so even the read that must be refused would stay inside it.
    Bytes rest(kPacketPayloadSize);
    EXPECT_FALSE(p.Read(rest.data(), kPacketPayloadSize - 1)); // one more than unread
    EXPECT_EQ(p.ReadPos(), 2);
    EXPECT_TRUE(p.Read(rest.data(), kPacketPayloadSize - 2));
    EXPECT_FALSE(p.HasUnread());
}

TEST(PacketBuffer, ResetKeepsLengthAndPackerAndCopyTakesEverything) {
    CPacketBuffer p;
    p.Reset();
    p.Write("abc", 3);
    p.SetLength(3);
    p.SetPacker(2);
    p.SetPackedBits(17);
    p.SetTicks(4);
    p.SetStamps(10, 20);

    CPacketBuffer copy;
    copy.CopyFrom(p);
    // Header and payload lie in one block, so a single compare covers the header fields and the
    // three bytes written.
    EXPECT_EQ(std::memcmp(copy.Header(), p.Header(), p.TotalSize()), 0);
    EXPECT_EQ(copy.WritePos(), 3);
    EXPECT_EQ(copy.LastSend(), 20);

    // Reset clears the positions, packed bits, ticks and stamps, but length and packer survive it.
    // A caller that reuses a buffer through Reset alone still sees the old values of those two.
    p.Reset();
    EXPECT_EQ(p.GetLength(), 3);
    EXPECT_EQ(p.GetPacker(), 2);
    EXPECT_EQ(p.GetPackedBits(), 0);
    EXPECT_EQ(p.GetTicks(), 0);
    EXPECT_EQ(p.WritePos(), 0);
    EXPECT_EQ(p.FirstSend(), 0);
}

TEST(PacketHeader, ChecksWhatAPeerSends) {
    // With packer 1 the length must be the bit count rounded up to bytes: 73 bits need 10 bytes
    // and pass with length 10, while 72 need only 9 and fail. Packer 0 must come with zero bits.
    // Two ticks pass in 6 bytes but not in 5, while one tick passes even in a single byte.
    struct Case {
        int length, packer, bits, ticks;
        bool ok;
    } cases[] = {
        {1, 0, 0, 1, true},     {2024, 0, 0, 255, true}, {0, 0, 0, 0, false},
        {2025, 0, 0, 0, false}, {10, 3, 80, 0, false},   {10, 0, 80, 0, false},
        {10, 1, 80, 0, true},   {10, 1, 73, 0, true},    {10, 1, 72, 0, false},
        {5, 0, 0, 1, true},     {6, 0, 0, 2, true},      {5, 0, 0, 2, false},
        {4, 0, 0, 1, true},
    };
    for (const Case& c : cases) {
        // Zeroed first, because bytes 2 and 3 are not set by any case.
        BYTE h[8] = {};
        PutLE16(h, static_cast<WORD>(c.length));
        h[4] = static_cast<BYTE>(c.packer);
        PutLE16(h + 5, static_cast<WORD>(c.bits));
        h[7] = static_cast<BYTE>(c.ticks);
        EXPECT_EQ(CheckPacketHeader(h), c.ok)
            << c.length << " " << c.packer << " " << c.bits << " " << c.ticks;
    }
}

TEST(BufferPool, ReusesLastReturnedBufferFullyReset) {
    CBufferPool pool;
    CPacketBuffer* a = pool.Alloc();
    CPacketBuffer* b = pool.Alloc();
    EXPECT_EQ(pool.Created(), 2u);
    // Every field is made dirty, length and packer included, since Reset alone would leave those
    // two behind.
    a->Write("stale", 5);
    a->SetLength(999);
    a->SetPacker(1);
    a->SetPackedBits(40);
    a->SetTicks(3);
    a->SetStamps(1, 2);
    // The order decides what follows: a is returned last, so it comes out first and b second.
    pool.Free(b);
    pool.Free(a);

    CPacketBuffer* again = pool.Alloc();
    EXPECT_EQ(again, a); // last in, first out
    EXPECT_EQ(again->WritePos(), 0);
    EXPECT_EQ(again->ReadPos(), 0);
    EXPECT_EQ(again->GetLength(), 0);
    EXPECT_EQ(again->GetPacker(), 0);
    EXPECT_EQ(again->GetPackedBits(), 0);
    EXPECT_EQ(again->GetTicks(), 0);
    EXPECT_EQ(again->FirstSend(), 0);
    EXPECT_EQ(pool.Alloc(), b);
    EXPECT_EQ(pool.Created(), 2u);
    pool.Free(a);
    pool.Free(b);
}

// After a burst the pool keeps free buffers only up to what is still in use (or its reserve).
TEST(BufferPool, GivesBackWhatABurstNeededOnceItIsReturned) {
    CBufferPool pool;
    std::vector<CPacketBuffer*> burst;
    for (int i = 0; i < 5000; ++i)
        burst.push_back(pool.Alloc());
    EXPECT_EQ(pool.Held(), 5000u);
    // 1000 stay in use: 1000 free ones are kept beside them.
    for (size_t i = 1000; i < burst.size(); ++i)
        pool.Free(burst[i]);
    // Drops the pointers already returned, so that the loop below frees only the 1000 still in
    // use.
    burst.resize(1000);
    EXPECT_EQ(pool.FreeCount(), 1000u);
    EXPECT_EQ(pool.Held(), 2000u);
    for (CPacketBuffer* b : burst)
        pool.Free(b);
    // With nothing in use any more, the reserve alone sets how many free buffers are kept.
    EXPECT_EQ(pool.FreeCount(), CBufferPool::kReserve);
    EXPECT_EQ(pool.Held(), CBufferPool::kReserve);
    // Created counts every buffer ever made, so it does not fall when the pool gives buffers back.
    EXPECT_EQ(pool.Created(), 5000u);
    // The reserve is handed out again before anything new is made.
    std::vector<CPacketBuffer*> again;
    for (size_t i = 0; i < CBufferPool::kReserve; ++i)
        again.push_back(pool.Alloc());
    EXPECT_EQ(pool.Created(), 5000u);
    for (CPacketBuffer* b : again)
        pool.Free(b);
}

TEST(PacketStream, CutsAStreamFedInPiecesIntoPackets) {
    ReportCapture reports;
    CHLDriver host(1);
    CBufferManager* c = host.CreateConnection(kClientIdBase);
    host.Update();
    c->SetPlayerId(3);

    Bytes wire;
    for (int i = 0; i < 3; ++i) {
        Bytes payload = {4, BYTE(i), 0, 0, 0, 0, 0, 0, 0};
        Append(payload, Tick());
        Bytes header(8, 0);
        PutLE16(header.data(), static_cast<WORD>(payload.size()));
        // The last header byte announces how many ticks the payload holds, here the one appended
        // to it.
        header[7] = 1;
        Append(wire, header);
        Append(wire, payload);
    }
    CPacketStream stream(*c);
    // Each packet is 8 header bytes, 9 message bytes and a 5-byte tick, 22 in all. The 66 bytes go
    // in as 14 pieces, the last a single byte; the second piece, bytes 5 to 9, already spans the
    // end of a header and the start of its payload.
    for (size_t at = 0; at < wire.size(); at += 5) // pieces that cut headers and payloads
        ASSERT_TRUE(stream.Feed(wire.data() + at, std::min<size_t>(5, wire.size() - at)));
    EXPECT_EQ(c->QueuedPackets(), 3u);
    EXPECT_EQ(host.PendingTicks(), 3);
    std::vector<Bytes> got = Drain(host);
    ASSERT_EQ(got.size(), 6u);
    // Messages and ticks alternate, so index 2 is the second packet's message, whose byte 1 holds
    // i = 1.
    EXPECT_EQ(got[2][1], 1);
    EXPECT_TRUE(reports.warnings.empty());
}

TEST(PacketStream, ABadHeaderBreaksTheStreamForGood) {
    ReportCapture reports;
    CHLDriver host(1);
    CBufferManager* c = host.CreateConnection(kClientIdBase);
    host.Update();

    Bytes wire = B({0, 0, 0, 0, 0, 0, 0, 0}); // length 0
    Bytes good = B({5, 0, 0, 0, 0, 0, 0, 1});
    Append(good, Tick());
    // The good packet follows in the same feed, to show that nothing behind a bad header is
    // queued.
    Append(wire, good);
    CPacketStream stream(*c);
    EXPECT_FALSE(stream.Feed(wire.data(), wire.size()));
    EXPECT_TRUE(stream.Broken());
    EXPECT_FALSE(stream.Feed(good.data(), good.size())); // no resynchronising
    EXPECT_EQ(c->QueuedPackets(), 0u);
    EXPECT_TRUE(reports.Warned("Received invalid message."));
    EXPECT_TRUE(c->IsFaulty());
    host.Update();
    host.Update();
    EXPECT_TRUE(host.Connections().empty());
}

TEST(PacketStream, TheFuzzSeedsAreCleanTraffic) {
    const std::filesystem::path dir =
        std::filesystem::path(testing_support::SourceDir()) / "fuzz" / "corpus" / "net";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(data.size(), 1u);
        ReportCapture reports;
        // The first byte of a seed is not traffic: its low bit picks the driver's mode, and the
        // stream starts at the second byte.
        CHLDriver driver(data[0] & 1);
        CBufferManager* c = driver.CreateConnection(kClientIdBase);
        driver.Update();
        c->SetPlayerId(1);
        CPacketStream stream(*c);
        ASSERT_TRUE(stream.Feed(data.data() + 1, data.size() - 1));
        int ticks = 0, messages = 0;
        while (CNetMessage* m = driver.ReceiveMessage())
            (m->type == 100 ? ticks : messages)++;
        EXPECT_GT(ticks, 0);
        EXPECT_GT(messages, 0);
        // Once the driver is drained no tick may remain counted, or the headers announced more
        // ticks than the payloads held.
        EXPECT_EQ(c->QueuedTicks(), 0);
        EXPECT_TRUE(reports.warnings.empty());
        ++files;
    }
    // Without this the test would pass on an almost empty directory, where the loop checks little
    // or nothing.
    EXPECT_GT(files, 10);
}
