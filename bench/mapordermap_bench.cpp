// The battle view's object map: 2,000 display objects looked up by id (as the message handler
// does for every update) and walked in map order (as the per-tick step does 8 to 32 times a
// second). The reference does the same work with std::unordered_map in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "battle/mapordermap.h"

namespace {

constexpr int kObjects = 2000;

struct Object {
    WORD id = 0;
    int posX = 0;
    int selected = 0;
};

// Distinct ids as the host hands them out (lowest free first, with gaps where objects died),
// and the order updates arrive in.
struct Ids {
    // Strictly ascending, so no id comes twice.
    std::vector<WORD> ids;
    // Four shuffled passes over ids, 8000 entries, each id once in every pass.
    std::vector<WORD> lookups;
    Ids() {
        // The fixed seed gives both containers the same ids and order, run after run.
        std::mt19937 random(2000);
        WORD next = 1;
        while (ids.size() < kObjects) {
            // Each step adds 1 to 3, so the 2000 ids end at 6001 at the latest and a 16-bit WORD
            // can't wrap. A much larger kObjects could wrap and bring duplicates.
            next = static_cast<WORD>(next + 1 + random() % 3);
            ids.push_back(next);
        }
        for (int round = 0; round < 4; ++round) {
            std::vector<WORD> batch = ids;
            std::shuffle(batch.begin(), batch.end(), random);
            lookups.insert(lookups.end(), batch.begin(), batch.end());
        }
    }
};

// Built on the first call, which each benchmark makes while filling its map, so the generation and
// shuffling stay out of the timed loop.
const Ids& TheIds() {
    static const Ids ids;
    return ids;
}

void MapOrderLookups(benchmark::State& state) {
    CMapOrderMap<std::unique_ptr<Object>> map;
    for (WORD id : TheIds().ids)
        map.Set(id, std::make_unique<Object>(Object{id, id * 3, 0}));
    for (auto _ : state) {
        long sum = 0;
        // The result is dereferenced unchecked: every id looked up was set above.
        for (WORD id : TheIds().lookups)
            sum += (*map.Find(id))->posX;
        // Without this the compiler could drop the unused sum and the lookups with it.
        benchmark::DoNotOptimize(sum);
    }
    // Counts single lookups, so the reported rate is per lookup and not per batch of 8000.
    state.SetItemsProcessed(state.iterations() * long(TheIds().lookups.size()));
}
BENCHMARK(MapOrderLookups);

void UnorderedMapLookups(benchmark::State& state) {
    std::unordered_map<WORD, std::unique_ptr<Object>> map;
    for (WORD id : TheIds().ids)
        map.emplace(id, std::make_unique<Object>(Object{id, id * 3, 0}));
    for (auto _ : state) {
        long sum = 0;
        for (WORD id : TheIds().lookups)
            sum += map.find(id)->second->posX;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * long(TheIds().lookups.size()));
}
BENCHMARK(UnorderedMapLookups);

void MapOrderWalk(benchmark::State& state) {
    CMapOrderMap<std::unique_ptr<Object>> map;
    // The id's lowest bit marks the odd ids as selected, so the walk's branch depends on the data.
    for (WORD id : TheIds().ids)
        map.Set(id, std::make_unique<Object>(Object{id, id * 3, id & 1}));
    for (auto _ : state) {
        long sum = 0;
        map.ForEach([&](WORD, std::unique_ptr<Object>& o) {
            if (o->selected)
                sum += o->posX;
        });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(MapOrderWalk);

void UnorderedMapWalk(benchmark::State& state) {
    std::unordered_map<WORD, std::unique_ptr<Object>> map;
    for (WORD id : TheIds().ids)
        map.emplace(id, std::make_unique<Object>(Object{id, id * 3, id & 1}));
    for (auto _ : state) {
        long sum = 0;
        // The order here is unspecified, but a sum doesn't depend on it, so both walks reach the
        // same total.
        for (auto& [id, o] : map)
            if (o->selected)
                sum += o->posX;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(UnorderedMapWalk);

// A tick's turnover: 50 objects go and 50 new ones come.
void MapOrderTurnover(benchmark::State& state) {
    CMapOrderMap<std::unique_ptr<Object>> map;
    for (WORD id : TheIds().ids)
        map.Set(id, std::make_unique<Object>(Object{id, 0, 0}));
    const std::vector<WORD>& ids = TheIds().ids;
    // Kept across iterations. 37 shares no factor with 2000, so all ids are visited before one
    // repeats: 0, 37, ... 1998, then 35. One iteration takes 50 of them and the next starts at
    // 1850.
    size_t k = 0;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i, k = (k + 37) % ids.size()) {
            // The same object goes back under its own id, so the map is full again after each step
            // and the next Take finds its id.
            auto taken = map.Take(ids[k]);
            map.Set(ids[k], std::move(*taken));
        }
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(MapOrderTurnover);

void UnorderedMapTurnover(benchmark::State& state) {
    std::unordered_map<WORD, std::unique_ptr<Object>> map;
    for (WORD id : TheIds().ids)
        map.emplace(id, std::make_unique<Object>(Object{id, 0, 0}));
    const std::vector<WORD>& ids = TheIds().ids;
    size_t k = 0;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i, k = (k + 37) % ids.size()) {
            // Extracting hands over the node itself and inserting links it in again, so neither
            // the node nor its object is allocated anew.
            auto node = map.extract(ids[k]);
            map.insert(std::move(node));
        }
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(UnorderedMapTurnover);

} // namespace

BENCHMARK_MAIN();
