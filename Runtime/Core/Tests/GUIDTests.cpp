/*
 * Checks the text form of a 128-bit GUID, its parsing and its generation. Words and text are
 * compared in both directions, refused text must leave the output as it was, and generated values
 * are tested for their fixed version bits and for being distinct. Captured reports show that
 * generation still gives usable values, and says so, when it has no random source.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Runtime/Core/GUID.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
bool FailingSource(void*, size_t)
{
    return false;
}

unsigned char ByteOf(const OrvelGUID& guid, int index)
{
    unsigned char bytes[16];
    memcpy(bytes, guid.data, 16);
    return bytes[index];
}

// Counted in memory order, the high nibble of byte 6 holds the version, 4, and the top two bits of
// byte 8 hold the variant, binary 10, so byte 8 lies in 0x80..0xBF.
void ExpectVersion4(const OrvelGUID& guid)
{
    EXPECT_EQ(ByteOf(guid, 6) & 0xF0, 0x40);
    EXPECT_EQ(ByteOf(guid, 8) & 0xC0, 0x80);
}
} // namespace

TEST(GUID, TextIsEachWordLeastSignificantNibbleFirst)
{
    struct Case
    {
        uint32_t words[4];
        const char* text;
    };
    const Case cases[] = {
        {{0x12345678u, 0, 0, 0xFu}, "8765432100000000" "00000000f0000000"},
        {{0, 0, 0, 0}, "00000000000000000000000000000000"},
        {{0xFFFFFFFFu, 0xABCDEF01u, 0x10u, 0x80000000u}, "ffffffff10fedcba0100000000000008"},
    };
    for (const Case& c : cases)
    {
        OrvelGUID guid;
        memcpy(guid.data, c.words, sizeof(c.words));
        EXPECT_EQ(GUIDToString(guid), c.text);

        OrvelGUID back;
        ASSERT_TRUE(StringToGUID(c.text, back)) << c.text;
        EXPECT_EQ(back, guid);
    }
}

TEST(GUID, StringToGUIDRejectsMalformedText)
{
    const OrvelGUID marker = [] {
        OrvelGUID g;
        g.data[0] = 0xDEAD;
        return g;
    }();
    const char* const bad[] = {
        "",
        "8765432100000000000000000f000000",  // 32 digits: fine, control below
        "876543210000000000000000f000000",   // 31
        "87654321000000000000000000f0000000", // 34
        "8765432100000000000000000000000g",
        "87654321-0000000-0000000f0000000",
        " 765432100000000000000000f000000",
    };
    OrvelGUID out = marker;
    EXPECT_TRUE(StringToGUID(bad[1], out));
    for (size_t i = 0; i < sizeof(bad) / sizeof(bad[0]); ++i)
    {
        if (i == 1)
            continue;
        // The control parse above has overwritten out, so the marker is restored before each
        // refused text; a parse that stored some digits before failing then shows up.
        out = marker;
        EXPECT_FALSE(StringToGUID(bad[i], out)) << bad[i];
        EXPECT_EQ(out, marker) << bad[i];
    }
    // Upper-case digits are accepted.
    ASSERT_TRUE(StringToGUID("ABCDEF0000000000000000000000000F", out));
    // The first digit is the lowest nibble, so A to F fill bits 0 to 23 of the first word, and the
    // final F is the top nibble of the fourth.
    EXPECT_EQ(out.data[0], 0x00FEDCBAu);
    EXPECT_EQ(out.data[3], 0xF0000000u);
}

TEST(GUID, GeneratedGUIDsAreRandomVersion4AndDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i)
    {
        const OrvelGUID guid = GenerateGUID();
        EXPECT_FALSE(guid.IsZero());
        ExpectVersion4(guid);
        seen.insert(GUIDToString(guid));
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(GUID, WithoutARandomSourceTheClockIsUsedAndTheFailureReported)
{
    CapturedReports reports;
    const OrvelGUID a = GenerateGUIDFromSource(FailingSource);
    // A null source must take the same fallback as one that returns false, and two fallbacks in
    // direct succession must still differ.
    const OrvelGUID b = GenerateGUIDFromSource(nullptr);
    EXPECT_TRUE(reports.Contains("GenerateGUID: no random source is available"));
    EXPECT_FALSE(a.IsZero());
    EXPECT_NE(a, b);
    ExpectVersion4(a);
    ExpectVersion4(b);
}
