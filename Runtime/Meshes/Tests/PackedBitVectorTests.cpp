// Packed bit vectors: the bit layout, the integer bit sizes, the float quantisation's error bounds
// and bit-size adjustment, strided packing, and the stored form of both forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Meshes/PackedBitVector.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"

namespace
{
// Packs small known arrays and checks the bytes, bit sizes and unpacked values against figures
// worked out separately. Integers must come back unchanged, floats within one quantisation step of
// their range. The exact float test reads the packed items with its own bit-by-bit reader, so
// packing and unpacking cannot agree on a shared mistake in the layout. The stored form is checked
// word by word in the written bytes.
uint32_t WordAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

TEST(PackedBitVector, ItemsArePackedLeastSignificantBitFirstWithoutGaps)
{
    // Three 5-bit items: 0b10110, 0b00001, 0b11111 -> bits 0-4, 5-9, 10-14.
    const uint32_t values[] = {0x16, 0x01, 0x1F};
    PackedIntVector vector;
    PackInts(vector, values, 3);
    // The largest value, 0x1F = 31, needs five bits, and the others take the same width.
    EXPECT_EQ(vector.m_BitSize, 5);
    // 3 x 5 = 15 bits, rounded up to two bytes.
    ASSERT_EQ(vector.m_Data.size(), 2u);
    EXPECT_EQ(vector.m_Data[0], 0x36); // 0b001_10110
    // The second item's two high bits, both 0, come first; the third item's five ones follow from
    // bit 2: 0x1F << 2 = 0x7C.
    EXPECT_EQ(vector.m_Data[1], 0x7C); // 0b0_11111_00, the top bit left 0
}

TEST(PackedBitVector, IntegersTakeTheBitsOfTheLargestAndComeBackUnchanged)
{
    struct Case
    {
        std::vector<uint32_t> values;
        int bits;
    };
    // No values take 0 bits, but zeros take 1 bit each, so that their count is bounded by the
    // bytes. 255 and 256 lie on either side of a byte's width, and the last three cases reach the
    // top bit, where a shift by 32 would be undefined.
    const Case cases[] = {
        {{}, 0},
        {{0, 0, 0}, 1},
        {{1, 0}, 1},
        {{255, 3}, 8},
        {{256}, 9},
        {{0x7FFFFFFF, 1}, 31},
        {{0x80000000u, 7}, 32},
        {{0xFFFFFFFFu, 0, 0x12345678u}, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bits);
        PackedIntVector vector;
        PackInts(vector, c.values.data(), c.values.size());
        EXPECT_EQ(vector.m_BitSize, c.bits);
        EXPECT_EQ(vector.m_NumItems, c.values.size());
        // Whole bytes, rounded up: one item of 9 bits takes (9 + 7) / 8 = 2 bytes, and two of 31
        // bits take 69 / 8 = 8.
        EXPECT_EQ(vector.m_Data.size(), (c.values.size() * c.bits + 7) / 8);
        // Filled with a pattern, so that an item the unpacker skips does not pass as a zero.
        std::vector<uint32_t> back(c.values.size(), 0xDEADBEEF);
        UnpackInts(vector, back.data());
        EXPECT_EQ(back, c.values);
    }

    // Many values at an odd width cross every byte boundary, near and far from the array's end.
    std::mt19937 random(7);
    std::vector<uint32_t> values(1001);
    for (uint32_t& value : values)
        value = random() & 0x1FFFF;
    // Sets the largest 17-bit value by hand, so the bit size and the maximum checked below do not
    // depend on the random numbers.
    values[3] = 0x1FFFF;
    PackedIntVector vector;
    PackInts(vector, values.data(), values.size());
    EXPECT_EQ(vector.m_BitSize, 17);
    std::vector<uint32_t> back(values.size());
    UnpackInts(vector, back.data());
    EXPECT_EQ(back, values);
    EXPECT_EQ(MaxPackedInt(vector), 0x1FFFFu);
}

TEST(PackedBitVector, Indices16KeepTheirLowSixteenBitsOfWiderItems)
{
    const uint16_t indices[] = {0, 65535, 300, 7};
    PackedIntVector vector;
    PackIndices16(vector, indices, 4);
    // 65535 needs all sixteen bits.
    EXPECT_EQ(vector.m_BitSize, 16);
    uint16_t back[4] = {};
    UnpackIndices16(vector, back);
    EXPECT_EQ(std::vector<uint16_t>(back, back + 4), std::vector<uint16_t>(indices, indices + 4));

    // A stored record may give indices more than 16 bits.
    const uint32_t wide[] = {0x12345, 0xFFFFF};
    PackedIntVector wideVector;
    PackInts(wideVector, wide, 2);
    // 0xFFFFF is 20 bits wide, more than a 16-bit output can hold.
    ASSERT_EQ(wideVector.m_BitSize, 20);
    UnpackIndices16(wideVector, back);
    // The high bits are cut off, not clamped: 0x12345 & 0xFFFF = 0x2345.
    EXPECT_EQ(back[0], 0x2345);
    EXPECT_EQ(back[1], 0xFFFF);
}

TEST(PackedBitVector, FloatsComeBackWithinOneStepOfTheirRange)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> distribution(-37.5f, 12.25f);
    std::vector<float> values(257);
    for (float& value : values)
        value = distribution(random);
    // The two ends are placed by hand, so the start is exactly -37.5 and the range 12.25 + 37.5 =
    // 49.75, whatever the generator gives.
    values[0] = -37.5f;
    values[1] = 12.25f;
    for (int bits : {1, 6, 8, 10, 16, 20, 24, 32})
    {
        SCOPED_TRACE(bits);
        PackedFloatVector vector;
        // The last argument, false, keeps the bit size as asked, without fitting it to the range.
        PackFloats(vector, values.data(), 1, sizeof(float), static_cast<int>(values.size()), bits, false);
        EXPECT_EQ(vector.m_BitSize, bits);
        EXPECT_FLOAT_EQ(vector.m_Start, -37.5f);
        EXPECT_FLOAT_EQ(vector.m_Range, 49.75f);
        std::vector<float> back(values.size());
        UnpackFloats(vector, back.data(), 1, sizeof(float), 0);
        // Truncation loses under one step; single precision adds a few units of the last place.
        const double step = 49.75 / (std::pow(2.0, bits) - 1.0);
        const double slack = 49.75 * 4.0 * std::numeric_limits<float>::epsilon();
        double worst = 0.0;
        for (size_t i = 0; i < values.size(); ++i)
        {
            worst = std::max(worst, double(values[i]) - double(back[i]));
            // The difference keeps its sign: truncation can only lower a value, so a result above
            // its source by more than the slack means rounding up.
            EXPECT_GE(double(values[i]) - double(back[i]), -slack) << i;
        }
        EXPECT_LE(worst, step + slack);
        // The ends of the range come back as they went in.
        EXPECT_NEAR(back[0], -37.5f, slack);
        EXPECT_NEAR(back[1], 12.25f, slack);
    }
}

