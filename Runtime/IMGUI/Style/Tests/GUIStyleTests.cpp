// The style record's stored form (bytes, type tree, the references the remap pass visits) and its
// default font.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace
{
// A style with a distinct value in every field: background IDs 2, 4, ..., 16, font 18.
GUIStyle FilledStyle()
{
    GUIStyle style;
    style.m_Name = "ab";
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        // Gives IDs 2 for the normal state up to 16 for the focused-on state, so a swapped pair of
        // states shows up in the bytes and in the remap order.
        style.GetState(i).m_Background = PPtr<GUIStyleTextureClass>(2 * (i + 1));
        // Red is the channel that differs between states: 0.125 * 7 = 0.875 for the last one.
        // Eighths are exact in a float, so the tests can compare bits.
        style.GetState(i).m_TextColor = ColorRGBAf(0.125f * i, 0.5f, 0.25f, 1.0f);
    }
    // Each offset takes its own decade: border is 1 to 4, margin 11 to 14, padding 21 to 24 and
    // overflow 31 to 34.
    for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
        style.GetOffset(i) = RectOffset(10 * i + 1, 10 * i + 2, 10 * i + 3, 10 * i + 4);
    style.m_Font = PPtr<GUIStyleFontClass>(18);
    style.m_FontSize = 24;
    style.m_FontStyle = 2;
    style.m_Alignment = 4;
    // The four bools are the opposite of their defaults, so a bool that was skipped in reading
    // would fail the round trip.
    style.m_WordWrap = true;
    style.m_RichText = false;
    style.m_TextClipping = 1;
    style.m_ImagePosition = 3;
    style.m_ContentOffset = Vector2f(1.5f, -2.0f);
    style.m_FixedWidth = 64.0f;
    style.m_FixedHeight = 32.0f;
    style.m_StretchWidth = false;
    style.m_StretchHeight = true;
    return style;
}

// Takes a non-const reference because Transfer is one non-const method for reading and writing
// alike.
dynamic_array<uint8_t> Write(GUIStyle& style)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    style.Transfer(transfer);
    // Completes the cached write before the bytes are returned; the size checks in the tests rely
    // on the finished array.
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

// Copies instead of casting, so the offset needs no alignment for the read. The word comes out in
// the host's byte order, and the caller keeps offset + 4 within the array.
uint32_t WordAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

// Turns a float into the word WordAt would return for it, so floats and integers share one table
// of expected words and are compared bit by bit.
uint32_t FloatBits(float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, 4);
    return word;
}

// Logs the ID and flags of each reference it is handed. The returned ID is always 100 higher,
// which lets a test tell whether the pass stored the result or dropped it.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int RemapInstanceID(int instanceID, uint32_t metaFlags) override
    {
        seen.emplace_back(instanceID, metaFlags);
        return instanceID + 100;
    }
    std::vector<std::pair<int, uint32_t>> seen;
};
} // namespace

TEST(GUIStyle, StoredBytesOfAStyle)
{
    GUIStyle style = FilledStyle();
    const dynamic_array<uint8_t> bytes = Write(style);
    // The name "ab" (4 + 2, aligned) is followed by 308 bytes of fixed size.
    ASSERT_EQ(bytes.size(), 316u);
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t word;
    };
    // Offsets follow from the field sizes. The name takes 8 bytes, each state 24 (an 8-byte
    // reference and four floats), each RectOffset 16 and the font 8. So the offsets start at 8 + 8
    // * 24 = 200 and the font at 200 + 4 * 16 = 264. Packed bools read as one little-endian word:
    // word wrap on and rich text off give 1, while stretch width off and stretch height on give 1
    // << 8.
    const Case cases[] = {
        {"name length", 0, 2},
        {"name bytes and alignment", 4, 'a' | ('b' << 8)},
        {"normal background file id", 8, 2},
        {"normal background path id", 12, 0},
        {"normal text colour alpha", 28, FloatBits(1.0f)},
        {"on focused background", 8 + 7 * 24, 16},
        {"on focused text colour red", 8 + 7 * 24 + 8, FloatBits(0.875f)},
        {"border left", 200, 1},
        {"overflow bottom", 248 + 12, 34},
        {"font", 264, 18},
        {"font size", 272, 24},
        {"alignment", 280, 4},
        {"word wrap, rich text, alignment", 284, 1},
        {"text clipping", 288, 1},
        {"image position", 292, 3},
        {"content offset y", 300, FloatBits(-2.0f)},
        {"fixed height", 308, FloatBits(32.0f)},
        {"stretch width, stretch height, alignment", 312, 1u << 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordAt(bytes, c.offset), c.word) << c.what;

    // The defaults: empty name, text colours (0, 0, 0, 1), rich text and stretch width on.
    GUIStyle defaults;
    const dynamic_array<uint8_t> plain = Write(defaults);
    // An empty name is just its 4-byte length and needs no padding, so 4 + 308 = 312 and each
    // later field sits 4 bytes earlier than in the filled style.
    ASSERT_EQ(plain.size(), 312u);
    EXPECT_EQ(WordAt(plain, 0), 0u);
    // The first state starts at 4 and its colour 8 bytes later, after the reference; alpha is the
    // fourth float, 12 bytes further on, at 4 + 20.
    EXPECT_EQ(WordAt(plain, 4 + 8), FloatBits(0.0f));
    EXPECT_EQ(WordAt(plain, 4 + 20), FloatBits(1.0f));
    EXPECT_EQ(WordAt(plain, 4 + 256), 0u) << "no font";
    EXPECT_EQ(WordAt(plain, 4 + 276), 1u << 8) << "word wrap off, rich text on";
    EXPECT_EQ(WordAt(plain, 4 + 304), 1u) << "stretch width on, stretch height off";
}

