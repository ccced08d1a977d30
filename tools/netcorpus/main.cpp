// Writes the seed corpus of the network fuzz target: real packet streams as the drivers send
// them. Each file starts with one control byte (bit 0: the stream goes to the host's driver;
// the other bits: the size of the pieces it is fed in), then packets back to back.
//
//   netcorpus <folder>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "net/hldriver.h"
#include "net/msgtypes.h"

namespace {

using Bytes = std::vector<BYTE>;

// Keeps the wire form of every packet it is given.
class CaptureTransport : public CTransport {
public:
    explicit CaptureTransport(CHLDriver& owner) : m_owner(owner) {}
    // Takes the buffer over: its bytes are copied to the capture, then it goes back to the driver,
    // so nothing may touch it after the call.
    int SendData(DWORD, CPacketBuffer* buffer) override {
        // Done before the copy, so that the header and the total size are read with the length
        // matching what was written.
        buffer->SetLength(static_cast<WORD>(buffer->WritePos()));
        wire.insert(wire.end(), buffer->Header(), buffer->Header() + buffer->TotalSize());
        m_owner.FreeBuffer(buffer);
        return 1;
    }
    void DropClient(DWORD) override {}
    void ReapClient(DWORD) override {}
    void FlushDp() override {}
    bool IsActive() const override { return true; }
    bool IsServerMode() const override { return false; }
    int GetConnectionKind() const override { return ConnKindTcp; }
    void ReopenDp() override {}
    void Disconnect() override {}

    Bytes wire;

private:
    // Has to outlive the transport, since SendData returns buffers to it; Stream therefore
    // declares the driver first.
    CHLDriver& m_owner;
};

// A sample payload for a type.
CNetMessage& Sample(BYTE type, int seed) {
    // The object PrototypeOf returns is refilled, not a new one made, so send the result before
    // asking for another sample.
    CNetMessage& m = PrototypeOf(FactoryClass(type));
    m.Clear();
    m.type = type;
    m.destination = 0;
    // Varies with both arguments and wraps at 16 bits: seed 3 and type 10 give 121.
    const WORD k = static_cast<WORD>(seed * 37 + type);
    switch (FactoryClass(type)) {
    case NetClass::wordParam:
        static_cast<CMsgWordParam&>(m).value = k;
        break;
    case NetClass::unitOrder: {
        auto& o = static_cast<CMsgUnitOrder&>(m);
        o.cellX = 20;
        o.cellY = 30;
        o.target = k;
        // From 1 to 12 units: seed 12 gives one, seed 23 gives twelve.
        for (int i = 0; i < 1 + seed % 12; ++i)
            o.AddUnit(static_cast<WORD>(k + i));
        break;
    }
    case NetClass::join:
        static_cast<CMsgJoin&>(m).SetName("Hero");
        break;
    case NetClass::event: {
        auto& e = static_cast<CMsgEvent&>(m);
        e.value1 = type == MsgPlayerLeft ? 2 : k;
        e.value2 = seed;
        break;
    }
    case NetClass::intValue:
        static_cast<CMsgInt&>(m).value = k;
        break;
    case NetClass::text: {
        auto& t = static_cast<CMsgText&>(m);
        if (type == MsgPlayerInfo)
            t.SetInfo(3, 3, 1);
        // Between 5 and 44 equal letters: seed 30 gives 35 times 'e'.
        t.SetText(std::string(5 + seed % 40, 'a' + seed % 26).c_str());
        break;
    }
    case NetClass::wordArray: {
        auto& w = static_cast<CMsgWordArray&>(m);
        // Two types have a fixed count; the others get 3 to 22 words, seed 19 giving the most.
        w.count = type == MsgKnowledge ? 17 : (type == MsgDiplomacy ? 4 : 3 + seed % 20);
        for (int i = 0; i < w.count; ++i)
            w.words[i] = static_cast<WORD>(k + i);
        break;
    }
    case NetClass::itemList: {
        auto& l = static_cast<CMsgItemList&>(m);
        l.Reset(k, 2);
        for (int i = 0; i < 1 + seed % 4; ++i) {
            const int r = l.AddEntry();
            l.SetEntry(r, static_cast<WORD>(100 + i), 1);
            l.AddDwordAttr(1, 250, r);
            l.AddByteAttr(15, 4, r);
        }
        break;
    }
    case NetClass::unitUpdate: {
        auto& u = static_cast<CMsgUnitUpdate&>(m);
        u.Reset(k);
        u.AddWord(UnitHitPoints, 30);
        // The field set grows with the type: MsgUnitUpdate1 stops at the hit points,
        // MsgUnitUpdate3 adds level and speed, and MsgUnitUpdate alone also carries the name.
        if (type != MsgUnitUpdate1)
            u.AddWord(UnitTypeLevel, 0x0105);
        if (type == MsgUnitUpdate3 || type == MsgUnitUpdate)
            u.AddByte(UnitSpeed, 3);
        if (type == MsgUnitUpdate) {
            // The nine bytes after the letters are zero, and all twelve are sent.
            const BYTE name[12] = {'O', 'r', 'c'};
            u.AddBytes(UnitName, name, 12);
        }
        break;
    }
    case NetClass::building:
        static_cast<CMsgBuilding&>(m).owner = 1;
        break;
    default:
        break;
    }
    return m;
}

// When the file can't be opened the stream stays failed, put and write do nothing, and the result
// is false.
bool WriteFile(const std::string& path, BYTE control, const Bytes& wire) {
    std::ofstream out(path, std::ios::binary);
    out.put(static_cast<char>(control));
    out.write(reinterpret_cast<const char*>(wire.data()),
              static_cast<std::streamsize>(wire.size()));
    return static_cast<bool>(out);
}

// The packets a client's driver sends for the types, or a host's for player 1.
Bytes Stream(bool fromClient, const std::vector<BYTE>& types, int seed) {
    CHLDriver driver(fromClient ? 0 : 1);
    CaptureTransport transport(driver);
    driver.SetLlDriver(&transport);
    driver.CreateConnection(kClientIdBase);
    driver.Update();
    // Connections()[0] is taken unchecked, so the connection has to be created first.
    driver.Connections()[0]->SetPlayerId(1);
    LONG step = 0;
    for (BYTE t : types) {
        // The sample gets the seed before the increment, the tick test below the one after it:
        // starting at 1, the first tick follows the second message.
        driver.SendMessage(Sample(t, seed++));
        if (!fromClient && seed % 3 == 0)
            driver.SendTick(++step);
    }
    // Even a host stream of one message thus ends with a tick; with seed 5 it holds two, as 6
    // divides by 3.
    if (!fromClient)
        driver.SendTick(++step);
    return transport.wire;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: netcorpus <folder>\n");
        return 2;
    }
    // The folder must exist already, because opening a file for writing doesn't create it.
    const std::string dir = argv[1];
    bool ok = true;
    std::vector<BYTE> clientTypes, hostTypes;
    for (const NetTypeEntry& e : ClientToHostTypes())
        clientTypes.push_back(e.type);
    // Ticks are left out here because Stream sends them itself.
    for (const NetTypeEntry& e : HostToClientTypes())
        if (e.type != MsgTick)
            hostTypes.push_back(e.type);

