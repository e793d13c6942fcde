// The bytes and type-tree nodes of every value kind, the wrapper classes, nested values, and reads
// of damaged data.

#include <array>
#include <cmath>

#include <cstring>

#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Core/Gradient.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/AnimationCurveBindings.h"
#include "Runtime/Mono/GradientBindings.h"
#include "Runtime/Mono/GUIStyleBindings.h"
#include "Runtime/Mono/Tests/Serialization/FieldTestSupport.h"

namespace
{
// The expected stream, built field by field.
struct Bytes
{
    std::vector<uint8_t> data;
    // Appends the value's bytes as they lie in memory, so the expected streams are in the host's
    // byte order. Returning the object lets a whole stream be written as one chain.
    Bytes& Raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    Bytes& I32(int32_t v) { return Raw(&v, 4); }
    Bytes& F(float v) { return Raw(&v, 4); }
    Bytes& D(double v) { return Raw(&v, 8); }
    Bytes& Byte(uint8_t v) { return Raw(&v, 1); }
    // Pads with zeros to the next multiple of four, counted from the start of the stream. It adds
    // nothing when the size already fits, so a single byte takes four and four bytes in a row take
    // four.
    Bytes& Align()
    {
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }
    // A string is its length in bytes, the text without a terminator, then padding. "abc" takes 4
    // + 3 + 1 = 8 bytes and "inner" takes 4 + 5 + 3 = 12.
    Bytes& Str(const std::string& s) { return I32(static_cast<int32_t>(s.size())).Raw(s.data(), s.size()).Align(); }
};


MonoObject* FilledValueFields()
{
    // Leaves curve, gradient and offset unset, so they stay null and the tests can see how null
    // wrappers are written.
    MonoObject* object = NewFieldTestObject(FieldTestClass("ValueFields"));
    SetFieldValue<uint8_t>(object, "flag", 1);
    SetFieldValue<uint8_t>(object, "small", 200);
    SetFieldValue<int32_t>(object, "number", -2);
    SetFieldValue<float>(object, "ratio", 1.5f);
    SetFieldValue<double>(object, "precise", 2.25);
    SetStringField(object, "text", "abc");
    // The math structs are set through arrays of the same size, because their floats lie one after
    // the other.
    SetFieldValue(object, "v2", std::array<float, 2>{1, 2});
    SetFieldValue(object, "position", std::array<float, 3>{3, 4, 5});
    SetFieldValue(object, "v4", std::array<float, 4>{6, 7, 8, 9});
    SetFieldValue(object, "rotation", std::array<float, 4>{0, 0, 0, 1});
    SetFieldValue(object, "rect", std::array<float, 4>{1, 2, 3, 4});
    // In memory the matrix is stored column by column, so an element is at row + 4 * column. The
    // two values go to index 4 and index 11. The stream goes row by row, where the same elements
    // are number 1 and number 14.
    std::array<float, 16> matrix{};
    matrix[0 + 4 * 1] = 5; // row 0, column 1
    matrix[3 + 4 * 2] = 7; // row 3, column 2
    SetFieldValue(object, "matrix", matrix);
    SetFieldValue(object, "bounds", std::array<float, 6>{1, 2, 3, 4, 5, 6});
    SetFieldValue(object, "color", std::array<float, 4>{0.5f, 0.25f, 1, 1});
    SetFieldValue(object, "tint", std::array<uint8_t, 4>{10, 20, 30, 40});
    SetFieldValue<int32_t>(object, "mask", 0x55);
    SetFieldValue<uint8_t>(object, "byteEnum", 7);
    SetFieldValue<int32_t>(object, "intEnum", 9);
    return object;
}

// The stream of FilledValueFields up to and including intEnum.
Bytes ExpectedValuePrefix()
{
    Bytes b;
    // Each lone byte is padded to four, which puts number at offset 8, ratio at 12, precise at 16
    // and the text at 24.
    b.Byte(1).Align().Byte(200).Align().I32(-2).F(1.5f).D(2.25).Str("abc");
    // In order: v2, position, v4, the rotation 0 0 0 1, and the rect.
    b.F(1).F(2).F(3).F(4).F(5).F(6).F(7).F(8).F(9).F(0).F(0).F(0).F(1).F(1).F(2).F(3).F(4);
    // Row by row: e00 e01 e02 e03 e10 ... ; e01 = 5, e32 = 7.
    for (int i = 0; i < 16; ++i)
        b.F(i == 1 ? 5.0f : i == 14 ? 7.0f : 0.0f);
    b.F(1).F(2).F(3).F(4).F(5).F(6).F(0.5f).F(0.25f).F(1).F(1);
    // The four bytes of tint already fill a multiple of four and need no padding, unlike the
    // single byte of byteEnum. The whole prefix is 220 bytes long.
    b.Byte(10).Byte(20).Byte(30).Byte(40).I32(0x55).Byte(7).Align().I32(9);
    return b;
}
} // namespace

