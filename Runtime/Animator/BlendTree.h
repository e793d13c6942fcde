#pragma once
// Evaluating a blend tree: the current parameter values of a controller turn into a list of
// weighted leaves (clip, weight, reverse, mirror, cycle offset) and the tree's blended duration.
// Inner nodes blend their children by one or two float parameters (one-dimensional by thresholds;
// simple directional by the two children around the input direction and a centre child; freeform
// directional and freeform cartesian by gradient bands), and each leaf carries the product of the
// child weights on its path from the root. The pass is one forward walk over the node array, which
// puts every node's children after it.
//
// The records of an evaluation (input, output, workspace) belong to one state machine's motion set
// and are shared by all of its states; the workspace is sized once for the largest tree, the output
// for the most leaves any tree can weight at once, so evaluating allocates nothing and reports
// nothing.

#include <cstdint>

#include "Runtime/Animator/BlendTreeConstant.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Animator/Foundation/ValueArray.h"
#include "Runtime/Core/Vector2f.h"

namespace tarvok
{
struct StateMachineConstant;

// The controller's parameter descriptions and current values; the owner sets both before every
// evaluation.
struct BlendTreeInput
{
    const ValueArrayConstant* m_ValuesConstant = nullptr;
    const ValueArray* m_Values = nullptr;
};

// One weighted leaf. The first record whose clip id is −1 ends the list.
struct BlendTreeLeaf
{
    float m_Weight = 0.0f;
    uint32_t m_ClipID = 0;
    bool m_Reverse = false;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
};

struct BlendTreeOutput
{
    BlendTreeLeaf* m_Leaves = nullptr;
    uint32_t m_LeafCapacity = 0;
    float m_Duration = 0.0f; // the weighted sum of the played leaves' lengths, 1 when none plays
};

// Scratch of one length L (the largest node count of the trees evaluated with it): node weights by
// node index, child weights by position among the blended node's children, child vectors of the
// freeform kinds.
struct BlendTreeWorkspace
{
    uint32_t m_Length = 0;
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    Vector2f* m_ChildVectors = nullptr;
};

// What the evaluation reads of the controller's animation set: the length (stop − start time) of
// the clip of a clip entry, 0 when the entry has no clip. Entries at or beyond m_EntryCount, and
// every entry when m_ClipLength is null, count as entries without a clip.
struct BlendTreeClipLengths
{
    const void* m_Context = nullptr;
    uint32_t m_EntryCount = 0;
    float (*m_ClipLength)(const void* context, uint32_t entry) = nullptr;
};
// A view of count plain lengths (entry i has lengths[i]), for callers that keep them in an array.
BlendTreeClipLengths MakeBlendTreeClipLengths(const float* lengths, uint32_t count);

// Both pointers null.
BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator);
// leafCapacity records with every field 0 (no array for 0), duration 0.
BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, memory::Allocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator);
// The three arrays of that length, all zero-filled (no arrays for 0).
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t length, memory::Allocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator);

// The evaluation records of one state machine: for each motion set an input, an output of the
// leaf capacity and a workspace as long as the largest tree of any state of the machine. All states
// share them.
struct StateMachineBlendTreeRecords
{
    uint32_t m_MotionSetCount = 0;
    BlendTreeInput** m_Inputs = nullptr;
    BlendTreeOutput** m_Outputs = nullptr;
    BlendTreeWorkspace** m_Workspaces = nullptr;
};
// Null only when the allocator fails; a machine without motion sets gets a record without arrays.
StateMachineBlendTreeRecords* CreateStateMachineBlendTreeRecords(const StateMachineConstant* stateMachine, uint32_t leafCapacity,
                                                                 memory::Allocator& allocator);
void DestroyStateMachineBlendTreeRecords(StateMachineBlendTreeRecords* records, memory::Allocator& allocator);
// The largest node count over the blend trees of every state of the machine.
uint32_t GetStateMachineMaxBlendTreeNodeCount(const StateMachineConstant* stateMachine);

// Fills output: every record's clip id is first set to −1; the leaves with a weight above 0 are
// written in node order (at most the capacity; further leaves are dropped), and the duration is
// the sum of |clip length × leaf duration| × weight, or 1 when no leaf is written. leafOffset is the
// clip entry of the tree's first leaf; the k-th leaf in node order plays entry leafOffset + k,
// whether or not earlier leaves carry weight. A node whose parameter is missing from the input, or
// whose kind is unknown, gives its children weight 0. A tree with more nodes than the workspace
// holds plays nothing.
void EvaluateBlendTree(const BlendTreeConstant* tree, const BlendTreeInput* input, BlendTreeOutput* output,
                       BlendTreeWorkspace* workspace, const BlendTreeClipLengths& clips, uint32_t leafOffset);

// The number of leaves, and their clip ids in node order (out holds GetBlendTreeLeafCount values).
uint32_t GetBlendTreeLeafCount(const BlendTreeConstant* tree);
void GetBlendTreeLeafClipIDs(const BlendTreeConstant* tree, uint32_t* out);
// The most leaves that can carry weight at once: a 1D node weights at most two neighbouring
// children, the other kinds all of them. 0 for a tree without nodes.
uint32_t GetBlendTreeMaxActiveLeafCount(const BlendTreeConstant* tree);

// A tree of one leaf playing clipID at its own length (duration 1, no cycle offset, not mirrored),
// its node otherwise at the defaults of a new node, built piece by piece with the allocator and
// freed by DestroyBlendTreeConstant through the same allocator.
BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipID, memory::Allocator& allocator);

// The weight functions of the four kinds. childWeights (and, for the freeform kinds, childVectors)
// hold one entry per child of the node; (x, y) is the blend input.
void ComputeBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x,
                              float y);
void ComputeWeights1D(const Blend1dDataConstant& data, float* childWeights, float x);
float GetWeight1D(const float* thresholds, uint32_t count, uint32_t index, float x);
void ComputeWeightsSimpleDirectional(const Blend2dDataConstant& data, float* childWeights, float x, float y);
void ComputeWeightsFreeformDirectional(const Blend2dDataConstant& data, float* childWeights, Vector2f* childVectors, float x,
                                       float y);
float GetPairWeightFreeformDirectional(const Blend2dDataConstant& data, const Vector2f* childVectors, uint32_t i, uint32_t j,
                                       float x, float y);
void ComputeWeightsFreeformCartesian(const Blend2dDataConstant& data, float* childWeights, Vector2f* childVectors, float x,
                                     float y);
} // namespace tarvok
