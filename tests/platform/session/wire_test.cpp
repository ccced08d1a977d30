// The session datagrams and the serial line's frames: what is written reads back, and anything
// cut, padded, mangled or oversized is refused whole.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/session/frame.h"
#include "platform/session/sessionwire.h"

namespace {

// Nearly all parts of the two identifiers differ, so a field read in the wrong order or from the
// wrong place shows up when the datagrams are compared.
const GUID kSession = {0xCAFEBABE, 0x1234, 0x5678, {9, 8, 7, 6, 5, 4, 3, 2}};
const GUID kApp = {0x01020304, 0x0506, 0x0708, {1, 1, 2, 3, 5, 8, 13, 21}};

// Each sample sets only what its kind carries and leaves the other fields at their defaults.
// ExpectSame compares those as well, so a reader that fills in a field foreign to the kind is
// caught.
std::vector<CDatagram> Samples() {
    // Static, because a CDatagram holds just a pointer to its message and the samples are used
    // after this function has returned.
    static const BYTE payload[] = {0, 1, 2, 0xC0, 0x7D, 0x11, 0xFF};
    std::vector<CDatagram> out;
    // The reference points into the vector, and the next add may move the elements. Each sample is
    // therefore finished before the next one is added.
    auto add = [&](DatagramKind kind) -> CDatagram& {
        out.emplace_back();
        out.back().kind = kind;
        out.back().session = kSession;
        return out.back();
    };
    CDatagram& search = add(DatagramKind::search);
    // Takes back the session that add put in: a search is sampled with a null session and names
    // the application instead.
    search.session = GUID{};
    search.application = kApp;
    search.request = 7;
    CDatagram& announce = add(DatagramKind::announce);
    announce.application = kApp;
    announce.request = 7;
    announce.flags = 0xC0;
    announce.maxMachines = 4;
    announce.machines = 2;
    announce.name = "Arena of Tarvel";
    add(DatagramKind::join).request = 99;
    CDatagram& answer = add(DatagramKind::joinAnswer);
    answer.request = 99;
    answer.result = kAnswerOk;
    answer.cookie = 0x0123456789ABCDEFull;
    CDatagram& confirm = add(DatagramKind::confirmJoin);
    confirm.request = 100;
    confirm.cookie = 0xFEDCBA9876543210ull;
    CDatagram& confirmed = add(DatagramKind::joinConfirmed);
    confirmed.request = 100;
    confirmed.result = kAnswerFull;
    CDatagram& addPlayer = add(DatagramKind::addPlayer);
    addPlayer.request = 5;
    // The longest name that a one-byte length can describe.
    addPlayer.name = std::string(255, 'n');
    CDatagram& added = add(DatagramKind::playerAdded);
    added.request = 5;
    added.from = 0x1234;
    add(DatagramKind::removePlayer).from = 0x1234;
    CDatagram& data = add(DatagramKind::data);
    data.from = 0x100;
    data.to = 1;
    data.message = payload;
    data.messageSize = sizeof payload;
    add(DatagramKind::keepAlive);
    add(DatagramKind::leave);
    add(DatagramKind::listPlayers).request = 3;
    CDatagram& padded = add(DatagramKind::listPlayers);
    padded.request = 4;
    // The 4 is the request number after the header, so header, number and padding together make
    // exactly kPlayerListRequestSize bytes.
    padded.padding = kPlayerListRequestSize - kDatagramHeaderSize - 4;
    CDatagram& list = add(DatagramKind::playerList);
    list.request = 3;
    // The empty name in the middle checks that a length of zero keeps its place in the list and
    // does not end it.
    list.names = {"host", "", "Ann"};
    return out;
}

void ExpectSame(const CDatagram& a, const CDatagram& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.session, b.session);
    EXPECT_EQ(a.application, b.application);
    EXPECT_EQ(a.request, b.request);
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.maxMachines, b.maxMachines);
    EXPECT_EQ(a.machines, b.machines);
    EXPECT_EQ(a.from, b.from);
    EXPECT_EQ(a.to, b.to);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(a.cookie, b.cookie);
    EXPECT_EQ(a.padding, b.padding);
    // An assertion, because the comparison below reads a.messageSize bytes from both messages and
    // would run past the shorter one if the sizes differed.
    ASSERT_EQ(a.messageSize, b.messageSize);
    EXPECT_TRUE(std::equal(a.message, a.message + a.messageSize, b.message));
}

} // namespace

