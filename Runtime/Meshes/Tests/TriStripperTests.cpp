// The stripifier and the strip readers: the strips of small lists, the lists it refuses, and on
// grids and closed surfaces that every triangle comes back exactly once with its winding.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Meshes/TriStripper.h"

namespace
{
using Triangle = std::array<uint32_t, 3>;

// The triangle rotated so that its smallest index comes first: equal for the same triangle with
// the same winding, different for the opposite winding.
Triangle Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    if (b < a && b <= c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// The real (non-degenerate) triangles of a list, canonical and sorted: a multiset.
std::vector<Triangle> RealTriangles(const std::vector<uint32_t>& list)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < list.size(); i += 3)
    {
        const uint32_t a = list[i], b = list[i + 1], c = list[i + 2];
        if (a != b && a != c && b != c)
            triangles.push_back(Canonical(a, b, c));
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

std::vector<Triangle> StripTriangles(const std::vector<uint32_t>& strip)
{
    std::vector<uint32_t> list;
    AppendStripAsTriangles(strip.data(), strip.size(), list);
    return RealTriangles(list);
}

// A grid of columns × rows quads, two triangles each, all facing the same way; the diagonal of
// every second quad flips when alternate is set. Wrapped, the last column and row share the
// first ones' vertices: a torus, where every edge has two faces and every face three neighbours.
std::vector<uint32_t> Grid(uint32_t columns, uint32_t rows, bool alternate, bool wrapped)
{
    const uint32_t stride = wrapped ? columns : columns + 1;
    const uint32_t height = wrapped ? rows : rows + 1;
    auto vertex = [&](uint32_t x, uint32_t y) { return (y % height) * stride + (x % stride); };
    std::vector<uint32_t> indices;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < columns; ++x)
        {
            const uint32_t v00 = vertex(x, y), v10 = vertex(x + 1, y), v01 = vertex(x, y + 1), v11 = vertex(x + 1, y + 1);
            if (alternate && ((x + y) & 1) != 0)
                indices.insert(indices.end(), {v00, v10, v11, v00, v11, v01});
            else
                indices.insert(indices.end(), {v00, v10, v01, v01, v10, v11});
        }
    return indices;
}

// The same triangles in another order, each started at another of its vertices (same winding).
std::vector<uint32_t> Shuffled(const std::vector<uint32_t>& indices, uint32_t seed)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        triangles.push_back({indices[i], indices[i + 1], indices[i + 2]});
    std::mt19937 random(seed);
    std::shuffle(triangles.begin(), triangles.end(), random);
    std::vector<uint32_t> out;
    for (const Triangle& t : triangles)
    {
        const uint32_t r = random() % 3;
        out.insert(out.end(), {t[r], t[(r + 1) % 3], t[(r + 2) % 3]});
    }
    return out;
}

TEST(TriStripperTest, StripsOfSmallLists)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> indices;
        std::vector<uint32_t> strip;
    };
    const Case cases[] = {
        {"one triangle", {0, 1, 2}, {2, 0, 1}},
        {"two triangles on edge {1, 2}", {0, 1, 2, 2, 1, 3}, {3, 2, 1, 0}},
        {"two separate triangles", {0, 1, 2, 3, 4, 5}, {2, 0, 1, 1, 5, 5, 5, 3, 4}},
        {"one trailing index ignored", {0, 1, 2, 7}, {2, 0, 1}},
        {"two trailing indices ignored", {0, 1, 2, 2, 1, 3, 8, 9}, {3, 2, 1, 0}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> strip = {99, 98};
        ASSERT_TRUE(Stripify(c.indices.data(), c.indices.size(), strip)) << c.name;
        EXPECT_EQ(strip, c.strip) << c.name;
        EXPECT_EQ(StripTriangles(strip), RealTriangles(c.indices)) << c.name;
    }
}

TEST(TriStripperTest, RefusedListsLeaveTheOutputEmpty)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> indices;
    };
    const Case cases[] = {
        {"no indices", {}},
        {"fewer than three indices", {0, 1}},
        {"three faces on edge {0, 1}", {0, 1, 2, 1, 0, 3, 0, 1, 4}},
        {"three faces on one edge inside a grid", [] {
             std::vector<uint32_t> grid = Grid(4, 4, false, false);
             grid.insert(grid.end(), {grid[1], grid[2], 1000}); // the first quad's diagonal
             return grid;
         }()},
        {"a triangle of one vertex (three edges {0, 0})", {0, 0, 0}},
        {"a doubled vertex whose edge a neighbour shares", {0, 0, 1, 1, 0, 2}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> strip = {99, 98};
        EXPECT_FALSE(Stripify(c.indices.data(), c.indices.size(), strip)) << c.name;
        EXPECT_TRUE(strip.empty()) << c.name;
        dynamic_array<uint32_t> array = {7, 7, 7};
        EXPECT_FALSE(Stripify(c.indices.data(), c.indices.size(), array)) << c.name;
        EXPECT_TRUE(array.empty()) << c.name;
    }
}

