/*
 * Checks the 32-bit and the 64-bit Murmur hash against fixed expected values, and then that the
 * result is the same wherever the data starts in memory. The two value tests work the same way: a
 * table of single texts gives a readable failure for one input, and a verification value then
 * folds 256 keys into one number. Each wraps its hash in a lambda with a common signature so that
 * one template can drive both.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Hash.h"

// Reference values of the published algorithms.

namespace
{
// The check used for the published hashes: hash keys 0, 0 1, 0 1 2, ... (lengths 0 to 255) with
// seed 256 - length, concatenate the results as little-endian words, hash that with seed 0, and
// take the low 32 bits. It covers every tail length and many seeds in one value.
template <class Hash>
uint32_t VerificationValue(Hash hash, size_t hashBytes)
{
    unsigned char key[256];
    // Room for 256 results of up to 8 bytes; hashBytes must not exceed 8.
    unsigned char results[256 * 8];
    for (int i = 0; i < 256; ++i)
    {
        key[i] = static_cast<unsigned char>(i);
        const uint64_t value = hash(key, static_cast<size_t>(i), static_cast<uint32_t>(256 - i));
        // Shifting instead of copying the bytes of value keeps the stored order little-endian on
        // any machine. With 4 hash bytes, result i fills bytes 4 * i to 4 * i + 3.
        for (size_t b = 0; b < hashBytes; ++b)
            results[i * hashBytes + b] = static_cast<unsigned char>(value >> (8 * b));
    }
    return static_cast<uint32_t>(hash(results, 256 * hashBytes, 0));
}
} // namespace

TEST(Hash, MurmurHash2AMatchesTheReferenceValues)
{
    struct Case
    {
        const char* text;
        uint32_t seed;
        uint32_t expected;
    };
    const Case cases[] = {
        {"", 0, 0x00000000u},         {"a", 0, 0x0803888bu},
        {"abc", 0, 0x11589f67u},      {"TextMesh", 0, 0xd868a3a8u},
        {"hello world", 0x9747b28cu, 0xd9dcf393u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MurmurHash2A(c.text, strlen(c.text), c.seed), c.expected) << c.text;

    const auto hash = [](const void* data, size_t length, uint32_t seed) -> uint64_t {
        return MurmurHash2A(data, length, seed);
    };
    EXPECT_EQ(VerificationValue(hash, 4), 0x7FBD4396u);
}

TEST(Hash, MurmurHash64MatchesTheReferenceValues)
{
    struct Case
    {
        const char* text;
        uint64_t seed;
        uint64_t expected;
    };
    const Case cases[] = {
        {"", 0, 0x0000000000000000ull},         {"a", 0, 0x071717d2d36b6b11ull},
        {"abc", 0, 0x9cc9c33498a95efbull},      {"TextMesh", 0, 0x8d3e7104114f539aull},
        {"hello world", 0x9747b28cu, 0x5afe4b039590ded9ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MurmurHash64(c.text, strlen(c.text), c.seed), c.expected) << c.text;

    const auto hash = [](const void* data, size_t length, uint32_t seed) -> uint64_t {
        return MurmurHash64(data, length, seed);
    };
    EXPECT_EQ(VerificationValue(hash, 8), 0x1F0D3804u);
}

TEST(Hash, ResultsDoNotDependOnTheAlignmentOfTheData)
{
    const std::string text = "an unaligned key of some length";
    alignas(16) char buffer[64];
    const uint32_t expected32 = MurmurHash2A(text.data(), text.size(), 7);
    const uint64_t expected64 = MurmurHash64(text.data(), text.size(), 7);
    // The text is 31 bytes long, so it ends in a partial word for both 4-byte and 8-byte reads,
    // and at offset 7 it still takes only the first 38 of the 64 bytes.
    for (size_t offset = 0; offset < 8; ++offset)
    {
        memcpy(buffer + offset, text.data(), text.size());
        EXPECT_EQ(MurmurHash2A(buffer + offset, text.size(), 7), expected32) << offset;
        EXPECT_EQ(MurmurHash64(buffer + offset, text.size(), 7), expected64) << offset;
    }
}