TEST(SessionDatagrams, EveryKindReadsBackAndNothingCutOrPaddedIsTaken) {
    for (const CDatagram& d : Samples()) {
        SCOPED_TRACE(static_cast<int>(d.kind));
        const std::vector<BYTE> bytes = WriteDatagram(d);
        CDatagram back;
        ASSERT_TRUE(ReadDatagram(bytes.data(), bytes.size(), back));
        ExpectSame(d, back);

        // A data datagram may end anywhere after its header (its message is the rest), a
        // player list's request anywhere after its number (the rest is zeros).
        const size_t shortest = d.kind == DatagramKind::data          ? kDatagramHeaderSize + 8
                                : d.kind == DatagramKind::listPlayers ? kDatagramHeaderSize + 4
                                                                      : bytes.size();
        // Each prefix below the shortest valid length must fail. For data the 8 bytes are the
        // sender and the receiver; a datagram that ends right after them has an empty message.
        for (size_t n = 0; n < shortest; ++n)
            EXPECT_FALSE(ReadDatagram(bytes.data(), n, back)) << n << " bytes";
        std::vector<BYTE> longer = bytes;
        // The added byte is not zero on purpose: a player list's request may be followed by zeros,
        // so only another value makes it wrong. Data is left out below because there the byte
        // would simply lengthen the message.
        longer.push_back(1);
        if (d.kind != DatagramKind::data) {
            EXPECT_FALSE(ReadDatagram(longer.data(), longer.size(), back));
        }
        std::vector<BYTE> marked = bytes;
        // One flipped bit in the very first byte is enough for a refusal, whatever the kind and
        // however sound the rest.
        marked[0] ^= 1;
        EXPECT_FALSE(ReadDatagram(marked.data(), marked.size(), back));
    }
}

// A player list holds the names that fit into what a machine reads; the rest are left out.
TEST(SessionDatagrams, APlayerListNeverOutgrowsWhatAMachineReads) {
    CDatagram list;
    list.kind = DatagramKind::playerList;
    list.session = kSession;
    // Each name takes 256 bytes, its length and 255 letters. The letter changes from name to name,
    // so a list that kept the wrong names or changed their order would differ.
    for (int i = 0; i < int(kMaxListedPlayers); ++i)
        list.names.push_back(std::string(255, static_cast<char>('A' + i % 26)));
    const std::vector<BYTE> bytes = WriteDatagram(list);
    EXPECT_LE(bytes.size(), kMaxDatagram);
    CDatagram back;
    ASSERT_TRUE(ReadDatagram(bytes.data(), bytes.size(), back));
    // Between the header and the names stand 6 bytes, the request number (4) and the count (2).
    // The division rounds down, so a name that fits only in part is left out whole.
    ASSERT_EQ(back.names.size(), (kMaxDatagram - kDatagramHeaderSize - 6) / 256);
    // The names that are kept are the first ones, in their order.
    EXPECT_TRUE(std::equal(back.names.begin(), back.names.end(), list.names.begin()));
    // A longer one, as another writer would make it, is not read.
    std::vector<BYTE> longer = bytes;
    // Raises the count by one and appends a matching name, so the list agrees with itself and its
    // size alone is what is wrong. Only the low byte of the count is rewritten.
    longer[kDatagramHeaderSize + 4] = static_cast<BYTE>(back.names.size() + 1);
    longer.push_back(255);
    longer.insert(longer.end(), 255, 'x');
    EXPECT_FALSE(ReadDatagram(longer.data(), longer.size(), back));
    // Names that keep to the rules always fit whole.
    list.names.assign(kMaxListedPlayers, std::string(kMaxSessionPlayerName, 'n'));
    const std::vector<BYTE> largest = WriteDatagram(list);
    // The largest list of names within the limit is as big as the padded request in Samples, so
    // such a request is no smaller than its answer.
    EXPECT_EQ(largest.size(), kPlayerListRequestSize);
    ASSERT_TRUE(ReadDatagram(largest.data(), largest.size(), back));
    EXPECT_EQ(back.names.size(), kMaxListedPlayers);
}

