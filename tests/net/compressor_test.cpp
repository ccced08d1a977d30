/*
 * Checks the traffic packer at two levels: the prefix-code model alone, and the network driver
 * that loads two such models and packs or unpacks whole packets with them. A model grows a tree
 * from 256 byte counts, then turns bytes into a bit string and back, so both ends of a connection
 * must hold the same counts. The driver tests point a driver at a temporary folder for Packer1.dat
 * and Packer2.dat before InitCompressors. They then inspect what reaches a fake transport, or feed
 * packets to a receiving connection.
 */
#include <gtest/gtest.h>

#include <random>

#include "nettest.h"
#include "platform/file.h"
#include "platform/msgbox.h"
#include "tests/support/tempdir.h"

using namespace nettest;
using testing_support::TempDir;

namespace {

std::array<LONG, 256> EqualCounts(LONG n = 7) {
    std::array<LONG, 256> c;
    c.fill(n);
    return c;
}

// 'a' far ahead of every other byte: 'a' gets the one-bit code 1; the other 255 bytes, in byte
// order j = 0..254, fill the right half as an evenly grown tree: bit 0 is 0, then the eight
// bits of ~j (j = 127, byte 0x80, has seven zero bits only).
std::array<LONG, 256> SkewedCounts() {
    // The bytes left at zero still get codes, so a packet holding a byte the statistics never saw
    // can be packed.
    std::array<LONG, 256> c{};
    c['a'] = 1000;
    return c;
}

// Lays the counts out as a statistics file: 256 little-endian 32-bit values in byte order, 1024
// bytes in all. A negative count keeps its bit pattern through the cast, which is how the tests
// below get one into a file.
Bytes StatsFile(const std::array<LONG, 256>& counts) {
    Bytes b(1024);
    for (int i = 0; i < 256; ++i)
        PutLE32(b.data() + 4 * i, static_cast<DWORD>(counts[i]));
    return b;
}

// Message boxes are answered at once and kept.
struct BoxCapture {
    BoxCapture() {
        old = platform::SetMessageBoxHook([this](const char* text, const char* caption, UINT) {
            boxes.emplace_back(caption, text);
            return IDOK;
        });
    }
    // The earlier hook comes back even when a failed ASSERT leaves the test early.
    ~BoxCapture() { platform::SetMessageBoxHook(old); }
    // Caption first, then text: the reverse of the order in which the hook receives them.
    std::vector<std::pair<std::string, std::string>> boxes;
    MessageBoxHook old;
};

// Decodes with a packet's payload as the room for the result. The model's own return value is
// passed on unchanged, and out is cut to it only when it lies within the room, since a failure
// gives -1 and too much output gives a count above the limit.
int Decode(const CTrafficCompressor& m, const Bytes& packed, int bits, Bytes& out) {
    out.assign(kPacketPayloadSize, 0);
    const int n = m.Decode(packed.data(), static_cast<int>(packed.size()), bits, out.data(),
                           kPacketPayloadSize);
    if (n >= 0 && n <= kPacketPayloadSize)
        out.resize(n);
    return n;
}

} // namespace

TEST(Compressor, EqualCountsGiveEightBitCodesThatInvertTheByte) {
    CTrafficCompressor m;
    ASSERT_TRUE(m.SetCounts(EqualCounts()));
    for (int b = 0; b < 256; ++b) {
        ASSERT_EQ(m.Length(BYTE(b)), 8) << b;
        // Byte b is the b-th inserted: each step goes left (bit 1) where b has a 0 bit.
        ASSERT_EQ(m.Code(BYTE(b)), DWORD(~b & 0xFF)) << b;
    }
    const Bytes in = B({0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, 0x5A});
    BYTE out[16] = {};
    ASSERT_EQ(m.Encode(in.data(), int(in.size()), out, sizeof out), 56);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(out[i], BYTE(~in[i]));
}

