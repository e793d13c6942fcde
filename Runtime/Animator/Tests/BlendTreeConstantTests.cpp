// Blend-tree records: the stored form of a leaf (both data records, empty), the type tree (both
// data children "Blend2dDataConstant", version 2), round trips of 1D and 2D trees, damaged
// written trees (a changed child index, threshold count, neighbour or pair count) and the
// destroy functions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animator/BlendTreeConstant.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Animator/Tests/ConstantRecordTestSupport.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace blend_tree_record_tests
{
using namespace tarvok;
using namespace constant_test;
using builder::BlendChildDesc;
using builder::MotionDesc;

namespace
{
std::vector<BlendChildDesc> BlendTreeTestChildren(const std::vector<Vector2f>& positions)
{
    std::vector<BlendChildDesc> children;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        BlendChildDesc child;
        child.clipID = 100 + static_cast<uint32_t>(i);
        child.threshold = static_cast<float>(i);
        child.position = positions[i];
        children.push_back(child);
    }
    return children;
}

MotionDesc OneDimensionalMotion()
{
    return MotionDesc::Blend1D("Speed", BlendTreeTestChildren({{0, 0}, {0, 0}, {0, 0}}));
}

MotionDesc FreeformMotion(uint32_t blendType)
{
    return MotionDesc::Blend2D(blendType, "X", "Y", BlendTreeTestChildren({{0, 1}, {1, 0}, {-1, 0}}));
}

void ExpectWord(const dynamic_array<uint8_t>& bytes, size_t at, int32_t expected)
{
    ASSERT_LT(at + 4, bytes.size() + 1);
    EXPECT_EQ(ConstantWord(bytes, at), expected) << "at " << at;
}
} // namespace

TEST(BlendTreeRecords, ALeafStoresTwoEmptyDataRecordsAndReadsThemBack)
{
    TrackingAllocator allocator;
    BlendTreeNodeConstant* leaf = CreateBlendTreeLeafNodeConstant(77, 1.0f, allocator);
    ASSERT_TRUE(leaf->m_Blend1dData.IsNull());
    dynamic_array<uint8_t> bytes = WriteConstantBytes(*leaf);

    // type, two parameters, children (0), 1D record (one count), 2D record (five counts), clip id,
    // clip index, duration, cycle offset, mirror and its padding.
    ASSERT_EQ(bytes.size(), 60u);
    ExpectWord(bytes, 4, -1);
    ExpectWord(bytes, 8, -1);
    for (size_t at = 12; at < 40; at += 4)
        ExpectWord(bytes, at, 0);
    ExpectWord(bytes, 40, 77);
    ExpectWord(bytes, 44, -1);

    BlendTreeNodeConstant read;
    EXPECT_EQ(ReadConstantBytes(read, bytes, &allocator), bytes.size());
    ASSERT_NE(read.m_Blend1dData.Get(), nullptr);
    ASSERT_NE(read.m_Blend2dData.Get(), nullptr);
    EXPECT_EQ(read.m_Blend1dData->m_ChildCount, 0u);
    EXPECT_EQ(read.m_Blend2dData->m_ChildPositionCount + read.m_Blend2dData->m_ChildNeighborListCount, 0u);
    EXPECT_EQ(read.m_ClipID, 77u);
    EXPECT_EQ(read.m_Duration, 1.0f);
    EXPECT_TRUE(read.IsLeaf());
    DestroyBlendTreeNodeConstant(leaf, allocator);
}

