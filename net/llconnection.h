// The transport's connection slots, shared by its TCP/IP and DirectPlay halves (lldriver.cpp,
// lldriver_dp.cpp). Private to the transport.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <thread>

#include "net/hldriver.h"
#include "net/sockets.h"
#include "platform/session/session.h"

inline constexpr int kSlotFree = 0;
inline constexpr int kSlotActive = 1;
inline constexpr int kSlotClosing = 2; // being closed; free once its thread has been joined

// A server's warning when a connection's client has not joined a game within the join limit.
inline constexpr const char* kNoJoinInTime =
    "CLlDriver::FlushDp().\nNo join in time; connection dropped.\n";

inline bool IsDirectPlayKind(int kind) {
    return kind >= ConnKindSerial && kind <= ConnKindDpTcp;
}

inline void FreeTo(CHLDriver* pool, CPacketBuffer* buffer) {
    if (pool)
        pool->FreeBuffer(buffer);
    else
        delete buffer;
}

// One connection slot: a server's client, a client's connection to its server, or a server's
// listening socket (game or ping port).
struct CLlConnection {
    int state = kSlotFree; // under the transport's lock, as every field but ended
    DWORD clientId = 0;
    CSocketBackend::Handle socket = CSocketBackend::kNoSocket;
    std::thread thread;
    // Set by the receive thread when it ends; read by the main thread.
    std::atomic<bool> ended{false};
    CBufferManager* conn = nullptr;
    // Packets waiting for the peer to take them; the first may be partly sent.
    std::deque<CPacketBuffer*> out;
    int outSent = 0;
    size_t outBytes = 0;
    DWORD lastProgress = 0;
    DWORD acceptedAt = 0;
    // When the main thread first looked after the connection (FlushDp): the login and join
    // limits count from then, so that a server whose main thread stalled does not count its
    // own stall against the client. 0 before.
    DWORD seenAt = 0;
    bool seen = false;
    // DirectPlay kinds: the session was told that the connection's client is in the game.
    bool settled = false;
    // Since when the connection's address has held this place waiting for a login: its
    // acceptance, or that of the connection of the same address it took the place of.
    DWORD waitingSince = 0;
    DWORD peerIp = 0;
    // Accepted connections are numbered in order (a server's clients).
    std::uint64_t acceptOrder = 0;

    // DirectPlay kinds: the peer's player, and without guaranteed delivery the packets sent
    // and not acknowledged yet, the packets that came ahead of their turn (by number) and the
    // next numbers each way.
    DPID dpPlayer = 0;
    std::deque<CPacketBuffer*> unacked;
    std::map<DWORD, CPacketBuffer*> held;
    DWORD nextRecv = 0;
    DWORD nextSend = 0;
};