// Item i of b bits, read one bit at a time from the documented layout.
uint32_t ItemBits(const std::vector<uint8_t>& data, uint64_t item, int bits)
{
    uint32_t value = 0;
    for (int k = 0; k < bits; ++k)
    {
        // Item 1 of 5 bits has the bits 5 to 9: the top three of byte 0, then the lowest two of
        // byte 1. Bits beyond the data count as 0.
        const uint64_t bit = item * bits + k;
        if (bit / 8 < data.size() && ((data[bit / 8] >> (bit % 8)) & 1) != 0)
            value |= 1u << k;
    }
    return value;
}

// Every unpacked value is exactly q / ((1 / range) x (2^b - 1)) + start in single precision, one
// operation at a time, whatever the bit size, the chunk shape, the first item and the count (runs
// of any length, so that the unpacker may take its values in groups).
TEST(PackedBitVector, UnpackedFloatsAreExactlyTheQuotientOfTheirItemPlusTheStart)
{
    std::mt19937 random(29);
    std::uniform_real_distribution<float> distribution(-3.0f, 101.0f);
    struct Shape
    {
        int itemsPerChunk;
        size_t stride;
        int startItem;
        int chunks;
    };
    // Items per chunk, stride in bytes, first item and number of chunks: tight and gapped layouts,
    // a single value, long runs and odd counts, and starts in the middle of the data.
    const Shape shapes[] = {{1, 4, 0, 1}, {1, 4, 0, 67}, {2, 8, 0, 130}, {3, 48, 0, 257}, {2, 32, 6, 61}, {4, 16, 0, 16}, {1, 12, 5, 1003}};
    for (int bits = 1; bits <= 32; ++bits)
    {
        for (const Shape& shape : shapes)
        {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << shape.itemsPerChunk << " per chunk from item " << shape.startItem);
            // The items skipped at the front are packed as well: 6 + 2 x 61 = 128 for the fifth
            // shape.
            const size_t items = size_t(shape.startItem) + size_t(shape.itemsPerChunk) * shape.chunks;
            std::vector<float> values(items);
            for (float& value : values)
                value = distribution(random);
            PackedFloatVector vector;
            // Packed tightly from a plain array; the shape applies to the unpacking alone.
            PackFloats(vector, values.data(), 1, sizeof(float), static_cast<int>(items), bits, false);
            // The filler byte shows any write into the gaps between the chunks.
            std::vector<uint8_t> out(shape.stride * shape.chunks + 16, 0xAB);
            UnpackFloats(vector, reinterpret_cast<float*>(out.data()), shape.itemsPerChunk, shape.stride, shape.startItem, shape.chunks);
            // 32 bits are a case of their own because 1u << 32 is undefined. The order of the
            // operations is part of the result: multiplying by the range at the end would round
            // differently in single precision.
            const float divisor = (1.0f / vector.m_Range) * static_cast<float>(bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1u);
            for (int c = 0; c < shape.chunks; ++c)
            {
                for (int i = 0; i < shape.itemsPerChunk; ++i)
                {
                    const uint64_t item = uint64_t(shape.startItem) + uint64_t(c) * shape.itemsPerChunk + i;
                    const float expected = static_cast<float>(ItemBits(vector.m_Data, item, bits)) / divisor + vector.m_Start;
                    float got;
                    std::memcpy(&got, out.data() + c * shape.stride + 4 * i, 4);
                    // Compares the bits, with no tolerance: a result off by one unit in the last
                    // place fails.
                    ASSERT_EQ(std::memcmp(&got, &expected, 4), 0) << "chunk " << c << " item " << i << ": " << got << " != " << expected;
                }
                // The bytes between chunks are not touched.
                for (size_t b = 4 * size_t(shape.itemsPerChunk); b < shape.stride; ++b)
                    ASSERT_EQ(out[c * shape.stride + b], 0xAB);
            }
        }
    }
}