TEST(GUIStyle, AWriteReadRoundTripGivesAnEqualStyle)
{
    GUIStyle style = FilledStyle();
    // The accented letter is two UTF-8 bytes, so the name has 6 bytes for five letters. With its
    // length that makes 10, padded to 12, so the reader has to skip padding to find the first
    // state.
    style.m_Name = "H\xC3\xA9llo";
    const dynamic_array<uint8_t> bytes = Write(style);
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    GUIStyle read;
    read.Transfer(transfer);
    EXPECT_FALSE(transfer.GetCachedReader().IsOutOfBounds());
    // Reading must end exactly at the last byte, the padding after m_StretchHeight included. A
    // field read short or an omitted Align would leave the end elsewhere.
    EXPECT_EQ(transfer.GetCachedReader().End(), bytes.size());
    // The defaulted comparison also covers m_ClipOffset, which is not stored. It matches here
    // because neither style changes it after construction; a style that had been drawn could
    // differ after a round trip.
    EXPECT_TRUE(read == style);
}

TEST(GUIStyle, TypeTreeNamesTypesAndAlignment)
{
    TypeTree root;
    {
        GUIStyle style;
        TypeTreeBuildTransfer transfer(root, 0);
        // Opens the root node by hand, since GUIStyle::Transfer describes the fields and not the
        // style itself. The fields then become children of this node until EndField closes it.
        transfer.BeginField("Base", GUIStyle::GetTypeString(), &style, 0);
        style.Transfer(transfer);
        transfer.EndField();
    }
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"m_Name", "string"},          {"m_Normal", "GUIStyleState"},  {"m_Hover", "GUIStyleState"},
        {"m_Active", "GUIStyleState"}, {"m_Focused", "GUIStyleState"}, {"m_OnNormal", "GUIStyleState"},
        {"m_OnHover", "GUIStyleState"}, {"m_OnActive", "GUIStyleState"}, {"m_OnFocused", "GUIStyleState"},
        {"m_Border", "RectOffset"},    {"m_Margin", "RectOffset"},     {"m_Padding", "RectOffset"},
        {"m_Overflow", "RectOffset"},  {"m_Font", "PPtr<Font>"},       {"m_FontSize", "int"},
        {"m_FontStyle", "int"},        {"m_Alignment", "int"},         {"m_WordWrap", "bool"},
        {"m_RichText", "bool"},        {"m_TextClipping", "int"},      {"m_ImagePosition", "int"},
        {"m_ContentOffset", "Vector2f"}, {"m_FixedWidth", "float"},    {"m_FixedHeight", "float"},
        {"m_StretchWidth", "bool"},    {"m_StretchHeight", "bool"},
    };
    EXPECT_STREQ(root.m_TypeName.c_str(), "GUIStyle");
    // Has to be an assertion that stops the test: the loop below indexes expected by child and
    // would run past its end if the tree had more fields.
    ASSERT_EQ(root.m_Children.size(), expected.size());
    size_t i = 0;
    for (const TypeTree& child : root.m_Children)
    {
        SCOPED_TRACE(expected[i].first);
        EXPECT_STREQ(child.m_FieldName.c_str(), expected[i].first);
        EXPECT_STREQ(child.m_TypeName.c_str(), expected[i].second);
        const std::string name = child.m_FieldName.c_str();
        const bool aligned = name == "m_Name" || name == "m_RichText" || name == "m_StretchHeight";
        // Align has no node of its own in the tree. It appears as a flag on the field transferred
        // just before it, so moving an Align call moves the flag to another field.
        EXPECT_EQ((child.m_MetaFlags & kMetaAlignAfter) != 0, aligned);
        if (std::strcmp(expected[i].second, "bool") == 0)
        {
            EXPECT_EQ(child.m_ByteSize, 1);
        }
        if (name == "m_ContentOffset")
        {
            EXPECT_EQ(child.m_MetaFlags & kMetaFlowMappingStyle, kMetaFlowMappingStyle);
        }
        if (name == "m_Normal")
        {
            // Looks inside one state to see that the reference is named after the class it points
            // to, and that the colour is typed ColorRGBA although its C++ type is ColorRGBAf.
            ASSERT_EQ(child.m_Children.size(), 2u);
            EXPECT_STREQ(child.m_Children.front().m_TypeName.c_str(), "PPtr<Texture2D>");
            EXPECT_STREQ(child.m_Children.front().m_FieldName.c_str(), "m_Background");
            EXPECT_STREQ(child.m_Children.back().m_TypeName.c_str(), "ColorRGBA");
        }
        ++i;
    }
}

