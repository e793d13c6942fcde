// Value-array constants, value arrays and masks: kind indices, initial values, look-up by id, the
// whole, masked and mapped copies (including maps that do not fit), and the mask operations.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animator/Foundation/ValueArray.h"

using namespace tarvok;
using math::float4;

namespace
{
// Each allocation of its own on the labelled heap, so the sanitizers see every array's bounds.
class ValueArrayTest : public ::testing::Test
{
protected:
    // The tests free nothing themselves: whatever is in the three lists is released here, while
    // the allocator member is still alive.
    void TearDown() override
    {
        for (ValueArray* v : values)
            DestroyValueArray(v, allocator);
        for (ValueArrayMask* m : masks)
            DestroyValueArrayMask(m, allocator);
        for (ValueArrayConstant* c : constants)
            DestroyValueArrayConstant(c, allocator);
    }
    // Entries without a given id keep the default one. There must not be more ids than types,
    // since the loop writes an entry for each id.
    ValueArrayConstant* Constant(std::vector<uint32_t> types, std::vector<uint32_t> ids = {})
    {
        ValueArrayConstant* c = CreateValueArrayConstant(types.data(), uint32_t(types.size()), allocator);
        for (size_t i = 0; i < ids.size(); ++i)
            c->m_ValueArray[i].m_ID = ids[i];
        constants.push_back(c);
        return c;
    }
    // emplace_back returns a reference to the new element, so the object is registered for
    // TearDown and handed to the test in one expression.
    ValueArray* Values(const ValueArrayConstant* c) { return values.emplace_back(CreateValueArray(c, allocator)); }
    ValueArrayMask* Mask(const ValueArrayConstant* c) { return masks.emplace_back(CreateValueArrayMask(c, allocator)); }

    memory::TarvokAllocator allocator{kMemAnimation};
    std::vector<ValueArrayConstant*> constants;
    std::vector<ValueArray*> values;
    std::vector<ValueArrayMask*> masks;
};
} // namespace

TEST_F(ValueArrayTest, ConstantIndicesCountPerKindAndValueArraysStartAtTheirDefaults)
{
    // Each kind has its own counter. The floats at entries 0 and 2 get 0 and 1, and the trigger at
    // entry 3 gets 1 because it shares the counter of the boolean at entry 1.
    const ValueArrayConstant* c = Constant({kFloatType, kBoolType, kFloatType, kTriggerType, kPositionType, kIntType, 2, 5});
    const uint32_t indices[] = {0, 0, 1, 1, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(c->m_ValueArray[i].m_Index, indices[i]) << i;
        EXPECT_EQ(c->m_ValueArray[i].m_ID, 0u);
    }
    EXPECT_EQ(ValueConstant().m_Type, 10u);

    const ValueArray* v = Values(c);
    EXPECT_EQ(v->m_FloatCount, 2u);
    EXPECT_EQ(v->m_BoolCount, 2u);
    EXPECT_EQ(v->m_PositionCount, 1u);
    EXPECT_EQ(v->m_IntCount, 1u);
    EXPECT_EQ(v->m_QuaternionCount, 0u);
    // A kind with no entries has a null array, not an empty allocation.
    EXPECT_TRUE(v->m_QuaternionValues.IsNull());
    EXPECT_EQ(v->m_PositionValues[0], float4(0, 0, 0, 0));

    const ValueArray* transforms = Values(Constant({kQuaternionType, kScaleType, kQuaternionType}));
    ASSERT_EQ(transforms->m_QuaternionCount, 2u);
    // Quaternions start as the identity and scales as one, so an unwritten transform changes
    // nothing.
    EXPECT_EQ(transforms->m_QuaternionValues[1], float4(0, 0, 0, 1));
    EXPECT_EQ(transforms->m_ScaleValues[0], float4(1, 1, 1, 1));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(transforms->m_QuaternionValues.Get()) % 16, 0u);

    const ValueArrayConstant* empty = Constant({});
    EXPECT_EQ(empty->m_Count, 0u);
    EXPECT_TRUE(empty->m_ValueArray.IsNull());

    // Constants made outside the Constant helper must be added to the list by hand, or TearDown
    // would not free them.
    ValueArrayConstant* uniform = constants.emplace_back(CreateUniformValueArrayConstant(kScaleType, 3, allocator));
    EXPECT_EQ(uniform->m_ValueArray[2].m_Type, uint32_t(kScaleType));
    EXPECT_EQ(uniform->m_ValueArray[2].m_Index, 2u);
    ValueArrayConstant* clone = constants.emplace_back(CloneValueArrayConstant(c, 3, allocator));
    EXPECT_EQ(clone->m_Count, 3u);
    // A clone keeps the copied indices: entry 2 of c is its second float, hence 1.
    EXPECT_EQ(clone->m_ValueArray[2].m_Index, 1u);
    ValueArrayConstant* tooMany = constants.emplace_back(CloneValueArrayConstant(uniform, 50, allocator));
    EXPECT_EQ(tooMany->m_Count, 3u); // never more than the source holds
}

