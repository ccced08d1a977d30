// The boundary between the high-level drivers and the low-level transport that moves packets
// between machines (CLlDriver, net/lldriver.h). The high-level driver calls it from the main
// thread only.
#pragma once

#include "platform/wintypes.h"

class CPacketBuffer;

// Connection kinds of the transport.
inline constexpr int ConnKindSerial = 0;
inline constexpr int ConnKindModem = 1;
inline constexpr int ConnKindIpx = 2;
inline constexpr int ConnKindDpTcp = 3;
inline constexpr int ConnKindTcp = 4;
inline constexpr int ConnKindNone = 5;

// Client ids: a server's accepted connections are (base | slot) with the base starting here and
// growing by one step per accepted connection; a client's own connection has the first base;
// the in-memory local link has all bits set.
inline constexpr DWORD kClientIdBase = 0x3BEF0000;
inline constexpr DWORD kClientIdStep = 0x10000;
inline constexpr DWORD kLocalClientId = 0xFFFFFFFF;

class CTransport {
public:
    virtual ~CTransport() = default;

    // Sends one packet to a client; owns the buffer from the call on in every case (returning
    // it to the owner driver's pool when done) and sets the header's length field. 1 when sent,
    // 0 on failure (reported by the transport).
    virtual int SendData(DWORD clientId, CPacketBuffer* buffer) = 0;
    // Closes a client's connection; the transport later hands it back for removal
    // (CHLDriver::RemoveConnection).
    virtual void DropClient(DWORD clientId) = 0;
    // Closes a client's slot when its receive thread found the socket closed.
    virtual void ReapClient(DWORD clientId) = 0;
    // Whether a client's link has closed (its peer closed it, or it broke) though the slot
    // is not closed yet: the client can neither send nor take anything more.
    virtual bool HasEnded(DWORD clientId) {
        (void)clientId;
        return false;
    }
    // Once per idle pass of the main loop: a transport without guaranteed delivery resends
    // what is due; TCP/IP pushes queued output and drops peers that take nothing or never
    // log in.
    virtual void FlushDp() = 0;
    // The transport's own connection is up.
    virtual bool IsActive() const = 0;
    virtual bool IsServerMode() const = 0;
    virtual int GetConnectionKind() const = 0;
    // A modem host whose client left hosts again. Called with no driver lock held.
    virtual void ReopenDp() = 0;
    // Closes every connection and leaves server mode.
    virtual void Disconnect() = 0;
};
