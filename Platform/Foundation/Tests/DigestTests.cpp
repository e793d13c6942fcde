#include "Platform/Foundation/Digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
std::string ToHex(const uint8_t digest[kSHA1DigestSize])
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < kSHA1DigestSize; ++i)
    {
        snprintf(pair, sizeof(pair), "%02x", digest[i]);
        text += pair;
    }
    return text;
}

std::string DigestOf(const std::string& message)
{
    uint8_t digest[kSHA1DigestSize];
    ComputeSHA1(message.data(), message.size(), digest);
    return ToHex(digest);
}
} // namespace

// The FIPS 180 example messages, plus the empty one (whose padding fills a block of its own).
TEST(Digest, SHA1MatchesTheStandardVectors)
{
    struct Case
    {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        // 448 bits: the length no longer fits the block after the 0x80 byte.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigestOf(c.message), c.digest) << "message of " << c.message.size() << " bytes";
}

// Data handed over in pieces digests as the whole: every split of the 448-bit message, and the
// million 'a' in pieces that never line up with the 64-byte blocks.
TEST(Digest, SHA1InPiecesEqualsTheWhole)
{
    const std::string message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    for (size_t split = 0; split <= message.size(); ++split)
    {
        SHA1Context context;
        SHA1Init(context);
        SHA1Update(context, message.data(), split);
        SHA1Update(context, message.data() + split, message.size() - split);
        uint8_t digest[kSHA1DigestSize];
        SHA1Final(context, digest);
        EXPECT_EQ(ToHex(digest), "84983e441c3bd26ebaae4aa1f95129e5e54670f1") << "split at " << split;
    }

    const std::string piece(997, 'a');
    SHA1Context context;
    SHA1Init(context);
    size_t left = 1000000;
    for (; left >= piece.size(); left -= piece.size())
        SHA1Update(context, piece.data(), piece.size());
    SHA1Update(context, piece.data(), left);
    uint8_t digest[kSHA1DigestSize];
    SHA1Final(context, digest);
    EXPECT_EQ(ToHex(digest), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(MD5Test, KnownDigestsOfRFC1321)
{
    struct Case
    {
        const char* text;
        const char* hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
    {
        uint8_t digest[kMD5DigestSize];
        ASSERT_TRUE(ComputeMD5(c.text, std::strlen(c.text), digest));
        char hex[33];
        for (size_t i = 0; i < kMD5DigestSize; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        EXPECT_STREQ(hex, c.hex) << c.text;
    }
}
