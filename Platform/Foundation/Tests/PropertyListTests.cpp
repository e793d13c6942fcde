/*
 * Writes property lists and reads them back, in memory and through files, and feeds the reader
 * hand-written and damaged texts. EveryKind supplies the list that both the round-trip test and
 * the file test compare against. The other tests build their own input: bytes that are no UTF-8,
 * conversions and dotted paths, an XML text with the usual variations, and a table of texts that
 * must be refused. Failures are checked through the result's error text as well as its ok flag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "Platform/Foundation/PropertyList.h"

namespace fs = std::filesystem;

namespace
{
// One dictionary holding a value of each type but none, chosen where writing or parsing is most
// likely to lose something. It is built anew on each call, and two calls give equal values.
PropertyList EveryKind()
{
    PropertyList values = PropertyList::MakeDictionary();
    values.Set("int max", PropertyList::Integer(std::numeric_limits<int64_t>::max()));
    // The minimum has no positive counterpart in 64 bits, so a parser that reads the digits first
    // and negates afterwards would overflow here.
    values.Set("int min", PropertyList::Integer(std::numeric_limits<int64_t>::min()));
    values.Set("zero", PropertyList::Integer(0));
    // 0.1 has no exact binary form, so the XML text must carry enough digits to give back the same
    // double; 5e-324 below is the smallest one above zero.
    values.Set("tenth", PropertyList::Real(0.1));
    values.Set("huge", PropertyList::Real(-1e300));
    values.Set("tiny", PropertyList::Real(5e-324));
    values.Set("on", PropertyList::Boolean(true));
    values.Set("off", PropertyList::Boolean(false));
    values.Set("empty", PropertyList::String(""));
    // Holds the characters XML reserves, and the "]]>" that may not stand bare in its text; the
    // key "a <key> & more" puts the same demand on keys.
    values.Set("markup", PropertyList::String("<key>a & b</key> \"quoted\" 'single' ]]>"));
    // Characters of two, three and four UTF-8 bytes.
    values.Set("utf-8", PropertyList::String("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"));
    values.Set("a <key> & more", PropertyList::Integer(7));
    // Zero bytes inside and at the end: a text would stop at the first, data must keep its full
    // length.
    values.Set("blob", PropertyList::Data({0, 1, 2, 255, 0}));
    // Exactly 9492 days of 86400 seconds, so there is no fraction to lose in the XML form, which
    // stores dates to the second.
    values.Set("when", PropertyList::Date(820108800.0));
    PropertyList nested = PropertyList::MakeArray({PropertyList::Integer(1), PropertyList::MakeDictionary(),
                                                   PropertyList::MakeArray({PropertyList::String("x")})});
    values.Set("nested", nested);
    return values;
}

TEST(PropertyList, EveryKindRoundTripsInBothForms)
{
    const PropertyList values = EveryKind();
    for (PropertyListFormat format : {PropertyListFormat::kXML, PropertyListFormat::kBinary})
    {
        const std::string bytes = WritePropertyList(values, format);
        PropertyList read;
        const PropertyListReadResult result = ReadPropertyList(bytes, read);
        ASSERT_TRUE(result.ok) << result.error << "\n" << bytes;
        EXPECT_EQ(read, values) << bytes;
    }
    const std::string xml = WritePropertyList(values);
    EXPECT_EQ(xml.find("DOCTYPE"), std::string::npos) << "our files carry no document-type line";
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // text begins with the declaration.
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
}

TEST(PropertyList, TextsThatAreNoUTF8StayReadableInBothForms)
{
    PropertyList values;
    // The key holds a byte never valid in UTF-8 and a lead byte with nothing after it. The value
    // holds a lone continuation byte, an encoded surrogate and an overlong slash. The literal is
    // split after \x80 because the hex escape would otherwise take in the "b".
    values.Set("key \xFF\xC3", PropertyList::String("a\x80" "b \xED\xA0\x80 \xC0\xAF end"));
    PropertyList read;
    ASSERT_TRUE(ReadPropertyList(WritePropertyList(values), read).ok);
    EXPECT_EQ(read, values) << "the XML form keeps the bytes";
    const PropertyListReadResult binary = ReadPropertyList(WritePropertyList(values, PropertyListFormat::kBinary), read);
    ASSERT_TRUE(binary.ok) << binary.error;
    // Each bad byte becomes its own U+FFFD (EF BF BD), not each bad sequence: \x80 gives one,
    // \xED\xA0\x80 three, \xC0\xAF two, and the key's two bytes two.
    EXPECT_EQ(read.Get("key \xEF\xBF\xBD\xEF\xBF\xBD").AsString(),
              "a\xEF\xBF\xBD" "b \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD end");
}

TEST(PropertyList, ConversionsAndPathsAnswerLikeTheirCallersExpect)
{
    // Starts as a none value; the first Set turns it into a dictionary.
    PropertyList payload;
    payload.Set("aps", PropertyList::MakeDictionary({{"alert", PropertyList::String("Hello")},
                                                     {"badge", PropertyList::String("3")}}));
    EXPECT_EQ(payload.GetPath("aps.alert").AsString(), "Hello");
    EXPECT_EQ(payload.GetPath("aps.badge").AsInteger(), 3);
    EXPECT_TRUE(payload.GetPath("aps.sound").IsNone());
    // "aps.alert" is a text, so the path has nowhere further to go and answers none instead of the
    // text.
    EXPECT_TRUE(payload.GetPath("aps.alert.deeper").IsNone());
    EXPECT_TRUE(payload.GetPath("nothing.here").IsNone());
    // The whole text must be a number: "12x" gives the fallback, not 12.
    EXPECT_EQ(PropertyList::String("12x").AsInteger(-1), -1);
    EXPECT_EQ(PropertyList::String("YES").AsBool(), true);
    EXPECT_EQ(PropertyList::Integer(2).AsBool(), true);
    EXPECT_EQ(PropertyList::Real(2.9).AsInteger(), 2);
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the cast and
    // answered with the fallback.
    EXPECT_EQ(PropertyList::Real(NAN).AsInteger(5), 5);
    EXPECT_EQ(PropertyList::MakeArray().AsString("fallback"), "fallback");
}

TEST(PropertyList, AcceptsTheCommonForms)
{
    // A document-type line is accepted here because it defines nothing itself; one with
    // definitions in brackets is refused in the table of damaged texts.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//X//DTD PLIST 1.0//EN\" \"plist.dtd\">\n"
                             "<!-- written by hand -->\n"
                             "<plist version=\"1.0\">\n"
                             "<dict>\n"
                             "  <key>on</key><true/>\n"
                             "  <key>blank</key><string/>\n"
                             "  <!-- a comment between entries -->\n"
                             "  <key>nested</key><dict><key>x</key><array><integer>1</integer><dict/></array></dict>\n"
                             "  <key>n</key><integer> -42 </integer>\n"
                             "  <key>r</key><real>2.5e3</real>\n"
                             "  <key>ref</key><string>&#65;&#x42;&lt;&amp;&gt;&quot;&apos;</string>\n"
                             "</dict>\n"
                             "</plist>\n";
    PropertyList read;
    const PropertyListReadResult result = ReadPropertyList(text, read);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(read.Get("on"), PropertyList::Boolean(true));
    EXPECT_EQ(read.Get("blank"), PropertyList::String(""));
    EXPECT_EQ(read.Get("n"), PropertyList::Integer(-42));
    EXPECT_EQ(read.Get("r"), PropertyList::Real(2500.0));
    // &#65; is decimal for A and &#x42; hexadecimal for B; the five named entities of XML follow.
    EXPECT_EQ(read.Get("ref"), PropertyList::String("AB<&>\"'"));
    EXPECT_EQ(read.GetPath("nested.x").Size(), 2u);
}

TEST(PropertyList, DamagedTextIsRefusedWithItsLine)
{
    struct Case
    {
        std::string text;
        // Looked for anywhere in the message, so a case names the line only where the line
        // matters.
        const char* error;
    };
    // Forty arrays inside a dictionary, past kPropertyListMaxDepth (32). Nothing is closed either,
    // so the depth has to be reported before the end of the text is reached.
    std::string deep = "<plist><dict><key>k</key>";
    for (int i = 0; i < 40; ++i)
        deep += "<array>";
    // libplist's own reader recurses per level: this one must never reach it.
    std::string abyss = "<plist>";
    for (int i = 0; i < 200000; ++i)
        abyss += "<array>";
    const Case cases[] = {
        {"", "line 1: the text ends inside the property list"},
        {"garbage", "the text ends inside the property list"},
        {"<dict></dict>", "line 1: the root element is not <plist>"},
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
        {"<plist><dict/></plist>trailing", "line 1: "},
        {"<plist><dict/><dict/></plist>", "more than one value"},
        {"<!DOCTYPE plist [<!ENTITY x \"y\">]><plist><dict/></plist>", "its own definitions"},
        {"<!-- never closed <plist><dict/></plist>", "an unterminated comment"},
        {"<plist version=\"1.0><dict/></plist>", "an unterminated attribute value"},
        {"<plist><dict><key>a</key><array><integer>1</integer></dict></plist>", "an array closed by another element"},
        {"<plist><dict><key>a</key><integer>2", "the text ends inside the property list"},
        {"<plist><dict><//></dict></plist>", "a tag that both closes and is empty"},
        {deep, "values nested too deep"},
        {abyss, "values nested too deep"},
        {"bplist00 not really", "the binary property list is damaged"},
    };
    for (const Case& c : cases)
    {
        // Starts with a value, so that finding none afterwards shows the failed read cleared it.
        PropertyList read = PropertyList::Integer(1);
        const PropertyListReadResult result = ReadPropertyList(c.text, read);
        // Cut to 80 characters because the deepest case is about 1.4 million bytes long.
        EXPECT_FALSE(result.ok) << c.text.substr(0, 80);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << c.text.substr(0, 80) << " gave: " << result.error;
        EXPECT_TRUE(read.IsNone()) << c.text.substr(0, 80);
    }
}

TEST(PropertyList, FilesAreWrittenWholeAndReadSafely)
{
    const fs::path folder = fs::path(testing::TempDir()) / "orvel_plist_files";
    fs::remove_all(folder);
    // Needed because WritePropertyListFile makes no folders; the failing write below depends on
    // the same rule.
    fs::create_directories(folder);
    const std::string path = (folder / "values.plist").string();
    std::string error;
    ASSERT_TRUE(WritePropertyListFile(path, EveryKind(), &error)) << error;
    PropertyList read;
    ASSERT_TRUE(ReadPropertyListFile(path, read).ok);
    EXPECT_EQ(read, EveryKind());
    // The folder was emptied first, so a single entry means the temporary file was renamed to the
    // final name and not left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no temporary left";

    EXPECT_EQ(ReadPropertyListFile((folder / "missing.plist").string(), read).error, "no such file");
    // A folder exists but cannot be read as a list, and its error differs from that of a missing
    // file.
    EXPECT_EQ(ReadPropertyListFile(folder.string(), read).error, "no regular file");
    EXPECT_FALSE(WritePropertyListFile((folder / "no/such/folder.plist").string(), EveryKind(), &error));
    EXPECT_FALSE(error.empty());
    fs::remove_all(folder);
}
} // namespace
