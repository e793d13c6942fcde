/*
 * Checks the conversions between UTF-8, UTF-16 and managed strings in both directions. Managed
 * strings are made from native text and compared unit by unit, then turned back into UTF-8 and
 * compared byte by byte. Null or malformed input has to end as an empty string, never as null or
 * partial text. The ASCII narrowing helpers are tested on plain buffers without a managed string.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// Copies by the string's own length, so embedded zeros survive. The string must not be null.
std::u16string Units(ScriptingStringPtr string)
{
    return std::u16string(reinterpret_cast<const char16_t*>(mono_string_chars(string)), static_cast<size_t>(mono_string_length(string)));
}
} // namespace

TEST(ScriptingString, Utf8ConversionTable)
{
    struct Case
    {
        const char* name;
        std::string utf8;
        std::u16string expected;
    };
    // In the four-byte row, U+1F3B5 less 0x10000 is 0xF3B5, which splits into the units D83C and
    // DFB5. The malformed rows would decode to something if read loosely: C0 AF to a slash, ED A0
    // 80 to the surrogate D800, F4 90 80 80 to 110000, one past the last code point.
    const Case cases[] = {
        {"ascii", "Dancer", u"Dancer"},
        {"empty", "", u""},
        {"two-byte", "caf\xC3\xA9", u"caf\u00E9"},
        {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
        {"four-byte becomes a surrogate pair", "\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
        // Every malformed form gives an empty string, never null.
        {"lone continuation byte", "a\x80z", u""},
        {"overlong slash", "\xC0\xAF", u""},
        {"overlong three-byte", "\xE0\x80\xAF", u""},
        {"encoded surrogate", "\xED\xA0\x80", u""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u""},
        {"truncated at the end", "ab\xE2\x82", u""},
        {"invalid lead byte", "\xFF", u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptingStringPtr fromText = ScriptingStringFromUTF8(c.utf8.c_str());
        ASSERT_NE(fromText, nullptr);
        EXPECT_EQ(Units(fromText), c.expected);
        ScriptingStringPtr fromEngineString = ScriptingStringNew(c.utf8);
        ASSERT_NE(fromEngineString, nullptr);
        EXPECT_EQ(Units(fromEngineString), c.expected);
        // Malformed text has already become an empty string, so its original bytes cannot come
        // back; only rows with content make the round trip.
        if (!c.expected.empty())
        {
            EXPECT_EQ(MonoStringToStdString(fromText), c.utf8);
        }
    }
    ASSERT_NE(ScriptingStringFromUTF8(nullptr), nullptr);
    EXPECT_EQ(mono_string_length(ScriptingStringFromUTF8(nullptr)), 0);
}

TEST(ScriptingString, LengthFormKeepsEmbeddedZerosAndStopsAtTheLength)
{
    // The array has no terminator, so the conversion must go by the length alone: 3 of the 5
    // bytes, with the zero kept as a character.
    const char bytes[] = {'a', '\0', 'b', 'c', 'd'};
    EXPECT_EQ(Units(ScriptingStringFromUTF8Length(bytes, 3)), std::u16string(u"a\0b", 3));
    // Cutting a multi-byte sequence makes the text invalid.
    EXPECT_EQ(Units(ScriptingStringFromUTF8Length("\xC3\xA9", 1)), u"");
    // A null pointer gives an empty string even when the length claims 4 bytes.
    EXPECT_EQ(Units(ScriptingStringFromUTF8Length(nullptr, 4)), u"");
}

TEST(ScriptingString, Utf16Form)
{
    const uint16_t text[] = {'O', 0x00E9, 0};
    EXPECT_EQ(Units(ScriptingStringFromUTF16(text)), u"O\u00E9");
    ASSERT_NE(ScriptingStringFromUTF16(nullptr), nullptr);
    EXPECT_EQ(Units(ScriptingStringFromUTF16(nullptr)), u"");
}

TEST(ScriptingString, ToEngineStringOnBothSidesOfTheStackBuffer)
{
    MonoDomain* domain = mono_domain_get();
    // 256 ASCII units fit the stack buffer; 257 units, or one unit of 128 or more, go through the
    // runtime's conversion. All must give the same bytes.
    for (int length : {0, 1, 255, 256, 257, 1000})
    {
        SCOPED_TRACE(length);
        const std::string ascii(static_cast<size_t>(length), 'x');
        EXPECT_EQ(MonoStringToStdString(mono_string_new_len(domain, ascii.data(), static_cast<unsigned>(ascii.size()))), ascii);
    }
    // 201 units would fit the stack buffer by length, but the last one is 0xE9, so this text has
    // to take the runtime's conversion.
    const std::string wide = std::string(200, 'y') + "\xC3\xA9";
    EXPECT_EQ(MonoStringToStdString(ScriptingStringNew(wide)), wide);
    EXPECT_EQ(MonoStringToStdString(nullptr), "");
    EXPECT_EQ(ScriptingStringToStdString(nullptr), "");

    // An unpaired surrogate cannot be written as UTF-8: empty, not a crash or a partial text.
    const uint16_t lone[] = {'a', 0xD800, 'b', 0};
    EXPECT_EQ(MonoStringToStdString(ScriptingStringFromUTF16(lone)), "");
}

TEST(ScriptingString, NarrowingStopsAtTheFirstWideUnit)
{
    // 0x80 is the first value beyond ASCII and sits at index 2, so a count of 2 stops just before
    // it and a count of 3 includes it.
    const uint16_t units[] = {'a', 'b', 0x80, 'c'};
    char out[4] = {'-', '-', '-', '-'};
    EXPECT_FALSE(NarrowAsciiUTF16(out, units, 4));
    // The units ahead of the wide one are already written when the call fails, and the rest stays
    // untouched. After false, a caller must not use the output as the whole text.
    EXPECT_EQ(std::string(out, 4), "ab--");
    EXPECT_TRUE(NarrowAsciiUTF16(out, units, 2));
    EXPECT_TRUE(NarrowAsciiUTF16(out, units, 0));

    EXPECT_TRUE(ScriptingIsAsciiUTF16(units, 2));
    EXPECT_FALSE(ScriptingIsAsciiUTF16(units, 3));
    EXPECT_TRUE(ScriptingIsAsciiUTF16(units, 0));
}
