// What a hostile or broken peer can send: every case drops the connection with a warning, and
// no message of the bad batch is handed out.
#include <gtest/gtest.h>

#include "nettest.h"

using namespace nettest;

namespace {

// Takes a signed value so that a case can ask for -1; the cast turns it into 0xFFFFFFFF, sent as
// four FF bytes.
Bytes Le32(LONG v) {
    Bytes b(4);
    PutLE32(b.data(), static_cast<DWORD>(v));
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        Append(out, p);
    return out;
}

// One row of the table that EveryBadMessageDropsTheConnection runs. Each row gets its own driver
// and connection, so no row depends on another.
struct Hostile {
    const char* what;
    Bytes payload; // one packet; a tick message is added after it
    const char* warning;
    bool host = true; // arrives at the host's driver, else at the client's
};

std::vector<Hostile> Cases() {
    const char* bad = "Invalid message of type";
    // The tenth byte is the unit count. Two filler bytes per counted unit follow, 10 + 510 = 520
    // in all, so the message is not short for its count and the count itself has to be refused.
    Bytes order255 = B({20, 0, 0, 0, 0, 0, 0, 0, 0, 255});
    order255.resize(order255.size() + 2 * 255, 1);
    Bytes order254 = B({20, 0, 0, 0, 0, 0, 0, 0, 0, 254});
    order254.resize(order254.size() + 2 * 254, 1);
    // The count asks for 70000 words while only 2000 bytes follow it. The row is 1 + 4 + 2000 =
    // 2005 bytes long.
    Bytes words70000 = Cat({B({56}), Le32(70000)});
    words70000.resize(words70000.size() + 2000, 0);
    // Both item lengths are 0x4001 (16385), low byte first. They agree, unlike the 7 and 8 of the
    // row about disagreeing lengths, so what is wrong here is their size against the 1500 bytes
    // that follow.
    Bytes bigList = B({118, 1, 0, 2, 1, 0, 0x01, 0x40, 0x01, 0x40});
    bigList.resize(bigList.size() + 1500, 0);

    return {
        {"unit count 255", order255, bad},
        {"unit count 254", order254, bad},
        {"word count -1", Cat({B({56}), Le32(-1), B({1, 2})}), bad},
        {"word count 70000", words70000, bad},
        {"words beyond the bytes received", Cat({B({69}), Le32(10), B({1, 2, 3, 4})}), bad},
        {"item lengths that disagree", B({118, 1, 0, 2, 1, 0, 7, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0}),
         bad, false},
        {"item lengths beyond the area", bigList, bad, false},
        {"item data but no records", B({118, 1, 0, 2, 0, 0, 7, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0}), bad,
         false},
        {"fewer records than counted", B({118, 1, 0, 2, 2, 0, 7, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0}),
         bad, false},
        {"record attributes past the data",
         B({118, 1, 0, 2, 1, 0, 9, 0, 9, 0, 1, 0, 1, 0, 0, 1, 5, 1, 2}), bad, false},
        {"attribute bytes that cannot hold the count",
         B({118, 1, 0, 2, 1, 0, 9, 0, 9, 0, 1, 0, 1, 0, 0, 3, 2, 1, 2}), bad, false},
        {"unterminated text", B({7, 0, 0, 0, 0, 3, 'a', 'b', 'c', 'd'}), bad},
        {"text longer than the bytes", B({12, 0, 0, 0, 0, 200, 'a', 'b', 0}), bad},
        {"unterminated join name",
         [] {
             Bytes b = B({2});
             // The size includes the type byte, so 44 letters follow it and no zero ends the name.
             b.resize(45, 'n');
             return b;
         }(),
         bad},
        {"unknown type 21", B({21, 1, 2, 3}), "Unknown message type 21"},
        {"unknown type 200", B({200}), "Unknown message type 200"},
        {"unit update cut short", B({108, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}), bad, false},
        {"chat to player 32", Cat({B({145}), Le32(32), B({1, 'x', 0})}), bad},
        {"player record with id 40", Cat({B({150}), Le32(40), B({1, 'x', 0})}), bad, false},
        {"player record with display index 16", Cat({B({150}), Le32(0x100003), B({0, 0})}), bad,
         false},
        {"player 0 left", Cat({B({151}), Le32(0), Le32(0)}), bad, false},
        {"building owner 99", B({130, 1, 0, 99, 1, 1, 1, 1, 1, 0, 0}), bad, false},
        {"unit owner 40", B({110, 1, 0, 0x40, 40}), bad, false},
        {"diplomacy for 33 players",
         [] {
             // Two bytes for each of the 33 players are present, 66 in all, so the count is at
             // fault and not the length.
             Bytes b = Cat({B({185}), Le32(33)});
             b.resize(b.size() + 66, 0);
             return b;
         }(),
         bad, false},
        {"knowledge of 18 words",
         [] {
             // Complete for its count as well: 18 words take 36 bytes.
             Bytes b = Cat({B({186}), Le32(18)});
             b.resize(b.size() + 36, 0);
             return b;
         }(),
         bad, false},
    };
}

// A driver of the given side with one connection from a peer (admitted as player 1).
struct Receiver {
    // The driver is declared before the transport because the transport is built from it, and
    // members are built in order of declaration. The driver must know its transport before the
    // peer is accepted.
    explicit Receiver(bool hostSide) : driver(hostSide ? 1 : 0), transport(driver) {
        driver.SetLlDriver(&transport);
        conn = transport.Accept(kClientIdBase);
        driver.Update();
        conn->SetPlayerId(1);
    }
    // Drains first and then runs Update, after which a dropped connection is no longer listed.
    // Tests touch conn before this call and not after it.
    std::vector<Bytes> ReadAll() {
        std::vector<Bytes> got = Drain(driver);
        driver.Update();
        return got;
    }
    // Leaves out Update so that a test can still use conn between the drop and the removal of the
    // connection.
    std::vector<Bytes> ReadOnly() { return Drain(driver); }
    bool Gone() const { return driver.Connections().empty(); }