TEST_F(ScriptFieldTest, ValueKindsWriteTheirStoredBytes)
{
    MonoObject* object = FilledValueFields();
    const std::vector<uint8_t> bytes = WriteScriptFields(object);
    const std::vector<uint8_t> prefix = ExpectedValuePrefix().data;
    ASSERT_GE(bytes.size(), prefix.size());
    // Only the front part is compared here. The size check above keeps this range inside the data.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + prefix.size()), prefix);

    // The null curve, gradient and offset write their default values and stay null.
    EXPECT_EQ(GetObjectField(object, "curve"), nullptr);
    EXPECT_EQ(GetObjectField(object, "gradient"), nullptr);
    EXPECT_EQ(GetObjectField(object, "offset"), nullptr);
    // Default curve: no keys, two wrap modes; default gradient: 8 keys, 16 times, 2 counts, aligned;
    // offset: four zeros.
    EXPECT_EQ(bytes.size(), prefix.size() + 12 + (32 + 32 + 2 + 2) + 16);
}

// The length counts UTF-8 bytes, not characters: the accented letter is one character but is
// stored with length 2 and two bytes of padding. A null string is stored as length zero.
TEST_F(ScriptFieldTest, StringsTable)
{
    struct Case
    {
        const char* text;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {nullptr, {0, 0, 0, 0}},
        {"abc", {3, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"\xC3\xA9", {2, 0, 0, 0, 0xC3, 0xA9, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // A new object for each case, so no text is left over from the one before.
        MonoObject* object = NewFieldTestObject(FieldTestClass("ValueFields"));
        SetStringField(object, "text", c.text);
        const std::vector<uint8_t> bytes = WriteScriptFields(object);
        // text follows flag, small (4 bytes each), number, ratio (4) and precise (8).
        ASSERT_GE(bytes.size(), 24 + c.expected.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 24 + c.expected.size()), c.expected)
            << (c.text ? c.text : "null");
    }
}

TEST_F(ScriptFieldTest, ARoundTripRestoresEqualValuesAndGivesNewStringsAndWrappers)
{
    MonoObject* source = FilledValueFields();
    // The managed curve holds the engine's curve: its keys and wrap modes are what is saved.
    MonoObject* curve = NewFieldTestObject(GetScriptingManager().GetCommonClasses().animationCurve);
    AnimationCurve* sourceCurve = GetScriptAnimationCurve(curve);
    ASSERT_NE(sourceCurve, nullptr) << "the constructor makes the engine's curve";
    // The keys are added with the later time first. The curve keeps them sorted by time, so the
    // key at time 2 ends up at index 1, where the checks below look for it.
    sourceCurve->AddKey(Keyframe(2, 3, 0.5f, 0.5f));
    sourceCurve->AddKey(Keyframe(0, 1));
    sourceCurve->SetPostInfinity(kScriptWrapPingPong);
    SetFieldValue(source, "curve", curve);
    // A managed RectOffset keeps its values in its native record (made by its constructor).
    MonoObject* offset = NewFieldTestObject(GetScriptingManager().GetCommonClasses().rectOffset);
    ASSERT_NE(GetScriptRectOffsetNative(offset), nullptr);
    GetScriptRectOffsetNative(offset)->left = 1;
    GetScriptRectOffsetNative(offset)->bottom = 4;
    // Only left and bottom are changed, so the values read back must be 1, 0, 0, 4.
    SetFieldValue(source, "offset", offset);
    const std::vector<uint8_t> bytes = WriteScriptFields(source);

    MonoObject* target = NewFieldTestObject(FieldTestClass("ValueFields"));
    MonoString* oldText = mono_string_new(mono_domain_get(), "abc");
    // The target already holds an equal text. Only the reference can then show whether the read
    // replaced the string.
    SetFieldValue(target, "text", oldText);
    ASSERT_TRUE(ReadScriptFields(target, bytes));
    // Writing the target again and comparing the streams covers every stored field at once. The
    // checks after it are for what the bytes cannot show, such as which object a field refers to.
    EXPECT_EQ(WriteScriptFields(target), bytes);
    EXPECT_EQ(GetStringField(target, "text"), "abc");
    EXPECT_NE(GetFieldValue<MonoString*>(target, "text"), oldText) << "a read always stores a new string";
    MonoObject* readCurve = GetObjectField(target, "curve");
    ASSERT_NE(readCurve, nullptr);
    EXPECT_NE(readCurve, curve);
    const AnimationCurve* readNative = GetScriptAnimationCurve(readCurve);
    ASSERT_NE(readNative, nullptr);
    ASSERT_EQ(readNative->GetKeyCount(), 2);
    EXPECT_EQ(readNative->GetKey(1).value, 3.0f);
    EXPECT_EQ(readNative->GetKey(1).inSlope, 0.5f);
    EXPECT_EQ(readNative->GetPostInfinity(), kScriptWrapPingPong);
    // This mode was never set on the source, so it shows the curve's default coming through the
    // round trip.
    EXPECT_EQ(readNative->GetPreInfinity(), kScriptWrapClampForever);
    // The source's gradient was null. Its default values were written all the same, so the reader
    // makes an object, and null does not survive a round trip.
    EXPECT_NE(GetObjectField(target, "gradient"), nullptr);
    MonoObject* readOffset = GetObjectField(target, "offset");
    ASSERT_NE(readOffset, nullptr);
    ASSERT_NE(GetScriptRectOffsetNative(readOffset), nullptr);
    EXPECT_EQ(*GetScriptRectOffsetNative(readOffset), RectOffset(1, 0, 0, 4));
    const auto tint = GetFieldValue<std::array<uint8_t, 4>>(target, "tint");
    EXPECT_EQ(tint, (std::array<uint8_t, 4>{10, 20, 30, 40}));
}

// A gradient field travels as the native gradient its managed gradient owns: written from it,
// read into the native gradient of the field's new managed gradient, keys, times and counts.
TEST_F(ScriptFieldTest, AGradientFieldRoundTripsThroughItsNativeGradient)
{
    MonoObject* source = NewFieldTestObject(FieldTestClass("ValueFields"));
    MonoObject* gradient = NewFieldTestObject(GetScriptingManager().GetCommonClasses().gradient);
    Gradient* native = GetScriptGradientNative(gradient);
    ASSERT_NE(native, nullptr) << "the constructor makes the native gradient";
    const GradientColorKey colors[] = {{ColorRGBAf(1, 0, 0), 0.0f}, {ColorRGBAf(0, 1, 0), 0.25f}, {ColorRGBAf(0, 0, 1), 1.0f}};
    const GradientAlphaKey alphas[] = {{0.0f, 0.0f}, {1.0f, 0.75f}};
    // Three colour keys and two alpha keys: different counts, so a mix-up of the two would show.
    native->SetKeys(colors, 3, alphas, 2);
    SetFieldValue(source, "gradient", gradient);
    const std::vector<uint8_t> bytes = WriteScriptFields(source);
    // The gradient's stored form (68 bytes) comes before the offset's four ints: key1 is green
    // with alpha key 1's alpha.
    ASSERT_GE(bytes.size(), 68u + 16u);
    // Found from the end of the stream, so the position does not depend on the sizes of the fields
    // before it, such as the text, which is null here.
    const size_t gradientStart = bytes.size() - 16 - 68;
    // Each stored key takes four bytes, so key 1 starts at byte 4. It joins the green of colour
    // key 1 with the alpha 1.0 of alpha key 1, which gives 0, 255, 0, 255.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + gradientStart + 4, bytes.begin() + gradientStart + 8),
              (std::vector<uint8_t>{0, 255, 0, 255}));
    // The counts follow eight keys of four bytes and sixteen times of two bytes: 32 + 32 = 64. Two
    // bytes of padding after them complete the 68.
    EXPECT_EQ(bytes[gradientStart + 64], 3) << "colour-key count";
    EXPECT_EQ(bytes[gradientStart + 65], 2) << "alpha-key count";

    MonoObject* target = NewFieldTestObject(FieldTestClass("ValueFields"));
    ASSERT_TRUE(ReadScriptFields(target, bytes));
    MonoObject* read = GetObjectField(target, "gradient");
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read, gradient);
    const Gradient* readNative = GetScriptGradientNative(read);
    ASSERT_NE(readNative, nullptr);
    EXPECT_EQ(readNative->GetNumColorKeys(), 3);
    EXPECT_EQ(readNative->GetNumAlphaKeys(), 2);
    // Goes through all the slots, not only the three and two in use, because the stored form
    // always holds the full set.
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        const ColorRGBA32 readKey = readNative->GetKey(i), key = native->GetKey(i);
        EXPECT_EQ(std::memcmp(&readKey, &key, 4), 0) << i;
        // Times are compared with those the source gradient returns and not with the numbers
        // passed to SetKeys, so the check does not depend on how a time is rounded when it is
        // stored.
        EXPECT_EQ(readNative->GetColorTime(i), native->GetColorTime(i)) << i;
        EXPECT_EQ(readNative->GetAlphaTime(i), native->GetAlphaTime(i)) << i;
    }
    EXPECT_EQ(WriteScriptFields(target), bytes);
}