TEST(PackedBitVector, AdjustedBitSizesFollowTheRangeWithinOneToThirtyTwo)
{
    struct Case
    {
        float range;
        int base;
        int bits;
    };
    // The base moves by the range's base-2 logarithm, taken to a whole number: 4 adds 2, 3 (about
    // 1.58) adds 2 and 0.5 takes 1 away. A range of 0 leaves the base alone. The sum is then held
    // within 1 to 32.
    const Case cases[] = {
        {1.0f, 16, 16},          {4.0f, 16, 18},  {3.0f, 10, 12},   {0.5f, 8, 7},
        {0.0f, 16, 16},          {1024.0f, 8, 18}, {0.0001f, 10, 1}, // 10 - 13
        {1.0f / 65536.0f, 8, 1}, // would be negative
        {1.0e12f, 16, 32},       // 16 + 40
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range);
        const float values[] = {2.0f, 2.0f + c.range};
        PackedFloatVector vector;
        PackFloats(vector, values, 1, sizeof(float), 2, c.base, true);
        EXPECT_EQ(vector.m_BitSize, c.bits);
        // Two items: at 18 bits (36 + 7) / 8 = 5 bytes, at 1 bit a single byte.
        EXPECT_EQ(vector.m_Data.size(), (2u * c.bits + 7) / 8);
        float back[2] = {};
        UnpackFloats(vector, back, 1, sizeof(float), 0);
        EXPECT_FLOAT_EQ(back[0], 2.0f);
        // A range of 0 must not come back as infinity or NaN through a division by it. The value
        // is not compared, as 1 bit can be all that is left.
        EXPECT_TRUE(std::isfinite(back[1]));
    }
}