TEST_F(ValueArrayTest, FindValueIndexGivesTheFirstMatchOrMinusOne)
{
    const ValueArrayConstant* c = Constant({kFloatType, kFloatType, kIntType}, {7, 9, 9});
    // Id 9 belongs to entries 1 and 2, and the lower one wins.
    EXPECT_EQ(FindValueIndex(c, 9), 1);
    EXPECT_EQ(FindValueIndex(c, 7), 0);
    EXPECT_EQ(FindValueIndex(c, 8), -1);
    EXPECT_EQ(FindValueIndex(nullptr, 7), -1);
}

TEST_F(ValueArrayTest, WholeAndMaskedCopies)
{
    ValueArray* big = Values(Constant({kFloatType, kFloatType, kFloatType, kPositionType, kBoolType}));
    ValueArray* small = Values(Constant({kFloatType, kPositionType, kPositionType}));
    for (uint32_t i = 0; i < 3; ++i)
        big->m_FloatValues[i] = float(i + 1);
    big->m_PositionValues[0] = float4(1, 2, 3, 4);
    big->m_BoolValues[0] = true;
    // The floats copy min(3, 1) = 1 element and the positions min(1, 2) = 1, so the second
    // position of small keeps its default.
    CopyValueArray(big, small); // the common prefix of each kind
    EXPECT_EQ(small->m_FloatValues[0], 1.0f);
    EXPECT_EQ(small->m_PositionValues[0], float4(1, 2, 3, 4));
    EXPECT_EQ(small->m_PositionValues[1], float4(0, 0, 0, 0));
    small->m_FloatValues[0] = 50;
    // In the other direction only float 0 and position 0 are shared. The remaining floats stay,
    // and so does the boolean, because small has none.
    CopyValueArray(small, big);
    EXPECT_EQ(big->m_FloatValues[0], 50.0f);
    EXPECT_EQ(big->m_FloatValues[1], 2.0f);
    EXPECT_TRUE(big->m_BoolValues[0]);

    const ValueArrayConstant* c = Constant({kFloatType, kFloatType, kQuaternionType, kIntType, kBoolType});
    ValueArray* from = Values(c);
    ValueArray* to = Values(c);
    from->m_FloatValues[0] = 5, from->m_FloatValues[1] = 6;
    from->m_QuaternionValues[0] = float4(1, 0, 0, 0);
    from->m_IntValues[0] = 4;
    from->m_BoolValues[0] = true;
    // A new mask has all flags off and one flag per int, float, position, quaternion and scale
    // entry; the boolean entry of c gets none.
    ValueArrayMask* mask = Mask(c);
    EXPECT_EQ(mask->m_BoolCount, 0u);
    EXPECT_EQ(mask->m_FloatCount, 2u);
    mask->m_FloatValues[1] = 1;
    mask->m_QuaternionValues[0] = 1;
    // Only float 1 and the quaternion are flagged, so float 0 and the int keep their defaults in
    // the destination.
    CopyValueArrayMasked(from, to, mask);
    EXPECT_EQ(to->m_FloatValues[0], 0.0f);
    EXPECT_EQ(to->m_FloatValues[1], 6.0f);
    EXPECT_EQ(to->m_QuaternionValues[0], float4(1, 0, 0, 0));
    EXPECT_EQ(to->m_IntValues[0], 0);
    EXPECT_FALSE(to->m_BoolValues[0]); // masks carry no boolean flags

    // A mask of a smaller constant covers only its own flags; nothing beyond them is read.
    ValueArrayMask* shortMask = Mask(Constant({kFloatType}));
    // The one flag reaches float 0 alone, which now takes the 5 that the first masked copy left
    // out.
    SetValueArrayMask(shortMask, 1);
    CopyValueArrayMasked(from, to, shortMask);
    EXPECT_EQ(to->m_FloatValues[0], 5.0f);
}

