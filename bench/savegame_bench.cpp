// The world host's saved games: a running mission of 1000, 2000 and 8000 units (one computer
// side in groups of 20 on a 256 x 256 map of open mixed terrain, each unit with a potion in its
// bag and an effect, under the game's AI controller) saved to a file, and loaded from it into a
// fresh host. The reference writes the same file's bytes beside the file, syncs them, renames
// them over it, syncs the folder and reads them back with stdio, in the same run: the disk work
// a save must do, without the game's. Compare CPU times (the syncs' waits for the disk are
// nobody's work). Save and load times over the reference's stay alike from size to size when
// both grow linearly.
//
// Every benchmark first does its work a few times untimed: the first loads of a process take
// fresh memory from the kernel (the allocator maps the world's large blocks apart and returns
// them until it has seen each size freed once), a cost a process pays once and not at every
// load. The floor of the file's format beside them: the same image packed and unpacked alone,
// and the game's scenario stream stored into and read from memory.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ai/aicontroller.h"
#include "bench/benchmaps.h"
#include "bench/gamedir.h"
#include "bench/scratch.h"
#include "bench/sinktransport.h"
#include "host/gameserver.h"
#include "host/savegame/savefile.h"
#include "host/savegame/wordpack.h"
#include "net/hldriver.h"
#include "platform/file.h"
#include "tests/support/quietworld.h"
#include "world/lists/itemlist.h"
#include "world/lists/unitgroup.h"
#include "world/objects/effect.h"
#include "world/objects/item.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/save/worldarchive.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

constexpr int kPerGroup = 20;
// Untimed rounds of the work before the timed ones, the same for every benchmark.
constexpr int kWarmUp = 8;
// Each size runs for at least this long (CPU time).
constexpr double kMinTime = 2.0;

CStaticData& SampleTables() {
    static CStaticData* tables = [] {
        auto* t = new CStaticData;
        t->SetConsole([](const std::string&) {});
        t->Load(std::string(BenchGameDir()) + "/World/Data/");
        return t;
    }();
    return *tables;
}

// In the program's own folder: two runs at once never write the same file.
std::string SavePath() {
    return bench::ProgramScratch().File("savegame_bench.sav");
}

// The benchmark's mission in place of a map file: the same map for a saved game.
class CrowdLoader final : public CHostMissionLoader {
public:
    CrowdLoader(CGameServer& host, int units) : m_host(host), m_units(units) {}

    void LoadDescription(const std::string&) override {}
    void SetMissionNumber(int) override {}
    int LoadMap(const std::string& name) override {
        ReloadMap(name);
        World& world = m_host.GetWorld();
        m_host.CreateAi();
        Player& side = *world.Players().Add(std::make_unique<Player>(world));
        side.computerFlag = 1;
        std::mt19937 rng(5);
        UnitGroup* group = nullptr;
        for (int i = 0; i < m_units; ++i) {
            if (i % kPerGroup == 0)
                group = side.groups.Add(std::make_unique<UnitGroup>());
            auto unit = std::make_unique<Unit>(world, CLocation(0, 0, world.Map()), "Goblin", &side);
            const int x = kMapBorder + static_cast<int>(rng() % (bench::kSide - 20));
            const int y = kMapBorder + static_cast<int>(rng() % (bench::kSide - 20));
            if (!unit->PlaceNear(x, y, 9))
                continue;
            Unit& u = *group->AddUnit(std::move(unit));
            side.units.Add(u);
            world.LiveUnits().AddWithNewId(u);
            u.bag->Add(std::make_unique<Item>(world, "Potion Small Healing"));
            u.effects.Add(std::make_unique<Effect>(world, "tohit=3"));
        }
        return 0;
    }
    int ReloadMap(const std::string&) override {
        World& world = m_host.GetWorld();
        world.SetMap(bench::MakeMap(bench::Ground::Open, &world.LiveUnits()));
        return 0;
    }
    void PlaceMissionOutposts() override {}
    void PlaceMissionPlayers() override {}
    void PlaceMissionItemsAlt() override {}
    void PlaceMissionItems(int) override {}
    void EndMission() override {}

private:
    CGameServer& m_host;
    int m_units;
};