    CHLDriver driver;
    FakeTransport transport;
    CBufferManager* conn;
};

} // namespace

TEST(HostileInput, EveryBadMessageDropsTheConnection) {
    for (const Hostile& h : Cases()) {
        SCOPED_TRACE(h.what);
        ReportCapture reports;
        Receiver r(h.host);
        // A good batch first: it is handed out whole.
        Bytes good = B({5});
        Append(good, Tick());
        ASSERT_EQ(Deliver(*r.conn, good, 1), 1);
        Bytes payload = h.payload;
        // The bad message is closed by a counted tick, as the good batch was, so an empty result
        // cannot be put down to a batch that was never finished.
        Append(payload, Tick());
        // Large cases span packets: the tick counts in the last one.
        for (size_t at = 0; at < payload.size(); at += kPacketPayloadSize) {
            const size_t n = std::min<size_t>(kPacketPayloadSize, payload.size() - at);
            Deliver(*r.conn, Bytes(payload.begin() + at, payload.begin() + at + n),
                    at + n == payload.size() ? 1 : 0);
        }
        std::vector<Bytes> got = r.ReadOnly();
        // The two messages are the 5 and its tick. This is an ASSERT because got[0] is read next
        // and needs an entry.
        ASSERT_EQ(got.size(), 2u); // the good batch, nothing of the bad one
        EXPECT_EQ(got[0], B({5}));
        // On failure the first warning seen is printed; the check for an empty list guards the
        // index.
        EXPECT_TRUE(reports.Warned(h.warning))
            << (reports.warnings.empty() ? "" : reports.warnings[0]);
        // Comparing the whole list also proves that the connection was dropped once and not twice.
        EXPECT_EQ(r.transport.dropped, std::vector<DWORD>{kClientIdBase});
        // Anything after the drop is refused quietly.
        const size_t warned = reports.warnings.size();
        // The same bytes were accepted at the start of the round, so the refusal comes from the
        // state of the connection and not from the data.
        EXPECT_EQ(Deliver(*r.conn, good, 1), 0);
        EXPECT_EQ(reports.warnings.size(), warned);
        EXPECT_EQ(r.driver.ReceiveMessage(), nullptr);
        r.driver.Update();
        EXPECT_TRUE(r.Gone());
    }
}

TEST(HostileInput, UnknownTypesGoToTheConsoleToo) {
    ReportCapture reports;
    Receiver r(true);
    Bytes payload = B({13});
    Append(payload, Tick());
    Deliver(*r.conn, payload, 1);
    // The tick behind the unknown message is withheld too.
    EXPECT_TRUE(r.ReadAll().empty());
    EXPECT_EQ(reports.console, std::vector<std::string>{"Drv: unknown cmd type!"});
    EXPECT_TRUE(r.Gone());
}

