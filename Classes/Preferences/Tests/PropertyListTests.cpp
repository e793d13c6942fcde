/*
 * Checks the property-list reader and writer on texts in memory, without touching a file. One test
 * writes a dictionary of awkward values and reads it back, one reads a hand-written text of
 * accepted forms, and one runs a table of damaged texts against the errors they should give.
 * Errors are matched by fragment, so the wording around a fragment may change without breaking the
 * table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Classes/Preferences/PropertyList.h"

namespace
{
TEST(PropertyList, EveryValueAndAwkwardTextRoundTrips)
{
    PropertyListDictionary values;
    values["int max"] = PropertyListValue::Integer(std::numeric_limits<int64_t>::max());
    values["int min"] = PropertyListValue::Integer(std::numeric_limits<int64_t>::min());
    values["zero"] = PropertyListValue::Integer(0);
    // 0.1 has no exact binary form, so it returns as the same double only if enough digits are
    // written.
    values["tenth"] = PropertyListValue::Real(0.1);
    values["huge"] = PropertyListValue::Real(-1e300);
    // The smallest positive double, which a writer or parser that rounds small values to zero
    // would lose.
    values["tiny"] = PropertyListValue::Real(5e-324);
    values["empty"] = PropertyListValue::String("");
    // The explicit length keeps all three bytes; without it the string would end at the zero byte
    // and hold just "a".
    values["zero byte"] = PropertyListValue::String(std::string("a\0b", 3));
    // Holds the characters that need escaping, a whole element as text, and "]]>", which XML does
    // not allow literally in character data.
    values["markup"] = PropertyListValue::String("<key>a & b</key> \"quoted\" 'single' ]]>");
    // XML 1.0 has no place for most control characters, and its parsers turn a raw carriage return
    // into a line feed, so these need more than plain copying.
    values["controls"] = PropertyListValue::String("tab\tline\ncarriage\rbell\x07nul-free\x1F\x7F");
    // Sequences of two, three and four bytes.
    values["utf-8"] = PropertyListValue::String("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5");
    // Keys go through the same escaping as texts.
    values["a <key> & more"] = PropertyListValue::Integer(7);

    const std::string text = WritePropertyList(values);
    PropertyListDictionary read;
    const PropertyListReadResult result = ReadPropertyList(text, read);
    ASSERT_TRUE(result.ok) << result.error << "\n" << text;
    // Comparing whole dictionaries also catches entries that were lost or added.
    EXPECT_EQ(read, values) << text;
}

TEST(PropertyList, AcceptsTheCommonFormsAndSkipsOtherValueTypes)
{
    const std::string text = "\xEF\xBB\xBF"
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//X//DTD PLIST 1.0//EN\" \"plist.dtd\">\n"
                             "<!-- written by hand -->\n"
                             "<plist version=\"1.0\">\n"
                             "<dict>\n"
                             "  <key>on</key><true/>\n"
                             "  <key>off</key><false/>\n"
                             "  <key>blank</key><string/>\n"
                             "  <!-- a comment between entries -->\n"
                             "  <key>nested</key><dict><key>x</key><array><integer>1</integer><dict/></array></dict>\n"
                             "  <key>list</key><array/>\n"
                             "  <key>blob</key><data>AAEC</data>\n"
                             "  <key>when</key><date>2026-01-01T00:00:00Z</date>\n"
                             "  <key>n</key><integer> -42 </integer>\n"
                             "  <key>r</key><real>2.5e3</real>\n"
                             "  <key>ref</key><string>&#65;&#x42;&lt;&amp;&gt;&quot;&apos;</string>\n"
                             "  <key>n</key><integer>43</integer>\n"
                             "</dict>\n"
                             "</plist>\n";
    // The byte-order mark is not part of this reader's forms.
    PropertyListDictionary read;
    EXPECT_FALSE(ReadPropertyList(text, read).ok);
    // Drops the three bytes of the mark, so the same text is accepted from its declaration on.
    const PropertyListReadResult result = ReadPropertyList(text.substr(3), read);
    ASSERT_TRUE(result.ok) << result.error;
    // The nested dictionary, the array in it and the empty dictionary in that make three; the
    // list, the data and the date make six. The integer inside the nested array is not counted.
    EXPECT_EQ(result.skippedValues, 6) << "nested ones count too";
    // The kept keys are on, off, blank, n, r and ref; n appears twice in the text but is one
    // entry.
    EXPECT_EQ(read.size(), 6u);
    EXPECT_EQ(read["on"], PropertyListValue::Integer(1));
    EXPECT_EQ(read["off"], PropertyListValue::Integer(0));
    EXPECT_EQ(read["blank"], PropertyListValue::String(""));
    EXPECT_EQ(read["n"], PropertyListValue::Integer(43)) << "a repeated key keeps its last value";
    EXPECT_EQ(read["r"], PropertyListValue::Real(2500.0));
    // &#65; is A in decimal and &#x42; is B in hexadecimal; the five named entities follow.
    EXPECT_EQ(read["ref"], PropertyListValue::String("AB<&>\"'"));

    // read still holds six entries here, so the empty dictionary also shows that a successful read
    // clears what was there.
    EXPECT_TRUE(ReadPropertyList("<plist><dict/></plist>", read).ok);
    EXPECT_TRUE(read.empty());
}

TEST(PropertyList, DamagedTextIsRefusedWithItsLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Forty arrays exceed the limit of 32. None of them is closed, so the depth must be noticed
    // before the end of the text. The string is a named variable because the table keeps only a
    // pointer into it.
    const std::string deep = [] {
        std::string s = "<plist><dict><key>k</key>";
        for (int i = 0; i < 40; ++i)
            s += "<array>";
        return s;
    }();
    const Case cases[] = {
        {"", "line 1: the text ends inside the property list"},
        {"<dict></dict>", "line 1: the root element is not <plist>"},
        {"<plist><array/></plist>", "line 1: <plist> does not hold a <dict>"},
        {"<plist>\n<dict>\n<key>a</key>\n<integer>12x</integer>\n</dict></plist>", "line 4: an integer that is not"},
        {"<plist><dict><key>a</key><integer>99999999999999999999</integer></dict></plist>", "an integer that is not"},
        {"<plist><dict><key>a</key><integer/></dict></plist>", "a number without digits"},
        {"<plist><dict><key>a</key><real>one</real></dict></plist>", "a real that is not a number"},
        {"<plist><dict><key>a</key></dict></plist>", "a key without a value"},
        {"<plist><dict><integer>1</integer></dict></plist>", "a dictionary entry without its <key>"},
        {"<plist><dict><key>a</key><string>&nbsp;</string></dict></plist>", "an unknown entity"},
        {"<plist><dict><key>a</key><string>&#xD800;</string></dict></plist>", "a character reference to no character"},
        {"<plist><dict><key>a</key><string>&#x110000;</string></dict></plist>", "beyond Unicode"},
        {"<plist><dict><key>a</key><string>&amp</string></dict></plist>", "an unterminated character reference"},
        {"<plist><dict><key>a</key><string>x<b/></string></dict></plist>", "an element inside a value"},
        {"<plist><dict><key>a</key><thing/></dict></plist>", "no property-list value"},
        {"<plist><dict/></plist>trailing", "text after </plist>"},
        {"<plist><dict/><dict/></plist>", "more than one value"},
        {"<!DOCTYPE plist [<!ENTITY x \"y\">]><plist><dict/></plist>", "its own definitions"},
        {"<!-- never closed <plist><dict/></plist>", "an unterminated comment"},
        {"<plist version=\"1.0><dict/></plist>", "an unterminated attribute value"},
        {"<plist><dict><key>a</key><array><integer>1</integer></dict></plist>", "an array closed by another element"},
        {deep.c_str(), "values nested too deep"},
    };
    for (const Case& c : cases)
    {
        PropertyListDictionary read;
        // An entry from before the call shows that a refused text empties the dictionary instead
        // of leaving it untouched.
        read["left over"] = PropertyListValue::Integer(1);
        const PropertyListReadResult result = ReadPropertyList(c.text, read);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << c.text << " gave: " << result.error;
        EXPECT_TRUE(read.empty()) << c.text;
    }
}
} // namespace