TEST(PackedBitVector, NoValuesAndEqualValuesGiveTheirStart)
{
    PackedFloatVector none;
    // A null source is fine with a count of 0, since nothing is read.
    PackFloats(none, nullptr, 2, 8, 0, 16, true);
    // What an untouched minimum of +infinity and maximum of -infinity give: -infinity - infinity =
    // -infinity. Code that uses the range must look at the item count first.
    EXPECT_EQ(none.m_NumItems, 0u);
    EXPECT_EQ(none.m_Range, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(none.m_Start, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(none.m_Data.empty());

    const float same[] = {0.25f, 0.25f, 0.25f, 0.25f};
    PackedFloatVector vector;
    PackFloats(vector, same, 2, 8, 2, 10, true);
    // The adjustment was asked for, but a range of 0 has no logarithm to add, so the base of 10
    // stays.
    EXPECT_EQ(vector.m_BitSize, 10);
    EXPECT_EQ(vector.m_Range, 0.0f);
    for (uint8_t byte : vector.m_Data)
        EXPECT_EQ(byte, 0);
    // Starts at 1 so that the 0.25 below must have been written by the unpacker.
    float back[4] = {1, 1, 1, 1};
    UnpackFloats(vector, back, 2, 8, 0);
    for (float value : back)
        EXPECT_EQ(value, 0.25f);
}

TEST(PackedBitVector, StridedChunksPackInPlaceAndUnpackFromAnItem)
{
    struct Vertex
    {
        float position[3];
        float uv[2];
        uint32_t color;
    };
    Vertex vertices[3] = {{{0, 1, 2}, {0.0f, 0.5f}, 1}, {{3, 4, 5}, {1.0f, 0.25f}, 2}, {{6, 7, 8}, {0.75f, 0.0f}, 3}};
    PackedFloatVector vector;
    // Three floats from each vertex, stepping by the size of the whole struct, so uv and colour
    // are passed over: 3 x 3 = 9 items.
    PackFloats(vector, vertices[0].position, 3, sizeof(Vertex), 3, 20, false);
    EXPECT_EQ(vector.m_NumItems, 9u);
    EXPECT_EQ(vector.m_Range, 8.0f);

    Vertex out[3] = {};
    // A chunk count of -1 takes all chunks from the first item on, here three.
    UnpackFloats(vector, out[0].position, 3, sizeof(Vertex), 0, -1);
    // From item 3 (the second vertex), one chunk; the neighbours in the stride stay untouched.
    Vertex second = {};
    second.color = 99;
    UnpackFloats(vector, second.position, 3, sizeof(Vertex), 3, 1);
    for (int v = 0; v < 3; ++v)
    {
        // One step at 20 bits is 8 / (2^20 - 1), about 7.6e-6, just under the tolerance.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[v].position[k], vertices[v].position[k], 1e-5f);
        // The source colours are 1 to 3, so a 0 here shows that nothing but the positions was
        // written.
        EXPECT_EQ(out[v].color, 0u);
    }
    EXPECT_NEAR(second.position[0], 3.0f, 1e-5f);
    EXPECT_NEAR(second.position[2], 5.0f, 1e-5f);
    EXPECT_EQ(second.color, 99u);
}

TEST(PackedBitVector, ShortDataReadsAsZeroBitsNeverPastItsEnd)
{
    const uint32_t values[] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    PackedIntVector vector;
    // Three items of 32 bits make 12 bytes.
    PackInts(vector, values, 3);
    EXPECT_TRUE(CheckPackedBytes(vector));
    vector.m_Data.resize(6); // the third item lost, the second cut in half
    EXPECT_FALSE(CheckPackedBytes(vector));
    uint32_t back[3] = {};
    UnpackInts(vector, back);
    EXPECT_EQ(back[0], 0xFFFFFFFFu);
    // Six bytes are 48 bits: the first item takes 32, and the 16 left become the low half of the
    // second, as the low bits are stored first.
    EXPECT_EQ(back[1], 0x0000FFFFu);
    EXPECT_EQ(back[2], 0u);
    // One bit more than an item can have; such a size is refused whatever the number of bytes.
    vector.m_BitSize = 33;
    EXPECT_FALSE(CheckPackedBytes(vector));
    // Items of 0 bits take no bytes: a count that nothing bounds is refused, however small.
    vector.m_BitSize = 0;
    vector.m_NumItems = 1;
    EXPECT_FALSE(CheckPackedBytes(vector));
    vector.m_NumItems = 0;
    EXPECT_TRUE(CheckPackedBytes(vector));
}

TEST(PackedBitVector, StoredFormsAreCountsRangeStartBytesAndBitSizeAligned)
{
    const float values[] = {1.0f, 3.0f, 2.0f};
    PackedFloatVector floats;
    PackFloats(floats, values, 1, sizeof(float), 3, 6, false);
    const dynamic_array<uint8_t> bytes = WriteRecordBytes(floats);
    // Count, range, start and byte count take 16 bytes, the data 3 and its padding 1, the bit size
    // 1 and its padding 3: 24 in all.
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(WordAt(bytes, 0), 3u);
    float range = 0, start = 0;
    std::memcpy(&range, bytes.data() + 4, 4);
    std::memcpy(&start, bytes.data() + 8, 4);
    EXPECT_EQ(range, 2.0f);
    EXPECT_EQ(start, 1.0f);
    EXPECT_EQ(WordAt(bytes, 12), 3u); // (3 x 6 + 7) / 8 bytes, then one zero byte of alignment
    EXPECT_EQ(bytes[19], 0);
    EXPECT_EQ(WordAt(bytes, 20), 6u); // the bit size, then three zero bytes

    PackedFloatVector readFloats;
    // Reading has to skip both paddings to find the bit size and end where the record ends.
    ReadRecordBytes(readFloats, bytes);
    EXPECT_EQ(readFloats.m_NumItems, 3u);
    EXPECT_EQ(readFloats.m_Data, floats.m_Data);
    EXPECT_EQ(readFloats.m_BitSize, 6);

    PackedIntVector empty;
    const dynamic_array<uint8_t> emptyBytes = WriteRecordBytes(empty);
    // The integer form stores no range and no start: a count, a byte count and the padded bit
    // size, 3 x 4 = 12 bytes.
    ASSERT_EQ(emptyBytes.size(), 12u);
    for (size_t i = 0; i < 12; i += 4)
        EXPECT_EQ(WordAt(emptyBytes, i), 0u);
}
} // namespace