// Triangles with a doubled vertex are stripped as degenerate triangles, which the readers drop;
// the real triangles beside them keep their winding.
TEST(TriStripperTest, DegenerateTrianglesStayDegenerate)
{
    const std::vector<uint32_t> lists[] = {
        {0, 0, 1},
        {0, 0, 1, 5, 6, 7},
        {5, 6, 5, 0, 1, 2}, // (5, 6, 5) has edge {5, 6} twice: linked to itself
        {0, 0, 1, 0, 0, 2, 3, 4, 5}, // two degenerate faces on edge {0, 0}
    };
    for (const std::vector<uint32_t>& list : lists)
    {
        std::vector<uint32_t> strip;
        ASSERT_TRUE(Stripify(list.data(), list.size(), strip)) << ::testing::PrintToString(list);
        EXPECT_EQ(StripTriangles(strip), RealTriangles(list)) << ::testing::PrintToString(strip);
    }
}

TEST(TriStripperTest, EveryTriangleComesBackOnceWithItsWinding)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> indices;
    };
    const Case cases[] = {
        {"1 x 1 grid", Grid(1, 1, false, false)},
        {"one row of 9 quads", Grid(9, 1, false, false)},
        {"3 x 2 grid", Grid(3, 2, false, false)},
        {"17 x 9 grid, alternating diagonals", Grid(17, 9, true, false)},
        {"64 x 64 grid", Grid(64, 64, false, false)},
        {"64 x 64 grid, shuffled", Shuffled(Grid(64, 64, false, false), 1)},
        {"33 x 20 grid, alternating diagonals, shuffled", Shuffled(Grid(33, 20, true, false), 2)},
        {"8 x 6 torus", Grid(8, 6, false, true)},
        {"16 x 16 torus, alternating diagonals, shuffled", Shuffled(Grid(16, 16, true, true), 3)},
        {"the same triangle twice", {0, 1, 2, 1, 2, 0}},
        {"one triangle both ways", {0, 1, 2, 2, 1, 0}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> strip;
        ASSERT_TRUE(Stripify(c.indices.data(), c.indices.size(), strip)) << c.name;
        EXPECT_EQ(StripTriangles(strip), RealTriangles(c.indices)) << c.name;
        EXPECT_EQ(CountTrianglesInStrip(strip.data(), strip.size()), c.indices.size() / 3) << c.name;

        dynamic_array<uint32_t> array;
        ASSERT_TRUE(Stripify(c.indices.data(), c.indices.size(), array)) << c.name;
        EXPECT_TRUE(std::equal(array.begin(), array.end(), strip.begin(), strip.end())) << c.name;
    }
}

// A row of quads is one strip: two vertices per quad and two to start, no joins (one vertex may be
// doubled in front to give the first triangle its winding).
TEST(TriStripperTest, RowOfQuadsIsOneStrip)
{
    const std::vector<uint32_t> row = Grid(9, 1, false, false);
    std::vector<uint32_t> strip;
    ASSERT_TRUE(Stripify(row.data(), row.size(), strip));
    EXPECT_LE(strip.size(), 2u * 9 + 3);
}

TEST(TriStripperTest, StripReaders)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> strip;
        std::vector<uint32_t> triangles;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"two indices", {0, 1}, {}},
        {"one real triangle of three", {0, 1, 2, 2, 3}, {0, 1, 2}},
        {"second triangle rewound", {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {"a triangle after a join at an odd position", {0, 1, 2, 2, 5, 5, 6, 7}, {0, 1, 2, 6, 5, 7}},
        {"real triangles across a doubled index", {0, 1, 2, 3, 3, 6, 7, 8}, {0, 1, 2, 2, 1, 3, 3, 6, 7, 7, 6, 8}},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint32_t> strip32(c.strip.begin(), c.strip.end());
        EXPECT_EQ(CountTrianglesInStrip(c.strip.data(), c.strip.size()), c.triangles.size() / 3) << c.name;
        EXPECT_EQ(CountTrianglesInStrip(strip32.data(), strip32.size()), c.triangles.size() / 3) << c.name;

        std::vector<uint32_t> from16(c.triangles.size()), from32(c.triangles.size());
        ConvertStripToTriangles(c.strip.data(), c.strip.size(), from16.data());
        ConvertStripToTriangles(strip32.data(), strip32.size(), from32.data());
        EXPECT_EQ(from16, c.triangles) << c.name;
        EXPECT_EQ(from32, c.triangles) << c.name;
        std::vector<uint16_t> to16(c.triangles.size());
        ConvertStripToTriangles16(c.strip.data(), c.strip.size(), to16.data());
        EXPECT_EQ(std::vector<uint32_t>(to16.begin(), to16.end()), c.triangles) << c.name;

        // Appending keeps what the vector held.
        std::vector<uint32_t> appended = {42};
        AppendStripAsTriangles(c.strip.data(), c.strip.size(), appended);
        dynamic_array<uint32_t> appendedArray = {42};
        AppendStripAsTriangles(strip32.data(), strip32.size(), appendedArray);
        std::vector<uint32_t> expected = {42};
        expected.insert(expected.end(), c.triangles.begin(), c.triangles.end());
        EXPECT_EQ(appended, expected) << c.name;
        EXPECT_TRUE(std::equal(appendedArray.begin(), appendedArray.end(), expected.begin(), expected.end())) << c.name;
    }
}