TEST(HostileInput, TickCountsThatDoNotMatchTheMessages) {
    struct Case {
        const char* what;
        std::vector<std::pair<Bytes, int>> packets;
        // Unlike the rows of Cases, sound messages ahead of the fault do come out, and a tick is
        // one of them: a 5 and a tick sent with two ticks counted give 2.
        size_t handedOut; // messages before the fault shows
        const char* warning;
    } cases[] = {
        {"a tick counted but never sent", {{B({5, 5, 5}), 1}}, 3, "Message cut short"},
        {"two ticks counted, one sent", {{Cat({B({5}), Tick()}), 2}}, 2, "Message cut short"},
        {"a tick sent but counted in the next packet",
         {{Cat({B({5}), Tick()}), 0}, {B({5}), 1}},
         1,
         "Tick not counted in its packet"},
        {"a tick counted in a packet before its last byte",
         {{Cat({B({5}), B({100, 1, 0})}), 1}, {B({0, 0}), 0}},
         1,
         "Invalid message of type 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportCapture reports;
        Receiver r(true);
        // All packets are in before the first read. In the last row the tick is split 3 + 2 bytes
        // but counted with the first part, so only the 5 is handed out.
        for (const auto& [payload, ticks] : c.packets)
            Deliver(*r.conn, payload, ticks);
        EXPECT_EQ(r.ReadAll().size(), c.handedOut);
        EXPECT_TRUE(reports.Warned(c.warning));
        EXPECT_TRUE(r.Gone());
    }
}

// These faults show in the packet's own values, so Deliver already returns 0 before anything is
// read.
TEST(HostileInput, BadPacketsAreRefusedOnArrival) {
    struct Case {
        const char* what;
        int length;
        int packer;
        // Has to fit length when packed: 10 bytes hold 80 bits, so 40 is refused. A raw packet
        // (packer 0) with 80 is refused as well.
        int bits;
        int ticks;
        const char* warning;
    } cases[] = {
        {"raw packet with packed bits", 10, 0, 80, 0, "Invalid packet received."},
        {"packer 3", 10, 3, 80, 0, "Invalid packet received."},
        {"packed bits not matching the length", 10, 1, 40, 0, "Invalid packet received."},
        {"packed packet without a compressor", 10, 1, 80, 0, "Error during unpacking buffer."},
        {"more ticks than the payload can end", 4, 0, 0, 2, "Invalid packet received."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportCapture reports;
        Receiver r(true);
        // The payload is a run of 5s, a message other tests here get handed out, so the header
        // values cause the refusal. Deliver takes the tick count before packer and bits, unlike
        // the order in Case.
        EXPECT_EQ(Deliver(*r.conn, Bytes(c.length, 5), c.ticks, static_cast<BYTE>(c.packer),
                          static_cast<WORD>(c.bits)),
                  0);
        EXPECT_TRUE(reports.Warned(c.warning));
        // Checked before ReadAll, whose Update removes the connection.
        EXPECT_TRUE(r.conn->IsFaulty());
        r.ReadAll();
        EXPECT_TRUE(r.Gone());
    }
    // An empty packet, straight from a transport.
    ReportCapture reports;
    Receiver r(true);
    CPacketBuffer* p = r.driver.AllocBuffer();
    // The buffer goes in just as AllocBuffer returned it, bypassing Deliver.
    EXPECT_EQ(r.conn->ReceiveData(p), 0);
    EXPECT_TRUE(reports.Warned("Invalid packet received."));
}

TEST(HostileInput, BadHeadersOnTheStream) {
    // Eight bytes each, numbers low byte first. The first two give lengths of 0 and 0x07E9 (2025);
    // the others repeat faults of the test above: packer 3, a raw packet with packed bits, and two
    // ticks in 4 bytes.
    const Bytes headers[] = {
        B({0, 0, 0, 0, 0, 0, 0, 0}),   B({0xE9, 0x07, 0, 0, 0, 0, 0, 0}),
        B({10, 0, 0, 0, 3, 80, 0, 0}), B({10, 0, 0, 0, 0, 1, 0, 0}),
        B({4, 0, 0, 0, 0, 0, 0, 2}),
    };
    for (const Bytes& h : headers) {
        ReportCapture reports;
        Receiver r(true);
        Bytes wire = h;
        // Forty bytes cover the lengths 10 and 4, so those packets are complete. For 2025 they are
        // not, so that header has to be refused without waiting for the rest.
        wire.resize(wire.size() + 40, 5);
        CPacketStream stream(*r.conn);
        EXPECT_FALSE(stream.Feed(wire.data(), wire.size()));
        EXPECT_TRUE(reports.Warned("Received invalid message."));
        r.ReadAll();
        EXPECT_TRUE(r.Gone());
    }
}
