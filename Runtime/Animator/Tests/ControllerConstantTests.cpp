// Controller constants made from parts: the leaf index offsets over layers (a running count that
// layers share, a shared state machine, a layer whose indices miss), layer and skeleton-mask
// defaults and stored form, creation and destruction, and the renamed layer fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/Animator/Tests/ConstantRecordTestSupport.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

namespace controller_constant_tests
{
using namespace tarvok;
using namespace constant_test;
using namespace tarvok::builder;

namespace
{
// Reads back the offsets that the build stored in the states' leaf infos, in state order, for the
// motion set this layer plays. The layer must exist and both its indices must be in range, since
// nothing here checks them; tests that build layers with bad indices ask for the good ones.
std::vector<uint32_t> LayerOffsets(const ControllerConstant& constant, uint32_t layerIndex)
{
    std::vector<uint32_t> offsets;
    const LayerConstant* layer = constant.GetLayer(layerIndex);
    const StateMachineConstant* machine = constant.GetStateMachine(layer->m_StateMachineIndex);
    for (uint32_t s = 0; s < machine->m_StateConstantCount; ++s)
        offsets.push_back(machine->GetState(s)->m_LeafInfoArray[layer->m_StateMachineMotionSetIndex].m_IndexOffset);
    return offsets;
}
} // namespace

// The running count grows by a state's leaf count. With 3 leaves per state, layer 0 gives its two
// states 0 and 3, and layer 1 carries on at 6 and 9.
TEST(ControllerConstant, LeafOffsetsRunOnAcrossLayers)
{
    TrackingAllocator allocator;
    ControllerConstant* constant = BuildController(MakeLayeredControllerDesc(2, 2, 3), allocator);
    ASSERT_EQ(constant->m_LayerCount, 2u);
    ASSERT_EQ(constant->m_StateMachineCount, 2u);
    EXPECT_EQ(LayerOffsets(*constant, 0), (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(LayerOffsets(*constant, 1), (std::vector<uint32_t>{6, 9}));
    // Numbering a built constant once more returns the total number of leaves: 2 layers × 2 states
    // × 3 leaves = 12.
    EXPECT_EQ(ComputeLeafIndexOffsets(*constant), 12u);
    DestroyBuiltController(constant, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

// Offsets live in the state machine and not in the layer, so two layers that play the same machine
// and motion set share one stored set of numbers, and the later layer's numbering is what remains.
TEST(ControllerConstant, ASharedMachineKeepsTheLaterLayersOffsetsAndAnEmptyMachineAddsNothing)
{
    TrackingAllocator allocator;
    ControllerDesc desc = MakeLayeredControllerDesc(2, 2, 2);
    // Machine 2 has no states; layer 1 plays it between two layers of machine 0 (motion set 0),
    // and a synced layer plays machine 0's second motion set.
    desc.stateMachines.push_back(StateMachineDesc{});
    // The added clip gives machine 0's states a second motion set with a single leaf, against two
    // leaves in the first set. That is why the synced layer's offsets step by one and the others
    // by two.
    for (StateDesc& state : desc.stateMachines[0].states)
        state.motions.push_back(MotionDesc::Clip(555));
    desc.stateMachines[0].motionSetCount = 2;
    desc.layers = {LayerDesc{0, 0}, LayerDesc{2, 0}, LayerDesc{1, 0}, LayerDesc{0, 0}, LayerDesc{0, 1}};
    ControllerConstant* constant = BuildController(desc, allocator);
    // Layer 0 numbers machine 0 with 0, 2; layer 2 machine 1 with 4, 6; layer 3 machine 0 again
    // with 8, 10 (overwriting); the synced layer numbers motion set 1 with 12, 13.
    EXPECT_EQ(LayerOffsets(*constant, 0), (std::vector<uint32_t>{8, 10}));
    // Layer 2 starts at 4, straight after layer 0's four leaves, which shows that the empty
    // machine of layer 1 moved the count by nothing.
    EXPECT_EQ(LayerOffsets(*constant, 2), (std::vector<uint32_t>{4, 6}));
    EXPECT_EQ(LayerOffsets(*constant, 4), (std::vector<uint32_t>{12, 13}));
    DestroyBuiltController(constant, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

// A layer that misses must not use up any numbers, or the leaves of the good layers after it would
// shift.
TEST(ControllerConstant, LayersWhoseIndicesMissAreReportedAndSkipped)
{
    TrackingAllocator allocator;
    ControllerDesc desc = MakeLayeredControllerDesc(1, 2, 3);
    // The build sees one machine with one motion set, so the first layer misses on the machine,
    // the second on the motion set, and the third is good.
    desc.layers = {LayerDesc{4, 0}, LayerDesc{0, 3}, LayerDesc{0, 0}};
    // The capture has to be in place before the build, because the reports are raised while the
    // constant is being made.
    CapturedReports reports;
    ControllerConstant* constant = BuildController(desc, allocator);
    EXPECT_TRUE(reports.Contains("layer 0 plays state machine 4 of 1")) << reports.Text();
    EXPECT_TRUE(reports.Contains("layer 1 plays motion set 3, but state 0")) << reports.Text();
    // Layer 2 is the first one that resolves, so its numbering starts at 0 as if the two before it
    // were absent.
    EXPECT_EQ(LayerOffsets(*constant, 2), (std::vector<uint32_t>{0, 3}));
    DestroyBuiltController(constant, allocator);
}

// The controller constant links to layers it is handed but does not own them: whoever created a
// layer destroys it. The live counts around the create and destroy calls check this.
TEST(ControllerConstant, CreationLinksThePartsAndDestructionFreesOnlyWhatItMade)
{
    TrackingAllocator allocator;
    LayerConstant* layer = CreateLayerConstant(1, 2, allocator);
    EXPECT_EQ(layer->m_StateMachineIndex, 1u);
    EXPECT_EQ(layer->m_StateMachineMotionSetIndex, 2u);
    EXPECT_EQ(layer->m_BodyMask, HumanPoseMask{});
    EXPECT_TRUE(layer->m_SkeletonMask.IsNull());
    EXPECT_EQ(layer->m_LayerBlendingMode, kLayerBlendingOverride);
    EXPECT_TRUE(layer->m_IKPass);
    EXPECT_FALSE(layer->m_SyncedLayerAffectsTiming);

    // Counted after the layer was made, so that a controller destroy which also freed the layer
    // would end up below this number and fail.
    const size_t before = allocator.LiveCount();
    // A null link is allowed in the layer array. It still counts as a layer, and GetLayer returns
    // null for it.
    LayerConstant* layers[] = {layer, nullptr};
    ControllerConstant* constant = CreateControllerConstant(2, layers, 0, nullptr, nullptr, nullptr, allocator);
    EXPECT_EQ(constant->m_LayerCount, 2u);
    EXPECT_EQ(constant->GetLayer(0), layer);
    EXPECT_EQ(constant->GetLayer(1), nullptr);
    EXPECT_EQ(constant->m_StateMachineCount, 0u);
    EXPECT_TRUE(constant->m_StateMachineArray.IsNull());
    EXPECT_TRUE(constant->m_Values.IsNull());
    DestroyControllerConstant(constant, allocator);
    EXPECT_EQ(allocator.LiveCount(), before);
    DestroyLayerConstant(layer, allocator);
    // Destroying null must do nothing; the live count of 0 that follows covers these calls too.
    DestroyControllerConstant(nullptr, allocator);
    DestroySkeletonMask(nullptr, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);

    // The built controller's parameters and defaults.
    ControllerDesc desc = MakeLayeredControllerDesc(1, 1, 1);
    desc.parameters[0].defaultFloat = 1.5f;
    desc.parameters[2].defaultInt = 4;
    ControllerConstant* built = BuildController(desc, allocator);
    // The search gives a signed index that is negative when the name is missing, so it is checked
    // before it is used as a subscript.
    const int32_t speed = FindValueIndex(built->m_Values.Get(), NameID("Speed"));
    ASSERT_GE(speed, 0);
    // A parameter's value takes two steps to reach: the name gives an entry of m_ValueArray, and
    // that entry's m_Index is the position within the array of its own type, not within the
    // parameter list.
    EXPECT_EQ(built->m_DefaultValues->m_FloatValues[built->m_Values->m_ValueArray[speed].m_Index], 1.5f);
    EXPECT_EQ(built->m_DefaultValues->m_IntValues[0], 4);
    DestroyBuiltController(built, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

// The loop runs over the full 64 bits of the mask's two words, so it also proves that bits 59 to
// 63 stay clear.
TEST(ControllerConstant, FullBodyMaskSetsBitsUpTo58)
{
    HumanPoseMask mask;
    InitFullBodyMask(mask);
    for (uint32_t bit = 0; bit < 64; ++bit)
        EXPECT_EQ(mask.Test(bit), bit <= 58) << bit;
}

TEST(ControllerConstant, ALayerStoresItsFieldsAndAMissingSkeletonMaskAsAnEmptyOne)
{
    TrackingAllocator allocator;
    LayerConstant* layer = CreateLayerConstant(3, 1, allocator);
    layer->m_LayerBlendingMode = kLayerBlendingAdditive;
    layer->m_DefaultWeight = 0.5f;
    layer->m_BodyMask.Set(40);
    const dynamic_array<uint8_t> bytes = WriteConstantBytes(*layer);
    // Two indices, the mask's two words, the skeleton mask's empty array, binding, blending mode,
    // weight, the two flags and their padding.
    ASSERT_EQ(bytes.size(), 36u);
    // Byte 16 follows four words (two indices, two mask words) and holds the skeleton mask's
    // element count, written as 0 although the layer has no mask at all.
    EXPECT_EQ(ConstantWord(bytes, 16), 0);
    // Byte 24 is the seventh word, the blending mode; the additive mode is stored as 1.
    EXPECT_EQ(ConstantWord(bytes, 24), 1);

    // The records that the read makes come from the tracking allocator, which outlives this layer
    // and frees whatever is still live in its destructor. That is why this test makes no live
    // count check at its end.
    LayerConstant read;
    ReadConstantBytes(read, bytes, &allocator);
    EXPECT_EQ(read.m_StateMachineIndex, 3u);
    EXPECT_TRUE(read.m_BodyMask.Test(40));
    EXPECT_EQ(read.m_LayerBlendingMode, kLayerBlendingAdditive);
    EXPECT_TRUE(read.m_IKPass);
    // A missing mask does not survive a round trip as null: it comes back as a mask with no
    // elements, so code that handles a read layer has to test the count and not just the pointer.
    ASSERT_NE(read.m_SkeletonMask.Get(), nullptr);
    EXPECT_EQ(read.m_SkeletonMask->m_Count, 0u);

    const uint32_t hashes[] = {7, 8};
    const float weights[] = {1.0f, 0.25f};
    // Replaces the empty mask that the read made, so that the second round trip covers stored
    // elements as well.
    read.m_SkeletonMask = CreateSkeletonMask(hashes, weights, 2, allocator);
    LayerConstant again;
    ReadConstantBytes(again, WriteConstantBytes(read), &allocator);
    ASSERT_EQ(again.m_SkeletonMask->m_Count, 2u);
    EXPECT_EQ(again.m_SkeletonMask->m_Data[1].m_PathHash, 8u);
    EXPECT_EQ(again.m_SkeletonMask->m_Data[1].m_Weight, 0.25f);

    TypeTree tree;
    BuildRecordTypeTree(*layer, "data", tree);
    // The stored name of this field includes the cast text, so a lookup by the plain member name
    // would not match it.
    EXPECT_NE(FindTypeTreeByPath(tree, "(int&)m_LayerBlendingMode"), nullptr);
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_BodyMask")->m_TypeName, "HumanPoseMask");
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_SkeletonMask.data.m_Data.Array.data")->m_TypeName, "SkeletonMaskElement");
    // The alignment flag sits on the last of the two booleans: they end at byte 34 and the flag
    // pads the layer to 36.
    EXPECT_NE(FindTypeTreeByPath(tree, "m_SyncedLayerAffectsTiming")->m_MetaFlags & kMetaAlignAfter, 0u);
    DestroyLayerConstant(layer, allocator);
}

// Null parameter and default-value links are written as empty records, so a read constant has
// both, and callers can follow the links without a null check.
TEST(ControllerConstant, AConstantWrittenEmptyReadsBackWithDefaultMadeRecords)
{
    TrackingAllocator allocator;
    ControllerConstant empty;
    const dynamic_array<uint8_t> bytes = WriteConstantBytes(empty);
    // Two empty vectors, an empty ValueArrayConstant and an empty ValueArray (six vectors).
    ASSERT_EQ(bytes.size(), 4u * 9);
    ControllerConstant read;
    // Comparing the consumed bytes with the stored size shows that the read stops exactly at the
    // end, with no field skipped or read twice.
    EXPECT_EQ(ReadConstantBytes(read, bytes, &allocator), bytes.size());
    EXPECT_EQ(read.m_LayerCount + read.m_StateMachineCount, 0u);
    ASSERT_NE(read.m_Values.Get(), nullptr);
    ASSERT_NE(read.m_DefaultValues.Get(), nullptr);
    EXPECT_EQ(read.m_Values->m_Count, 0u);
    EXPECT_EQ(read.m_DefaultValues->m_FloatCount, 0u);
}

TEST(ControllerConstant, ABuiltControllerComesBackAsWrittenAndAMissingLayerGetsTheDefaults)
{
    TrackingAllocator allocator;
    ControllerDesc desc = MakeLayeredControllerDesc(2, 2, 3);
    desc.parameters[1].defaultBool = true;
    desc.layers[1].maskedPaths = {"Hips", "Hips/Spine"};
    ControllerConstant* constant = BuildController(desc, allocator);
    const dynamic_array<uint8_t> bytes = WriteConstantBytes(*constant);
    ControllerConstant read;
    CapturedReports reports;
    EXPECT_EQ(ReadConstantBytes(read, bytes, &allocator), bytes.size());
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    const dynamic_array<uint8_t> again = WriteConstantBytes(read);
    // The sizes must match before the bytes are compared, as memcmp would otherwise run past the
    // shorter buffer.
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(LayerOffsets(read, 1), (std::vector<uint32_t>{6, 9}));
    EXPECT_EQ(read.GetLayer(1)->m_SkeletonMask->m_Data[1].m_PathHash, NameID("Hips/Spine"));
    EXPECT_TRUE(read.m_DefaultValues->m_BoolValues[0]);

    TypeTree tree;
    BuildRecordTypeTree(read, "m_Controller", tree);
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_LayerArray.Array.data.data")->m_TypeName, "LayerConstant");
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Values.data")->m_TypeName, "ValueArrayConstant");
    EXPECT_NE(FindTypeTreeByPath(tree, "m_DefaultValues.data.m_BoolValues")->m_MetaFlags & kMetaAlignAfter, 0u);
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_DefaultValues.data.m_ScaleValues.Array.data")->m_TypeName, "float4");

    // The second layer's link missing: it is written and read as a new layer.
    LayerConstant* second = constant->m_LayerArray[1].Get();
    // Only the link is cleared. The layer itself stays allocated, held by the pointer saved above.
    constant->m_LayerArray[1].Reset();
    ControllerConstant withMissing;
    ReadConstantBytes(withMissing, WriteConstantBytes(*constant), &allocator);
    ASSERT_EQ(withMissing.m_LayerCount, 2u);
    const LayerConstant* made = withMissing.GetLayer(1);
    // The layer that was unlinked played machine 1, so an index of 0 shows that the stored layer
    // was made from defaults and not copied from the old one.
    EXPECT_EQ(made->m_StateMachineIndex, 0u);
    EXPECT_TRUE(made->m_IKPass);
    EXPECT_EQ(made->m_BodyMask, HumanPoseMask{});
    EXPECT_EQ(made->m_SkeletonMask->m_Count, 0u);
    // The link goes back before the destroy, which reaches the layers through the constant and
    // would otherwise leave this one allocated.
    constant->m_LayerArray[1] = second;
    DestroyBuiltController(constant, allocator);
}

// Triggers share the boolean array, so two booleans and a trigger give three one-byte values,
// which need one byte of padding before the next count.
TEST(ControllerConstant, ThreeStoredBooleansArePaddedBeforeTheIntegers)
{
    TrackingAllocator allocator;
    const uint32_t types[] = {kBoolType, kBoolType, kTriggerType, kIntType};
    ValueArrayConstant* constant = CreateValueArrayConstant(types, 4, allocator);
    ValueArray* values = CreateValueArray(constant, allocator);
    values->m_BoolValues[1] = true;
    values->m_IntValues[0] = -7;
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    {
        MemoryCacheWriter cacher(bytes);
        BinaryWriteTransfer transfer(0);
        transfer.GetCachedWriter().InitWrite(cacher);
        transfer.Transfer(*values, "m_DefaultValues");
        ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    }
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(ConstantWord(bytes, 0), 3);
    // Weights the three bytes by 1, 2 and 4 to check them together: 0 + 2 × 1 + 0 = 2 means that
    // just the second value is set.
    EXPECT_EQ(bytes[4] + 2 * bytes[5] + 4 * bytes[6], 2);
    EXPECT_EQ(bytes[7], 0);
    // The integer count starts at byte 8, after the 4-byte count, three value bytes and the
    // padding byte. Without the padding it would start at byte 7 and this word would be read
    // wrongly.
    EXPECT_EQ(ConstantWord(bytes, 8), 1);
    EXPECT_EQ(ConstantWord(bytes, 12), -7);
    DestroyValueArray(values, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

TEST(ControllerConstant, StoredLayersThatNameNoStateMachineOrMotionSetAreRemoved)
{
    struct Case
    {
        const char* name;
        size_t word; // of the second layer, after the layer count and the first layer
        int32_t value;
        const char* report;
    };
    // The stream starts with the layer count, then each layer (nine words, or ten with a bound
    // skeleton mask): state-machine index, motion-set index, ...
    const Case cases[] = {
        {"state machine index past the machines", 0, 5, "plays state machine 5, which the controller (2 state machines)"},
        {"motion set past the machine's", 1, 2, "plays motion set 2 of a state machine with 1 motion sets"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TrackingAllocator allocator;
        ControllerConstant* constant = BuildController(MakeLayeredControllerDesc(2, 2, 3), allocator);
        dynamic_array<uint8_t> bytes = WriteConstantBytes(*constant);
        // Skips the layer count (4 bytes) and the first layer (36 bytes), so word 0 of the second
        // layer is at byte 40 and word 1 at byte 44. This holds because the first layer has no
        // skeleton mask.
        const size_t at = 4 + 9 * 4 + 4 * c.word;
        ASSERT_EQ(ConstantWord(bytes, 4), 0);
        // Guards the offset arithmetic: unless the words hold the second layer's own indices,
        // machine 1 and motion set 0, the change below would damage some other field.
        ASSERT_EQ(ConstantWord(bytes, at), c.word == 0 ? 1 : 0);
        SetConstantWord(bytes, at, c.value);
        ControllerConstant read;
        CapturedReports reports;
        // The layer is removed without upsetting the stream: the read still consumes every byte,
        // so the state machines after the layers are read from the right place.
        EXPECT_EQ(ReadConstantBytes(read, bytes, &allocator), bytes.size());
        EXPECT_TRUE(reports.Contains(c.report)) << reports.Text();
        ASSERT_EQ(read.m_LayerCount, 1u);
        EXPECT_EQ(read.GetLayer(0)->m_StateMachineIndex, 0u);
        // Validating again finds nothing more to object to, so what the read leaves is already in
        // its final form.
        EXPECT_TRUE(ValidateControllerConstant(read));
        DestroyBuiltController(constant, allocator);
    }
}

// Every word of a real written constant, changed to each of a few values: the read keeps only what
// the evaluation can walk, and what it keeps writes back and reads again to the same bytes.
TEST(ControllerConstant, EveryChangedWordOfAWrittenConstantReadsIntoAWalkableConstant)
{
    TrackingAllocator builderAllocator;
    ControllerDesc desc = MakeLayeredControllerDesc(2, 2, 2);
    StateDesc strafe;
    strafe.name = "Strafe";
    // Adds a 2D blend tree, and below it a transition with exit-time and equality conditions, so
    // that the changed words also fall on these kinds of record.
    strafe.motions.push_back(MotionDesc::Blend2D(kBlendTreeFreeformCartesian2D, "Speed", "Mode",
                                                 {{1, 0, {0, 1}}, {2, 0, {1, 0}}, {3, 0, {-1, 0}}}));
    TransitionDesc exit;
    exit.conditions = {{kConditionModeExitTime, "", 0, 0.9f}, {kConditionModeEquals, "Mode", 2.0f, 0}};
    strafe.transitions.push_back(exit);
    desc.stateMachines[1].states.push_back(strafe);
    ControllerConstant* constant = BuildController(desc, builderAllocator);
    const dynamic_array<uint8_t> bytes = WriteConstantBytes(*constant);
    DestroyBuiltController(constant, builderAllocator);

    // Takes in the reports that the damaged reads raise. Their text is not checked, since what
    // matters here is the constant that comes out.
    CapturedReports reports;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
    {
        // As a count or index, 0 empties, 1 and 3 are small but often wrong, -1 becomes the
        // largest unsigned value and 0x7FFFFFFF is the largest signed one. In a float field the
        // last two are NaN patterns.
        for (const int32_t value : {0, 1, 3, -1, 0x7FFFFFFF})
        {
            SCOPED_TRACE("word " + std::to_string(at / 4) + " = " + std::to_string(value));
            dynamic_array<uint8_t> damaged = bytes;
            SetConstantWord(damaged, at, value);
            // A new allocator for each changed word frees the records of both reads at the end of
            // the round, so memory does not pile up over the loop.
            TrackingAllocator allocator;
            ControllerConstant read;
            // The consumed size is not checked, because a changed count can alter how much of the
            // stream is read.
            ReadConstantBytes(read, damaged, &allocator);
            ASSERT_TRUE(ValidateControllerConstant(read));
            for (uint32_t m = 0; m < read.m_StateMachineCount; ++m)
            {
                StateMachineConstant& machine = *read.m_StateMachineArray[m];
                ASSERT_TRUE(ValidateStateMachineConstant(machine));
                for (uint32_t st = 0; st < machine.m_StateConstantCount; ++st)
                {
                    const StateConstant& state = *machine.GetState(st);
                    // A motion set may have no blend tree, so null is skipped. The cast is needed
                    // because the validation takes a non-const reference while the state hands out
                    // a const tree.
                    for (uint32_t set = 0; set < state.m_LeafInfoCount; ++set)
                        if (const BlendTreeConstant* tree = state.GetBlendTree(set))
                            ASSERT_TRUE(ValidateBlendTreeConstant(const_cast<BlendTreeConstant&>(*tree)));
                    // The result is ignored: the call is there to walk the conditions and look up
                    // the parameters they name, which must not go out of range after any change.
                    for (uint32_t t = 0; t < state.m_TransitionConstantCount; ++t)
                        TransitionConditionsHold(*state.m_TransitionConstantArray[t], read.m_Values.Get(),
                                                 read.m_DefaultValues.Get(), 0.0f, 1.5f);
                }
            }
            // The second write is compared with the first and not with the damaged bytes, as the
            // read may have dropped or replaced parts. Comparing bytes instead of fields also
            // works for NaN values, which do not compare equal to themselves.
            const dynamic_array<uint8_t> written = WriteConstantBytes(read);
            ControllerConstant again;
            ReadConstantBytes(again, written, &allocator);
            const dynamic_array<uint8_t> rewritten = WriteConstantBytes(again);
            ASSERT_EQ(rewritten.size(), written.size());
            ASSERT_EQ(std::memcmp(rewritten.data(), written.data(), written.size()), 0);
        }
    }
}

TEST(ControllerConstant, OlderFilesLayerFieldsAreRegisteredAsRenamed)
{
    // The registry has to exist before the renames are registered, so a missing one ends the test
    // here.
    ASSERT_TRUE(NameConversionRegistryExists());
    RegisterControllerConstantRenames();
    // The lookup goes from the record type and the current field name to the set of old names,
    // which are the names an older file would carry.
    const NameConversionOldNames* count = GetFieldNameConversions("ControllerConstant", "m_LayerCount");
    const NameConversionOldNames* array = GetFieldNameConversions("ControllerConstant", "m_LayerArray");
    ASSERT_NE(count, nullptr);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(count->count("m_HumanLayerCount"), 1u);
    EXPECT_EQ(array->count("m_HumanLayerArray"), 1u);
}
} // namespace controller_constant_tests
