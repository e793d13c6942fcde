/*
 * Checks the string helpers against tables of literal inputs and results, so a row is a rule a
 * change must keep: formatting, number parsing, hex, comparison, version packing and UTF-16
 * conversion. The tests share no state and can run in any order. Several preset the output with a
 * marker such as 999, 0xEE or '#', which shows a helper writing too much or not at all.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "Runtime/Core/StringUtility.h"

namespace
{
// A copy of text in a heap block of exactly its length (no terminating zero), so the address
// sanitizer catches any read past the end.
std::unique_ptr<char[]> ExactCopy(const std::string& text)
{
    std::unique_ptr<char[]> copy(new char[text.size()]);
    memcpy(copy.get(), text.data(), text.size());
    return copy;
}
} // namespace

TEST(StringUtility, FormatStringCutsLongResultsAt10239Characters)
{
    const std::string longText(20000, 'x');
    const std::string result = FormatString("%s", longText.c_str());
    EXPECT_EQ(result.size(), 10239u);
    EXPECT_EQ(result, longText.substr(0, 10239));

    const std::string exact(10239, 'y');
    EXPECT_EQ(FormatString("%s", exact.c_str()), exact);
    EXPECT_EQ(FormatString("%d-%s", 42, "ok"), "42-ok");
}

TEST(StringUtility, IntToStringAndStringToInt)
{
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(IntToString(-17), "-17");
    EXPECT_EQ(IntToString(INT_MAX), "2147483647");
    // INT_MIN has no positive counterpart in int, so a conversion that negates first would
    // overflow on it.
    EXPECT_EQ(IntToString(INT_MIN), "-2147483648");

    EXPECT_EQ(StringToInt("42"), 42);
    // Leading blanks are skipped and parsing ends at the first character that is no digit. Without
    // digits the result is 0, so a caller cannot tell "abc" from "0".
    EXPECT_EQ(StringToInt("  -17xyz"), -17);
    EXPECT_EQ(StringToInt("abc"), 0);
    EXPECT_EQ(StringToInt(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(StringToInt(std::string("123")), 123);
}

TEST(StringUtility, StringToFloatReadsSignDigitsAndFraction)
{
    struct Case
    {
        const char* text;
        float expected;
        // Length of the number read, sign included, or 0 when it has no digit. A point counts only
        // with a digit after it: "5." gives 1, ".5" gives 2, and in "12.5.3" the second point ends
        // the number after 4. Exponents are not read, so "1e5" is 1.
        size_t consumed;
    };
    const Case cases[] = {
        {"1.5", 1.5f, 3},      {"-2.25xyz", -2.25f, 5}, {"+3", 3.0f, 2}, {"0.1", 0.1f, 3},
        {"5.", 5.0f, 1},       {".5", 0.5f, 2},         {"1e5", 1.0f, 1}, {"12.5.3", 12.5f, 4},
        {"abc", 0.0f, 0},      {"-", 0.0f, 0},          {"", 0.0f, 0},   {"-.", 0.0f, 0},
        {"007", 7.0f, 3},      {"3.14159265358979323846264", 3.14159265f, 25},
    };
    for (const Case& c : cases)
    {
        // No row expects 999, so a call that leaves consumed unset fails even where 0 is expected.
        size_t consumed = 999;
        EXPECT_FLOAT_EQ(StringToFloat(c.text, &consumed), c.expected) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    EXPECT_FLOAT_EQ(StringToFloat("2.5"), 2.5f); // consumed not asked for
    EXPECT_EQ(StringToFloat(nullptr), 0.0f);

    // Out of the float range: an infinity of the right sign, not undefined behaviour.
    const std::string huge = "1" + std::string(60, '0');
    // huge is 10^60, which a double still holds but a float, ending near 3.4 * 10^38, does not.
    EXPECT_EQ(StringToFloat(huge.c_str()), INFINITY);
    EXPECT_EQ(StringToFloat(("-" + huge).c_str()), -INFINITY);
}

TEST(StringUtility, HexToBytesAcceptsEitherCaseInBothDigits)
{
    struct Case
    {
        const char* text;
        unsigned char expected[2];
    };
    const Case cases[] = {
        {"ab01", {0xAB, 0x01}}, {"AB01", {0xAB, 0x01}}, {"aBc0", {0xAB, 0xC0}}, {"Ff0F", {0xFF, 0x0F}},
        {"09a9", {0x09, 0xA9}},
    };
    for (const Case& c : cases)
    {
        unsigned char bytes[2] = {0, 0};
        EXPECT_EQ(HexToBytes(c.text, 2, bytes), 2u) << c.text;
        EXPECT_EQ(bytes[0], c.expected[0]) << c.text;
        EXPECT_EQ(bytes[1], c.expected[1]) << c.text;
    }
}

TEST(StringUtility, HexToBytesStopsAtTheFirstInvalidPair)
{
    struct Case
    {
        const char* text;
        // Whole pairs before the first bad one. One bad digit drops its pair, a lone last digit is
        // no pair ("001" gives 1), and a blank is invalid rather than skipped ("00 122" gives 1).
        size_t converted;
    };
    // Converted count for 3 requested bytes; bytes past it must stay untouched.
    const Case cases[] = {
        {"0g1122", 0}, {"g01122", 0}, {"00zz22", 1}, {"0011", 2}, {"001", 1}, {"", 0}, {"00 122", 1}, {"001122", 3},
    };
    for (const Case& c : cases)
    {
        unsigned char bytes[3] = {0xEE, 0xEE, 0xEE};
        EXPECT_EQ(HexToBytes(c.text, 3, bytes), c.converted) << c.text;
        for (size_t i = c.converted; i < 3; ++i)
            EXPECT_EQ(bytes[i], 0xEE) << c.text << " byte " << i;
    }
    unsigned char byte = 0;
    EXPECT_EQ(HexToBytes(nullptr, 1, &byte), 0u);
}

TEST(StringUtility, HexToBytesNeverReadsPastTheTerminator)
{
    // "ab" plus its zero in a block of exactly 3 bytes: asking for 4 bytes must stop at the zero.
    std::unique_ptr<char[]> text(new char[3]{'a', 'b', '\0'});
    unsigned char bytes[4] = {};
    // The second pair starts on the zero at index 2; fetching both digits before checking the
    // first would read index 3, outside the block.
    EXPECT_EQ(HexToBytes(text.get(), 4, bytes), 1u);
    EXPECT_EQ(bytes[0], 0xAB);
}

TEST(StringUtility, BytesToHexIsLowerCaseHighNibbleFirst)
{
    const unsigned char bytes[] = {0xAB, 0x01};
    EXPECT_EQ(BytesToHexString(bytes, 2), "ab01");
    EXPECT_EQ(BytesToHexString(bytes, 0), "");

    // Two bytes fill four of the six characters; a caller that wants a C string must add the zero
    // itself.
    char out[6];
    memset(out, '#', sizeof(out));
    BytesToHex(bytes, 2, out);
    EXPECT_EQ(std::string(out, 4), "ab01");
    EXPECT_EQ(out[4], '#'); // no terminator written

    // Every byte value survives the round trip.
    unsigned char all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<unsigned char>(i);
    const std::string hex = BytesToHexString(all, 256);
    unsigned char back[256] = {};
    ASSERT_EQ(HexToBytes(hex.c_str(), 256, back), 256u);
    EXPECT_EQ(memcmp(all, back, 256), 0);
}

TEST(StringUtility, ConcatCStrings)
{
    EXPECT_EQ(ConcatCStrings("ab", "cd"), "abcd");
    EXPECT_EQ(ConcatCStrings(nullptr, "cd"), "cd");
    EXPECT_EQ(ConcatCStrings("ab", nullptr), "ab");
    EXPECT_EQ(ConcatCStrings(std::string("ab"), "cd"), "abcd");
    EXPECT_EQ(ConcatCStrings(std::string("ab"), nullptr), "ab");
}

TEST(StringUtility, StrCmpAndStrICmp)
{
    struct Case
    {
        const char* a;
        const char* b;
        // The exact difference of the first unequal bytes, not just a sign. The terminating zero
        // takes part, so "ab" against "a" gives 'b' - 0 = 98.
        int cmp;  // StrCmp
        // The same difference after folding to lower case, which can turn the sign: "a" against
        // "B" is 97 - 66 = 31 for StrCmp but 97 - 98 = -1 here. A list sorted by one must not be
        // searched with the other.
        int icmp; // StrICmp
    };
    const Case cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "abd", 'c' - 'd', 'c' - 'd'},
        {"ab", "a", 'b', 'b'},
        {"", "a", -'a', -'a'},
        {"Data", "dATA", 'D' - 'd', 0},
        {"a", "B", 'a' - 'B', 'a' - 'b'},
        // Bytes compare as unsigned values.
        {"\xff", "a", 0xff - 'a', 0xff - 'a'},
        // Only A-Z fold: "[" (after "Z") and "{" (after "z") stay distinct, as do non-ASCII bytes.
        {"[", "{", '[' - '{', '[' - '{'},
        {"\xc4", "\xe4", 0xc4 - 0xe4, 0xc4 - 0xe4},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(StrCmp(c.a, c.b), c.cmp) << c.a << " vs " << c.b;
        EXPECT_EQ(StrICmp(c.a, c.b), c.icmp) << c.a << " vs " << c.b;
    }
    EXPECT_LT(StrICmp("a", "B"), 0);
}

TEST(StringUtility, BeginsWith)
{
    EXPECT_TRUE(BeginsWith("Assets/file", "Assets/"));
    EXPECT_TRUE(BeginsWith("abc", ""));
    EXPECT_TRUE(BeginsWith("abc", "abc"));
    EXPECT_FALSE(BeginsWith("ab", "abc"));
    EXPECT_FALSE(BeginsWith("Abc", "abc"));
    EXPECT_TRUE(BeginsWith(std::string("library/x"), "library"));
}

TEST(StringUtility, TextBoolValueReadsTheFirstSignificantCharacter)
{
    struct Case
    {
        const char* text;
        bool value;
    };
    // After blanks, a y or t in either case means true, and a number means true when it is not
    // zero: "007" counts as 7, so its first zero does not decide. In "--1" the second sign comes
    // where a digit is needed, which gives false.
    for (const Case& c : {Case {"YES", true}, {"yes", true}, {"True", true}, {"t", true}, {"1", true}, {"9", true},
                          {"007", true}, {"-1", true}, {"+0", false}, {" \t\n\r 1", true}, {"\nYES", true}, {"NO", false},
                          {"no", false}, {"0", false}, {"000", false}, {"false", false}, {"", false}, {"   ", false},
                          {"x1", false}, {"--1", false}})
        EXPECT_EQ(TextBoolValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(StringUtility, VersionStringToNumber)
{
    struct Case
    {
        const char* text;
        // Decimal digits packed into hex digits: two for the major number, one each for minor and
        // patch, one for the letter, three for the number after it. "10.2.1b12" becomes 10 2 1 6
        // 012. The letter digit is 2 for d, 4 for a, 6 for b, 8 for f and r, 0 for p, and 8 when
        // "4.5" simply ends. A fourth digit after the letter is dropped: f1234 gives 123.
        uint32_t expected;
    };
    const Case cases[] = {
        {"4.5.3f3", 0x04538003u},  {"4.5", 0x04508000u},       {"10.2.1b12", 0x10216012u},
        {"", 0u},                  {"4", 0x04008000u},         {"10", 0x10008000u},
        {"4.6.0a7", 0x04604007u},  {"4.6.0A7", 0x04604007u},   {"3.5.7d2", 0x03572002u},
        {"4.6.1r4", 0x04618004u},  {"4.6.1F4", 0x04618004u},   {"4.6.1p3", 0x04610003u},
        {"4.5.3f123", 0x04538123u}, {"4.5.3f1234", 0x04538123u}, {"4.5.3f", 0x04538000u},
        {"4.5.3f1x", 0x04538001u}, {"4.", 0x04000000u},        {"x.y.z", 0x00008000u},
        {"99.9.9f999", 0x99998999u},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(VersionStringToNumber(c.text), c.expected) << c.text;
        EXPECT_EQ(VersionStringToNumber(std::string(c.text)), c.expected) << c.text;
    }
    EXPECT_EQ(VersionStringToNumber(static_cast<const char*>(nullptr)), 0u);
}

TEST(StringUtility, VersionStringToNumberNeverReadsPastTheLength)
{
    // Each prefix of a full version lives in a block of exactly its length, without a zero.
    const std::string full = "10.2.1b123";
    for (size_t length = 0; length <= full.size(); ++length)
    {
        const std::string prefix = full.substr(0, length);
        std::unique_ptr<char[]> exact = ExactCopy(prefix);
        // The zero-terminated overload supplies the expected value, so both must agree wherever
        // the text is cut, such as after a point ("10.") or between the letter and its number
        // ("10.2.1b").
        EXPECT_EQ(VersionStringToNumber(exact.get(), length), VersionStringToNumber(prefix.c_str())) << prefix;
    }
}

TEST(StringUtility, CFStringToStringConvertsUtf16ToUtf8)
{
    struct Case
    {
        std::u16string units;
        std::string utf8;
    };
    // U+1F600 is the unit pair D83D DE00: 0x10000 + 0x3D * 0x400 + 0x200. The last row has the
    // halves in the wrong order, so each is replaced by itself. The expected "\xbd" "a" is split
    // in two literals because a hex escape would otherwise take the a as another digit.
    const Case cases[] = {
        {u"", ""},
        {u"hello", "hello"},
        {u"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9"},
        {u"\u20ac", "\xe2\x82\xac"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        // Unpaired surrogates become U+FFFD, without swallowing the unit after them.
        {std::u16string(1, char16_t(0xD83D)), "\xef\xbf\xbd"},
        {std::u16string(1, char16_t(0xDE00)) + u"a", "\xef\xbf\xbd" "a"},
        {std::u16string(1, char16_t(0xD83D)) + u"a", "\xef\xbf\xbd" "a"},
        {std::u16string(1, char16_t(0xDE00)) + std::u16string(1, char16_t(0xD83D)), "\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFStringToString(c.units.data(), c.units.size()), c.utf8);
    EXPECT_EQ(CFStringToString(nullptr, 5), "");
}

TEST(StringUtility, CFStringToStringOnBothSidesOfTheScratchThreshold)
{
    // Three UTF-8 bytes per unit is the worst case the buffer is sized for: 661 units need a
    // 1,999-byte buffer (stack), 662 a 2,002-byte one (scratch memory).
    for (size_t units : {size_t(661), size_t(662), size_t(5000)})
    {
        // U+20AC takes three bytes in UTF-8, so the text really fills the worst case on both
        // paths.
        const std::u16string text(units, char16_t(0x20AC));
        std::string expected;
        for (size_t i = 0; i < units; ++i)
            expected += "\xe2\x82\xac";
        EXPECT_EQ(CFStringToString(text.data(), text.size()), expected) << units;
    }
}