struct Host {
    CHLDriver driver{1};
    SinkTransport transport{driver};
    testing_support::QuietConsole console;
    std::unique_ptr<CGameServer> host;

    explicit Host(int units) {
        driver.SetLlDriver(&transport);
        HostSetup setup;
        setup.driver = &driver;
        setup.console = &console;
        setup.tables = &SampleTables();
        setup.missionLoader = [units](CGameServer& h) {
            return std::make_unique<CrowdLoader>(h, units);
        };
        setup.ai = [](CGameServer& h) -> std::unique_ptr<CHostAi> {
            World& world = h.GetWorld();
            return std::make_unique<CAiController>(world, world.Map(), world.Players(),
                                                   CAiParameters{});
        };
        host = std::make_unique<CGameServer>(setup);
        host->Init(kServerSinglePlayer);
    }
    // The mission, run for a round so that the units have their tasks.
    void Start() {
        host->StartMission("bench.tvm");
        for (int i = 0; i < 16; ++i)
            host->Tick();
    }
};

void Report(benchmark::State& state, const std::string& path) {
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_SaveGame(benchmark::State& state) {
    Host scene(static_cast<int>(state.range(0)));
    scene.Start();
    const std::string path = SavePath();
    for (int i = 0; i < kWarmUp; ++i)
        scene.host->SaveGame(path);
    for (auto _ : state) {
        if (scene.host->SaveGame(path) != 0)
            state.SkipWithError("the game was not saved");
    }
    state.counters["live_units"] = scene.host->GetWorld().LiveUnits().Count();
    Report(state, path);
}
BENCHMARK(BM_SaveGame)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(8000)
    ->MinTime(kMinTime)
    ->Unit(benchmark::kMillisecond);

void BM_LoadGame(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    const std::string path = SavePath();
    {
        Host scene(units);
        scene.Start();
        scene.host->SaveGame(path);
    }
    for (int i = 0; i < kWarmUp; ++i)
        Host(units).host->LoadGame(path);
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<Host>(units);
        state.ResumeTiming();
        if (fresh->host->LoadGame(path) != 0)
            state.SkipWithError("the game was not loaded");
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    Report(state, path);
}
BENCHMARK(BM_LoadGame)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(8000)
    ->MinTime(kMinTime)
    ->Unit(benchmark::kMillisecond);

// A load in a running mission (the saved game itself loaded over it again and again): the game
// as it stands is kept as an image first, to go back to when the file's can't be read whole.
void BM_LoadGameInRunningMission(benchmark::State& state) {
    Host scene(static_cast<int>(state.range(0)));
    scene.Start();
    const std::string path = SavePath();
    scene.host->SaveGame(path);
    for (int i = 0; i < kWarmUp; ++i)
        scene.host->LoadGame(path);
    for (auto _ : state) {
        if (scene.host->LoadGame(path) != 0)
            state.SkipWithError("the game was not loaded");
    }
    Report(state, path);
}
BENCHMARK(BM_LoadGameInRunningMission)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(8000)
    ->MinTime(kMinTime)
    ->Unit(benchmark::kMillisecond);

// The same bytes written aside, synced, renamed over the file (its folder synced) and read back.
void BM_PlainFileOfTheSameBytes(benchmark::State& state) {
    const std::string path = SavePath();
    {
        Host scene(static_cast<int>(state.range(0)));
        scene.Start();
        scene.host->SaveGame(path);
    }
    std::vector<BYTE> bytes(std::filesystem::file_size(path));
    {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
        std::fclose(in);
    }
    const std::string temp = path + ".tmp";
    const std::string folderPath = std::filesystem::path(path).parent_path().string();
    std::vector<BYTE> back(bytes.size());
    const auto writeAndRead = [&] {
        std::FILE* out = std::fopen(temp.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fflush(out);
        ::fsync(::fileno(out));
        std::fclose(out);
        std::rename(temp.c_str(), path.c_str());
        const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(folder);
        ::close(folder);
        std::FILE* in = std::fopen(path.c_str(), "rb");
        const size_t n = std::fread(back.data(), 1, back.size(), in);
        std::fclose(in);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(back.data());
    };
    for (int i = 0; i < kWarmUp; ++i)
        writeAndRead();
    for (auto _ : state)
        writeAndRead();
    Report(state, path);
}
BENCHMARK(BM_PlainFileOfTheSameBytes)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(8000)
    ->MinTime(kMinTime)
    ->Unit(benchmark::kMillisecond);

// The floor the file's format sets: the game's image (what the save packs and the load
// unpacks) packed into the packets, and the packets unpacked, in memory.
std::vector<BYTE> BenchImage(int units) {
    Host scene(units);
    scene.Start();
    return scene.host->ScenarioImage();
}

void BM_PackImage(benchmark::State& state) {
    const std::vector<BYTE> image = BenchImage(static_cast<int>(state.range(0)));
    std::vector<BYTE> packed;
    packed.reserve(CompressedBound(image.size() / 2));
    const auto pack = [&] {
        packed.clear();
        WordPacker packer(packed);
        packer.PutBytes(image);
        packer.Finish();
        benchmark::DoNotOptimize(packed.data());
    };
    for (int i = 0; i < kWarmUp; ++i)
        pack();
    for (auto _ : state)
        pack();
    state.SetBytesProcessed(static_cast<int64_t>(image.size()) * state.iterations());
    state.counters["image_bytes"] = static_cast<double>(image.size());
    state.counters["packed_bytes"] = static_cast<double>(packed.size());
}
BENCHMARK(BM_PackImage)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(8000)
    ->MinTime(kMinTime)
    ->Unit(benchmark::kMillisecond);

void BM_UnpackImage(benchmark::State& state) {
    std::vector<BYTE> image = BenchImage(static_cast<int>(state.range(0)));
    image.resize(image.size() / 2 * 2);
    const std::vector<BYTE> packed = CompressWords(
        std::span<const WORD>(reinterpret_cast<const WORD*>(image.data()), image.size() / 2));
    std::vector<BYTE> out(image.size());
    const auto unpack = [&] {
        std::size_t pos = 4;
        std::size_t filled = 0;
        UnpackPackets(packed, pos, out.data(), out.size() / 2, filled);
        benchmark::DoNotOptimize(out.data());
    };
    for (int i = 0; i < kWarmUp; ++i)
        unpack();
    if (out != image)
        state.SkipWithError("the image did not come back");
    for (auto _ : state)
        unpack();
    state.SetBytesProcessed(static_cast<int64_t>(image.size()) * state.iterations());
}
BENCHMARK(BM_UnpackImage)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(8000)
    ->MinTime(kMinTime)
    ->Unit(benchmark::kMillisecond);

// The game's own save and load of the same image in memory: no file, no packing. The image is
// stored into memory already in use (memory grown afresh for each image costs more than the
// walk at 8000 units: the kernel's pages, cleared, at each growth).
void BM_StoreScenario(benchmark::State& state) {
    Host scene(static_cast<int>(state.range(0)));
    scene.Start();
    std::vector<BYTE> image;
    const auto store = [&] {
        image.clear();
        CMemFile file(std::move(image));
        CWorldArchive ar(&file, CArchive::store, scene.host->GetWorld());
        scene.host->SerializeScenario(ar);
        ar.Close();
        image = file.TakeData();
        benchmark::DoNotOptimize(image.data());
    };
    for (int i = 0; i < kWarmUp; ++i)
        store();
    for (auto _ : state)
        store();
}
BENCHMARK(BM_StoreScenario)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(8000)
    ->MinTime(kMinTime)
    ->Unit(benchmark::kMillisecond);

void BM_ReadScenario(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    const std::vector<BYTE> image = BenchImage(units);
    std::string error;
    for (int i = 0; i < kWarmUp; ++i)
        Host(units).host->ReadScenarioImage(image, &error);
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<Host>(units);
        std::vector<BYTE> copy = image;
        state.ResumeTiming();
        if (!fresh->host->ReadScenarioImage(std::move(copy), &error))
            state.SkipWithError("the image was not read");
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadScenario)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(8000)
    ->MinTime(kMinTime)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