TEST_F(ScriptFieldTest, TypeTreeNodesCarryTheirNamesVersionsAndFlags)
{
    TypeTree root;
    // The curve, gradient and offset of this new object are null, and they still have to get their
    // nodes.
    BuildScriptFieldTypeTree(NewFieldTestObject(FieldTestClass("ValueFields")), root);
    struct Case
    {
        const char* field;
        const char* type;
        int version;
        uint32_t flags; // flags that must be set
    };
    // The type names are those of the stored form, so an enumeration appears as its integer:
    // byteEnum as UInt8 and intEnum as int.
    const Case cases[] = {
        {"flag", "UInt8", 1, 0x900},
        {"number", "int", 1, 0x800},
        {"text", "string", 1, 0x800},
        {"position", "Vector3f", 1, 0x200800},
        {"rect", "Rectf", 2, 0x800},
        {"matrix", "Matrix4x4f", 1, 0x800},
        {"bounds", "AABB", 1, 0x800},
        {"tint", "ColorRGBA", 2, 0x800},
        {"mask", "BitField", 2, 0x800},
        {"byteEnum", "UInt8", 1, 0x800},
        {"intEnum", "int", 1, 0x800},
        {"curve", "AnimationCurve", 2, 0x800},
        {"gradient", "GradientNEW", 1, 0x800},
        {"offset", "RectOffset", 1, 0x800},
    };
    for (const Case& c : cases)
    {
        const TypeTree* node = ChildNamed(root, c.field);
        ASSERT_NE(node, nullptr) << c.field;
        EXPECT_STREQ(node->m_TypeName.c_str(), c.type) << c.field;
        EXPECT_EQ(node->m_Version, c.version) << c.field;
        // Masked with the expected flags, so a node may carry others as well.
        EXPECT_EQ(node->m_MetaFlags & c.flags, c.flags) << c.field;
    }
    // The flag tells a reader of the tree about the padding after the byte, the same padding that
    // Align adds to the expected stream.
    EXPECT_EQ(ChildNamed(root, "flag")->m_MetaFlags & kMetaAlignAfter, kMetaAlignAfter);
    // The mask is a node of its own with the number in a child, although it takes only four bytes
    // in the stream.
    const TypeTree* bits = ChildNamed(*ChildNamed(root, "mask"), "m_Bits");
    ASSERT_NE(bits, nullptr);
    EXPECT_STREQ(bits->m_TypeName.c_str(), "unsigned int");
    EXPECT_EQ(bits->m_MetaFlags & 0x400001u, 0x400001u);
    const TypeTree* matrix = ChildNamed(root, "matrix");
    ASSERT_EQ(matrix->m_Children.size(), 16u);
    // The second child is row 0, column 1, so the nodes follow the row-by-row order of the stream
    // and not the order in memory.
    EXPECT_STREQ(std::next(matrix->m_Children.begin())->m_FieldName.c_str(), "e01");
    // The colour's four bytes are described by a single unsigned integer, not by four separate
    // channels.
    const TypeTree* rgba = ChildNamed(*ChildNamed(root, "tint"), "rgba");
    ASSERT_NE(rgba, nullptr);
    EXPECT_STREQ(rgba->m_TypeName.c_str(), "unsigned int");
}

