#pragma once
// The blend-tree records of a controller constant: a tree is a flat array of nodes, node 0 the
// root, every node's children after it in the array; inner nodes blend their children by one or
// two controller parameters (one-dimensional by thresholds, the three two-dimensional kinds by
// positions and the precomputed gradient-band data), leaves name clips.
//
// Create functions allocate through the given allocator (records alignment 4), link every array
// and record with an OffsetPtr and leave a count of 0 with a null link; destroy functions free
// the arrays and linked records before the record itself, through the same allocator, and accept
// null.
//
// Stored form (layout version 2 on "BlendTreeNodeConstant"): both data links are always present;
// a node of one kind carries the other kind's record with empty arrays, and the one-dimensional
// record is stored under the type name "Blend2dDataConstant". Reading checks the structure the
// evaluation relies on (ValidateBlendTreeConstant) and empties a tree that breaks it.

#include <cstdint>

#include "Runtime/Animator/ConstantRecordTransfer.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

namespace tarvok
{
enum BlendTreeType : uint32_t
{
    kBlendTree1D = 0,
    kBlendTreeSimpleDirectional2D = 1,
    kBlendTreeFreeformDirectional2D = 2,
    kBlendTreeFreeformCartesian2D = 3,
};

inline constexpr uint32_t kBlendTreeNone = 0xFFFFFFFFu;

struct MotionNeighborList
{
    uint32_t m_Count = 0;
    OffsetPtr<uint32_t> m_NeighborArray;

    static const char* GetTypeString() { return "MotionNeighborList"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferConstantArray(transfer, m_Count, m_NeighborArray, "m_NeighborArray");
    }
};

// One threshold per child, ascending.
struct Blend1dDataConstant
{
    uint32_t m_ChildCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;

    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferConstantArray(transfer, m_ChildCount, m_ChildThresholdArray, "m_ChildThresholdArray");
    }
};

// For n children: n positions and magnitudes, n × n pair vectors and pair scalars (pair (i, j) at
// i + j × n), n neighbour lists. Each array keeps its own count.
struct Blend2dDataConstant
{
    uint32_t m_ChildPositionCount = 0;
    OffsetPtr<Vector2f> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount = 0;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount = 0;
    OffsetPtr<Vector2f> m_ChildPairVectorArray;
    uint32_t m_ChildPairAvgMagInvCount = 0;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount = 0;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;

    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferConstantArray(transfer, m_ChildPositionCount, m_ChildPositionArray, "m_ChildPositionArray");
        TransferConstantArray(transfer, m_ChildMagnitudeCount, m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
        TransferConstantArray(transfer, m_ChildPairVectorCount, m_ChildPairVectorArray, "m_ChildPairVectorArray");
        TransferConstantArray(transfer, m_ChildPairAvgMagInvCount, m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
        TransferConstantArray(transfer, m_ChildNeighborListCount, m_ChildNeighborListArray, "m_ChildNeighborListArray");
    }
};

struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = kBlendTree1D;
    uint32_t m_BlendEventID = kBlendTreeNone;  // parameter of the first axis
    uint32_t m_BlendEventYID = kBlendTreeNone; // parameter of the second axis
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    uint32_t m_ClipID = kBlendTreeNone; // a node is a leaf exactly when this is set
    uint32_t m_ClipIndex = kBlendTreeNone;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;

    bool IsLeaf() const { return m_ClipID != kBlendTreeNone; }

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BlendType, "m_BlendType");
        transfer.Transfer(m_BlendEventID, "m_BlendEventID");
        transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
        TransferConstantArray(transfer, m_ChildCount, m_ChildIndices, "m_ChildIndices");
        TransferConstantLink(transfer, m_Blend1dData, "m_Blend1dData", "Blend2dDataConstant");
        TransferConstantLink(transfer, m_Blend2dData, "m_Blend2dData");
        transfer.Transfer(m_ClipID, "m_ClipID");
        transfer.Transfer(m_ClipIndex, "m_ClipIndex");
        transfer.Transfer(m_Duration, "m_Duration");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
    }
};

struct BlendTreeConstant;
bool ValidateBlendTreeConstant(BlendTreeConstant& tree);

struct BlendTreeConstant
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

    const BlendTreeNodeConstant* GetNode(uint32_t index) const
    {
        return index < m_NodeCount ? m_NodeArray[index].Get() : nullptr;
    }

    static const char* GetTypeString() { return "BlendTreeConstant"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferConstantArray(transfer, m_NodeCount, m_NodeArray, "m_NodeArray");
        if constexpr (TransferFunction::IsReading())
            ValidateBlendTreeConstant(*this);
    }
};

// A node with the stored defaults: blend type 0, no parameters, no children, no data records, not
// a leaf, duration 0.
BlendTreeNodeConstant* CreateBlendTreeNodeConstant(memory::Allocator& allocator);
// A leaf playing clipID at duration multiplier duration (1 plays the clip at its length).
BlendTreeNodeConstant* CreateBlendTreeLeafNodeConstant(uint32_t clipID, float duration, memory::Allocator& allocator);
// An inner node of kind 0 over childCount children: their node indices and ascending thresholds.
BlendTreeNodeConstant* CreateBlend1dNodeConstant(uint32_t eventID, const uint32_t* childIndices, const float* thresholds,
                                                 uint32_t childCount, memory::Allocator& allocator);
// An inner node of a two-dimensional kind (1 to 3) over childCount children with its data record
// (CreateBlend2dDataConstant; linked, owned by the node from then on).
BlendTreeNodeConstant* CreateBlend2dNodeConstant(uint32_t blendType, uint32_t eventID, uint32_t eventYID,
                                                 const uint32_t* childIndices, uint32_t childCount,
                                                 Blend2dDataConstant* data, memory::Allocator& allocator);
void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, memory::Allocator& allocator);

Blend1dDataConstant* CreateBlend1dDataConstant(const float* thresholds, uint32_t count, memory::Allocator& allocator);
void DestroyBlend1dDataConstant(Blend1dDataConstant* data, memory::Allocator& allocator);

// childCount positions and magnitudes, childCount² pair vectors and pair scalars, and childCount
// neighbour lists (neighborCounts[i] entries at neighbors[i]); any array pointer may be null, which
// leaves that array empty.
Blend2dDataConstant* CreateBlend2dDataConstant(uint32_t childCount, const Vector2f* positions, const float* magnitudes,
                                               const Vector2f* pairVectors, const float* pairAvgMagInv,
                                               const uint32_t* neighborCounts, const uint32_t* const* neighbors,
                                               memory::Allocator& allocator);
void DestroyBlend2dDataConstant(Blend2dDataConstant* data, memory::Allocator& allocator);

// A tree linking nodeCount nodes (taken over: the tree's destroy frees them).
BlendTreeConstant* CreateBlendTreeConstant(BlendTreeNodeConstant* const* nodes, uint32_t nodeCount,
                                           memory::Allocator& allocator);
void DestroyBlendTreeConstant(BlendTreeConstant* tree, memory::Allocator& allocator);

// The structure the evaluation walks without checks: every node present, every child index after
// its node and inside the tree, and, on an inner node with children, the data of its kind sized
// for them (1D: a threshold per child; simple directional: a position per child; freeform: the
// positions, the magnitudes (directional), n × n pair vectors and pair scalars, a neighbour list
// per child with entries below n). A tree that breaks it is reported and emptied (no nodes: it
// plays nothing), and false is returned. Unknown blend kinds are left to the evaluation, which
// computes nothing for them.
bool ValidateBlendTreeConstant(BlendTreeConstant& tree);
} // namespace tarvok
