// Resource ids handed out while many resources of the kind are alive: one creation and one
// deletion (the churn of a script that makes and releases a temporary each frame) next to a table
// of 1,000 to 64,000 live entries, with the freed id at the bottom, in the middle and at the top.
// The cost per pair should not grow with the number of live entries.

#include "engine/EntityFactory.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{

struct Small
{
    uint32_t m_Value = 0;
};

using Table = EntityFactory<Small, 0x03000000>;

void CreateAndDeleteBesideLiveEntries(benchmark::State& state)
{
    uint32_t const live = uint32_t(state.range(0));
    // 0: the lowest id is freed and taken again; 1: one in the middle; 2: the highest.
    uint32_t const where = uint32_t(state.range(1));
    Table table;
    for (uint32_t i = 0; i < live; ++i)
        table.Create();
    uint32_t const churn = Table::Tag + 1 + (where == 0 ? 0 : where == 1 ? live / 2 : live - 1);
    for (auto _ : state)
    {
        table.Delete(churn);
        benchmark::DoNotOptimize(table.Create());
    }
    state.SetItemsProcessed(state.iterations());
}

void CreateManyFromEmpty(benchmark::State& state)
{
    uint32_t const count = uint32_t(state.range(0));
    for (auto _ : state)
    {
        Table table;
        for (uint32_t i = 0; i < count; ++i)
            benchmark::DoNotOptimize(table.Create());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(CreateAndDeleteBesideLiveEntries)->ArgsProduct({{1000, 8000, 64000}, {0, 1, 2}});
BENCHMARK(CreateManyFromEmpty)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
