// One host sub-step of 2000 units on the client: each unit's update (hit points, facing,
// position) and a walk, the packets taken in and applied through the battle view's reader of
// the host, then one client tick of every unit. The reference takes the same packets in and
// decodes the same messages without applying them, in the same run. The counter
// "substep_percent" is the time of one such sub-step in percent of the 31 ms sub-step.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "battle/battleview.h"
#include "bench/gamedir.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/files/filesystem.h"
#include "net/drivers.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "net/netreport.h"
#include "net/packet.h"
#include "tests/net/nettest.h"

namespace {

constexpr int kUnits = 2000;
constexpr double kSubStepSeconds = 0.031;
constexpr int kRow = 200;
constexpr int kMapWidth = 256;
constexpr int kMapHeight = 64;

int Centre(int cell) {
    return cell * 256 + 128;
}

// The host end that writes the sub-steps' packets, and the client: a battle view on a map,
// reading a connection to a host elsewhere.
struct Session {
    CHLDriver host{1};
    nettest::FakeTransport transport{host};
    CBufferManager* clientEnd = nullptr;
    std::unique_ptr<CPacketStream> stream;
    std::unique_ptr<CBattleView> view;
    LONG tick = 0;

    Session() {
        ReplaceFileSystem(std::make_unique<CFileSystem>(BenchGameDir()));
        MountArchive("graphics.res");
        LoadUnitCatalogue();
        net::SetReportSink([](NetReportKind, const std::string&) {});
        host.SetLlDriver(&transport);
        transport.Accept((kClientIdBase + kClientIdStep) | 1)->SetPlayerId(1);
        host.Update();
        clientEnd = ClientDriver().CreateConnection(kClientIdBase);
        ClientDriver().Update();
        stream = std::make_unique<CPacketStream>(*clientEnd);
        view = std::make_unique<CBattleView>(0, 0, 480, 480);
        auto map = std::make_unique<CTerrainMap>(kMapWidth, kMapHeight);
        for (WORD& tile : map->tiles)
            tile = TileExplored | TileSightBits;
        view->SetTerrainMap(std::move(map));

        // The players and the units, in full.
        CMsgText record;
        record.type = MsgPlayerInfo;
        record.SetInfo(1, 1, 0);
        record.SetText("Ann");
        host.SendMessage(record);
        record.SetInfo(2, 2, 1);
        record.SetText("Wild");
        host.SendMessage(record);
        for (int i = 0; i < kUnits; ++i) {
            CMsgUnitUpdate& m = Prototype<CMsgUnitUpdate>();
            m.Reset(static_cast<WORD>(i + 1));
            m.AddWord(UnitHitPoints, 30);
            m.AddDword(UnitPosition, Position(i, 0));
            m.AddByte(UnitOwner, 2);
            m.AddWord(UnitTypeLevel, 67 | 1 << 8);
            host.SendMessage(m);
        }
        Apply(Collect(EndSubStep()));
    }
    ~Session() {
        ClientDriver().DropConnection(clientEnd);
        ClientDriver().Update();
        while (ClientDriver().ReceiveMessage()) {
        }
        FreeUnitCatalogue();
    }

    static DWORD Position(int i, int step) {
        const int x = Centre(10 + i % kRow) ^ (step & 1 ? 0x40 : 0);
        const int y = Centre(10 + i / kRow);
        return static_cast<DWORD>(x) | static_cast<DWORD>(y) << 16;
    }

    // A sub-step's messages: every unit moved and was hit, and walks on.
    std::vector<BYTE> SubStep(int step) {
        for (int i = 0; i < kUnits; ++i) {
            CMsgUnitUpdate& m = Prototype<CMsgUnitUpdate>();
            m.Reset(static_cast<WORD>(i + 1));
            m.AddWord(UnitHitPoints, static_cast<WORD>(20 + step % 5));
            m.AddByte(UnitFacing, static_cast<BYTE>(step & 15));
            m.AddDword(UnitPosition, Position(i, step));
            host.SendMessage(m);
            CMsgUnitCommand& walk = Prototype<CMsgUnitCommand>();
            walk.type = MsgUnitMove;
            walk.unitId = static_cast<WORD>(i + 1);
            walk.value1 = 4;
            walk.value2 = 4;
            host.SendMessage(walk);
        }
        return Collect(EndSubStep());
    }
    bool EndSubStep() {
        host.SendTick(++tick);
        return true;
    }
    std::vector<BYTE> Collect(bool) {
        std::vector<BYTE> bytes;
        for (const auto& [clientId, packet] : transport.sent)
            bytes.insert(bytes.end(), packet.begin(), packet.end());
        transport.sent.clear();
        return bytes;
    }
    bool Apply(const std::vector<BYTE>& bytes) {
        return stream->Feed(bytes.data(), bytes.size()) && view->HandleServerMessages(MsgTick);
    }
};

void Report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kUnits * 2);
    // Inverted rate: seconds per iteration x 100 / the sub-step's seconds.
    state.counters["substep_percent"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSubStepSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ClientSubStep(benchmark::State& state) {
    Session s;
    const std::vector<BYTE> steps[2] = {s.SubStep(0), s.SubStep(1)};
    if (s.view->Objects().Size() != kUnits) {
        state.SkipWithError("the units were not made");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        if (!s.Apply(steps[step++ & 1])) {
            state.SkipWithError("a sub-step was not applied");
            return;
        }
        s.view->UpdateObjects();
    }
    Report(state);
}
BENCHMARK(BM_ClientSubStep)->Unit(benchmark::kMillisecond);

// The same packets taken in and their messages decoded, nothing applied.
void BM_DecodeReference(benchmark::State& state) {
    Session s;
    const std::vector<BYTE> steps[2] = {s.SubStep(0), s.SubStep(1)};
    int step = 0;
    for (auto _ : state) {
        const std::vector<BYTE>& bytes = steps[step++ & 1];
        if (!s.stream->Feed(bytes.data(), bytes.size())) {
            state.SkipWithError("the packets were refused");
            return;
        }
        int messages = 0;
        while (CNetMessage* m = ClientDriver().ReceiveMessage()) {
            ++messages;
            if (m->type == MsgTick)
                break;
        }
        benchmark::DoNotOptimize(messages);
    }
    Report(state);
}
BENCHMARK(BM_DecodeReference)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
