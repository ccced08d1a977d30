// The datagrams sessions are made of. Every datagram starts with a 4-byte mark, its kind and the
// session's instance GUID (zero in a search); numbers are little-endian. A datagram that does not
// have exactly the length its kind and counts give is refused whole.
//
// Joining takes two requests: the join's answer carries the host's cookie, and the machine
// proves that it receives what the host sends it by bringing the cookie back in its confirmation,
// which the host answers with the machine's admission. A player list is asked with a request
// padded with zeros: the host answers a machine that is not in its session with no more bytes
// than the request had.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/session/session.h"

inline constexpr DWORD kSessionMark = 0x31535654; // "TVS1"
inline constexpr size_t kDatagramHeaderSize = 4 + 1 + 16;
// The largest message the service carries, and so the largest datagram.
inline constexpr DWORD kSessionMaxMessage = 4096;
inline constexpr size_t kMaxDatagram = kDatagramHeaderSize + 8 + kSessionMaxMessage;
// The most player names a player list carries.
inline constexpr size_t kMaxListedPlayers = 64;
// The longest player name a session takes (a hero's name; the rest of the name rules are
// IsSessionPlayerName's).
inline constexpr size_t kMaxSessionPlayerName = 31;
// A player list's bytes before its names (request, count), and what a name adds to them.
inline constexpr size_t kPlayerListHeadSize = kDatagramHeaderSize + 4 + 2;
inline size_t ListedNameSize(const std::string& name) {
    return 1 + std::min<size_t>(name.size(), 255);
}
// The largest player list of names that keep to the rules, and so the size a machine pads its
// request for one to.
inline constexpr size_t kPlayerListRequestSize =
    kPlayerListHeadSize + kMaxListedPlayers * (1 + kMaxSessionPlayerName);

enum class DatagramKind : BYTE {
    search = 1,       // application, search id
    announce = 2,     // application, search id, flags, maximum, machines, name
    join = 3,         // request
    joinAnswer = 4,   // request, result, cookie
    addPlayer = 5,    // request, name
    playerAdded = 6,  // request, result, id
    removePlayer = 7, // id
    data = 8,         // from, to, message
    keepAlive = 9,
    leave = 10,
    listPlayers = 11,   // request, padding (zeros to the end)
    playerList = 12,    // request, count, names
    confirmJoin = 13,   // request, cookie
    joinConfirmed = 14, // request, result
};

// Results in answers.
inline constexpr DWORD kAnswerOk = 0;
inline constexpr DWORD kAnswerFull = 1;
inline constexpr DWORD kAnswerRefused = 2;

struct CDatagram {
    DatagramKind kind = DatagramKind::keepAlive;
    GUID session{};
    GUID application{};
    DWORD request = 0; // search id or request number
    DWORD result = 0;
    DWORD flags = 0;
    DWORD maxMachines = 0;
    DWORD machines = 0;
    DPID from = 0; // data; the player id of playerAdded and removePlayer
    DPID to = 0;
    std::string name;               // announce, addPlayer (at most 255 bytes)
    std::vector<std::string> names; // playerList
    const BYTE* message = nullptr;  // data: points into the datagram read
    size_t messageSize = 0;
    std::uint64_t cookie = 0; // joinAnswer, confirmJoin
    size_t padding = 0;       // listPlayers: the zeros after the request
};

// A player list's names are written while the datagram stays within kMaxDatagram (and
// kMaxListedPlayers): the names that would not fit are left out.
std::vector<BYTE> WriteDatagram(const CDatagram& d);
// False for anything that is not a whole datagram of a known kind, or larger than kMaxDatagram.
bool ReadDatagram(const BYTE* data, size_t size, CDatagram& out);

// Whether a session takes the name for a player: 1 to kMaxSessionPlayerName bytes, no control
// byte (below the blank, and 127), not blanks alone; the game's rules for a hero's name.
bool IsSessionPlayerName(const std::string& name);