TEST(BlendTreeRecords, TheTypeTreeNamesBothDataChildrenBlend2dDataConstant)
{
    BlendTreeNodeConstant node;
    TypeTree tree;
    BuildRecordTypeTree(node, "data", tree);
    EXPECT_EQ(tree.m_TypeName, "BlendTreeNodeConstant");
    EXPECT_EQ(tree.m_Version, 2);
    const TypeTree* oneD = FindTypeTreeByPath(tree, "m_Blend1dData.data");
    const TypeTree* twoD = FindTypeTreeByPath(tree, "m_Blend2dData.data");
    ASSERT_NE(oneD, nullptr);
    ASSERT_NE(twoD, nullptr);
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Blend1dData")->m_TypeName, "OffsetPtr");
    EXPECT_EQ(oneD->m_TypeName, "Blend2dDataConstant");
    EXPECT_EQ(twoD->m_TypeName, "Blend2dDataConstant");
    EXPECT_NE(FindTypeTreeByPath(*oneD, "m_ChildThresholdArray.Array.data"), nullptr);
    EXPECT_NE(FindTypeTreeByPath(*twoD, "m_ChildNeighborListArray.Array.data.m_NeighborArray"), nullptr);
    EXPECT_EQ(FindTypeTreeByPath(*twoD, "m_ChildPositionArray.Array.data")->m_TypeName, "Vector2f");
    const TypeTree* mirror = FindTypeTreeByPath(tree, "m_Mirror");
    ASSERT_NE(mirror, nullptr);
    EXPECT_NE(mirror->m_MetaFlags & kMetaAlignAfter, 0u);

    BlendTreeConstant blendTree;
    TypeTree treeOfTree;
    BuildRecordTypeTree(blendTree, "data", treeOfTree);
    const TypeTree* element = FindTypeTreeByPath(treeOfTree, "m_NodeArray.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_TypeName, "OffsetPtr");
    EXPECT_EQ(FindTypeTreeByPath(*element, "data")->m_Version, 2);
}

TEST(BlendTreeRecords, TreesOfEveryKindComeBackAsWritten)
{
    const MotionDesc motions[] = {MotionDesc::Clip(5), OneDimensionalMotion(),
                                  FreeformMotion(kBlendTreeSimpleDirectional2D),
                                  FreeformMotion(kBlendTreeFreeformDirectional2D),
                                  FreeformMotion(kBlendTreeFreeformCartesian2D)};
    for (const MotionDesc& motion : motions)
    {
        SCOPED_TRACE(motion.kind * 10 + motion.blendType);
        TrackingAllocator allocator;
        BlendTreeConstant* tree = builder::BuildBlendTree(motion, allocator);
        ASSERT_TRUE(ValidateBlendTreeConstant(*tree));
        const dynamic_array<uint8_t> bytes = WriteConstantBytes(*tree);

        BlendTreeConstant read;
        CapturedReports reports;
        EXPECT_EQ(ReadConstantBytes(read, bytes, &allocator), bytes.size());
        EXPECT_TRUE(reports.Empty()) << reports.Text();
        ASSERT_EQ(read.m_NodeCount, tree->m_NodeCount);
        const dynamic_array<uint8_t> again = WriteConstantBytes(read);
        ASSERT_EQ(again.size(), bytes.size());
        EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);

        const BlendTreeNodeConstant* root = read.GetNode(0);
        EXPECT_EQ(root->m_ChildCount, motion.children.size());
        if (motion.kind == MotionDesc::kBlend2D)
        {
            const Blend2dDataConstant& data = *root->m_Blend2dData;
            EXPECT_EQ(data.m_ChildPositionArray[2], Vector2f(-1, 0));
            if (motion.blendType != kBlendTreeSimpleDirectional2D)
            {
                EXPECT_EQ(data.m_ChildPairVectorCount, 9u);
                EXPECT_EQ(data.m_ChildNeighborListArray[1].m_Count, 2u);
                EXPECT_EQ(data.m_ChildNeighborListArray[1].m_NeighborArray[1], 2u);
            }
        }
        DestroyBlendTreeConstant(tree, allocator);
    }
}