TEST(Compressor, GoldenPackedBytes) {
    CTrafficCompressor m;
    ASSERT_TRUE(m.SetCounts(SkewedCounts()));
    EXPECT_EQ(m.Length('a'), 1);
    EXPECT_EQ(m.Code('a'), 1u);
    EXPECT_EQ(m.Length(0x00), 9);
    EXPECT_EQ(m.Code(0x00), 0x1FEu);
    EXPECT_EQ(m.Length('b'), 9); // j = 97
    // 'a' has left the row, so bytes above it move down by one: 'b' is 98, j is 97, and ~97 is
    // 0x9E in eight bits. The shift makes room for the leading 0 bit.
    EXPECT_EQ(m.Code('b'), DWORD(0x9E) << 1);
    EXPECT_EQ(m.Length(0x80), 8); // j = 127
    EXPECT_EQ(m.Code(0x80), 0u);

    // 1 | 0 11111111 | 0 01111001 | 00000000 | 1 | 0 11111111 | 1: 38 bits, crossing the
    // first 32-bit word inside the second 0x00.
    const Bytes in = B({'a', 0x00, 'b', 0x80, 'a', 0x00, 'a'});
    BYTE out[8] = {};
    const int bits = m.Encode(in.data(), int(in.size()), out, sizeof out);
    ASSERT_EQ(bits, 38);
    // Bits fill each byte from the lowest up: 1, 0 and the first six ones of 0x00's code give
    // 0xFD. The 38 bits need five bytes, and the top two bits of the last stay 0, hence 0x3F.
    EXPECT_EQ(Bytes(out, out + 5), B({0xFD, 0xF3, 0x04, 0xE8, 0x3F}));

    Bytes back;
    EXPECT_EQ(Decode(m, Bytes(out, out + 5), bits, back), 7);
    EXPECT_EQ(back, in);
}

TEST(Compressor, RandomRoundTrips) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        std::array<LONG, 256> counts{};
        // At spread 1 every drawn count is kept; at 9 only about one in nine is, so the models
        // range from full statistics to mostly zero counts.
        const int spread = 1 + round % 9;
        for (LONG& c : counts)
            c = static_cast<LONG>(rng() % 1000) * LONG(rng() % spread == 0);
        CTrafficCompressor m;
        ASSERT_TRUE(m.SetCounts(counts));
        Bytes in(1 + rng() % kPacketPayloadSize);
        for (BYTE& b : in)
            b = static_cast<BYTE>(rng() % (round % 2 ? 256 : 16)); // some packets pack well
        Bytes packed(kPacketPayloadSize);
        const int bits = m.Encode(in.data(), int(in.size()), packed.data(), int(packed.size()));
        // Encode reports 0 when the result does not fit the buffer. Summing the code lengths
        // proves that the refusal was due, not a failure on a packet that would have fitted.
        if (bits == 0) { // longer than the packet: the flush then sends it raw
            int total = 0;
            for (BYTE b : in)
                total += m.Length(b);
            EXPECT_GT(total, kPacketPayloadSize * 8);
            continue;
        }
        // Rounds up to whole bytes: 9 bits take 2 bytes.
        packed.resize((bits + 7) / 8);
        Bytes back;
        ASSERT_EQ(Decode(m, packed, bits, back), int(in.size())) << round;
        ASSERT_EQ(back, in) << round;
    }
}

TEST(Compressor, DecodingRefusesWhatItCannotRead) {
    CTrafficCompressor none;
    Bytes out;
    EXPECT_EQ(Decode(none, B({1, 2, 3}), 24, out), -1); // no tree

    CTrafficCompressor m;
    ASSERT_TRUE(m.SetCounts(SkewedCounts()));
    EXPECT_EQ(Decode(m, B({0xFD}), 9, out), -1);       // more bits than bytes
    EXPECT_EQ(Decode(m, B({0xFD, 0x03}), 6, out), -1); // "1 0 1111" stops inside 0x00's code
    // The same two bytes with all ten bits: 1 is 'a', then 0 and eight ones are 0x00.
    EXPECT_EQ(Decode(m, B({0xFD, 0x03}), 10, out), 2);

    // Single-bit codes: 2024 + 1 bytes from 2025 bits is one past the limit.
    Bytes ones(254, 0xFF);
    BYTE small[4];
    // Five one-bit codes into room for four return 5, not -1, so a caller must compare the result
    // with its limit as well as test for a negative one.
    EXPECT_EQ(m.Decode(ones.data(), int(ones.size()), 5, small, 4), 5);
    EXPECT_EQ(m.Decode(ones.data(), int(ones.size()), 4, small, 4), 4);
    EXPECT_EQ(Bytes(small, small + 4), B({'a', 'a', 'a', 'a'}));
}

