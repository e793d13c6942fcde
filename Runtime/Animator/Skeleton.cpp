/*
 * Builds, repairs and frees skeletons and poses, maps nodes between skeletons by id, and converts
 * poses between local and global space. The conversions rest on one rule: a parent has a lower
 * index than its child. RepairSkeletonLinks enforces it on the stored data and
 * SkeletonParentInWalk checks it again at each lookup, so an ascending pass meets parents first
 * and an upward walk ends. What an allocator created must be given back to the same allocator.
 */
#include "Runtime/Animator/Skeleton.h"

#include <cmath>

#include "Runtime/Core/ErrorReporting.h"

namespace tarvok::skeleton
{
// Only reports a mismatch and changes nothing. With 60 nodes and 58 ids the message names 58 as
// the number kept.
void ReportSkeletonCounts(uint32_t nodeCount, uint32_t idCount)
{
    if (nodeCount != idCount)
        ORVEL_ERROR("Avatar skeleton: the stored skeleton has %u nodes but %u node ids; only the first %u nodes are kept",
                    nodeCount, idCount, nodeCount < idCount ? nodeCount : idCount);
}

// Returns how many nodes were changed, counting a node once even if both its links were bad. A
// parent must come before its child, so node 3 may have parent -1 to 2; a parent of 3 or more
// makes it a root.
int RepairSkeletonLinks(Skeleton& skeleton)
{
    int repaired = 0;
    Node* nodes = skeleton.m_Node.Get();
    for (uint32_t i = 0; i < skeleton.m_Count && nodes != nullptr; ++i)
    {
        Node& node = nodes[i];
        const bool badParent = node.m_ParentId < -1 || node.m_ParentId >= static_cast<int32_t>(i);
        const bool badAxes = node.m_AxesId < -1 || node.m_AxesId >= static_cast<int32_t>(skeleton.m_AxesCount);
        if (!badParent && !badAxes)
            continue;
        // Only the first bad node is reported, so a badly damaged skeleton gives one message. It
        // comes before the repair so that it shows the stored values.
        if (repaired == 0)
            ORVEL_ERROR("Avatar skeleton: node %u has parent %d and axes %d, which a skeleton of %u nodes and %u axes cannot "
                        "have; such nodes are read as roots without axes",
                        i, node.m_ParentId, node.m_AxesId, skeleton.m_Count, skeleton.m_AxesCount);
        // Each link is repaired separately: a node with bad axes only keeps its parent.
        if (badParent)
            node.m_ParentId = -1;
        if (badAxes)
            node.m_AxesId = -1;
        ++repaired;
    }
    return repaired;
}

Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, memory::Allocator& allocator)
{
    Skeleton* skeleton = allocator.Construct<Skeleton>(4);
    if (skeleton == nullptr)
        return nullptr;
    if (nodeCount != 0)
    {
        skeleton->m_Node = allocator.ConstructArray<Node>(nodeCount, 4);
        skeleton->m_ID = allocator.ConstructArray<uint32_t>(nodeCount, 4);
        skeleton->m_Count = nodeCount;
    }
    if (axesCount != 0)
    {
        skeleton->m_AxesArray = allocator.ConstructArray<Axes>(axesCount, 16);
        skeleton->m_AxesCount = axesCount;
    }
    return skeleton;
}

void DestroySkeleton(Skeleton* skeleton, memory::Allocator& allocator)
{
    if (skeleton == nullptr)
        return;
    // The arrays go before the skeleton, since their pointers are read from it.
    allocator.Deallocate(skeleton->m_AxesArray.Get());
    allocator.Deallocate(skeleton->m_ID.Get());
    allocator.Deallocate(skeleton->m_Node.Get());
    allocator.Deallocate(skeleton);
}

SkeletonPose* CreateSkeletonPose(uint32_t count, memory::Allocator& allocator)
{
    SkeletonPose* pose = allocator.Construct<SkeletonPose>(4);
    if (pose != nullptr && count != 0)
    {
        pose->m_X = allocator.ConstructArray<xform>(count, 16);
        // If the array cannot be allocated the pose stays empty, and loops bounded by m_Count do
        // not touch the null array.
        pose->m_Count = pose->m_X.IsNull() ? 0 : count;
    }
    return pose;
}

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    return CreateSkeletonPose(skeleton.m_Count, allocator);
}

void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    allocator.Deallocate(pose->m_X.Get());
    allocator.Deallocate(pose);
}

// A linear search; if ids repeat, the lowest index wins.
int FindSkeletonNodeByID(const Skeleton& skeleton, uint32_t id)
{
    const uint32_t* ids = skeleton.m_ID.Get();
    for (uint32_t i = 0; i < skeleton.m_Count && ids != nullptr; ++i)
        if (ids[i] == id)
            return static_cast<int>(i);
    return -1;
}

// out needs room for skeleton.m_Count entries. For ids {7, 9} and other ids {9, 5, 7} it becomes
// {2, 0}; an id that other lacks gives -1.
void BuildSkeletonIndexArray(int32_t* out, const Skeleton& skeleton, const Skeleton& other)
{
    const uint32_t* ids = skeleton.m_ID.Get();
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        out[i] = ids != nullptr ? FindSkeletonNodeByID(other, ids[i]) : -1;
}

