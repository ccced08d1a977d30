// A host's transport for benchmarks: every packet is taken, counted and handed straight back
// to the driver's pool; on request a copy of each packet's payload is kept.
#pragma once

#include <cstddef>
#include <vector>

#include "net/hldriver.h"

class SinkTransport : public CTransport {
public:
    explicit SinkTransport(CHLDriver& owner) : m_owner(owner) {}
    int SendData(DWORD, CPacketBuffer* buffer) override {
        buffer->SetLength(static_cast<WORD>(buffer->WritePos()));
        if (keep)
            payloads.emplace_back(buffer->Payload(), buffer->Payload() + buffer->WritePos());
        bytes += static_cast<size_t>(buffer->WritePos());
        m_owner.FreeBuffer(buffer);
        return 1;
    }
    void DropClient(DWORD) override {}
    void ReapClient(DWORD) override {}
    void FlushDp() override {}
    bool IsActive() const override { return true; }
    bool IsServerMode() const override { return true; }
    int GetConnectionKind() const override { return ConnKindTcp; }
    void ReopenDp() override {}
    void Disconnect() override {}

    bool keep = false;
    size_t bytes = 0;
    std::vector<std::vector<BYTE>> payloads;

private:
    CHLDriver& m_owner;
};
