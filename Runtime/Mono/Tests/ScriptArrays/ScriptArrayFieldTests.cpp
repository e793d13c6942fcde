#include "Runtime/Mono/Tests/ScriptArrays/ScriptArrayTestSupport.h"
#include "Runtime/Mono/Serialization/ScriptArrayFields.h"

namespace
{
float FloatBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

TEST_F(ScriptArrayTest, ElementStreamsHaveTheStoredBytes)
{
    const struct
    {
        const char* className;
        std::vector<uint8_t> bytes;
    } cases[] = {
        // int[] {1, 2, 3}, then the next field.
        {"IntArrayHolder", Words({3, 1, 2, 3, 9})},
        // bool[5]: five bytes and three of alignment; the next field starts aligned.
        {"BoolArrayHolder", {5, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 7, 0, 0, 0}},
        // string[] {"ab", null}: each string aligned after its bytes; null is written empty.
        {"StringArrayHolder", {2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 0, 0}},
        // Color32 (10, 20, 30, 40): one word whose bytes in memory order are r, g, b, a.
        {"Color32ArrayHolder", {1, 0, 0, 0, 10, 20, 30, 40}},
        // Null array and null list: count 0 each.
        {"NullArrayHolder", Words({0, 0})},
        // A list of count 2 over a backing array of 4: two elements.
        {"IntListHolder", Words({2, 10, 20})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.className);
        ScriptingObjectPtr holder = Make(c.className);
        EXPECT_EQ(ToVector(WriteScriptFields(holder)), c.bytes);
    }
    // Writing leaves null fields null.
    ScriptingObjectPtr nulls = Make("NullArrayHolder");
    WriteScriptFields(nulls);
    EXPECT_EQ(GetReferenceField(nulls, "values"), nullptr);
    EXPECT_EQ(GetReferenceField(nulls, "items"), nullptr);
}

TEST_F(ScriptArrayTest, MatrixElementsAreStoredRowByRow)
{
    const dynamic_array<uint8_t> bytes = WriteScriptFields(Make("MatrixArrayHolder"));
    ASSERT_EQ(bytes.size(), 4u + 64u);
    std::vector<float> stored(16);
    std::memcpy(stored.data(), bytes.data() + 4, 64);
    // e00, e01 (row 0, column 1 = 5), e02, e03, e10 (= 2), ..., e33 (= 16).
    EXPECT_EQ(stored[0], 1.0f);
    EXPECT_EQ(stored[1], 5.0f);
    EXPECT_EQ(stored[4], 2.0f);
    EXPECT_EQ(stored[15], 16.0f);

    ScriptingObjectPtr target = Make("MatrixArrayHolder");
    ASSERT_TRUE(ReadScriptFields(target, bytes));
    EXPECT_EQ(ToVector(WriteScriptFields(target)), ToVector(bytes));
}

TEST_F(ScriptArrayTest, EveryKindSurvivesARoundTripIntoEmptyFields)
{
    ScriptingObjectPtr source = Make("MixedArrays");
    const std::string expected = CallString(source, "Describe");
    const dynamic_array<uint8_t> bytes = WriteScriptFields(source);

    ScriptingObjectPtr target = Make("MixedArrays");
    CallString(target, "Clear");
    ASSERT_NE(CallString(target, "Describe"), expected);
    size_t consumed = 0;
    EXPECT_TRUE(ReadScriptFields(target, bytes, 0, &consumed));
    EXPECT_EQ(consumed, bytes.size());
    // The null offset element reads back as a new wrapper holding the default offset.
    std::string withDefaultOffset = expected;
    withDefaultOffset.replace(withDefaultOffset.find("1/2/3/4,null"), 12, "1/2/3/4,0/0/0/0");
    EXPECT_EQ(CallString(target, "Describe"), withDefaultOffset);
    EXPECT_EQ(ToVector(WriteScriptFields(target)), ToVector(bytes));
}

TEST_F(ScriptArrayTest, ReadingKeepsAnArrayOfTheStoredLengthAndReplacesAnyOther)
{
    const dynamic_array<uint8_t> bytes = ToBytes(Words({3, 4, 5, 6, 1}));
    ScriptingObjectPtr holder = Make("IntArrayHolder");
    MonoArray* same = GetArrayField(holder, "values");
    ASSERT_TRUE(ReadScriptFields(holder, bytes));
    EXPECT_EQ(GetArrayField(holder, "values"), same);
    EXPECT_EQ(mono_array_get(same, int32_t, 2), 6);

    ScriptingObjectPtr five = Make("IntArrayHolder");
    SetReferenceField(five, "values", ScriptingArrayNew(FromMonoClass(mono_get_int32_class()), 5));
    MonoArray* old = GetArrayField(five, "values");
    ASSERT_TRUE(ReadScriptFields(five, bytes));
    MonoArray* replaced = GetArrayField(five, "values");
    ASSERT_NE(replaced, old);
    EXPECT_EQ(mono_array_length(replaced), 3u);
    EXPECT_EQ(mono_array_get(replaced, int32_t, 0), 4);

    // The string array: "ab" and an empty string (the null that was written).
    ScriptingObjectPtr strings = Make("StringArrayHolder");
    SetReferenceField(strings, "texts", nullptr);
    ASSERT_TRUE(ReadScriptFields(strings, WriteScriptFields(Make("StringArrayHolder"))));
    MonoArray* texts = GetArrayField(strings, "texts");
    ASSERT_EQ(mono_array_length(texts), 2u);
    EXPECT_EQ(MonoStringToStdString(mono_array_get(texts, MonoString*, 0)), "ab");
    ASSERT_NE(mono_array_get(texts, MonoString*, 1), nullptr);
    EXPECT_EQ(MonoStringToStdString(mono_array_get(texts, MonoString*, 1)), "");
}

TEST_F(ScriptArrayTest, ListsReadIntoTheirBackingArrayOrANewOneOfExactlyTheCount)
{
    // Three elements into a list of count 2 over 4: a new backing array of exactly 3.
    ScriptingObjectPtr list3 = Make("IntListHolder");
    ScriptingObjectPtr items = GetReferenceField(list3, "items");
    ASSERT_TRUE(ReadScriptFields(list3, ToBytes(Words({3, 7, 8, 9}))));
    EXPECT_EQ(GetReferenceField(list3, "items"), items);
    EXPECT_EQ(ListCount(items), 3);
    EXPECT_EQ(mono_array_length(ListItems(items)), 3u);
    EXPECT_EQ(mono_array_get(ListItems(items), int32_t, 2), 9);

    // Two elements: the existing backing array in place, its other elements untouched.
    ScriptingObjectPtr list2 = Make("IntListHolder");
    ScriptingObjectPtr items2 = GetReferenceField(list2, "items");
    MonoArray* backing = ListItems(items2);
    mono_array_set(backing, int32_t, 3, 77);
    ASSERT_TRUE(ReadScriptFields(list2, ToBytes(Words({2, 1, 2}))));
    EXPECT_EQ(ListItems(items2), backing);
    EXPECT_EQ(ListCount(items2), 2);
    EXPECT_EQ(mono_array_get(backing, int32_t, 1), 2);
    EXPECT_EQ(mono_array_get(backing, int32_t, 3), 77);

    // A null list read from count 0: a new list object of count 0.
    ScriptingObjectPtr nulls = Make("NullArrayHolder");
    ASSERT_TRUE(ReadScriptFields(nulls, ToBytes(Words({1, Bits(2.5f), 0}))));
    ScriptingObjectPtr created = GetReferenceField(nulls, "items");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(ListCount(created), 0);
    ASSERT_NE(GetArrayField(nulls, "values"), nullptr);
    EXPECT_EQ(mono_array_get(GetArrayField(nulls, "values"), float, 0), FloatBits(Bits(2.5f)));
}

TEST_F(ScriptArrayTest, NestedClassElementsAreMadeWhenNullAndStructsTransferInPlace)
{
    ScriptingObjectPtr holder = Make("NestedArrays");
    MonoArray* points = GetArrayField(holder, "points");
    ASSERT_EQ(mono_array_get(points, MonoObject*, 1), nullptr);
    const dynamic_array<uint8_t> bytes = WriteScriptFields(holder);
    // After the write the null element holds a new default object, and the stream its fields.
    EXPECT_NE(mono_array_get(points, MonoObject*, 1), nullptr);
    // Two points (x, then the label "p" aligned), then two pairs.
    const std::vector<uint8_t> expected = Words({2, 4, 1, 'p', 4, 1, 'p', 2, 1, Bits(0.5f), 2, Bits(1.5f)});
    EXPECT_EQ(ToVector(bytes), expected);

    // Reading struct elements writes into the array's own storage.
    ScriptingObjectPtr target = Make("NestedArrays");
    MonoArray* pairs = GetArrayField(target, "pairs");
    const dynamic_array<uint8_t> changed = ToBytes(Words({0, 2, 5, Bits(6.0f), 7, Bits(8.0f)}));
    ASSERT_TRUE(ReadScriptFields(target, changed));
    EXPECT_EQ(GetArrayField(target, "pairs"), pairs);
    EXPECT_EQ(mono_array_length(GetArrayField(target, "points")), 0u);
    const auto* storage = static_cast<const int32_t*>(static_cast<void*>(mono_array_addr_with_size(pairs, 8, 1)));
    EXPECT_EQ(storage[0], 7);
    EXPECT_EQ(FloatBits(static_cast<uint32_t>(storage[1])), 8.0f);
}

TEST_F(ScriptArrayTest, ImpossibleCountsAndLengthsKeepTheHeldFieldsAndFailTheRead)
{
    const struct
    {
        const char* what;
        const char* className;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"negative count", "IntArrayHolder", Words({0xFFFFFFFFu, 1, 2})},
        {"count past the data", "IntArrayHolder", Words({0x7FFFFFFFu, 1, 2})},
        {"string length past the data", "StringArrayHolder", Words({1, 1000, 0})},
        {"nested count past the data", "NestedArrays", Words({0x40000000u, 0})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CapturedReports reports;
        ScriptingObjectPtr holder = Make(c.className);
        const char* field = std::strcmp(c.className, "IntArrayHolder") == 0 ? "values"
                            : std::strcmp(c.className, "StringArrayHolder") == 0 ? "texts" : "points";
        MonoArray* held = GetArrayField(holder, field);
        const uint32_t first = mono_array_length(held) > 0 && std::strcmp(field, "values") == 0 ? mono_array_get(held, int32_t, 0) : 0;
        EXPECT_FALSE(ReadScriptFields(holder, ToBytes(c.bytes)));
        EXPECT_FALSE(reports.Console().empty());
        // The field keeps the very array it held, its elements untouched.
        EXPECT_EQ(GetArrayField(holder, field), held);
        if (std::strcmp(field, "values") == 0)
        {
            EXPECT_EQ(static_cast<uint32_t>(mono_array_get(held, int32_t, 0)), first);
        }
    }
}

TEST_F(ScriptArrayTest, ElementsWithoutSerializedFieldsTakeNoBytesAndOnlyTheirCountIsBounded)
{
    // Written: the int, then the count 3 and nothing for the elements; it reads back as the last
    // field of the data.
    ScriptingObjectPtr source = Make("EmptyElementArrayHolder");
    const dynamic_array<uint8_t> bytes = WriteScriptFields(source);
    EXPECT_EQ(ToVector(bytes), Words({5, 3}));
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool sound;
        uint32_t length;
    } cases[] = {
        {"three", Words({6, 3}), true, 3},
        {"none", Words({6, 0}), true, 0},
        {"the most", Words({6, static_cast<uint32_t>(kMaxScriptArrayEmptyElementCount)}), true,
         static_cast<uint32_t>(kMaxScriptArrayEmptyElementCount)},
        {"one more than the most", Words({6, static_cast<uint32_t>(kMaxScriptArrayEmptyElementCount) + 1}), false, 1},
        {"negative", Words({6, 0xFFFFFFFFu}), false, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScriptingObjectPtr holder = Make("EmptyElementArrayHolder");
        SetReferenceField(holder, "empties", ScriptingArrayNew(GetArrayTestClass("EmptyElement"), 1));
        MonoArray* held = GetArrayField(holder, "empties");
        CapturedReports reports;
        size_t consumed = 0;
        EXPECT_EQ(ReadScriptFields(holder, ToBytes(c.bytes), 0, &consumed), c.sound) << reports.Text();
        EXPECT_EQ(reports.Console().empty(), c.sound) << reports.Text();
        EXPECT_EQ(reports.Contains("at most"), !c.sound) << reports.Text();
        EXPECT_EQ(consumed, 8u);
        MonoArray* array = GetArrayField(holder, "empties");
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(mono_array_length(array), c.length);
        if (!c.sound)
        {
            EXPECT_EQ(array, held);
        }
        else if (c.length > 0)
        {
            EXPECT_NE(mono_array_get(array, MonoObject*, c.length - 1), nullptr);
        }
    }
}
} // namespace
