// Controller constants made from parts: the leaf index offsets over layers (a running count that
// layers share, a shared state machine, a layer whose indices miss), layer and skeleton-mask
// defaults and stored form, creation and destruction, and the renamed layer fields.
#include <gtest/gtest.h>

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

TEST(ControllerConstant, LeafOffsetsRunOnAcrossLayers)
{
    TrackingAllocator allocator;
    ControllerConstant* constant = BuildController(MakeLayeredControllerDesc(2, 2, 3), allocator);
    ASSERT_EQ(constant->m_LayerCount, 2u);
    ASSERT_EQ(constant->m_StateMachineCount, 2u);
    EXPECT_EQ(LayerOffsets(*constant, 0), (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(LayerOffsets(*constant, 1), (std::vector<uint32_t>{6, 9}));
    EXPECT_EQ(ComputeLeafIndexOffsets(*constant), 12u);
    DestroyBuiltController(constant, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

TEST(ControllerConstant, ASharedMachineKeepsTheLaterLayersOffsetsAndAnEmptyMachineAddsNothing)
{
    TrackingAllocator allocator;
    ControllerDesc desc = MakeLayeredControllerDesc(2, 2, 2);
    // Machine 2 has no states; layer 1 plays it between two layers of machine 0 (motion set 0),
    // and a synced layer plays machine 0's second motion set.
    desc.stateMachines.push_back(StateMachineDesc{});
    for (StateDesc& state : desc.stateMachines[0].states)
        state.motions.push_back(MotionDesc::Clip(555));
    desc.stateMachines[0].motionSetCount = 2;
    desc.layers = {LayerDesc{0, 0}, LayerDesc{2, 0}, LayerDesc{1, 0}, LayerDesc{0, 0}, LayerDesc{0, 1}};
    ControllerConstant* constant = BuildController(desc, allocator);
    // Layer 0 numbers machine 0 with 0, 2; layer 2 machine 1 with 4, 6; layer 3 machine 0 again
    // with 8, 10 (overwriting); the synced layer numbers motion set 1 with 12, 13.
    EXPECT_EQ(LayerOffsets(*constant, 0), (std::vector<uint32_t>{8, 10}));
    EXPECT_EQ(LayerOffsets(*constant, 2), (std::vector<uint32_t>{4, 6}));
    EXPECT_EQ(LayerOffsets(*constant, 4), (std::vector<uint32_t>{12, 13}));
    DestroyBuiltController(constant, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

TEST(ControllerConstant, LayersWhoseIndicesMissAreReportedAndSkipped)
{
    TrackingAllocator allocator;
    ControllerDesc desc = MakeLayeredControllerDesc(1, 2, 3);
    desc.layers = {LayerDesc{4, 0}, LayerDesc{0, 3}, LayerDesc{0, 0}};
    CapturedReports reports;
    ControllerConstant* constant = BuildController(desc, allocator);
    EXPECT_TRUE(reports.Contains("layer 0 plays state machine 4 of 1")) << reports.Text();
    EXPECT_TRUE(reports.Contains("layer 1 plays motion set 3, but state 0")) << reports.Text();
    EXPECT_EQ(LayerOffsets(*constant, 2), (std::vector<uint32_t>{0, 3}));
    DestroyBuiltController(constant, allocator);
}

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

    const size_t before = allocator.LiveCount();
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
    DestroyControllerConstant(nullptr, allocator);
    DestroySkeletonMask(nullptr, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);

    // The built controller's parameters and defaults.
    ControllerDesc desc = MakeLayeredControllerDesc(1, 1, 1);
    desc.parameters[0].defaultFloat = 1.5f;
    desc.parameters[2].defaultInt = 4;
    ControllerConstant* built = BuildController(desc, allocator);
    const int32_t speed = FindValueIndex(built->m_Values.Get(), NameID("Speed"));
    ASSERT_GE(speed, 0);
    EXPECT_EQ(built->m_DefaultValues->m_FloatValues[built->m_Values->m_ValueArray[speed].m_Index], 1.5f);
    EXPECT_EQ(built->m_DefaultValues->m_IntValues[0], 4);
    DestroyBuiltController(built, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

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
    EXPECT_EQ(ConstantWord(bytes, 16), 0);
    EXPECT_EQ(ConstantWord(bytes, 24), 1);

    LayerConstant read;
    ReadConstantBytes(read, bytes, &allocator);
    EXPECT_EQ(read.m_StateMachineIndex, 3u);
    EXPECT_TRUE(read.m_BodyMask.Test(40));
    EXPECT_EQ(read.m_LayerBlendingMode, kLayerBlendingAdditive);
    EXPECT_TRUE(read.m_IKPass);
    ASSERT_NE(read.m_SkeletonMask.Get(), nullptr);
    EXPECT_EQ(read.m_SkeletonMask->m_Count, 0u);

    const uint32_t hashes[] = {7, 8};
    const float weights[] = {1.0f, 0.25f};
    read.m_SkeletonMask = CreateSkeletonMask(hashes, weights, 2, allocator);
    LayerConstant again;
    ReadConstantBytes(again, WriteConstantBytes(read), &allocator);
    ASSERT_EQ(again.m_SkeletonMask->m_Count, 2u);
    EXPECT_EQ(again.m_SkeletonMask->m_Data[1].m_PathHash, 8u);
    EXPECT_EQ(again.m_SkeletonMask->m_Data[1].m_Weight, 0.25f);

    TypeTree tree;
    BuildRecordTypeTree(*layer, "data", tree);
    EXPECT_NE(FindTypeTreeByPath(tree, "(int&)m_LayerBlendingMode"), nullptr);
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_BodyMask")->m_TypeName, "HumanPoseMask");
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_SkeletonMask.data.m_Data.Array.data")->m_TypeName, "SkeletonMaskElement");
    EXPECT_NE(FindTypeTreeByPath(tree, "m_SyncedLayerAffectsTiming")->m_MetaFlags & kMetaAlignAfter, 0u);
    DestroyLayerConstant(layer, allocator);
}

TEST(ControllerConstant, OlderFilesLayerFieldsAreRegisteredAsRenamed)
{
    ASSERT_TRUE(NameConversionRegistryExists());
    RegisterControllerConstantRenames();
    const NameConversionOldNames* count = GetFieldNameConversions("ControllerConstant", "m_LayerCount");
    const NameConversionOldNames* array = GetFieldNameConversions("ControllerConstant", "m_LayerArray");
    ASSERT_NE(count, nullptr);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(count->count("m_HumanLayerCount"), 1u);
    EXPECT_EQ(array->count("m_HumanLayerArray"), 1u);
}
} // namespace controller_constant_tests
