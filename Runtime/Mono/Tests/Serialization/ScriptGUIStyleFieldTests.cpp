// GUIStyle script fields: the managed style over its native record, and style fields, arrays and
// lists in the four passes (bytes, round trip, type tree, the remap of their references, damaged
// data).

#include <utility>

#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/GUIStyleBindings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"
#include "Runtime/Mono/Tests/Serialization/FieldTestSupport.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"

namespace
{
// Runs a static method of the managed class StyleProbe, since no target object is set. A null
// argument is left out instead of being passed on, so the method is then called with no
// parameters: CallProbe("Filled") passes none, CallProbe("Describe", style) passes one.
MonoObject* CallProbe(const char* method, MonoObject* argument = nullptr)
{
    ScriptingInvocation invocation(FieldTestClass("StyleProbe"), method);
    if (argument != nullptr)
        invocation.arguments.AddObject(argument);
    return static_cast<MonoObject*>(invocation.Invoke());
}

std::string Describe(MonoObject* style)
{
    return ScriptingStringToStdString(reinterpret_cast<MonoString*>(CallProbe("Describe", style)));
}

// Hands out a reference into the wrapper's own record, so a later change to the style shows
// through it; a test that needs a snapshot copies the result. A wrapper without a record fails the
// expectation and yields a shared default style, which lets the caller's remaining comparisons run
// without dereferencing null.
const GUIStyle& NativeOf(MonoObject* wrapper)
{
    static const GUIStyle s_None;
    const GUIStyle* native = GetScriptGUIStyleNative(wrapper);
    EXPECT_NE(native, nullptr);
    return native != nullptr ? *native : s_None;
}

// Gives the bytes that one style has by itself, which the tests splice into the expected stream of
// a whole object. The style comes in by value, so Transfer works on a copy and callers can pass a
// const style or a temporary.
std::vector<uint8_t> StyleBytes(GUIStyle style)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    style.Transfer(transfer);
    // The writer has to be completed before the buffer is copied out, because it writes through a
    // cache.
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// One 32-bit value in the host's byte order, used for int fields and for element counts. On a
// little-endian machine Word(2) is 02 00 00 00.
std::vector<uint8_t> Word(int32_t value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Builds a managed GUIStyle[] in which a nullptr in the list becomes a null element. References
// are stored with mono_array_setref and not by plain assignment, so that the garbage collector
// learns of them.
MonoArray* StyleArray(std::initializer_list<MonoObject*> elements)
{
    MonoArray* array = mono_array_new(mono_domain_get(), ToMonoClass(GetScriptingManager().GetCommonClasses().guiStyle),
                                      elements.size());
    int i = 0;
    for (MonoObject* element : elements)
        mono_array_setref(array, i++, element);
    return array;
}

MonoObject* ArrayElement(MonoArray* array, int index) { return mono_array_get(array, MonoObject*, index); }

// Maps every non-zero ID to ID + 100 and records what it was shown.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int RemapInstanceID(int instanceID, uint32_t metaFlags) override
    {
        // Null references are recorded as well, so the list shows the order and number of all
        // calls and not just those that changed an ID.
        seen.emplace_back(instanceID, metaFlags);
        return instanceID != 0 ? instanceID + 100 : 0;
    }
    std::vector<std::pair<int, uint32_t>> seen;
};

// Gives the native style of a wrapper the references base + 2, ..., base + 16 (backgrounds), base + 18 (font).
void SetReferences(MonoObject* wrapper, int base)
{
    // State i gets base + 2 * (i + 1), so with base 1000 the first state holds 1002 and the second
    // 1004. The distinct numbers let a test tell from a recorded ID which style and which slot it
    // came from. A failed assertion here leaves this helper only, not the test that called it.
    GUIStyle* style = GetScriptGUIStyleNative(wrapper);
    ASSERT_NE(style, nullptr);
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        style->GetState(i).m_Background = PPtr<GUIStyleTextureClass>(base + 2 * (i + 1));
    style->m_Font = PPtr<GUIStyleFontClass>(base + 18);
}

// The calls that RecordingFunctor should note for one style: eight backgrounds in state order,
// then the font, which is i = 9 and so base + 18. Base 0 stands for a default style, whose nine
// references are all 0. The expected flag is the one that script fields carry while they are
// transferred.
std::vector<std::pair<int, uint32_t>> ReferencesSeen(int base)
{
    std::vector<std::pair<int, uint32_t>> seen;
    for (int i = 1; i <= 9; ++i)
        seen.emplace_back(base != 0 ? base + 2 * i : 0, kScriptFieldMetaFlag);
    return seen;
}

class ScriptGUIStyleTest : public ScriptFieldTest
{
protected:
    static MonoObject* Filled() { return CallProbe("Filled"); }
    static MonoObject* NewHolder() { return NewFieldTestObject(FieldTestClass("StyleFields")); }
};
} // namespace

