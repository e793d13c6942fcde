// Placing 1,000 rectangles into a power-of-two atlas: the atlas packer's layout (split tree, largest
// first, growth by doubling) against a plain shelf packer written here (rows of the tallest first,
// the width doubled until the rows fit a power-of-two height at most twice the width). Both get the
// same rectangles, 8 to 128 texels a side from a fixed seed, no padding, maximum 8192. The counter
// "occupancy" is the rectangles' area over the atlas's (higher is better); "atlas_w" and
// "atlas_h" are the atlas's sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "Runtime/Textures/TextureAtlas.h"

namespace
{
const std::vector<AtlasPackingSize>& AtlasRectangles()
{
    static const std::vector<AtlasPackingSize> s_Sizes = [] {
        std::mt19937 random(1234);
        std::uniform_int_distribution<int> side(8, 128);
        std::vector<AtlasPackingSize> sizes(1000);
        for (AtlasPackingSize& size : sizes)
            size = {side(random), side(random)};
        return sizes;
    }();
    return s_Sizes;
}

int64_t TotalArea(const std::vector<AtlasPackingSize>& sizes)
{
    int64_t area = 0;
    for (const AtlasPackingSize& size : sizes)
        area += static_cast<int64_t>(size.width) * size.height;
    return area;
}

void ReportAtlas(benchmark::State& state, int width, int height)
{
    state.counters["occupancy"] = static_cast<double>(TotalArea(AtlasRectangles())) / (static_cast<double>(width) * height);
    state.counters["atlas_w"] = width;
    state.counters["atlas_h"] = height;
}

void BM_AtlasLayout_1000Rects(benchmark::State& state)
{
    AtlasLayout layout;
    for (auto _ : state)
    {
        std::vector<AtlasPackingSize> sizes = AtlasRectangles();
        bool align = false;
        const bool packed = LayoutAtlas(sizes, 8192, 0, align, layout);
        benchmark::DoNotOptimize(packed);
        benchmark::DoNotOptimize(layout.x.data());
    }
    ReportAtlas(state, layout.width, layout.height);
    state.counters["attempts"] = layout.attempts;
}
BENCHMARK(BM_AtlasLayout_1000Rects)->Unit(benchmark::kMicrosecond);

// The shelf packer: rectangles by decreasing height, left to right in rows; a row that is full
// starts the next one above it.
struct ShelfResult
{
    int width = 0;
    int height = 0;
    std::vector<int> x, y;
};

bool ShelfPack(const std::vector<AtlasPackingSize>& sizes, int width, std::vector<int>& order, ShelfResult& out)
{
    out.x.resize(sizes.size());
    out.y.resize(sizes.size());
    int cursorX = 0, rowY = 0, rowHeight = 0;
    for (int index : order)
    {
        const AtlasPackingSize size = sizes[static_cast<size_t>(index)];
        if (size.width > width)
            return false;
        if (cursorX + size.width > width)
        {
            rowY += rowHeight;
            cursorX = 0;
            rowHeight = 0;
        }
        out.x[static_cast<size_t>(index)] = cursorX;
        out.y[static_cast<size_t>(index)] = rowY;
        cursorX += size.width;
        rowHeight = std::max(rowHeight, size.height);
    }
    int height = 1;
    while (height < rowY + rowHeight)
        height <<= 1;
    out.width = width;
    out.height = height;
    return true;
}

void BM_ShelfPackerPeer_1000Rects(benchmark::State& state)
{
    const std::vector<AtlasPackingSize>& sizes = AtlasRectangles();
    ShelfResult result;
    for (auto _ : state)
    {
        std::vector<int> order(sizes.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sizes[static_cast<size_t>(a)].height > sizes[static_cast<size_t>(b)].height; });
        int width = 1;
        while (static_cast<int64_t>(width) * width < TotalArea(sizes))
            width <<= 1;
        width = std::max(width / 2, 1);
        while (!ShelfPack(sizes, width, order, result) || result.height > 2 * width)
            width <<= 1;
        benchmark::DoNotOptimize(result.x.data());
    }
    ReportAtlas(state, result.width, result.height);
}
BENCHMARK(BM_ShelfPackerPeer_1000Rects)->Unit(benchmark::kMicrosecond);
} // namespace