TEST_F(ScriptFieldTest, NullNestedClassesReceiveDefaultObjectsAndStructsTravelInPlace)
{
    MonoObject* object = NewFieldTestObject(FieldTestClass("NestedHolder"));
    // Takes away whatever the constructor put there, so the write has to deal with a null class
    // field.
    SetFieldValue(object, "inner", static_cast<MonoObject*>(nullptr));
    // Has the same layout as the managed struct. It is copied in and out as raw bytes, so the
    // order and types of its members must match the script.
    struct Pair { int32_t a; float b; };
    SetFieldValue(object, "pair", Pair{3, 0.5f});
    SetFieldValue<int32_t>(object, "after", 11);
    const std::vector<uint8_t> bytes = WriteScriptFields(object);
    // The first 16 bytes are the defaults of a new Inner, 5 and "inner", though the field was
    // null. Then come the two parts of the pair and "after", 28 bytes in all.
    EXPECT_EQ(bytes, Bytes().I32(5).Str("inner").I32(3).F(0.5f).I32(11).data);
    MonoObject* inner = GetObjectField(object, "inner");
    // The write has stored the default object in the field, so it changes the object it writes.
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(GetFieldValue<int32_t>(inner, "value"), 5);

    MonoObject* target = NewFieldTestObject(FieldTestClass("NestedHolder"));
    // Read in the same order: the inner value 8, its name "x" with three bytes of padding, the
    // pair, then "after".
    ReadScriptFields(target, Bytes().I32(8).Str("x").I32(-1).F(2).I32(12).data);
    EXPECT_EQ(GetFieldValue<int32_t>(GetObjectField(target, "inner"), "value"), 8);
    EXPECT_EQ(GetStringField(GetObjectField(target, "inner"), "name"), "x");
    EXPECT_EQ(GetFieldValue<Pair>(target, "pair").a, -1);
    EXPECT_EQ(GetFieldValue<int32_t>(target, "after"), 12);

    TypeTree root;
    BuildScriptFieldTypeTree(target, root);
    const TypeTree* innerNode = ChildNamed(root, "inner");
    ASSERT_NE(innerNode, nullptr);
    // A nested class's node has the class name as its type and the class's own fields as its
    // children.
    EXPECT_STREQ(innerNode->m_TypeName.c_str(), "Inner");
    EXPECT_NE(ChildNamed(*innerNode, "name"), nullptr);
}