// Inverts the array from BuildSkeletonIndexArray; out needs other.m_Count entries. An index of {2,
// 0} over three other nodes gives {1, -1, 0}. If two nodes map to the same one, the later wins.
void BuildSkeletonReverseIndexArray(int32_t* out, const int32_t* index, const Skeleton& skeleton, const Skeleton& other)
{
    for (uint32_t i = 0; i < other.m_Count; ++i)
        out[i] = -1;
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        if (index[i] >= 0 && static_cast<uint32_t>(index[i]) < other.m_Count)
            out[index[i]] = static_cast<int32_t>(i);
}

void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination)
{
    // Poses of different sizes are allowed; destination nodes past the shorter one keep their
    // values.
    const uint32_t count = source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X[i] = source.m_X[i];
}

// indices[i] names the destination node for source node i, so {3, -1} copies source 0 to node 3
// and skips source 1. Destination nodes not named are left unchanged.
void CopySkeletonPoseByIndex(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* indices)
{
    for (uint32_t i = 0; i < count && i < source.m_Count; ++i)
        if (indices[i] >= 0 && static_cast<uint32_t>(indices[i]) < destination.m_Count)
            destination.m_X[indices[i]] = source.m_X[i];
}

namespace
{
// The smallest of the three counts, so a walk stays inside the skeleton and both poses. It is 0
// without a node array, which keeps callers from reading through null.
uint32_t SkeletonWalkCount(const Skeleton& skeleton, const SkeletonPose& a, const SkeletonPose& b)
{
    uint32_t count = skeleton.m_Count;
    if (a.m_Count < count)
        count = a.m_Count;
    if (b.m_Count < count)
        count = b.m_Count;
    return skeleton.m_Node.IsNull() ? 0 : count;
}

// The parent index of a node of a walk of count nodes, -1 when it has none inside the walk.
int SkeletonParentInWalk(const Skeleton& skeleton, int node, uint32_t count)
{
    const int parent = skeleton.m_Node[node].m_ParentId;
    // Requiring parent < node rejects self and forward links, which could otherwise make the
    // recursive walks endless.
    return parent >= 0 && parent < node && static_cast<uint32_t>(parent) < count ? parent : -1;
}
} // namespace

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    const uint32_t count = SkeletonWalkCount(skeleton, local, global);
    for (uint32_t i = 0; i < count; ++i)
    {
        const int parent = SkeletonParentInWalk(skeleton, static_cast<int>(i), count);
        // The parent's entry is already global because indices ascend. local and global may be the
        // same pose, as each entry is read before it is overwritten. Along a chain, translations
        // of 1, 2, 3 become 1, 3, 6.
        global.m_X[i] = parent < 0 ? local.m_X[i] : math::xformMul(global.m_X[parent], local.m_X[i]);
    }
}

void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int node,
                                    int stopNode)
{
    const uint32_t count = SkeletonWalkCount(skeleton, local, global);
    if (node < 0 || static_cast<uint32_t>(node) >= count)
        return;
    const int parent = SkeletonParentInWalk(skeleton, node, count);
    if (parent < 0)
    {
        global.m_X[node] = local.m_X[node];
        return;
    }
    // Ancestors are computed first, down from stopNode or from the root if stopNode is not on the
    // chain. The stop node itself is computed too, from its parent's entry in global, which must
    // already be valid.
    if (node != stopNode)
        SkeletonPoseComputeGlobalChain(skeleton, local, global, parent, stopNode);
    global.m_X[node] = math::xformMul(global.m_X[parent], local.m_X[node]);
}

void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int node,
                                   int stopNode)
{
    const uint32_t count = SkeletonWalkCount(skeleton, global, local);
    // Walks upward, so each parent is still global when its child is converted, and both poses may
    // be the same. Global translations of 1, 3, 6 become 3, then 2, then 1. stopNode is converted
    // before the walk ends.
    for (int current = node; current >= 0 && static_cast<uint32_t>(current) < count;)
    {
        const int parent = SkeletonParentInWalk(skeleton, current, count);
        local.m_X[current] = parent < 0 ? global.m_X[current] : math::xformInvMul(global.m_X[parent], global.m_X[current]);
        if (current == stopNode)
            break;
        current = parent;
    }
}

// The rotation-only form of SkeletonPoseComputeGlobalChain: translations and scales in global are
// left as they were, and each product is normalised so errors do not grow along the chain.
void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int node,
                                int stopNode)
{
    const uint32_t count = SkeletonWalkCount(skeleton, local, global);
    if (node < 0 || static_cast<uint32_t>(node) >= count)
        return;
    const int parent = SkeletonParentInWalk(skeleton, node, count);
    if (parent < 0)
    {
        global.m_X[node].q = local.m_X[node].q;
        return;
    }
    if (node != stopNode)
        SkeletonPoseComputeGlobalQ(skeleton, local, global, parent, stopNode);
    global.m_X[node].q = math::normalize(math::quatMul(global.m_X[parent].q, local.m_X[node].q));
}

void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int node,
                               int stopNode)
{
    const uint32_t count = SkeletonWalkCount(skeleton, global, local);
    for (int current = node; current >= 0 && static_cast<uint32_t>(current) < count;)
    {
        const int parent = SkeletonParentInWalk(skeleton, current, count);
        // The conjugate equals the inverse only for a unit quaternion, so the parents' global
        // rotations must be normalised.
        local.m_X[current].q = parent < 0 ? global.m_X[current].q
                                          : math::normalize(math::quatMul(math::quatConj(global.m_X[parent].q), global.m_X[current].q));
        if (current == stopNode || parent < 0)
            break;
        current = parent;
    }
}

} // namespace tarvok::skeleton
