/*
 * Both hashes fold the input into a running state word by word, then take in the leftover bytes,
 * and end with shifts and multiplies that spread the last input over the result. The 32-bit hash
 * mixes the length in near the end, the 64-bit one puts it in the starting state.
 */
#include "Runtime/Core/Hash.h"

namespace
{
inline uint32_t ReadLittleEndian32(const unsigned char* p)
{
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int and shifted
    // by 24, would reach the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t ReadLittleEndian64(const unsigned char* p)
{
    return static_cast<uint64_t>(ReadLittleEndian32(p)) | (static_cast<uint64_t>(ReadLittleEndian32(p + 4)) << 32);
}

constexpr uint32_t kMurmur2Multiplier = 0x5bd1e995u;
constexpr int kMurmur2Shift = 24;

inline void Murmur2Mix(uint32_t& h, uint32_t k)
{
    k *= kMurmur2Multiplier;
    k ^= k >> kMurmur2Shift;
    k *= kMurmur2Multiplier;
    h *= kMurmur2Multiplier;
    h ^= k;
}
} // namespace

uint32_t MurmurHash2A(const void* data, size_t length, uint32_t seed)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // The algorithm mixes the length as a 32-bit word.
    const uint32_t lengthWord = static_cast<uint32_t>(length);
    uint32_t h = seed;

    size_t remaining = length;
    while (remaining >= 4)
    {
        Murmur2Mix(h, ReadLittleEndian32(bytes));
        bytes += 4;
        remaining -= 4;
    }

    uint32_t tail = 0;
    // The cases fall through to gather one to three bytes: 61 62 63 gives 0x636261.
    switch (remaining)
    {
    case 3:
        tail ^= static_cast<uint32_t>(bytes[2]) << 16;
        [[fallthrough]];
    case 2:
        tail ^= static_cast<uint32_t>(bytes[1]) << 8;
        [[fallthrough]];
    case 1:
        tail ^= bytes[0];
        break;
    default:
        break;
    }
    // The tail word is mixed even when it is empty; that is what distinguishes 2A from 2.
    Murmur2Mix(h, tail);
    Murmur2Mix(h, lengthWord);

    h ^= h >> 13;
    h *= kMurmur2Multiplier;
    h ^= h >> 15;
    return h;
}

uint64_t MurmurHash64(const void* data, size_t length, uint64_t seed)
{
    constexpr uint64_t m = 0xc6a4a7935bd1e995ull;
    constexpr int r = 47;

    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // With the length in the state, one zero byte and two zero bytes hash differently, although
    // both xor in a tail of 0.
    uint64_t h = seed ^ (static_cast<uint64_t>(length) * m);

    const size_t wordCount = length / 8;
    for (size_t i = 0; i < wordCount; ++i, bytes += 8)
    {
        uint64_t k = ReadLittleEndian64(bytes);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    const size_t tailLength = length & 7;
    if (tailLength != 0)
    {
        // The test precedes the decrement, so the unsigned index stops after 0: a tail of 3 uses
        // shifts 16, 8 and 0.
        for (size_t i = tailLength; i-- > 0;)
            h ^= static_cast<uint64_t>(bytes[i]) << (8 * i);
        h *= m;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}
