// The stripifier on fuzzed index lists (a mesh's triangles as a file gives them) and the strip
// readers on fuzzed strips (a strip sub-mesh as a file gives it). A stripified list must come back
// from the readers as exactly its real triangles, each once and with its winding; a refused list
// leaves the output empty. The readers' destinations are exactly sized, so the sanitizer sees any
// write past them.
//
// Input: one byte choosing the vertex range (small ranges make shared edges, and three faces on an
// edge, common), one byte of flags, then 16-bit little-endian indices.
#include "Fuzz/FuzzSupport.h"

#include "Runtime/Meshes/TriStripper.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace
{
using Triangle = std::array<uint32_t, 3>;

void AddCanonical(std::vector<Triangle>& triangles, uint32_t a, uint32_t b, uint32_t c)
{
    if (a == b || a == c || b == c)
        return;
    if (b < a && b <= c)
        triangles.push_back({b, c, a});
    else if (c < a && c < b)
        triangles.push_back({c, a, b});
    else
        triangles.push_back({a, b, c});
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartRuntimeForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t range = data[0] == 0 ? 0 : 1u + data[0]; // 0: indices as they stand
    const uint8_t flags = data[1];
    std::vector<uint32_t> indices;
    std::vector<uint16_t> strip16;
    for (size_t i = 2; i + 1 < size; i += 2)
    {
        const uint16_t value = static_cast<uint16_t>(data[i] | (data[i + 1] << 8));
        strip16.push_back(value);
        uint32_t index = range == 0 ? value : value % range;
        // Indices above 2^31 are negative keys to the edge sort.
        if ((flags & 1) != 0 && (value & 0x8000) != 0)
            index |= 0x80000000u;
        indices.push_back(index);
    }

    std::vector<uint32_t> strip = {1, 2, 3};
    if (!Stripify(indices.data(), indices.size(), strip))
    {
        FuzzCheck(strip.empty());
    }
    else
    {
        std::vector<Triangle> expected, actual;
        for (size_t i = 0; i + 2 < indices.size(); i += 3)
            AddCanonical(expected, indices[i], indices[i + 1], indices[i + 2]);
        FuzzCheck(CountTrianglesInStrip(strip.data(), strip.size()) == expected.size());
        std::vector<uint32_t> list(expected.size() * 3);
        ConvertStripToTriangles(strip.data(), strip.size(), list.data());
        for (size_t i = 0; i < list.size(); i += 3)
            AddCanonical(actual, list[i], list[i + 1], list[i + 2]);
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        FuzzCheck(actual == expected);
    }

    // The raw words as a 16-bit strip: every reader writes exactly the counted triangles.
    const size_t triangles = CountTrianglesInStrip(strip16.data(), strip16.size());
    std::vector<uint16_t> list16(triangles * 3);
    ConvertStripToTriangles16(strip16.data(), strip16.size(), list16.data());
    std::vector<uint32_t> appended;
    AppendStripAsTriangles(strip16.data(), strip16.size(), appended);
    FuzzCheck(appended.size() == triangles * 3);
    for (size_t i = 0; i < appended.size(); ++i)
        FuzzCheck(appended[i] == list16[i]);
    return 0;
}
