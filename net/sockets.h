// The sockets under the TCP/IP transport: an interface over the system's stream sockets, and
// its POSIX implementation. Handles are the system's descriptors; every call may come from any
// thread.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// An IPv4 address and port, both in host byte order (converted at the system call).
struct CNetAddress {
    DWORD ip = 0;
    WORD port = 0;
};

// One network interface's IPv4 address.
struct CLocalAddress {
    std::string name;
    std::string address; // dotted
};

// Formats an address as dotted text ("127.0.0.1").
std::string DottedAddress(DWORD ip);

class CSocketBackend {
public:
    using Handle = int;
    static constexpr Handle kNoSocket = -1;

    virtual ~CSocketBackend() = default;

    // A TCP stream socket, or kNoSocket.
    virtual Handle OpenTcp() = 0;
    // Binds; a listening socket may bind its port again at once after a restart.
    virtual bool Bind(Handle s, const CNetAddress& address, bool listening) = 0;
    virtual bool Listen(Handle s, int backlog) = 0;
    // Waits for a connection; fails (kNoSocket) once the socket is shut down.
    virtual Handle Accept(Handle s) = 0;
    // Connects, giving up after timeoutMs (negative: wait as long as the system does).
    virtual bool Connect(Handle s, const CNetAddress& address, int timeoutMs) = 0;
    // Sends without ever blocking or raising a signal: the bytes sent, 0 when the system takes
    // none now, -1 when the connection failed.
    virtual int Send(Handle s, const void* data, int n) = 0;
    // As Send, for several pieces in order.
    struct Piece {
        const void* data;
        int size;
    };
    virtual int SendPieces(Handle s, const Piece* pieces, int count) = 0;
    // Waits for bytes: the number received, 0 when the peer closed or the socket was shut down,
    // -1 on an error.
    virtual int Receive(Handle s, void* data, int n) = 0;
    // Ends both directions; threads waiting in Accept or Receive on it return.
    virtual void Shutdown(Handle s) = 0;
    virtual void Close(Handle s) = 0;
    virtual bool SetNoDelay(Handle s) = 0;
    // Send and receive buffer sizes in bytes (0 leaves the system's).
    virtual void SetBufferSizes(Handle s, int bytes) = 0;
    virtual int SendBufferSize(Handle s) = 0;
    virtual bool LocalAddress(Handle s, CNetAddress& address) = 0;
    // The address of a connected socket's peer.
    virtual bool PeerAddress(Handle s, CNetAddress& address) = 0;

    // A dotted address ("a.b.c.d"), without look-up.
    virtual bool ParseDotted(const char* text, DWORD& ip) = 0;
    // The first IPv4 address of a host name.
    virtual bool LookUp(const char* name, DWORD& ip) = 0;
    // The IPv4 addresses of the interfaces that are up.
    virtual std::vector<CLocalAddress> LocalAddresses() = 0;
    virtual std::string HostName() = 0;
};

// The system's sockets.
class CPosixSockets : public CSocketBackend {
public:
    Handle OpenTcp() override;
    bool Bind(Handle s, const CNetAddress& address, bool listening) override;
    bool Listen(Handle s, int backlog) override;
    Handle Accept(Handle s) override;
    bool Connect(Handle s, const CNetAddress& address, int timeoutMs) override;
    int Send(Handle s, const void* data, int n) override;
    int SendPieces(Handle s, const Piece* pieces, int count) override;
    int Receive(Handle s, void* data, int n) override;
    void Shutdown(Handle s) override;
    void Close(Handle s) override;
    bool SetNoDelay(Handle s) override;
    void SetBufferSizes(Handle s, int bytes) override;
    int SendBufferSize(Handle s) override;
    bool LocalAddress(Handle s, CNetAddress& address) override;
    bool PeerAddress(Handle s, CNetAddress& address) override;
    bool ParseDotted(const char* text, DWORD& ip) override;
    bool LookUp(const char* name, DWORD& ip) override;
    std::vector<CLocalAddress> LocalAddresses() override;
    std::string HostName() override;
};

// The one POSIX backend of the process.
CSocketBackend& PosixSockets();
