// Saving and loading a world of 1000, 2000 and 8000 units on a 256 x 256 map (in groups of 20,
// every one standing on its cell, with its bag, effects and paths) through a file on disk: the
// world's part of a saved game written, then read into a fresh world and relinked. The reference
// writes the same bytes to the same file and reads them back with plain stdio, in the same run;
// the time over the reference's stays the same from size to size when both grow linearly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/gamedir.h"
#include "bench/scratch.h"
#include "tests/support/quietworld.h"
#include "world/lists/unitgroup.h"
#include "world/objects/effect.h"
#include "world/objects/equipment.h"
#include "world/objects/item.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

namespace {

constexpr int kPerGroup = 20;
constexpr int kMapSize = 256;

const CStaticData& Tables() {
    static const std::unique_ptr<CStaticData> tables = [] {
        auto t = std::make_unique<CStaticData>();
        t->SetConsole([](const std::string&) {});
        t->Load(std::string(BenchGameDir()) + "/World/Data/");
        return t;
    }();
    return *tables;
}

// In the program's own folder: two runs at once never write the same file.
std::string SavePath() {
    return bench::ProgramScratch().File("worldsave_bench.sav");
}

void Populate(World& world, int units) {
    Player& side = *world.Players().Add(std::make_unique<Player>(world));
    CWorldMap& map = *world.Map();
    UnitGroup* group = nullptr;
    for (int i = 0; i < units; ++i) {
        if (i % kPerGroup == 0)
            group = side.groups.Add(std::make_unique<UnitGroup>());
        const int x = 10 + (i % 200);
        const int y = 10 + 2 * (i / 200);
        auto unit = std::make_unique<Unit>(world, CLocation(x, y, &map), "Goblin", &side);
        Unit& u = *unit;
        group->AddUnit(std::move(unit));
        side.units.Add(u);
        world.LiveUnits().AddWithNewId(u);
        map.AddUnit(u);
        u.bag->Add(std::make_unique<Item>(world, "Potion Small Healing"));
        u.effects.Add(std::make_unique<Effect>(world, "tohit=3"));
        for (int k = 1; k <= 6; ++k)
            u.staticPath.push_back(PackCell(x + k, y));
    }
}

void SaveThrough(World& world, CFile& file) {
    CWorldArchive ar(&file, CArchive::store, world);
    world.Serialize(ar);
    ar.Close();
}

void SaveToFile(World& world, const std::string& path) {
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    SaveThrough(world, file);
}

void LoadFromFile(World& world, const std::string& path) {
    CFile file(path.c_str(), CFile::modeRead);
    CWorldArchive ar(&file, CArchive::load, world);
    world.Serialize(ar);
}

void BM_SaveAndLoadWorld(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    testing_support::QuietWorld original(Tables(), kMapSize);
    Populate(original.world, units);
    const std::string path = SavePath();
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The host builds the mission's map before it reads a saved game.
        auto fresh = std::make_unique<testing_support::QuietWorld>(Tables(), kMapSize);
        state.ResumeTiming();
        SaveToFile(original.world, path);
        LoadFromFile(fresh->world, path);
        state.PauseTiming();
        if (fresh->world.LiveUnits().Count() != units)
            state.SkipWithError("the loaded world lacks units");
        bytes = static_cast<size_t>(std::filesystem::file_size(path));
        fresh.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveAndLoadWorld)->Arg(1000)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The save and the load apart, to see which of them a change moves.
void BM_SaveWorldOnly(benchmark::State& state) {
    testing_support::QuietWorld original(Tables(), kMapSize);
    Populate(original.world, static_cast<int>(state.range(0)));
    const std::string path = SavePath();
    for (auto _ : state)
        SaveToFile(original.world, path);
}
BENCHMARK(BM_SaveWorldOnly)->Arg(1000)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_LoadWorldOnly(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    const std::string path = SavePath();
    {
        testing_support::QuietWorld original(Tables(), kMapSize);
        Populate(original.world, units);
        SaveToFile(original.world, path);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<testing_support::QuietWorld>(Tables(), kMapSize);
        state.ResumeTiming();
        LoadFromFile(fresh->world, path);
        state.PauseTiming();
        if (fresh->world.LiveUnits().Count() != units)
            state.SkipWithError("the loaded world lacks units");
        fresh.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadWorldOnly)->Arg(1000)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The same bytes written with stdio, as one block.
void WritePlain(const std::string& path, const std::vector<BYTE>& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// The same bytes written and read back with stdio.
void BM_PlainFileOfTheSameBytes(benchmark::State& state) {
    testing_support::QuietWorld original(Tables(), kMapSize);
    Populate(original.world, static_cast<int>(state.range(0)));
    const std::vector<BYTE> saved = testing_support::SaveWorld(original.world);
    const std::string path = SavePath();
    std::vector<BYTE> back(saved.size());
    for (auto _ : state) {
        WritePlain(path, saved);
        std::FILE* in = std::fopen(path.c_str(), "rb");
        const size_t n = std::fread(back.data(), 1, back.size(), in);
        std::fclose(in);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(saved.size()) * state.iterations());
}
BENCHMARK(BM_PlainFileOfTheSameBytes)->Arg(1000)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The parts of a save: its walk alone (into a file that drops the bytes), and the reference's
// write alone, to tell the walk's time from the file's.
class DroppingFile : public CFile {
public:
    void Write(const void*, UINT) override {}
};

void BM_SaveWalkOnly(benchmark::State& state) {
    testing_support::QuietWorld original(Tables(), kMapSize);
    Populate(original.world, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        DroppingFile file;
        SaveThrough(original.world, file);
    }
}
BENCHMARK(BM_SaveWalkOnly)->Arg(1000)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_PlainWriteOnly(benchmark::State& state) {
    testing_support::QuietWorld original(Tables(), kMapSize);
    Populate(original.world, static_cast<int>(state.range(0)));
    const std::vector<BYTE> saved = testing_support::SaveWorld(original.world);
    const std::string path = SavePath();
    for (auto _ : state)
        WritePlain(path, saved);
}
BENCHMARK(BM_PlainWriteOnly)->Arg(1000)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// A floor for the load: the objects a load of the same world makes (each unit with its AI
// record and bag, its effect, weapon, shield and potion with the potion's effect, its path),
// made by their classes' factories on the heap the previous world freed and put in their
// lists, with nothing read.
template <class T>
std::unique_ptr<T> MadeByClass(World& world) {
    std::unique_ptr<CObject> made = T::Class.CreateObject();
    auto* typed = static_cast<T*>(made.release());
    typed->BindWorld(world);
    return std::unique_ptr<T>(typed);
}

void BM_MakeObjectsOnly(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<testing_support::QuietWorld>(Tables(), kMapSize);
        World& world = fresh->world;
        state.ResumeTiming();
        Player& side = *world.Players().Add(MadeByClass<Player>(world));
        UnitGroup* group = nullptr;
        for (int i = 0; i < units; ++i) {
            if (i % kPerGroup == 0)
                group = side.groups.Add(std::make_unique<UnitGroup>());
            std::unique_ptr<Unit> unit = MadeByClass<Unit>(world);
            Unit& u = *unit;
            group->AddUnit(std::move(unit));
            side.units.Add(u);
            u.effects.Add(MadeByClass<Effect>(world));
            for (int k = 1; k <= 6; ++k)
                u.staticPath.push_back(PackCell(k, k));
            u.weapon = MadeByClass<Weapon>(world);
            u.shield = MadeByClass<Shield>(world);
            std::unique_ptr<Item> potion = MadeByClass<Item>(world);
            potion->effects.Add(MadeByClass<Effect>(world));
            u.bag->OwnerList<Item>::Add(std::move(potion));
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(side.units.Count());
        fresh.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MakeObjectsOnly)->Arg(1000)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
