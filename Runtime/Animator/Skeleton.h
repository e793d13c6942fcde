#pragma once
// The skeleton records of the avatar constant and the operations on them: a Skeleton is a tree of
// nodes (every parent before its children) with one path hash per node and the joint axes the
// nodes refer to; a SkeletonPose is one xform per node of the skeleton it belongs to.
//
// Skinning maps a mesh's bone-name hashes (path hashes from the avatar root) onto the nodes whose
// m_ID equals them (TarvokAnimation.h).
//
// Stored forms ("Skeleton", "Node", "Axes", "Limit", "SkeletonPose") go through the blob transfer
// helpers (Foundation/TarvokTransfer.h), their arrays carved from the pass's allocator.
// A stored skeleton whose m_Node and m_ID counts differ keeps the smaller count (both arrays are
// only read that far); a node whose parent does not come before it, or whose axes index is outside
// the axes array, is reported and read as a root without axes, so that no pose walk leaves the
// arrays.
//
// Look-ups return -1 for none and report nothing. Nothing here locks; constants are read-only once
// made, and each pose belongs to one evaluation.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animator/Foundation/TarvokTransfer.h"
#include "Runtime/Animator/Foundation/TarvokMath.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

namespace tarvok::skeleton
{
using math::float4;
using math::xform;

struct Node
{
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;

    static const char* GetTypeString() { return "Node"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kStoredByteSize = 8;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ParentId, "m_ParentId");
        transfer.Transfer(m_AxesId, "m_AxesId");
    }
};

struct alignas(16) Limit
{
    float4 m_Min{1, 1, 1, 1};
    float4 m_Max{-1, -1, -1, -1};

    static const char* GetTypeString() { return "Limit"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kStoredByteSize = 32;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Min, "m_Min");
        transfer.Transfer(m_Max, "m_Max");
    }
};

// The joint frame of a node and its rotation limits (radians, per axis: x twist, y and z swing).
struct alignas(16) Axes
{
    float4 m_PreQ{0, 0, 0, 1};
    float4 m_PostQ{0, 0, 0, 1};
    float4 m_Sgn{1, 1, 1, 1};
    Limit m_Limit;
    float m_Length = 1.0f;
    uint32_t m_Type = 3;

    static const char* GetTypeString() { return "Axes"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kStoredByteSize = 16 * 5 + 8;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PreQ, "m_PreQ");
        transfer.Transfer(m_PostQ, "m_PostQ");
        transfer.Transfer(m_Sgn, "m_Sgn");
        transfer.Transfer(m_Limit, "m_Limit");
        transfer.Transfer(m_Length, "m_Length");
        transfer.Transfer(m_Type, "m_Type");
    }
};

struct Skeleton
{
    // The node count, shared by m_Node and m_ID.
    uint32_t m_Count = 0;
    OffsetPtr<Node> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;

    static const char* GetTypeString() { return "Skeleton"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kStoredByteSize = 12;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;

    static const char* GetTypeString() { return "SkeletonPose"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kStoredByteSize = 4;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetArray(transfer, "m_X", m_Count, m_X);
    }
};

// Reports a stored skeleton whose node and id counts differ (nothing when they agree).
void ReportSkeletonCounts(uint32_t nodeCount, uint32_t idCount);

// Repairs what a damaged stored skeleton could make a walk do: a parent that does not precede its
// node, or an axes index outside the axes array, becomes -1. Returns how many nodes were changed.
int RepairSkeletonLinks(Skeleton& skeleton);

template <class TransferFunction>
void Skeleton::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
    {
        uint32_t nodeCount = 0;
        uint32_t idCount = 0;
        TransferOffsetArray(transfer, "m_Node", nodeCount, m_Node);
        TransferOffsetArray(transfer, "m_ID", idCount, m_ID);
        m_Count = nodeCount < idCount ? nodeCount : idCount;
        TransferOffsetArray(transfer, "m_AxesArray", m_AxesCount, m_AxesArray);
        ReportSkeletonCounts(nodeCount, idCount);
        RepairSkeletonLinks(*this);
    }
    else
    {
        uint32_t nodeCount = m_Count;
        uint32_t idCount = m_Count;
        TransferOffsetArray(transfer, "m_Node", nodeCount, m_Node);
        TransferOffsetArray(transfer, "m_ID", idCount, m_ID);
        TransferOffsetArray(transfer, "m_AxesArray", m_AxesCount, m_AxesArray);
    }
}

// --- Creation (every record through the given allocator; destroy accepts null) ---

// A skeleton of nodeCount nodes {-1, -1} with ids 0 and axesCount default axes.
Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, memory::Allocator& allocator);
void DestroySkeleton(Skeleton* skeleton, memory::Allocator& allocator);
// A pose of identity transforms, one per node. Null when the record cannot be allocated; a pose
// whose transforms cannot be allocated has count 0.
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator);
SkeletonPose* CreateSkeletonPose(uint32_t count, memory::Allocator& allocator);
void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator);

// --- Look-ups and tables ---

// The first node whose m_ID equals id, -1 when none (linear search).
int FindSkeletonNodeByID(const Skeleton& skeleton, uint32_t id);
// out[i] (one per node of skeleton): the first node of other with the same m_ID, or -1.
void BuildSkeletonIndexArray(int32_t* out, const Skeleton& skeleton, const Skeleton& other);
// out (one per node of other): -1, then out[index[i]] = i for each node i of skeleton whose index
// is not -1 (a later i wins). Indices outside other are skipped.
void BuildSkeletonReverseIndexArray(int32_t* out, const int32_t* index, const Skeleton& skeleton, const Skeleton& other);

// --- Poses ---

// The first min(counts) transforms.
void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination);
// Destination node indices[i] takes source node i, for i below count; an index outside the
// destination (or -1) is skipped.
void CopySkeletonPoseByIndex(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* indices);
// Node 0 copied, then each node = its parent's global transform · its local transform. Walks the
// nodes that the skeleton and both poses all have.
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
// The same for node and its ancestors up to (and including) stopNode (-1: up to the root); the
// ancestors' globals are computed first.
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int node,
                                    int stopNode);
// The inverse for one chain: local = xformInvMul(parent global, global) (exact for non-uniform
// scales; a parent's zero scale lane gives 0 there); a node without parent copies.
void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int node,
                                   int stopNode);
// The rotation-only forms of the two chain passes: they write only q (global q = normalize(parent
// global q · local q), local q = normalize(conj(parent global q) · global q); a root copies its q)
// and leave every t and s of the output pose as they are.
void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int node,
                                int stopNode);
void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int node,
                               int stopNode);
} // namespace tarvok::skeleton