TEST_F(ScriptFieldTest, AStringLengthPastTheEndIsReportedAndTheLoadGoesOn)
{
    MonoObject* object = NewFieldTestObject(FieldTestClass("ValueFields"));
    SetFieldValue<int32_t>(object, "intEnum", 3);
    // One length runs past the end of the data and the other is negative. Both must be refused.
    const std::vector<int32_t> lengths = {1000, -5};
    for (int32_t length : lengths)
    {
        Bytes b;
        // The fields before the text are complete and fill 24 bytes, so the bad length sits
        // exactly where the text's length is read. One byte follows it.
        b.Byte(1).Align().Byte(2).Align().I32(3).F(4).D(5).I32(length).Byte('x');
        // Set again in each round, so that the text checked below comes from this round.
        SetStringField(object, "text", "held");
        CapturedReports reports;
        EXPECT_FALSE(ReadScriptFields(object, b.data));
        EXPECT_FALSE(reports.Console().empty()) << length;
        // The string whose length was refused keeps its text, as every field after it keeps its value.
        EXPECT_EQ(GetStringField(object, "text"), "held");
        // This field lies before the bad length and has the stream's value. intEnum, which lies
        // after it, still has the 3 that was set before the loop.
        EXPECT_EQ(GetFieldValue<int32_t>(object, "number"), 3);
        EXPECT_EQ(GetFieldValue<int32_t>(object, "intEnum"), 3);
        EXPECT_EQ(GetFieldValue<uint8_t>(object, "flag"), 1);
    }
}