TEST(SessionDatagrams, HostileCountsAndSizesAreRefused) {
    CDatagram list;
    list.kind = DatagramKind::playerList;
    list.session = kSession;
    list.names = {"a"};
    std::vector<BYTE> bytes = WriteDatagram(list);
    // The count claims more players than the datagram holds, then more than any list has.
    const size_t count = kDatagramHeaderSize + 4;
    // The list really holds one name. The count is written low byte first, so a claim of 2 becomes
    // the bytes 2 and 0.
    for (WORD claimed : {WORD(2), WORD(kMaxListedPlayers + 1), WORD(0xFFFF)}) {
        bytes[count] = static_cast<BYTE>(claimed);
        bytes[count + 1] = static_cast<BYTE>(claimed >> 8);
        CDatagram back;
        EXPECT_FALSE(ReadDatagram(bytes.data(), bytes.size(), back)) << claimed;
    }

    // A name whose length runs past the end.
    CDatagram announce;
    announce.kind = DatagramKind::announce;
    announce.session = kSession;
    announce.name = "abc";
    bytes = WriteDatagram(announce);
    // The name is the last field: its length byte, then 'a', 'b' and 'c'. The fourth byte from the
    // end is thus the length, which goes from 3 to 200.
    bytes[bytes.size() - 4] = 200;
    CDatagram back;
    EXPECT_FALSE(ReadDatagram(bytes.data(), bytes.size(), back));

    // A message longer than the service carries; an unknown kind.
    std::vector<BYTE> big(kSessionMaxMessage + 1, 0x55);
    CDatagram data;
    data.kind = DatagramKind::data;
    data.session = kSession;
    data.message = big.data();
    data.messageSize = kSessionMaxMessage;
    bytes = WriteDatagram(data);
    // The longest message allowed has to be read first; otherwise the refusal of one byte more
    // would prove nothing about the limit.
    ASSERT_TRUE(ReadDatagram(bytes.data(), bytes.size(), back));
    bytes.push_back(0);
    EXPECT_FALSE(ReadDatagram(bytes.data(), bytes.size(), back));
    // Written afresh, so that the refusal below comes from the kind in byte 4 and not from the
    // byte appended above.
    bytes = WriteDatagram(data);
    bytes[4] = 77;
    EXPECT_FALSE(ReadDatagram(bytes.data(), bytes.size(), back));
}

namespace {

struct Decoded {
    std::vector<std::vector<BYTE>> frames;
    std::string text;
};

// Feeds the bytes and copies out what the decoder reports: whole frames through the first
// callback, bytes outside frames through the second. The decoder keeps its state between calls, so
// a frame may be spread over several of them.
Decoded Decode(CFrameDecoder& decoder, const std::vector<BYTE>& line) {
    Decoded d;
    decoder.Feed(
        line.data(), line.size(), [&](const BYTE* p, size_t n) { d.frames.emplace_back(p, p + n); },
        [&](BYTE c) { d.text.push_back(static_cast<char>(c)); });
    return d;
}

std::vector<BYTE> Frame(const std::vector<BYTE>& body) {
    std::vector<BYTE> out;
    EncodeFrame(body.data(), body.size(), out);
    return out;
}

} // namespace