TEST(Compressor, StatisticsFilesAreChecked) {
    TempDir dir;
    auto load = [&](const Bytes& bytes) {
        CFile f(dir.Write("Packer1.dat", bytes).c_str(), CFile::modeRead | CFile::typeBinary);
        CTrafficCompressor m;
        const bool ok = m.LoadCounts(f);
        // The model is new at each call, so a refused file must leave it with no tree at all.
        EXPECT_EQ(ok, m.HasTree());
        return ok;
    };
    EXPECT_TRUE(load(StatsFile(SkewedCounts())));
    Bytes shortFile = StatsFile(SkewedCounts());
    shortFile.pop_back();
    EXPECT_FALSE(load(shortFile));
    Bytes longFile = StatsFile(SkewedCounts());
    longFile.push_back(0);
    EXPECT_FALSE(load(longFile));
    std::array<LONG, 256> negative = SkewedCounts();
    negative[9] = -1;
    EXPECT_FALSE(load(StatsFile(negative)));
    // Counts halving every eight bytes grow the tree deeper than 32 steps.
    std::array<LONG, 256> deep{};
    // The shift runs from 0 to 31, so the counts fall from 0x7FFFFFFF through 1 to 0. None is
    // negative, which leaves the depth as the only ground for refusal.
    for (int i = 0; i < 256; ++i)
        deep[i] = 0x7FFFFFFF >> (i / 8);
    EXPECT_FALSE(load(StatsFile(deep)));

    // A refused file leaves a loaded model as it was.
    CTrafficCompressor m;
    ASSERT_TRUE(m.SetCounts(SkewedCounts()));
    EXPECT_FALSE(m.SetCounts(deep));
    EXPECT_EQ(m.Length('a'), 1);
    // The counts survive a refusal along with the codes, so the two still belong together.
    EXPECT_EQ(m.GetCount('a'), 1000);
}

TEST(DriverCompressors, InitReportsEveryBadStatisticsFile) {
    const std::string text = "CHLDriver::InitCompressors().\nUnable to read statsitics files.\n";
    struct Case {
        const char* what;
        Bytes packer1;
        bool withPacker2;
    };
    Bytes shortFile = StatsFile(EqualCounts());
    shortFile.resize(1023);
    const std::vector<Case> cases = {
        {"1023 bytes", shortFile, true},
        {"no second file", StatsFile(EqualCounts()), false},
        {"a negative count",
         [] {
             auto c = EqualCounts();
             c[0] = -5;
             return StatsFile(c);
         }(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, or the Packer2.dat of the first would stand in for the one
        // missing in the second.
        TempDir dir;
        dir.Write("Packer1.dat", c.packer1);
        if (c.withPacker2)
            dir.Write("Packer2.dat", StatsFile(SkewedCounts()));
        // Without the hook the error would open a real message box.
        BoxCapture boxes;
        ReportCapture reports;
        CHLDriver d(1);
        d.Compressors().SetFolder(dir.Path());
        EXPECT_FALSE(d.InitCompressors(1, 2));
        // One box for the whole initialisation, whichever file is bad.
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].first, "ERROR");
        EXPECT_EQ(boxes.boxes[0].second, text);
    }
}