TEST_F(ValueArrayTest, MapCopiesCopyOnlyMatchingTypesAndSkipEntriesThatDoNotFit)
{
    const ValueArrayConstant* sc = Constant({kFloatType, kPositionType, kFloatType, kTriggerType});
    // Entries 1 and 2 are floats 0 and 1 of the destination; entry 0 is its only position.
    const ValueArrayConstant* dc = Constant({kPositionType, kFloatType, kFloatType, kTriggerType, kIntType});
    ValueArray* s = Values(sc);
    s->m_FloatValues[0] = 1, s->m_FloatValues[1] = 2;
    s->m_PositionValues[0] = float4(7, 8, 9, 0);
    s->m_BoolValues[0] = true;

    struct Case
    {
        const char* what;
        // map[d] names the source entry for destination entry d, so each map needs five elements,
        // one per entry of dc.
        std::vector<int32_t> map; // per destination entry
        float float0, float1;
        float4 position;
        bool trigger;
    };
    // In the first case destination entry 1 (float 0) takes source entry 2, worth 2, and entry 2
    // (float 1) takes source entry 0, worth 1, so the floats arrive swapped. In the last case 40
    // is past the four source entries, and the int entry refuses the trigger it is paired with.
    const Case cases[] = {
        {"each to its kind", {1, 2, 0, 3, -1}, 2, 1, {7, 8, 9, 0}, true},
        {"minus one copies nothing", {-1, -1, -1, -1, -1}, 0, 0, {0, 0, 0, 0}, false},
        {"a float paired with a position copies nothing", {0, 1, -1, -1, -1}, 0, 0, {0, 0, 0, 0}, false},
        {"an entry past the source constant is skipped", {-1, 40, 2, -1, 3}, 0, 2, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        // A fresh destination for each case makes anything not copied show up as its default.
        ValueArray* d = Values(dc);
        CopyValuesByDestinationMap(sc, s, dc, d, c.map.data());
        EXPECT_EQ(d->m_FloatValues[0], c.float0) << c.what;
        EXPECT_EQ(d->m_FloatValues[1], c.float1) << c.what;
        EXPECT_EQ(d->m_PositionValues[0], c.position) << c.what;
        EXPECT_EQ(d->m_BoolValues[0], c.trigger) << c.what;
    }

    // From the source side: source entry s goes to destination entry map[s].
    ValueArray* d = Values(dc);
    // Source entry 0 goes to destination entry 2, which is float 1. Entry 2 is sent to 99, past
    // the five destination entries, so float 0 stays zero.
    const std::vector<int32_t> bySource = {2, 0, 99, 3};
    CopyValuesBySourceMap(sc, s, dc, d, bySource.data());
    EXPECT_EQ(d->m_FloatValues[1], 1.0f);
    EXPECT_EQ(d->m_FloatValues[0], 0.0f);
    EXPECT_EQ(d->m_PositionValues[0], float4(7, 8, 9, 0));
    EXPECT_TRUE(d->m_BoolValues[0]);

    // A constant whose index points past the arrays it describes is skipped, not followed.
    ValueArrayConstant* broken = Constant({kFloatType, kFloatType});
    // The index is changed before the values are created, but array sizes come from the types
    // alone. The target therefore still has two floats, and slot 12 is out of range.
    broken->m_ValueArray[1].m_Index = 12;
    ValueArray* target = Values(broken);
    const std::vector<int32_t> map = {0, 2};
    CopyValuesByDestinationMap(sc, s, broken, target, map.data());
    EXPECT_EQ(target->m_FloatValues[0], 1.0f);
}

TEST_F(ValueArrayTest, MaskOperations)
{
    const ValueArrayConstant* c = Constant({kFloatType, kFloatType, kIntType, kScaleType, kBoolType});
    ValueArrayMask* a = Mask(c);
    ValueArrayMask* b = Mask(c);
    a->m_FloatValues[0] = 1;
    b->m_FloatValues[1] = 1;
    b->m_ScaleValues[0] = 1;
    // The union has both floats and the scale on and the int off, so inverting it leaves only the
    // int on.
    OrValueArrayMask(a, b);
    InvertValueArrayMask(a); // the complement of the union
    EXPECT_EQ(a->m_FloatValues[0], 0);
    EXPECT_EQ(a->m_FloatValues[1], 0);
    EXPECT_EQ(a->m_ScaleValues[0], 0);
    EXPECT_EQ(a->m_IntValues[0], 1);

    AndValueArrayMask(a, b); // int on in a, off in b
    EXPECT_EQ(a->m_IntValues[0], 0);
    // With every flag of a on, the intersection equals b: float 1 and the scale.
    SetValueArrayMask(a, 1);
    AndValueArrayMask(a, b);
    EXPECT_EQ(a->m_FloatValues[0], 0);
    EXPECT_EQ(a->m_FloatValues[1], 1);
    // The copy overwrites flags in both directions, off as well as on.
    CopyValueArrayMask(a, b);
    EXPECT_EQ(a->m_IntValues[0], 0);
    EXPECT_EQ(a->m_ScaleValues[0], 1);
    EXPECT_EQ(a->m_BoolCount, 0u);
}