TEST(BlendTreeRecords, TheBuilderPairDataPutsEachNeighbourBandAtZero)
{
    // With the input on child j, the band of child i towards j is 0 and the band at child i is 1,
    // for both freeform kinds as the evaluation computes them.
    TrackingAllocator allocator;
    const std::vector<Vector2f> positions = {{0, 1}, {1, 0}, {-1, 0}, {0, -2}};
    Blend2dDataConstant* cartesian = builder::BuildBlend2dData(kBlendTreeFreeformCartesian2D, positions, allocator);
    Blend2dDataConstant* directional = builder::BuildBlend2dData(kBlendTreeFreeformDirectional2D, positions, allocator);
    const uint32_t n = 4;
    for (uint32_t i = 0; i < n; ++i)
    {
        for (uint32_t j = 0; j < n; ++j)
        {
            if (i == j)
                continue;
            const Vector2f q = cartesian->m_ChildPairVectorArray[i + j * n];
            const float s = cartesian->m_ChildPairAvgMagInvArray[i + j * n];
            const Vector2f v(positions[j].x - positions[i].x, positions[j].y - positions[i].y);
            EXPECT_NEAR(1.0f - s * (v.x * q.x + v.y * q.y), 0.0f, 1e-6f);

            const Vector2f d = directional->m_ChildPairVectorArray[i + j * n];
            const float ds = directional->m_ChildPairAvgMagInvArray[i + j * n];
            const float m = directional->m_ChildMagnitudeArray[j] - directional->m_ChildMagnitudeArray[i];
            EXPECT_NEAR(1.0f - (d.x * d.x + m * ds * d.y) / (d.x * d.x + d.y * d.y), 0.0f, 1e-5f);
        }
    }
    DestroyBlend2dDataConstant(cartesian, allocator);
    DestroyBlend2dDataConstant(directional, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

TEST(BlendTreeRecords, DamagedWrittenTreesAreEmptiedWithAnError)
{
    struct Case
    {
        const char* name;
        MotionDesc motion;
        std::function<dynamic_array<uint8_t>(dynamic_array<uint8_t>)> damage;
    };
    // Offsets in a tree of a root and three leaves: 0 node count, root 4 type, 8/12 parameters,
    // 16 child count, 20-28 children, 32 first data count (1D thresholds from 36; 2D positions
    // from 40, magnitudes count 64, pair vectors count 80, pair scalars count 156, neighbour
    // lists count 196, first list 200).
    const Case cases[] = {
        {"a child index naming its own node", OneDimensionalMotion(),
         [](dynamic_array<uint8_t> b) {
             ExpectWord(b, 20, 1);
             SetConstantWord(b, 20, 0);
             return b;
         }},
        {"a child index past the last node", OneDimensionalMotion(),
         [](dynamic_array<uint8_t> b) {
             ExpectWord(b, 28, 3);
             SetConstantWord(b, 28, 9);
             return b;
         }},
        {"fewer thresholds than children", OneDimensionalMotion(),
         [](dynamic_array<uint8_t> b) {
             ExpectWord(b, 32, 3);
             SetConstantWord(b, 32, 2);
             return SpliceConstantWords(b, 44, -1, 0);
         }},
        {"a neighbour that is not a child", FreeformMotion(kBlendTreeFreeformCartesian2D),
         [](dynamic_array<uint8_t> b) {
             ExpectWord(b, 196, 3);
             ExpectWord(b, 200, 2);
             SetConstantWord(b, 204, 5);
             return b;
         }},
        {"pair vectors for fewer pairs than the children make", FreeformMotion(kBlendTreeFreeformDirectional2D),
         [](dynamic_array<uint8_t> b) {
             ExpectWord(b, 80, 9);
             SetConstantWord(b, 80, 8);
             return SpliceConstantWords(b, 84, -2, 0);
         }},
        {"no positions on a simple directional node", FreeformMotion(kBlendTreeSimpleDirectional2D),
         [](dynamic_array<uint8_t> b) {
             ExpectWord(b, 36, 3);
             SetConstantWord(b, 36, 0);
             return SpliceConstantWords(b, 40, -6, 0);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TrackingAllocator allocator;
        BlendTreeConstant* tree = builder::BuildBlendTree(c.motion, allocator);
        const dynamic_array<uint8_t> damaged = c.damage(WriteConstantBytes(*tree));

        BlendTreeConstant read;
        CapturedReports reports;
        EXPECT_EQ(ReadConstantBytes(read, damaged, &allocator), damaged.size());
        EXPECT_TRUE(reports.Contains("Blend tree of 4 nodes is damaged")) << reports.Text();
        EXPECT_EQ(read.m_NodeCount, 0u);
        EXPECT_TRUE(ValidateBlendTreeConstant(read));
        DestroyBlendTreeConstant(tree, allocator);
    }
}

TEST(BlendTreeRecords, ACountBeyondTheStreamReadsAsCorruptAndLeavesAWalkableTree)
{
    TrackingAllocator allocator;
    BlendTreeConstant* tree = builder::BuildBlendTree(OneDimensionalMotion(), allocator);
    dynamic_array<uint8_t> bytes = WriteConstantBytes(*tree);
    ExpectWord(bytes, 16, 3);
    SetConstantWord(bytes, 16, 1 << 28);

    BlendTreeConstant read;
    CapturedReports reports;
    ReadConstantBytes(read, bytes, &allocator);
    EXPECT_FALSE(reports.Empty());
    EXPECT_TRUE(ValidateBlendTreeConstant(read));
    for (uint32_t i = 0; i < read.m_NodeCount; ++i)
        EXPECT_LT(read.GetNode(i)->m_ChildCount, 4u);
    DestroyBlendTreeConstant(tree, allocator);
}

TEST(BlendTreeRecords, AnInnerNodeWithoutChildrenOrWithAnUnknownParameterIsKept)
{
    TrackingAllocator allocator;
    BlendTreeNodeConstant* nodes[] = {CreateBlend1dNodeConstant(0xDEADu, nullptr, nullptr, 0, allocator)};
    BlendTreeConstant* tree = CreateBlendTreeConstant(nodes, 1, allocator);
    EXPECT_FALSE(tree->GetNode(0)->IsLeaf());
    EXPECT_TRUE(ValidateBlendTreeConstant(*tree));

    BlendTreeConstant read;
    CapturedReports reports;
    ReadConstantBytes(read, WriteConstantBytes(*tree), &allocator);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    ASSERT_EQ(read.m_NodeCount, 1u);
    EXPECT_EQ(read.GetNode(0)->m_BlendEventID, 0xDEADu);
    EXPECT_EQ(read.GetNode(0)->m_ChildCount, 0u);
    DestroyBlendTreeConstant(tree, allocator);
}

TEST(BlendTreeRecords, DestroyFreesEveryPieceAndAcceptsNull)
{
    TrackingAllocator allocator;
    for (const MotionDesc& motion : {OneDimensionalMotion(), FreeformMotion(kBlendTreeFreeformDirectional2D),
                                     FreeformMotion(kBlendTreeSimpleDirectional2D)})
        DestroyBlendTreeConstant(builder::BuildBlendTree(motion, allocator), allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
    DestroyBlendTreeConstant(nullptr, allocator);
    DestroyBlendTreeNodeConstant(nullptr, allocator);
    DestroyBlend1dDataConstant(nullptr, allocator);
    DestroyBlend2dDataConstant(nullptr, allocator);
}

TEST(BlendTreeRecords, ReadingWithoutTheConstantsAllocatorKeepsTheStreamInStep)
{
    TrackingAllocator allocator;
    BlendTreeConstant* tree = builder::BuildBlendTree(FreeformMotion(kBlendTreeFreeformCartesian2D), allocator);
    const dynamic_array<uint8_t> bytes = WriteConstantBytes(*tree);
    BlendTreeConstant read;
    CapturedReports reports;
    EXPECT_EQ(ReadConstantBytes(read, bytes, nullptr), bytes.size());
    EXPECT_TRUE(reports.Contains("needs the allocator of its constant")) << reports.Text();
    EXPECT_EQ(read.m_NodeCount, 0u);
    DestroyBlendTreeConstant(tree, allocator);
}
} // namespace blend_tree_record_tests