// The exact strips of larger meshes, pinned by length and a hash of their indices: the order in
// which faces are linked, strips are grown and joined is what these values record, so any
// rewrite of the stripifier's internals has to give the same strips index for index.
uint64_t HashIndices(const std::vector<uint32_t>& indices)
{
    uint64_t hash = 14695981039346656037ull; // 64-bit FNV-1a
    for (uint32_t index : indices)
        for (int shift = 0; shift < 32; shift += 8)
            hash = (hash ^ ((index >> shift) & 0xFFu)) * 1099511628211ull;
    return hash;
}

// The same triangles with every vertex renamed through a fixed odd multiplier: indices spread
// over the whole 32-bit range, so that no byte of a vertex reference is constant.
std::vector<uint32_t> Renamed(std::vector<uint32_t> indices)
{
    for (uint32_t& index : indices)
        index = index * 2654435761u + 12345u;
    return indices;
}

// A grid with every fifth triangle turned over (so that neighbours disagree on the direction of
// their shared edge) and degenerate triangles mixed in: (a, a, new) and (new, b, new) beside
// grid vertices a and b, and a pair (new, new, b) and (new, new, c) on one doubled edge.
std::vector<uint32_t> Damaged(std::vector<uint32_t> indices)
{
    for (size_t t = 0; t * 3 + 2 < indices.size(); t += 5)
        std::swap(indices[t * 3], indices[t * 3 + 1]);
    const size_t triangles = indices.size() / 3;
    uint32_t fresh = 1u << 20;
    for (size_t t = 3; t < triangles; t += 97, fresh += 2)
    {
        const uint32_t a = indices[t * 3], b = indices[t * 3 + 1], c = indices[t * 3 + 2];
        indices.insert(indices.end(), {a, a, fresh, fresh + 1, b, fresh + 1, fresh, fresh, b, fresh, fresh, c});
    }
    return indices;
}

TEST(TriStripperTest, ExactStripsOfLargerMeshes)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> indices;
        size_t length;
        uint64_t hash;
    };
    const Case cases[] = {
        {"250 x 200 grid, alternating diagonals", Grid(250, 200, true, false), 151791, 0xdb0d3ac47074ca74ull},
        {"64 x 48 grid, shuffled", Shuffled(Grid(64, 48, false, false), 4), 6335, 0x0ed09395c1215612ull},
        {"40 x 30 torus, alternating diagonals, shuffled", Shuffled(Grid(40, 30, true, true), 5), 5053, 0x2571a5e81cabd90full},
        {"64 x 48 grid, alternating diagonals, renamed", Renamed(Grid(64, 48, true, false)), 9657, 0xba3ce7a87057c433ull},
        {"two 20 x 10 grids 60,000 vertices apart, shuffled", [] {
             std::vector<uint32_t> both = Grid(20, 10, true, false);
             for (uint32_t index : Grid(20, 10, false, false))
                 both.push_back(index + 60000);
             return Shuffled(both, 7);
         }(), 1285, 0xb2b7fabb8d8d8199ull},
        {"50 x 40 grid, turned faces, degenerate triangles", Shuffled(Damaged(Grid(50, 40, true, false)), 6), 12477, 0x2d4ab5dec885cf4full},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> strip;
        ASSERT_TRUE(Stripify(c.indices.data(), c.indices.size(), strip)) << c.name;
        EXPECT_EQ(StripTriangles(strip), RealTriangles(c.indices)) << c.name;
        EXPECT_EQ(strip.size(), c.length) << c.name;
        EXPECT_EQ(HashIndices(strip), c.hash) << c.name;
    }
}
} // namespace