TEST_F(ScriptFieldTest, BehavioursTransferTheirScriptFieldsAfterTheirOwn)
{
    auto* behaviour = static_cast<MonoBehaviour*>(Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // SetClass gives the behaviour its managed instance, which is needed before the script fields
    // can be set.
    behaviour->SetClass(FieldTestClass("DerivedScript"), nullptr);
    MonoObject* instance = static_cast<MonoObject*>(behaviour->GetInstance());
    ASSERT_NE(instance, nullptr);
    SetFieldValue<int32_t>(instance, "baseField", 0x11);
    SetFieldValue<int32_t>(instance, "ownField", 0x22);

    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    // Runs the behaviour's whole transfer, its own data first, and not only the script fields that
    // WriteScriptFields would cover.
    behaviour->RunTransfer(transfer);
    ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    ASSERT_GE(bytes.size(), 8u);
    // Only the last eight bytes are compared, two integers of four each. The size of the
    // behaviour's own data before them does not matter here.
    const std::vector<uint8_t> tail(bytes.end() - 8, bytes.end());
    EXPECT_EQ(tail, Bytes().I32(0x11).I32(0x22).data);
    Object::DestroySingleObject(behaviour);
}

TEST_F(ScriptFieldTest, AStoredBoolOtherThanZeroOrOneReadsAsTrue)
{
    MonoObject* object = NewFieldTestObject(FieldTestClass("ValueFields"));
    // The stream ends after the first field, so the read runs out of data for the rest. Its result
    // is left unchecked because only "flag" matters.
    ReadScriptFields(object, Bytes().Byte(5).Align().data);
    // The stored 5 has to arrive as exactly 1. The field is read as a raw byte, so a copied 5
    // would show.
    EXPECT_EQ(GetFieldValue<uint8_t>(object, "flag"), 1);
}

TEST_F(ScriptFieldTest, EveryFieldKindReadAfterACorruptCountKeepsWhatItHeld)
{
    // Each field's storage (the value itself, or the reference for a string, array, list, class or
    // wrapper) is compared byte for byte: a kept reference is the same object.
    const char* const fields[] = {"flag",   "number", "position", "text",  "texts",    "numbers",
                                  "inner",  "absent", "pair",     "inners", "curve",   "gradient",
                                  "offset", "style",  "target"};
    // The first stream has a huge count with four more bytes after it, the second a negative count
    // and nothing else. Each count is read for "counted", ahead of the fields listed above.
    for (const std::vector<uint8_t>& stream : {Bytes().I32(0x7FFFFFFF).I32(1).data, Bytes().I32(-3).data})
    {
        MonoObject* object = NewFieldTestObject(FieldTestClass("HeldAfterCount"));
        // The reference from before the read. The same address afterwards shows that no new array
        // was stored.
        MonoArray* counted = GetFieldValue<MonoArray*>(object, "counted");
        std::vector<std::vector<uint8_t>> held;
        for (const char* name : fields)
        {
            MonoClassField* field = FieldNamed(object, name);
            // Sixteen bytes must be enough for each listed field, because the runtime writes the
            // field's full size here. The zeros make the unused end equal in both copies, so a
            // smaller field can be compared the same way.
            std::vector<uint8_t> bytes(16, 0);
            mono_field_get_value(object, field, bytes.data());
            held.push_back(bytes);
        }
        CapturedReports reports;
        EXPECT_FALSE(ReadScriptFields(object, stream));
        EXPECT_TRUE(reports.Contains("Element count out of bounds")) << reports.Text();
        EXPECT_EQ(GetFieldValue<MonoArray*>(object, "counted"), counted) << "the field whose count was refused";
        for (size_t i = 0; i < std::size(fields); ++i)
        {
            std::vector<uint8_t> bytes(16, 0);
            mono_field_get_value(object, FieldNamed(object, fields[i]), bytes.data());
            EXPECT_EQ(bytes, held[i]) << fields[i];
        }
        // Equal references do not show that the objects behind them were left alone, so the text
        // and the inner value are checked as well.
        EXPECT_EQ(GetStringField(object, "text"), "held");
        EXPECT_EQ(GetFieldValue<int32_t>(GetObjectField(object, "inner"), "value"), 5);
    }
}