TEST(GUIStyle, TheRemapPassVisitsTheNineReferencesInOrder)
{
    // The visits must be the same in both modes; what differs is whether the functor's answer
    // replaces the ID in the style.
    for (const bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack);
        GUIStyle style = FilledStyle();
        RecordingFunctor functor;
        PPtrRemapTransfer transfer(0, &functor, writeBack);
        // A flag pushed around the whole style has to reach nested references too, the backgrounds
        // inside the states as well as the font. The expected pairs hold exactly this value, so
        // the style's fields add no flags of their own to it.
        transfer.PushMetaFlag(0x800);
        style.Transfer(transfer);
        transfer.PopMetaFlag();
        const std::vector<std::pair<int, uint32_t>> expected = {{2, 0x800},  {4, 0x800},  {6, 0x800},
                                                                {8, 0x800},  {10, 0x800}, {12, 0x800},
                                                                {14, 0x800}, {16, 0x800}, {18, 0x800}};
        EXPECT_EQ(functor.seen, expected);
        const int shift = writeBack ? 100 : 0;
        // With write-back the second background becomes 4 + 100 = 104 and the font 118; without it
        // they stay 4 and 18.
        EXPECT_EQ(style.m_Hover.m_Background.GetInstanceID(), 4 + shift);
        EXPECT_EQ(style.m_Font.GetInstanceID(), 18 + shift);
        EXPECT_EQ(style.m_Name, "ab");
    }
}

TEST(GUIStyle, StylesWithoutAFontUseTheDefaultFontAndNullMeansTheBuiltInOne)
{
    // Static because the finder is a plain function pointer: a lambda converts to one only if it
    // captures nothing, and a static can be used without capture.
    static std::string s_AskedFor;
    GUIStyle::SetBuiltinFontFinder([](const char* name) {
        s_AskedFor = name;
        return 42;
    });
    // The finder is asked during this call and its answer is stored. Registering it above would
    // not change the default by itself.
    GUIStyle::SetDefaultFont(PPtr<GUIStyleFontClass>());
    EXPECT_EQ(s_AskedFor, "Arial.ttf");
    EXPECT_EQ(GUIStyle::GetDefaultFont().GetInstanceID(), 42);
    GUIStyle style;
    EXPECT_EQ(style.GetCurrentFont().GetInstanceID(), 42);
    // A style's own font wins by its ID alone. No font object with ID 8 is created here, and the
    // lookup still does not fall back to 42.
    style.m_Font = PPtr<GUIStyleFontClass>(8);
    EXPECT_EQ(style.GetCurrentFont().GetInstanceID(), 8);

    GUIStyle::SetDefaultFont(PPtr<GUIStyleFontClass>(10));
    // The default is looked up at each call and not copied into styles, so changing it affects
    // existing styles without a font as well as new ones.
    EXPECT_EQ(GUIStyle().GetCurrentFont().GetInstanceID(), 10);
    // Without a way to reach the built-in resources there is no default font.
    GUIStyle::SetBuiltinFontFinder(nullptr);
    // Needed after clearing the finder, because the stored default would otherwise stay 10. It
    // also leaves the process-wide state as it was at start-up, with no finder and no default
    // font, for the tests that run later.
    GUIStyle::SetDefaultFont(PPtr<GUIStyleFontClass>());
    EXPECT_TRUE(GUIStyle().GetCurrentFont().IsZero());
}