TEST_F(ScriptGUIStyleTest, AManagedStyleReadsAndWritesItsNativeRecord)
{
    MonoObject* style = Filled();
    ASSERT_NE(style, nullptr);
    // The values below are read straight from the native record, although managed code set them.
    // This checks the path from the managed setters to the native fields.
    const GUIStyle& native = NativeOf(style);
    EXPECT_EQ(native.m_Name, "Headline");
    EXPECT_EQ(native.m_FontSize, 24);
    EXPECT_EQ(native.m_FontStyle, 1);
    EXPECT_EQ(native.m_Alignment, 4);
    EXPECT_TRUE(native.m_WordWrap);
    EXPECT_FALSE(native.m_RichText);
    EXPECT_EQ(native.m_TextClipping, 1);
    EXPECT_EQ(native.m_ImagePosition, 3);
    EXPECT_EQ(native.m_ContentOffset, Vector2f(1.5f, -2.0f));
    EXPECT_EQ(native.m_FixedHeight, 32.0f);
    EXPECT_FALSE(native.m_StretchWidth);
    EXPECT_TRUE(native.m_StretchHeight);
    EXPECT_EQ(native.m_Border, RectOffset(1, 2, 3, 4));
    EXPECT_EQ(native.m_Overflow, RectOffset(-1, -2, -3, -4));
    EXPECT_EQ(native.m_Normal.m_TextColor, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(native.m_OnFocused.m_TextColor, ColorRGBAf(0, 0, 1, 0.5f));
    // The same record read back through the managed getters. The text also ties the native numbers
    // to the managed enum names: font style 1 is Bold, alignment 4 MiddleCenter, clipping 1 Clip
    // and image position 3 TextOnly.
    EXPECT_EQ(Describe(style),
              "Headline 24 Bold MiddleCenter True False Clip TextOnly 1.5/-2 64/32 False/True 1/2/3/4 0/0/0/0 -1/-2/-3/-4 "
              "1/0/0/1 0/0/0/1 0/0/1/0.5 nofont");

    // The copy constructor copies the record into one of its own.
    MonoObject* copy = CallProbe("Copy", style);
    ASSERT_NE(copy, nullptr);
    // Equal contents alone would also hold if both wrappers shared one record, so the addresses
    // are compared first.
    EXPECT_NE(GetScriptGUIStyleNative(copy), GetScriptGUIStyleNative(style));
    EXPECT_TRUE(NativeOf(copy) == native);

    EXPECT_EQ(ScriptingStringToStdString(reinterpret_cast<MonoString*>(CallProbe("CopiesAndViews"))),
              "5 0/1/0/1 1/1/1/1 0/1/0/1 0/0/0/1");
}

TEST_F(ScriptGUIStyleTest, AStyleWithoutItsRecordReadsAsTheDefaultAndIgnoresWrites)
{
    MonoObject* style = Filled();
    // Takes the native record away while the managed wrapper lives on. From here the internal
    // setter has to drop the 40, and the getter has to answer 0, without touching a record.
    GUIStyle_Cleanup(style);
    EXPECT_EQ(GetScriptGUIStyleNative(style), nullptr);
    GUIStyle_Internal_SetInt(style, 0, 40);
    EXPECT_EQ(GUIStyle_Internal_GetInt(style, 0), 0);
    {
        // The properties by the style's own names (name, states, offsets) raise "GetRef".
        CapturedReports reports;
        EXPECT_EQ(Describe(style), "");
        EXPECT_TRUE(reports.Contains("GetRef")) << reports.Text();
    }
    // Copying a value in gives it a record again.
    GUIStyle value;
    value.m_FontSize = 12;
    // Given an existing wrapper, the copy fills that wrapper and returns it instead of making
    // another one.
    EXPECT_EQ(CopyGUIStyleToManaged(value, style, nullptr), style);
    EXPECT_EQ(NativeOf(style).m_FontSize, 12);
}

TEST_F(ScriptGUIStyleTest, StyleFieldsArraysAndListsWriteTheStylesFields)
{
    MonoObject* holder = NewHolder();
    MonoObject* style = Filled();
    SetFieldValue(holder, "style", style);
    SetFieldValue(holder, "styles", StyleArray({Filled(), nullptr}));
    // A copy, not a reference, so the expected bytes do not depend on the state of the wrapper
    // after the write.
    const GUIStyle filled = NativeOf(style);
    // The stream follows the order of the fields: the int "before" with its initial 1, the style,
    // the array as its count 2 and two styles, the null list as count 0, and the closing int 2.
    // The null element takes up a full default style, because the count announces two.
    const std::vector<uint8_t> expected =
        Concat({Word(1), StyleBytes(filled), Word(2), StyleBytes(filled), StyleBytes(GUIStyle()), Word(0), Word(2)});
    EXPECT_EQ(WriteScriptFields(holder), expected);
    // A null element is written as the default style and stays null.
    EXPECT_EQ(ArrayElement(GetFieldValue<MonoArray*>(holder, "styles"), 1), nullptr);

    // A null field is written as the default style and stays null.
    MonoObject* empty = NewHolder();
    EXPECT_EQ(WriteScriptFields(empty), Concat({Word(1), StyleBytes(GUIStyle()), Word(0), Word(0), Word(2)}));
    EXPECT_EQ(GetObjectField(empty, "style"), nullptr);
}

TEST_F(ScriptGUIStyleTest, AReadFillsTheFieldsWrappersOrNewOnesAndRoundTrips)
{
    MonoObject* source = NewHolder();
    SetFieldValue(source, "style", Filled());
    // The null comes first here, so a wrong size for its default style would shift the filled
    // element behind it.
    SetFieldValue(source, "styles", StyleArray({nullptr, Filled()}));
    SetFieldValue(source, "before", int32_t(7));
    const std::vector<uint8_t> bytes = WriteScriptFields(source);

    MonoObject* target = NewHolder();
    MonoObject* own = NewFieldTestObject(GetScriptingManager().GetCommonClasses().guiStyle);
    SetFieldValue(target, "style", own);
    ASSERT_TRUE(ReadScriptFields(target, bytes));
    EXPECT_EQ(GetObjectField(target, "style"), own) << "the field's own wrapper receives the style";
    EXPECT_EQ(Describe(own), Describe(GetObjectField(source, "style")));
    MonoArray* styles = GetFieldValue<MonoArray*>(target, "styles");
    ASSERT_NE(styles, nullptr);
    ASSERT_EQ(mono_array_length(styles), 2u);
    ASSERT_NE(ArrayElement(styles, 0), nullptr) << "a null element reads back as a new wrapper";
    EXPECT_TRUE(NativeOf(ArrayElement(styles, 0)) == GUIStyle());
    EXPECT_EQ(NativeOf(ArrayElement(styles, 1)).m_Name, "Headline");
    // The source's list was null and was written as count 0. Reading that count yields an empty
    // list, not null.
    EXPECT_NE(GetObjectField(target, "styleList"), nullptr);
    // The target now holds wrappers where the source had nulls, yet its bytes are the same, since
    // a null style and a default style are written alike.
    EXPECT_EQ(WriteScriptFields(target), bytes);

    // Into a null field: a new wrapper.
    MonoObject* fresh = NewHolder();
    ASSERT_TRUE(ReadScriptFields(fresh, bytes));
    ASSERT_NE(GetObjectField(fresh, "style"), nullptr);
    EXPECT_EQ(NativeOf(GetObjectField(fresh, "style")).m_FontSize, 24);
}

TEST_F(ScriptGUIStyleTest, TypeTreeOfAStyleFieldAndAStyleArray)
{
    TypeTree root;
    // The holder is new and its style fields are null, so the tree has to come from the field
    // types and cannot depend on existing style objects.
    BuildScriptFieldTypeTree(NewHolder(), root);
    const TypeTree* style = ChildNamed(root, "style");
    ASSERT_NE(style, nullptr);
    EXPECT_STREQ(style->m_TypeName.c_str(), "GUIStyle");
    EXPECT_EQ(style->m_MetaFlags & kScriptFieldMetaFlag, kScriptFieldMetaFlag);
    ASSERT_EQ(style->m_Children.size(), 26u);
    EXPECT_STREQ(style->m_Children.front().m_FieldName.c_str(), "m_Name");
    // An array and a list must have the same layout, a vector around an Array whose "data" child
    // describes one element. Data written from one can then be described by the tree of the other.
    for (const char* name : {"styles", "styleList"})
    {
        SCOPED_TRACE(name);
        const TypeTree* array = ChildNamed(root, name);
        ASSERT_NE(array, nullptr);
        EXPECT_STREQ(array->m_TypeName.c_str(), "vector");
        ASSERT_EQ(array->m_Children.size(), 1u);
        const TypeTree& inner = array->m_Children.front();
        EXPECT_STREQ(inner.m_TypeName.c_str(), "Array");
        const TypeTree* data = ChildNamed(inner, "data");
        ASSERT_NE(data, nullptr);
        EXPECT_STREQ(data->m_TypeName.c_str(), "GUIStyle");
        EXPECT_EQ(data->m_Children.size(), 26u);
    }
}

TEST_F(ScriptGUIStyleTest, TheRemapPassVisitsEveryStylesNineReferencesAndFillsNullOnes)
{
    MonoObject* holder = NewHolder();
    MonoObject* first = Filled();
    SetReferences(first, 1000);
    MonoObject* listed = Filled();
    SetReferences(listed, 2000);
    SetFieldValue(holder, "styles", StyleArray({first, nullptr}));
    MonoObject* list = GetObjectField(holder, "styleList");
    EXPECT_EQ(list, nullptr);
    {
        // The list's class is taken from the field's declared type, which gives the closed generic
        // type that the field accepts. Its Add method is then invoked on the new object, so the
        // list keeps its own count and storage in step.
        ScriptingClass* listClass = FromMonoClass(mono_class_from_mono_type(mono_field_get_type(FieldNamed(holder, "styleList"))));
        list = NewFieldTestObject(listClass);
        ScriptingInvocation add(listClass, "Add");
        add.object = list;
        add.arguments.AddObject(listed);
        add.Invoke();
        SetFieldValue(holder, "styleList", list);
    }

    // The commands of the pass: the style field, the array and the list; the ints have none.
    EXPECT_EQ(CommandNames(FieldTestClass("StyleFields"), kScriptRemapPass),
              (std::vector<std::string>{"style", "styles", "styleList"}));
    RecordingFunctor functor;
    PPtrRemapTransfer transfer(0, &functor, true);
    TransferScriptFields(transfer, holder, FromMonoClass(mono_object_get_class(holder)), nullptr);
    EXPECT_EQ(transfer.GetMetaFlags(), 0u) << "the meta flags are popped again";

    // Fields are visited in order, and each style adds nine entries: zeros for the null "style"
    // field, 1002 to 1018 for the first array element, zeros for the null one, and 2002 to 2018
    // for the listed style. That makes 36 calls.
    std::vector<std::pair<int, uint32_t>> expected = ReferencesSeen(0);
    for (const auto& part : {ReferencesSeen(1000), ReferencesSeen(0), ReferencesSeen(2000)})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(functor.seen, expected);

    // The null field and the null element hold new default styles; the others were remapped.
    MonoObject* style = GetObjectField(holder, "style");
    ASSERT_NE(style, nullptr);
    EXPECT_TRUE(NativeOf(style) == GUIStyle());
    MonoArray* styles = GetFieldValue<MonoArray*>(holder, "styles");
    // The remap changes the existing wrapper in place, so the array still refers to the same
    // object.
    EXPECT_EQ(ArrayElement(styles, 0), first);
    // Hover is the second state, so it held 1000 + 2 * 2 = 1004 and the functor made it 1104. The
    // font went from 1018 to 1118, and OnFocused, the eighth state, from 2016 to 2116.
    EXPECT_EQ(NativeOf(first).m_Hover.m_Background.GetInstanceID(), 1104);
    EXPECT_EQ(NativeOf(first).m_Font.GetInstanceID(), 1118);
    EXPECT_EQ(NativeOf(first).m_Name, "Headline");
    ASSERT_NE(ArrayElement(styles, 1), nullptr);
    EXPECT_TRUE(NativeOf(ArrayElement(styles, 1)) == GUIStyle());
    EXPECT_EQ(NativeOf(listed).m_OnFocused.m_Background.GetInstanceID(), 2116);
}

TEST_F(ScriptGUIStyleTest, ADamagedStyleIsReportedAndTheFieldKeepsItsStyle)
{
    MonoObject* source = NewHolder();
    SetFieldValue(source, "style", Filled());
    const std::vector<uint8_t> whole = WriteScriptFields(source);
    std::vector<uint8_t> longName = whole;
    const int32_t huge = 0x7FFFFFF0;
    // The stream opens with the 4 bytes of "before", so offset 4 is where the style begins, with
    // the length of its name. The huge length must be rejected against the data that is left, not
    // used as a size.
    std::memcpy(longName.data() + 4, &huge, 4);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"ends inside the style", std::vector<uint8_t>(whole.begin(), whole.begin() + 4 + 150)},
        {"a name longer than the data", longName},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MonoObject* target = NewHolder();
        MonoObject* kept = Filled();
        // The name differs from the "Headline" in the damaged data, so a read that had already
        // stored part of the style in the wrapper would show.
        GUIStyle_Internal_SetName(kept, mono_string_new(mono_domain_get(), "Keep"));
        SetFieldValue(target, "style", kept);
        MonoObject* none = NewHolder();
        CapturedReports reports;
        // The same bytes go once into a holder with a style and once into one whose style is null.
        // A failed read must neither change the first nor leave a half-filled wrapper in the
        // second.
        EXPECT_FALSE(ReadScriptFields(target, c.bytes));
        EXPECT_FALSE(ReadScriptFields(none, c.bytes));
        EXPECT_FALSE(reports.Console().empty());
        EXPECT_EQ(GetFieldValue<int32_t>(target, "before"), 1);
        EXPECT_EQ(GetObjectField(target, "style"), kept);
        EXPECT_EQ(NativeOf(kept).m_Name, "Keep");
        EXPECT_EQ(NativeOf(kept).m_FontSize, 24);
        EXPECT_EQ(GetObjectField(none, "style"), nullptr) << "a null field stays null";
    }
}
