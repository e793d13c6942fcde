/*
 * Builds, frees and checks the blend-tree records of a controller constant. The create functions
 * work bottom-up: data records are linked into nodes, and finished nodes into a tree; each count
 * is written from the link it belongs to, so a count above 0 has an array behind it. Destroying
 * runs the other way, from the tree down through its nodes to their arrays, and needs the
 * allocator that made them. The structure check walks a whole tree once and empties it on the
 * first fault, which lets the evaluation index nodes, children and blend data without tests of its
 * own.
 */
#include "Runtime/Animator/BlendTreeConstant.h"

#include <cstring>

#include "Runtime/Core/ErrorReporting.h"

namespace tarvok
{
namespace
{
// Returns null for a null source, a zero count and a failed allocation alike, so callers derive
// the stored count from the returned pointer. The bytes are copied raw, which suits the plain
// numbers and vectors passed here; records holding an OffsetPtr are assigned one by one instead.
template <class T>
T* CopyBlendTreeArray(const T* source, uint32_t count, memory::Allocator& allocator)
{
    if (source == nullptr || count == 0)
        return nullptr;
    T* items = allocator.ConstructArray<T>(count, 4);
    if (items != nullptr)
        std::memcpy(static_cast<void*>(items), source, sizeof(T) * count);
    return items;
}

// Why a tree cannot be walked, or null when it can.
const char* BlendTreeStructureFault(const BlendTreeConstant& tree, uint32_t& faultyNode)
{
    // A tree of no nodes passes even with a null array; with a count above 0 the array must exist
    // before the loop indexes it.
    if (tree.m_NodeCount != 0 && tree.m_NodeArray.IsNull())
    {
        faultyNode = 0;
        return "the node array is missing";
    }
    for (uint32_t i = 0; i < tree.m_NodeCount; ++i)
    {
        // Set before the checks so that every return below names the current node. After a clean
        // walk it holds the last index and means nothing.
        faultyNode = i;
        const BlendTreeNodeConstant* node = tree.m_NodeArray[i].Get();
        if (node == nullptr)
            return "the node is missing";
        const uint32_t n = node->m_ChildCount;
        // Leaves and childless inner nodes need no blend data, whatever their blend type says.
        if (n == 0)
            continue;
        const uint32_t* children = node->m_ChildIndices.Get();
        if (children == nullptr)
            return "its child indices are missing";
        for (uint32_t c = 0; c < n; ++c)
        {
            // Requiring a later index rules out cycles and lets one forward pass finish a parent's
            // weight before its children need it. At node 2 of 5, children 3 and 4 pass, while 2
            // (itself) and 5 (past the end) fail.
            if (children[c] <= i || children[c] >= tree.m_NodeCount)
                return "a child index is not a later node of the tree";
        }
        if (node->m_BlendType == kBlendTree1D)
        {
            // Spare thresholds are accepted; only the first n are needed, one for each child.
            const Blend1dDataConstant* data = node->m_Blend1dData.Get();
            if (data == nullptr || data->m_ChildCount < n || data->m_ChildThresholdArray.IsNull())
                return "it has fewer thresholds than children";
            continue;
        }
        // An unknown kind gets no data check because there is no layout to check it against; its
        // child indices were already tested above.
        if (node->m_BlendType > kBlendTreeFreeformCartesian2D)
            continue;
        const Blend2dDataConstant* data = node->m_Blend2dData.Get();
        if (data == nullptr || data->m_ChildPositionCount < n || data->m_ChildPositionArray.IsNull())
            return "it has fewer positions than children";
        if (node->m_BlendType == kBlendTreeSimpleDirectional2D)
            continue;
        // Widened before multiplying: in 32 bits, 65536 children would give 0 pairs and any pair
        // array would seem long enough.
        const uint64_t pairs = static_cast<uint64_t>(n) * n;
        // Magnitudes are required of the directional kind alone; the cartesian kind goes on to the
        // pair data, where 3 children need 9 vectors and 9 scalars.
        if (node->m_BlendType == kBlendTreeFreeformDirectional2D &&
            (data->m_ChildMagnitudeCount < n || data->m_ChildMagnitudeArray.IsNull()))
            return "it has fewer magnitudes than children";
        if (data->m_ChildPairVectorCount < pairs || data->m_ChildPairAvgMagInvCount < pairs ||
            data->m_ChildPairVectorArray.IsNull() || data->m_ChildPairAvgMagInvArray.IsNull())
            return "its pair data does not cover every pair of children";
        if (data->m_ChildNeighborListCount < n || data->m_ChildNeighborListArray.IsNull())
            return "it has fewer neighbour lists than children";
        for (uint32_t c = 0; c < n; ++c)
        {
            const MotionNeighborList& list = data->m_ChildNeighborListArray[c];
            // An empty list may have a null array, which is how CreateBlend2dDataConstant stores a
            // child without neighbours.
            if (list.m_Count != 0 && list.m_NeighborArray.IsNull())
                return "a neighbour list is missing";
            for (uint32_t k = 0; k < list.m_Count; ++k)
            {
                // Neighbours are positions among this node's children, 0 to n − 1, not node
                // indices in the tree.
                if (list.m_NeighborArray[k] >= n)
                    return "a neighbour is not a child of the node";
            }
        }
    }
    return nullptr;
}
} // namespace

BlendTreeNodeConstant* CreateBlendTreeNodeConstant(memory::Allocator& allocator)
{
    return allocator.Construct<BlendTreeNodeConstant>(4);
}

// The blend type stays at its default, 1D, with no threshold record; the structure check accepts
// that because a leaf made here has no children.
BlendTreeNodeConstant* CreateBlendTreeLeafNodeConstant(uint32_t clipID, float duration, memory::Allocator& allocator)
{
    BlendTreeNodeConstant* node = CreateBlendTreeNodeConstant(allocator);
    if (node != nullptr)
    {
        node->m_ClipID = clipID;
        node->m_Duration = duration;
    }
    return node;
}

BlendTreeNodeConstant* CreateBlend1dNodeConstant(uint32_t eventID, const uint32_t* childIndices, const float* thresholds,
                                                 uint32_t childCount, memory::Allocator& allocator)
{
    BlendTreeNodeConstant* node = CreateBlendTreeNodeConstant(allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = kBlendTree1D;
    node->m_BlendEventID = eventID;
    node->m_ChildIndices = CopyBlendTreeArray(childIndices, childCount, allocator);
    // Taken from the link, so a null source or failed copy yields a node without children rather
    // than a count over a null array.
    node->m_ChildCount = node->m_ChildIndices.IsNull() ? 0 : childCount;
    node->m_Blend1dData = CreateBlend1dDataConstant(thresholds, childCount, allocator);
    return node;
}

BlendTreeNodeConstant* CreateBlend2dNodeConstant(uint32_t blendType, uint32_t eventID, uint32_t eventYID,
                                                 const uint32_t* childIndices, uint32_t childCount,
                                                 Blend2dDataConstant* data, memory::Allocator& allocator)
{
    BlendTreeNodeConstant* node = CreateBlendTreeNodeConstant(allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = blendType;
    node->m_BlendEventID = eventID;
    node->m_BlendEventYID = eventYID;
    node->m_ChildIndices = CopyBlendTreeArray(childIndices, childCount, allocator);
    node->m_ChildCount = node->m_ChildIndices.IsNull() ? 0 : childCount;
    // Ownership passes only here. When the node allocation fails and null is returned, the data
    // record still belongs to the caller.
    node->m_Blend2dData = data;
    return node;
}

// The linked records go first because their links live inside the node. Child nodes are not
// touched: the node holds only their indices, and the tree frees them. A leaf's null index link
// goes straight to Deallocate, so the allocator has to accept null.
void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, memory::Allocator& allocator)
{
    if (node == nullptr)
        return;
    DestroyBlend2dDataConstant(node->m_Blend2dData.Get(), allocator);
    DestroyBlend1dDataConstant(node->m_Blend1dData.Get(), allocator);
    allocator.Deallocate(node->m_ChildIndices.Get());
    allocator.Deallocate(node);
}

Blend1dDataConstant* CreateBlend1dDataConstant(const float* thresholds, uint32_t count, memory::Allocator& allocator)
{
    Blend1dDataConstant* data = allocator.Construct<Blend1dDataConstant>(4);
    if (data == nullptr)
        return nullptr;
    data->m_ChildThresholdArray = CopyBlendTreeArray(thresholds, count, allocator);
    data->m_ChildCount = data->m_ChildThresholdArray.IsNull() ? 0 : count;
    return data;
}

void DestroyBlend1dDataConstant(Blend1dDataConstant* data, memory::Allocator& allocator)
{
    if (data == nullptr)
        return;
    allocator.Deallocate(data->m_ChildThresholdArray.Get());
    allocator.Deallocate(data);
}

Blend2dDataConstant* CreateBlend2dDataConstant(uint32_t childCount, const Vector2f* positions, const float* magnitudes,
                                               const Vector2f* pairVectors, const float* pairAvgMagInv,
                                               const uint32_t* neighborCounts, const uint32_t* const* neighbors,
                                               memory::Allocator& allocator)
{
    Blend2dDataConstant* data = allocator.Construct<Blend2dDataConstant>(4);
    if (data == nullptr)
        return nullptr;
    // Every ordered pair has a slot, including a child with itself: 3 children take 9 entries in
    // both pair arrays.
    const uint32_t pairs = childCount * childCount;
    data->m_ChildPositionArray = CopyBlendTreeArray(positions, childCount, allocator);
    data->m_ChildPositionCount = data->m_ChildPositionArray.IsNull() ? 0 : childCount;
    data->m_ChildMagnitudeArray = CopyBlendTreeArray(magnitudes, childCount, allocator);
    data->m_ChildMagnitudeCount = data->m_ChildMagnitudeArray.IsNull() ? 0 : childCount;
    data->m_ChildPairVectorArray = CopyBlendTreeArray(pairVectors, pairs, allocator);
    data->m_ChildPairVectorCount = data->m_ChildPairVectorArray.IsNull() ? 0 : pairs;
    data->m_ChildPairAvgMagInvArray = CopyBlendTreeArray(pairAvgMagInv, pairs, allocator);
    data->m_ChildPairAvgMagInvCount = data->m_ChildPairAvgMagInvArray.IsNull() ? 0 : pairs;
    // Both arrays are needed, the counts to size each copy and the pointers to fill it; without
    // either one the record has no lists at all.
    if (neighborCounts != nullptr && neighbors != nullptr && childCount != 0)
    {
        MotionNeighborList* lists = allocator.ConstructArray<MotionNeighborList>(childCount, 4);
        if (lists != nullptr)
        {
            for (uint32_t i = 0; i < childCount; ++i)
            {
                lists[i].m_NeighborArray = CopyBlendTreeArray(neighbors[i], neighborCounts[i], allocator);
                // A child without neighbours keeps its place as a list of count 0, so the list
                // index still matches the child index.
                lists[i].m_Count = lists[i].m_NeighborArray.IsNull() ? 0 : neighborCounts[i];
            }
            data->m_ChildNeighborListArray = lists;
            data->m_ChildNeighborListCount = childCount;
        }
    }
    return data;
}

void DestroyBlend2dDataConstant(Blend2dDataConstant* data, memory::Allocator& allocator)
{
    if (data == nullptr)
        return;
    // The neighbour arrays are reachable only through the lists, so they are freed before the
    // block that holds them.
    if (MotionNeighborList* lists = data->m_ChildNeighborListArray.Get())
    {
        for (uint32_t i = 0; i < data->m_ChildNeighborListCount; ++i)
            allocator.Deallocate(lists[i].m_NeighborArray.Get());
        allocator.Deallocate(lists);
    }
    allocator.Deallocate(data->m_ChildPairAvgMagInvArray.Get());
    allocator.Deallocate(data->m_ChildPairVectorArray.Get());
    allocator.Deallocate(data->m_ChildMagnitudeArray.Get());
    allocator.Deallocate(data->m_ChildPositionArray.Get());
    allocator.Deallocate(data);
}

// The tree owns the nodes only once they are linked. If null or a tree with node count 0 comes
// back, they remain the caller's to free.
BlendTreeConstant* CreateBlendTreeConstant(BlendTreeNodeConstant* const* nodes, uint32_t nodeCount,
                                           memory::Allocator& allocator)
{
    BlendTreeConstant* tree = allocator.Construct<BlendTreeConstant>(4);
    if (tree == nullptr || nodes == nullptr || nodeCount == 0)
        return tree;
    OffsetPtr<BlendTreeNodeConstant>* links = allocator.ConstructArray<OffsetPtr<BlendTreeNodeConstant>>(nodeCount, 4);
    if (links == nullptr)
        return tree;
    // Assigned one at a time so that each OffsetPtr forms its own link from the raw pointer.
    for (uint32_t i = 0; i < nodeCount; ++i)
        links[i] = nodes[i];
    tree->m_NodeArray = links;
    tree->m_NodeCount = nodeCount;
    return tree;
}

void DestroyBlendTreeConstant(BlendTreeConstant* tree, memory::Allocator& allocator)
{
    if (tree == nullptr)
        return;
    if (OffsetPtr<BlendTreeNodeConstant>* links = tree->m_NodeArray.Get())
    {
        // Each node is freed once per link, so a node may appear only once in the array. Null
        // entries are harmless.
        for (uint32_t i = 0; i < tree->m_NodeCount; ++i)
            DestroyBlendTreeNodeConstant(links[i].Get(), allocator);
        allocator.Deallocate(links);
    }
    allocator.Deallocate(tree);
}

bool ValidateBlendTreeConstant(BlendTreeConstant& tree)
{
    uint32_t faultyNode = 0;
    const char* fault = BlendTreeStructureFault(tree, faultyNode);
    if (fault == nullptr)
        return true;
    // Reported before the count is cleared, since the message prints the original number of nodes.
    ORVEL_ERROR("Blend tree of %u nodes is damaged at node %u (%s); the tree is emptied and plays nothing.",
                tree.m_NodeCount, faultyNode, fault);
    // The records stay where they are (they belong to the constant's allocator); the tree just no
    // longer reaches them.
    tree.m_NodeCount = 0;
    // Count and link are cleared together, leaving the same state as a newly built empty tree,
    // which passes a repeated check.
    tree.m_NodeArray.Reset();
    return false;
}
} // namespace tarvok
