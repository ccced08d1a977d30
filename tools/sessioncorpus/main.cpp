// Writes the seed corpora of the session fuzz targets from the real writers: datagrams of every
// kind (session), serial lines with frames and a modem's result lines (frame), and the session
// messages of a DirectPlay host (dp). See the fuzz targets for the files' first bytes.
//
//   sessioncorpus <fuzz corpus folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "net/packet.h"
#include "platform/endian.h"
#include "platform/session/frame.h"
#include "platform/session/sessionwire.h"

namespace {

using Bytes = std::vector<BYTE>;

// Datagram puts this session into what it builds, so the seeds agree on one session; only the
// search seed replaces it.
const GUID kSession = {0x0A0B0C0D, 0x1111, 0x2222, {3, 4, 5, 6, 7, 8, 9, 10}};
const GUID kApp = {0x5E551011, 0xF022, 0x4A11, {1, 2, 3, 4, 5, 6, 7, 8}};

// A failed open leaves the stream in a failed state in which write does nothing, so the one test
// at the end covers the open as well.
bool Save(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// fill runs after kind and session are set, so it can override both. The default is an empty
// function, which tests false, so kinds that need no further fields pass nothing.
Bytes Datagram(DatagramKind kind, const std::function<void(CDatagram&)>& fill = {}) {
    CDatagram d;
    d.kind = kind;
    d.session = kSession;
    if (fill)
        fill(d);
    return WriteDatagram(d);
}

// The header starts zeroed and its first bytes take one of two forms: a 16-bit payload size, in
// which case number is ignored, or the 32-bit number. Ticks go to byte 7, so kPacketHeaderSize
// must be at least 8.
Bytes Packet(DWORD number, BYTE ticks, const Bytes& payload, bool lengthField) {
    Bytes b(kPacketHeaderSize, 0);
    if (lengthField)
        PutLE16(b.data(), static_cast<WORD>(payload.size()));
    else
        PutLE32(b.data(), number);
    b[7] = ticks;
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A record of the dp target: sender, size, message.
void Record(Bytes& to, BYTE sender, const Bytes& message) {
    to.push_back(sender);
    // The size is two bytes, low byte first: 300 is stored as 0x2C, 0x01. A message must therefore
    // stay below 65536 bytes.
    to.push_back(static_cast<BYTE>(message.size()));
    to.push_back(static_cast<BYTE>(message.size() >> 8));
    to.insert(to.end(), message.begin(), message.end());
}

// The vector starts zeroed, so whatever follows the three 32-bit fields stays 0.
// kSystemMessageSize must be at least 12 for the writes to fit.
Bytes System(DWORD type, DPID player) {
    Bytes b(kSystemMessageSize);
    PutLE32(b.data(), type);
    PutLE32(b.data() + 4, DPPLAYERTYPE_PLAYER);
    PutLE32(b.data() + 8, player);
    return b;
}

} // namespace

// Builds the datagrams once and uses them twice, alone for the session target and framed for the
// serial one; the dp seeds are put together from Record, Packet and System. Returns 2 for wrong
// usage, 1 if a save failed and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sessioncorpus <fuzz corpus folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    // Folders that already exist are no error, so the tool can run again over the same corpus and
    // overwrite its seeds.
    for (const char* sub : {"session", "frame", "dp"})
        std::filesystem::create_directories(root / sub);
    bool ok = true;

    // Datagrams: first byte 1 for the host, 0 for the joined machine (2: from a stranger).
    static const BYTE message[] = {0, 0, 0, 0, 0, 0, 0, 1, 100, 1, 0, 0, 0};
    // The name serves as the stem of the session file and as the key for the lookup by named
    // below, so renaming an entry affects both.
    const std::vector<std::pair<std::string, Bytes>> datagrams = {
        {"search", Datagram(DatagramKind::search,
                            [](CDatagram& d) {
                                // Replaces the session that Datagram has already put in, so this
                                // seed carries a zero GUID and is told apart by application and
                                // request.
                                d.session = GUID{};
                                d.application = kApp;
                                d.request = 3;
                            })},
        {"announce", Datagram(DatagramKind::announce,
                              [](CDatagram& d) {
                                  d.application = kApp;
                                  d.maxMachines = 4;
                                  d.name = "Arena";
                              })},
        {"join", Datagram(DatagramKind::join, [](CDatagram& d) { d.request = 9; })},
        {"join_answer", Datagram(DatagramKind::joinAnswer,
                                 [](CDatagram& d) {
                                     // The numbers tie the seeds into one exchange: request 9
                                     // links join with join_answer, request 10 links confirm_join
                                     // with join_confirmed, and the cookie given here comes back
                                     // in confirm_join.
                                     d.request = 9;
                                     d.cookie = 0x1122334455667788ull;
                                 })},
        {"confirm_join", Datagram(DatagramKind::confirmJoin,
                                  [](CDatagram& d) {
                                      d.request = 10;
                                      d.cookie = 0x1122334455667788ull;
                                  })},
        {"join_confirmed",
         Datagram(DatagramKind::joinConfirmed, [](CDatagram& d) { d.request = 10; })},
        {"add_player", Datagram(DatagramKind::addPlayer, [](CDatagram& d) { d.name = "Ann"; })},
        {"player_added", Datagram(DatagramKind::playerAdded, [](CDatagram& d) { d.from = 256; })},
        {"remove_player", Datagram(DatagramKind::removePlayer, [](CDatagram& d) { d.from = 256; })},
        {"data", Datagram(DatagramKind::data,
                          [](CDatagram& d) {
                              // 256 is also the value of from in player_added and remove_player,
                              // so the three seeds speak of the same player.
                              d.from = 256;
                              d.to = DPID_SERVERPLAYER;
                              d.message = message;
                              d.messageSize = sizeof message;
                          })},
        {"keep_alive", Datagram(DatagramKind::keepAlive)},
        {"leave", Datagram(DatagramKind::leave)},
        {"list_players", Datagram(DatagramKind::listPlayers)},
        {"list_players_padded", Datagram(DatagramKind::listPlayers,
                                         [](CDatagram& d) {
                                             // The padding is what remains of
                                             // kPlayerListRequestSize after the header and four
                                             // more bytes.
                                             d.padding =
                                                 kPlayerListRequestSize - kDatagramHeaderSize - 4;
                                         })},
        {"player_list", Datagram(DatagramKind::playerList,
                                 [](CDatagram& d) {
                                     d.names = {"Host", "Ann"};
                                 })},
    };
    for (const auto& [name, bytes] : datagrams)
        for (BYTE control : {0, 1, 2}) {
            // With a BYTE in the braces this makes a vector of one element holding control, not a
            // vector of control elements. The join datagram with control 2 ends up in join_2.bin.
            Bytes seed{control};
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            // &= evaluates Save even when ok is already false, so one failed file doesn't keep the
            // others from being written.
            ok &= Save(root / "session" / (name + "_" + std::to_string(control) + ".bin"), seed);
        }

    // Serial lines: result lines, then frames; first byte the piece size.
    Bytes line = {0};
    // The length leaves out the terminating zero, so only the modem's own characters enter the
    // line.
    for (const char* text : {"\r\nOK\r\n", "\r\nRING\r\n", "\r\nCONNECT 33600\r\n"})
        line.insert(line.end(), text, text + std::char_traits<char>::length(text));
    for (const auto& [name, bytes] : datagrams)
        EncodeFrame(bytes.data(), bytes.size(), line);
    const std::string noCarrier = "\r\nNO CARRIER\r\n";
    line.insert(line.end(), noCarrier.begin(), noCarrier.end());
    ok &= Save(root / "frame" / "byte_by_byte.bin", line);
    // Only the piece size changes; both files hold the same stream, so they differ just in how it
    // is cut up.
    line[0] = 255;
    ok &= Save(root / "frame" / "large_chunks.bin", line);
    // Returns a reference into datagrams, which lives until main ends. A name that isn't in the
    // list yields the first entry, the search datagram.
    const auto named = [&](const std::string& name) -> const Bytes& {
        for (const auto& [n, bytes] : datagrams)
            if (n == name)
                return bytes;
        return datagrams.front().second;
    };
    Bytes damaged = {4};
    EncodeFrame(named("data").data(), named("data").size(), damaged);
    // Byte 0 is the piece size, so index 5 is the fifth byte of the first frame. The XOR flips a
    // single bit there; the keep-alive frame added next stays intact, which tests recovery after a
    // broken frame.
    damaged[5] ^= 0x10;
    EncodeFrame(named("keep_alive").data(), named("keep_alive").size(), damaged);
    ok &= Save(root / "frame" / "damaged_then_good.bin", damaged);

    // A DirectPlay host: two players come, send packets in and out of order, acknowledge,
    // repeat, and one leaves; then the session is lost.
    const Bytes tick = {100, 1, 0, 0, 0};
    Bytes plain = {0};
    // Sender 0 goes with the system messages here, while the packets below carry 1, 2 or 9.
    Record(plain, 0, System(DPSYS_CREATEPLAYERORGROUP, 1001));
    Record(plain, 0, System(DPSYS_CREATEPLAYERORGROUP, 1002));
    // Number 2 comes before 1 and then a second time, which covers a gap, a late packet and a
    // repeat before 3 goes on in order.
    for (DWORD n : {0u, 2u, 1u, 2u, 3u})
        Record(plain, 1, Packet(n, 1, tick, false));
    Record(plain, 2, Packet(0, 1, tick, false));
    Record(plain, 2, Bytes(kPacketHeaderSize, 0)); // an acknowledgement
    Record(plain, 9, Packet(0, 1, tick, false));   // a stranger
    // Comes after both players have sent, so the removal meets a player with packets already
    // behind it.
    Record(plain, 0, System(DPSYS_DESTROYPLAYERORGROUP, 1002));
    Record(plain, 0, System(DPSYS_SESSIONLOST, 0));
    ok &= Save(root / "dp" / "unguaranteed.bin", plain);
    Bytes sure = {1};
    Record(sure, 0, System(DPSYS_CREATEPLAYERORGROUP, 1001));
    // With lengthField set the header holds the payload size, 5, instead of a number, so these
    // three records are identical byte for byte.
    for (int i = 0; i < 3; ++i)
        Record(sure, 1, Packet(0, 1, tick, true));
    Record(sure, 1, Bytes(kPacketHeaderSize, 0));
    ok &= Save(root / "dp" / "guaranteed.bin", sure);

    if (!ok) {
        std::fprintf(stderr, "sessioncorpus: can't write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