    // One file per class and direction, each a small stream.
    std::vector<NetClass> done;
    for (bool fromClient : {true, false}) {
        for (BYTE t : fromClient ? clientTypes : hostTypes) {
            const NetClass cls = FactoryClass(t);
            // The first type of a class always gets a file, a later one only when its number
            // divides by 5.
            if (std::find(done.begin(), done.end(), cls) != done.end() && t % 5 != 0)
                continue;
            done.push_back(cls);
            // With &= the write runs even after an earlier failure, so one bad file doesn't stop
            // the rest.
            ok &= WriteFile(dir + "/" + (fromClient ? "c" : "h") + std::to_string(t) + ".bin",
                            fromClient ? 0x41 : 0x40, Stream(fromClient, {t}, t));
        }
        // The host's direction starts afresh, so classes the client's files covered are written
        // for it too.
        done.clear();
    }
    // Every type of a direction in one stream, fed in small and large pieces.
    ok &= WriteFile(dir + "/client_all.bin", 0x07, Stream(true, clientTypes, 1));
    ok &= WriteFile(dir + "/host_all.bin", 0xFE, Stream(false, hostTypes, 1));
    // Messages that span packets.
    std::vector<BYTE> many(120, MsgItemList);
    // Seeds 3 to 122 give lists of one to four entries, with 40 ticks among them and one at the
    // end.
    ok &= WriteFile(dir + "/host_split.bin", 0x10, Stream(false, many, 3));
    if (!ok) {
        std::fprintf(stderr, "netcorpus: can't write to %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