TEST(DriverCompressors, GatheredStatisticsLoadIntoAnotherDriver) {
    TempDir dir;
    BoxCapture boxes;
    ReportCapture reports;
    CHLDriver host(1);
    host.Compressors().SetFolder(dir.Path());
    EXPECT_FALSE(host.SaveCompressorsStatistics()); // only while gathering
    // The first argument is the packer given to the client's connection, the second the mode: 1
    // gathers and succeeds in an empty folder, while 2, used elsewhere here, needs both files.
    ASSERT_TRUE(host.InitCompressors(2, 1));
    FakeTransport tcp(host);
    host.SetLlDriver(&tcp);
    tcp.Accept(kClientIdBase);
    // Update turns the accepted client into a connection, so it must run before Connections()[0]
    // is used.
    host.Update();
    host.Connections()[0]->SetPlayerId(1);
    EXPECT_EQ(host.Connections()[0]->GetPacker(), 2);

    CMsgText& chat = Prototype<CMsgText>();
    chat.type = MsgChat;
    chat.value = 0;
    chat.SetText("zzzzzzzzzzzzzzzzzzzzzzzz");
    chat.destination = 0;
    host.SendMessage(chat);
    // The chat waits in the connection until the tick sends both as one packet.
    host.SendTick(1);
    ASSERT_EQ(tcp.sent.size(), 1u);
    EXPECT_EQ(tcp.sent[0].second[kHdrPacker], 0); // gathering sends raw
    EXPECT_EQ(host.Compressors().Model(2).GetCount('z'), 24);
    EXPECT_EQ(host.Compressors().Model(1).GetCount('z'), 0);
    ASSERT_TRUE(host.SaveCompressorsStatistics());
    EXPECT_EQ(testing_support::ReadAll(dir / "Packer2.dat").size(), 1024u);

    CHLDriver other(0);
    other.Compressors().SetFolder(dir.Path());
    EXPECT_TRUE(other.InitCompressors(2, 2));
    const CTrafficCompressor& model = other.Compressors().Model(2);
    for (int b = 0; b < 256; ++b) // the most frequent byte has the shortest code
        EXPECT_LE(model.Length('z'), model.Length(BYTE(b))) << b;
    EXPECT_LT(model.Length('z'), model.Length('y'));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(DriverCompressors, PackedTrafficIsReadByTheOtherSide) {
    TempDir dir;
    dir.Write("Packer1.dat", StatsFile(SkewedCounts()));
    // Equal counts pack nothing: 200 letters would stay 200 bytes. The size check below therefore
    // passes only if the first model, with its one-bit 'a', did the packing.
    auto counts2 = EqualCounts();
    dir.Write("Packer2.dat", StatsFile(counts2));
    ReportCapture reports;

    CHLDriver host(1);
    host.Compressors().SetFolder(dir.Path());
    ASSERT_TRUE(host.InitCompressors(1, 2));
    FakeTransport tcp(host);
    host.SetLlDriver(&tcp);
    tcp.Accept(kClientIdBase);
    host.Update();
    host.Connections()[0]->SetPlayerId(1);

    CMsgText& chat = Prototype<CMsgText>();
    chat.type = MsgChat;
    chat.value = 0;
    chat.SetText(std::string(200, 'a').c_str());
    chat.destination = 0;
    host.SendMessage(chat);
    host.SendTick(7);
    ASSERT_EQ(tcp.sent.size(), 1u);
    const Bytes& wire = tcp.sent[0].second;
    EXPECT_EQ(wire[kHdrPacker], 1);
    const int bits = GetLE16(wire.data() + kHdrPackedBits);
    EXPECT_EQ(GetLE16(wire.data()), (bits + 7) / 8);
    EXPECT_LT(wire.size(), 100u);
    EXPECT_LT(host.CompressionRatio(1), 50);
    EXPECT_EQ(host.CompressionRatio(2), 100);
    // There is no third packer; its ratio reads 100, like that of one that has packed nothing.
    EXPECT_EQ(host.CompressionRatio(3), 100);

    // A receiver with the models reads it; one without drops the connection.
    for (bool loaded : {true, false}) {
        SCOPED_TRACE(loaded);
        CHLDriver client(0);
        client.Compressors().SetFolder(dir.Path());
        if (loaded) {
            ASSERT_TRUE(client.InitCompressors(1, 2));
        }
        CBufferManager* c = client.CreateConnection(kClientIdBase);
        client.Update();
        CPacketStream stream(*c);
        EXPECT_EQ(stream.Feed(wire.data(), wire.size()), loaded);
        EXPECT_EQ(c->IsFaulty(), !loaded);
        std::vector<Bytes> got = Drain(client);
        if (loaded) {
            ASSERT_EQ(got.size(), 2u);
            EXPECT_EQ(got[0], Wire(chat));
            EXPECT_EQ(got[1], Tick(7));
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_TRUE(reports.Warned("Error during unpacking buffer."));
        }
    }
}

TEST(DriverCompressors, CraftedPackedPacketsAreRefused) {
    TempDir dir;
    dir.Write("Packer1.dat", StatsFile(SkewedCounts()));
    dir.Write("Packer2.dat", StatsFile(EqualCounts()));
    struct Case {
        const char* what;
        Bytes payload;
        BYTE packer;
        WORD bits;
        bool loaded;
    };
    // Bits and bytes must agree: 3 bits need one byte, so two are refused. In the last case 2025
    // bits do fill 254 bytes, so only the output limit can stop it.
    const std::vector<Case> cases = {
        {"packer 1 with no model", B({0xFF, 0xFF}), 1, 16, false},
        {"packer 2 with no model", B({0xFF, 0xFF}), 2, 16, false},
        {"bits beyond the payload", B({0xFF, 0xFF}), 1, 17, true},
        {"bits far short of the payload", B({0xFF, 0xFF}), 1, 3, true},
        {"a code cut short", B({0xFD, 0x03}), 1, 6, true},
        {"packer 3", B({0xFF}), 3, 8, true},
        {"decodes past 2024 bytes", Bytes(254, 0xFF), 1, 2025, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportCapture reports;
        CHLDriver d(0);
        d.Compressors().SetFolder(dir.Path());
        if (c.loaded) {
            ASSERT_TRUE(d.InitCompressors(1, 2));
        }
        CBufferManager* conn = d.CreateConnection(kClientIdBase);
        d.Update();
        EXPECT_EQ(Deliver(*conn, c.payload, 0, c.packer, c.bits), 0);
        EXPECT_TRUE(conn->IsFaulty());
        // Nothing of a refused packet may be left in the queue for the game to read.
        EXPECT_EQ(conn->QueuedPackets(), 0u);
        EXPECT_FALSE(reports.warnings.empty());
    }
}
