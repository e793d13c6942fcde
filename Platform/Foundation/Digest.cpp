/*
 * Computes SHA-1 with code of its own and MD5 through libcrypto. A SHA-1 run needs SHA1Init, then
 * SHA1Update as often as data arrives, then SHA1Final, on one context. Its state carries the hash
 * from block to block, and its buffer holds the bytes that do not yet fill 64. ProcessBlock mixes
 * each full block into the state, from the caller's memory or from the buffer.
 */
#include "Platform/Foundation/Digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace
{
// The count must lie between 1 and 31: with 0 or 32 one of the shifts would be by 32 bits, which
// is undefined. The calls here pass 1, 5 and 30.
inline uint32_t RotateLeft(uint32_t value, int count)
{
    return (value << count) | (value >> (32 - count));
}

void ProcessBlock(uint32_t state[5], const uint8_t block[64])
{
    uint32_t w[80];
    // Words are read big-endian on every machine: bytes 01 02 03 04 give 0x01020304.
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t(block[i * 4]) << 24) | (uint32_t(block[i * 4 + 1]) << 16) | (uint32_t(block[i * 4 + 2]) << 8) |
               uint32_t(block[i * 4 + 3]);
    for (int i = 16; i < 80; ++i)
        w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i)
    {
        uint32_t f, k;
        if (i < 20)
        {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        }
        else if (i < 40)
        {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        }
        else if (i < 60)
        {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        }
        else
        {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const uint32_t temp = RotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    // The working values are added to the old state, not stored over it; otherwise the rounds
    // could be run backwards.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}
} // namespace

void SHA1Init(SHA1Context& context)
{
    context.state[0] = 0x67452301u;
    context.state[1] = 0xEFCDAB89u;
    context.state[2] = 0x98BADCFEu;
    context.state[3] = 0x10325476u;
    context.state[4] = 0xC3D2E1F0u;
    context.length = 0;
    context.bufferedBytes = 0;
}

void SHA1Update(SHA1Context& context, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    context.length += size;
    if (context.bufferedBytes > 0)
    {
        // With 60 bytes waiting and 10 given, 4 complete the block and 6 are left for the code
        // below.
        const size_t take = std::min<size_t>(size, 64 - context.bufferedBytes);
        memcpy(context.buffer + context.bufferedBytes, bytes, take);
        context.bufferedBytes += static_cast<uint32_t>(take);
        bytes += take;
        size -= take;
        if (context.bufferedBytes < 64)
            return;
        ProcessBlock(context.state, context.buffer);
        context.bufferedBytes = 0;
    }
    for (; size >= 64; bytes += 64, size -= 64)
        ProcessBlock(context.state, bytes);
    if (size > 0)
    {
        // At most 63 bytes remain, so bufferedBytes is below 64 between calls and SHA1Final has
        // room for its 0x80.
        memcpy(context.buffer, bytes, size);
        context.bufferedBytes = static_cast<uint32_t>(size);
    }
}

void SHA1Final(SHA1Context& context, uint8_t digest[kSHA1DigestSize])
{
    const uint64_t bitLength = context.length * 8;
    context.buffer[context.bufferedBytes++] = 0x80;
    // The length needs the last 8 bytes of a block. 55 waiting bytes become 56 with the 0x80 and
    // one block is enough; 56 become 57, so this block is filled with zeros and a second one takes
    // the length.
    if (context.bufferedBytes > 56)
    {
        memset(context.buffer + context.bufferedBytes, 0, 64 - context.bufferedBytes);
        ProcessBlock(context.state, context.buffer);
        context.bufferedBytes = 0;
    }
    memset(context.buffer + context.bufferedBytes, 0, 56 - context.bufferedBytes);
    for (int i = 0; i < 8; ++i)
        context.buffer[56 + i] = static_cast<uint8_t>(bitLength >> (56 - 8 * i));
    ProcessBlock(context.state, context.buffer);
    for (int i = 0; i < 5; ++i)
    {
        digest[i * 4] = static_cast<uint8_t>(context.state[i] >> 24);
        digest[i * 4 + 1] = static_cast<uint8_t>(context.state[i] >> 16);
        digest[i * 4 + 2] = static_cast<uint8_t>(context.state[i] >> 8);
        digest[i * 4 + 3] = static_cast<uint8_t>(context.state[i]);
    }
    memset(context.buffer, 0, sizeof(context.buffer));
    context.bufferedBytes = 0;
}

void ComputeSHA1(const void* data, size_t size, uint8_t digest[kSHA1DigestSize])
{
    SHA1Context context;
    SHA1Init(context);
    SHA1Update(context, data, size);
    SHA1Final(context, digest);
}

bool ComputeMD5(const void* data, size_t size, uint8_t digest[kMD5DigestSize])
{
    unsigned int length = 0;
    return EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr) == 1 && length == kMD5DigestSize;
}