TEST(SerialFrames, EveryByteSurvivesAndTheLineSeesNoControlBytes) {
    std::vector<BYTE> body(256);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<BYTE>(i);
    const std::vector<BYTE> line = Frame(body);
    // The 6 are the start mark, the end mark and a checksum of four bytes. Escaped bytes make the
    // line longer still, hence "at least".
    ASSERT_GE(line.size(), body.size() + 6);
    EXPECT_EQ(line.front(), kFrameStart);
    EXPECT_EQ(line.back(), kFrameEnd);
    // The body holds all 256 values, these four among them, so each must have been escaped. 0x11
    // and 0x13 are XON and XOFF, which a serial line with software flow control would swallow.
    for (size_t i = 1; i + 1 < line.size(); ++i)
        for (BYTE control : {BYTE(kFrameStart), BYTE(kFrameEnd), BYTE(0x11), BYTE(0x13)})
            EXPECT_NE(line[i], control) << "at " << i;

    CFrameDecoder decoder(kMaxDatagram);
    // Plain text before and after the frame, as a modem sends it, has to come out as text and
    // leave the frame whole.
    std::vector<BYTE> stream = {'O', 'K', '\r'};
    stream.insert(stream.end(), line.begin(), line.end());
    stream.insert(stream.end(), {'R', 'I', 'N', 'G'});
    // Byte by byte, as a slow line gives them.
    Decoded got;
    for (BYTE b : stream) {
        Decoded one = Decode(decoder, {b});
        got.text += one.text;
        for (auto& f : one.frames)
            got.frames.push_back(f);
    }
    ASSERT_EQ(got.frames.size(), 1u);
    EXPECT_EQ(got.frames[0], body);
    EXPECT_EQ(got.text, "OK\rRING");
    // The standard check value of CRC-32 for these nine digits.
    EXPECT_EQ(Crc32(reinterpret_cast<const BYTE*>("123456789"), 9), 0xCBF43926u);
}

TEST(SerialFrames, DamagedFramesAreDroppedAndTheNextOneIsRead) {
    const std::vector<BYTE> good = Frame({1, 2, 3, 4, 5});
    const std::vector<BYTE> big(kMaxDatagram + 1, 7);
    struct Case {
        const char* what;
        std::vector<BYTE> line;
    };
    std::vector<Case> cases;
    {
        std::vector<BYTE> flipped = Frame({9, 9, 9, 9});
        // Index 0 is the start mark, so this changes a byte inside the frame and the checksum no
        // longer agrees.
        flipped[2] ^= 0x40;
        cases.push_back({"a changed byte", flipped});
        std::vector<BYTE> cut = Frame({9, 9, 9, 9});
        // Takes away the end mark and the two bytes before it. The good frame's start mark then
        // arrives while this frame is still open.
        cut.resize(cut.size() - 3);
        cases.push_back({"cut short by the next start", cut});
        cases.push_back(
            {"a bad escape", {kFrameStart, 1, 2, kFrameEscape, 0x41, 3, 4, 5, 6, kFrameEnd}});
        // Two bytes between the marks can't hold the four of a checksum.
        cases.push_back({"too short for a checksum", {kFrameStart, 1, 2, kFrameEnd}});
        // Encoded correctly, but its body is one byte over the limit given to the decoder.
        cases.push_back({"too long", Frame(big)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new decoder for each case, so that the damage count starts from zero.
        CFrameDecoder decoder(kMaxDatagram);
        std::vector<BYTE> line = c.line;
        line.insert(line.end(), good.begin(), good.end());
        const Decoded d = Decode(decoder, line);
        ASSERT_EQ(d.frames.size(), 1u);
        EXPECT_EQ(d.frames[0], (std::vector<BYTE>{1, 2, 3, 4, 5}));
        // Each damaged frame counts once, even where more than one thing is wrong with it.
        EXPECT_EQ(decoder.Damaged(), 1u);
    }
}
