/*
 * Checks the conversion from UTF-8 to UTF-16 at three levels. The core function moves a source and
 * a target cursor and returns a result code; it is tested with a table, each row running as a test
 * of its own. The whole-text function turns that into success and a unit count, and the array
 * function sizes its output to the units. A last test covers the runtime platform code and a range
 * check on such codes.
 */
#include "Runtime/Mono/UTF8ToUTF16.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "Runtime/Core/dynamic_array.h"

namespace
{
struct CoreCase
{
    const char* name;
    std::string bytes;
    // Room offered to the converter, which some rows make too small on purpose.
    size_t targetUnits;
    ConversionResult result;
    std::vector<uint16_t> units;
    // Where the source cursor stops.
    size_t consumed;
};

// The surrogate pair, worked through: F0 9F 8E B5 is U+1F3B5; less 0x10000 that leaves 0xF3B5,
// whose upper bits give 0xD800 + 0x3C = 0xD83C and whose lower ten bits give 0xDC00 + 0x3B5 =
// 0xDFB5. A cut sequence counts as exhausted only while its bytes so far are valid: E2 41 is
// illegal, since no further byte could mend it. A pair is written whole or not at all, so one free
// unit stays unused.
const CoreCase kCoreCases[] = {
    {"ascii", "abc", 3, kConversionOK, {'a', 'b', 'c'}, 3},
    {"two bytes", "\xC3\xA9", 2, kConversionOK, {0xE9}, 2},
    {"three bytes", "\xE2\x82\xAC", 3, kConversionOK, {0x20AC}, 3},
    {"four bytes make a surrogate pair", "\xF0\x9F\x8E\xB5", 4, kConversionOK, {0xD83C, 0xDFB5}, 4},
    {"highest code point", "\xF4\x8F\xBF\xBF", 4, kConversionOK, {0xDBFF, 0xDFFF}, 4},
    {"encoded surrogate", "a\xED\xA0\x80", 4, kConversionSourceIllegal, {'a'}, 1},
    {"overlong two bytes", "\xC0\xAF", 2, kConversionSourceIllegal, {}, 0},
    {"overlong three bytes", "\xE0\x80\xAF", 3, kConversionSourceIllegal, {}, 0},
    {"overlong four bytes", "\xF0\x80\x80\xAF", 4, kConversionSourceIllegal, {}, 0},
    {"above U+10FFFF", "\xF4\x90\x80\x80", 4, kConversionSourceIllegal, {}, 0},
    {"lead byte F5", "\xF5\x80\x80\x80", 4, kConversionSourceIllegal, {}, 0},
    {"stray trailing byte", "a\x80", 2, kConversionSourceIllegal, {'a'}, 1},
    {"bad trailing byte", "\xE2\x28\xA1", 3, kConversionSourceIllegal, {}, 0},
    {"cut three-byte sequence", "ab\xE2\x82", 4, kConversionSourceExhausted, {'a', 'b'}, 2},
    {"cut sequence that is already wrong", "\xE2\x41", 2, kConversionSourceIllegal, {}, 0},
    {"no room for the pair", "a\xF0\x9F\x8E\xB5", 2, kConversionTargetExhausted, {'a'}, 1},
    {"no room for a single unit", "abc", 2, kConversionTargetExhausted, {'a', 'b'}, 2},
};

// Names the case in test listings (instead of its bytes).
void PrintTo(const CoreCase& c, std::ostream* os) { *os << c.name; }

class ConvertUTF8toUTF16CoreTest : public ::testing::TestWithParam<CoreCase>
{
};
} // namespace

TEST_P(ConvertUTF8toUTF16CoreTest, ResultUnitsAndCursors)
{
    const CoreCase& c = GetParam();
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(c.bytes.data());
    const uint8_t* source = begin;
    // One guard unit after the target's end shows any write past it.
    std::vector<uint16_t> buffer(c.targetUnits + 1, 0xFFFF);
    uint16_t* target = buffer.data();
    const ConversionResult result =
        ConvertUTF8toUTF16Core(&source, begin + c.bytes.size(), &target, buffer.data() + c.targetUnits);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(static_cast<size_t>(source - begin), c.consumed);
    // The converter has moved target to the end of its output, so the units written are those from
    // the buffer's start up to it.
    EXPECT_EQ(std::vector<uint16_t>(buffer.data(), target), c.units);
    EXPECT_EQ(buffer.back(), 0xFFFF) << "written past the target's end";
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertUTF8toUTF16CoreTest, ::testing::ValuesIn(kCoreCases),
                         [](const ::testing::TestParamInfo<CoreCase>& info) {
                             // Test names may not contain spaces or signs such as '+', so "two
                             // bytes" becomes "two_bytes". The results must still differ from each
                             // other.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(ConvertUTF8toUTF16, WholeTextDropsACutEndAndRefusesIllegalText)
{
    uint16_t units[16];
    // Starts at a value no conversion gives, so the first check proves that the count was written.
    int count = -1;
    EXPECT_TRUE(ConvertUTF8toUTF16("abc", 3, units, count));
    EXPECT_EQ(count, 3);

    EXPECT_TRUE(ConvertUTF8toUTF16("ab\xE2\x82", 4, units, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(units[1], 'b');

    // Illegal text yields a count of 0, even though the 'a' and 'b' before the bad bytes are
    // valid.
    EXPECT_FALSE(ConvertUTF8toUTF16("ab\xED\xA0\x80", 5, units, count));
    EXPECT_EQ(count, 0);

    EXPECT_TRUE(ConvertUTF8toUTF16(nullptr, 4, units, count));
    EXPECT_EQ(count, 0);

    // The output buffer of byte-length units is always enough, surrogate pairs included.
    const std::string pairs = "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB6";
    // Eight bytes of text get eight units plus a guard. Each four-byte sequence becomes two units,
    // so only four are used.
    std::vector<uint16_t> exact(pairs.size() + 1, 0xFFFF);
    EXPECT_TRUE(ConvertUTF8toUTF16(pairs.data(), pairs.size(), exact.data(), count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(exact.back(), 0xFFFF);
}

TEST(ConvertUTF8toUTF16, GrowableArrayIsSizedToTheUnits)
{
    dynamic_array<uint16_t> units;
    // Six bytes for four characters; the accented ones take two bytes each but one unit.
    const std::string text = "d\xC3\xA9j\xC3\xA0";
    EXPECT_TRUE(ConvertUTF8StringToUTF16Array(text.data(), text.size(), units));
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[1], 0xE9);
    EXPECT_EQ(units[3], 0xE0);
    // A failed conversion also empties the array, which still held the four units from before.
    EXPECT_FALSE(ConvertUTF8StringToUTF16Array("\xFF", 1, units));
    EXPECT_TRUE(units.empty());
}

TEST(RuntimePlatform, CodeAndWebPlayerRange)
{
    EXPECT_EQ(GetRuntimePlatform(), 8);
    // The range includes both ends: 2 and 6 lie just outside it, and the platform's own code 8 is
    // not in it either.
    const struct
    {
        int code;
        bool inRange;
    } cases[] = {{2, false}, {3, true}, {4, true}, {5, true}, {6, false}, {8, false}, {-4, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsPlatformCode3To5(c.code), c.inRange) << c.code;
}
