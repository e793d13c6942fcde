/*
 * Turns a blend tree and its float parameters into a list of weighted clips and one blended
 * duration. Evaluation is a single forward pass over the node array: an inner node splits its own
 * weight among its children by the formula of its blend kind, and a leaf with weight is written to
 * the output. This works only because children lie after their parent. The pass keeps its scratch
 * weights in a workspace that must be at least as long as the tree; the creation functions here
 * size these buffers, and the counting functions give the sizes.
 */
#include "Runtime/Animator/BlendTree.h"

#include <cmath>
#include <cstring>

#include "Runtime/Animator/StateMachineConstant.h"

namespace tarvok
{
namespace
{
constexpr float kBlendTreePi = 3.14159265358979323846f;

// The test is exact: a child at (0.0001, 0) is no centre child and has its direction computed by
// division by its length.
inline bool BlendTreeAtOrigin(float x, float y) { return x == 0.0f && y == 0.0f; }
inline float BlendTreeLength(float x, float y) { return std::sqrt(x * x + y * y); }

// Every weight of a kind below is computed for the first n children; the public forms take n from
// their data, the evaluation from the node (after checking that the data holds that many).
void BlendTree1DWeights(const float* t, uint32_t n, float* weights, float x)
{
    if (n == 0)
        return;
    // Thresholds must ascend. Clamping gives an input outside the range wholly to the end child:
    // with thresholds 0, 1, 3 an input of 5 becomes 3 and the weights are 0, 0, 1.
    if (t[0] > x)
        x = t[0];
    if (t[n - 1] < x)
        x = t[n - 1];
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = GetWeight1D(t, n, i, x);
}

void BlendTreeSimpleDirectionalWeights(const Vector2f* p, uint32_t n, float* weights, float x, float y)
{
    if (weights == nullptr || p == nullptr || n == 0)
        return;
    // Cleared first because the paths below write only some of the weights, and one returns
    // without writing any.
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = 0.0f;
    if (n < 2)
    {
        weights[0] = 1.0f;
        return;
    }
    // The zero vector has no direction to choose by, so the first centre child takes everything,
    // or all children share equally when there is none.
    if (BlendTreeAtOrigin(x, y))
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            if (BlendTreeAtOrigin(p[i].x, p[i].y))
            {
                weights[i] = 1.0f;
                return;
            }
        }
        for (uint32_t i = 0; i < n; ++i)
            weights[i] = 1.0f / float(n);
        return;
    }

    // The best child on each side of the input direction: side A counter-clockwise (cross > 0).
    int32_t centre = -1, a = -1, b = -1;
    // The dot product of a unit vector with the input is at least minus the input's length, so
    // this start value loses to every candidate for inputs shorter than 100000.
    float bestA = -100000.0f, bestB = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (BlendTreeAtOrigin(p[i].x, p[i].y))
        {
            if (centre >= 0)
                return; // two centre children: nothing can be chosen, every weight stays 0
            centre = int32_t(i);
            continue;
        }
        const float length = BlendTreeLength(p[i].x, p[i].y);
        const float ux = p[i].x / length, uy = p[i].y / length;
        const float dot = ux * x + uy * y;
        // Positive when the input lies counter-clockwise of the child: child (1, 0) and input (0,
        // 1) give 1, side A. Zero, meaning the child is on the input's line, ahead or behind,
        // falls to side B.
        const float cross = ux * y - uy * x;
        if (cross > 0.0f)
        {
            if (dot > bestA)
                bestA = dot, a = int32_t(i);
        }
        else if (dot > bestB)
            bestB = dot, b = int32_t(i);
    }

    // The part of the weight that the pair does not take. With children on one side only, no pair
    // is solved and the full 1 goes to the centre child or is shared by all.
    float c = 1.0f;
    if (a >= 0 && b >= 0)
    {
        const Vector2f pa = p[a], pb = p[b];
        const float det = pa.x * pb.y - pa.y * pb.x;
        // Solves input = wa * pa + wb * pb by Cramer's rule. For pa (1, 0), pb (0, 1) and input
        // (0.25, 0.5), det is 1, wa 0.25, wb 0.5, and 0.25 remains for c.
        float wa = (x * pb.y - y * pb.x) / det;
        float wb = (pa.x * y - pa.y * x) / det;
        // Two children on one line through the origin span no triangle with it (det 0): their
        // weights would be infinities or NaNs, so the pair is dropped and the remainder below gets
        // everything.
        if (det == 0.0f || !std::isfinite(wa) || !std::isfinite(wb))
            wa = wb = 0.0f;
        else
        {
            c = 1.0f - wa - wb;
            // The input lies beyond the line through the two children, so the pair is scaled to
            // sum to 1: input (1, 1) in the same set-up gives wa = wb = 1 and c = -1, which
            // becomes 0.5, 0.5 and 0.
            if (c < 0.0f)
            {
                const float s = wa + wb;
                wa = wa / s;
                wb = wb / s;
                c = 0.0f;
            }
            else if (c > 1.0f)
            {
                // Reached when the weights sum to less than 0, as when the input points away from
                // both children: (-1, -1) gives -1 and -1. Keeping them would hand out negative
                // weights.
                wa = wb = 0.0f;
                c = 1.0f;
            }
        }
        weights[a] = wa;
        weights[b] = wb;
    }
    if (centre >= 0)
        weights[centre] += c;
    else
    {
        // Added on top of the pair's weights, so the sum stays 1: weights 0.25 and 0.5 with a
        // remainder of 0.25 over two children become 0.375 and 0.625.
        const float share = c / float(n);
        for (uint32_t i = 0; i < n; ++i)
            weights[i] += share;
    }
}

void BlendTreeNormalize(float* weights, uint32_t n)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        sum += weights[i];
    // A sum of 0 means no child had influence, and dividing by it would fail. A NaN sum also fails
    // this test and ends in equal weights.
    if (sum > 0.0f)
    {
        const float scale = 1.0f / sum;
        for (uint32_t i = 0; i < n; ++i)
            weights[i] *= scale;
    }
    else
    {
        for (uint32_t i = 0; i < n; ++i)
            weights[i] = 1.0f / float(n);
    }
}

// Measures how far the input has moved from child i towards child j, as a projection onto the pair
// vector: 1 at i, 0 at j, negative beyond. The axes are angle and radius rather than x and y.
// Requires vectors to be filled for the same x and y.
float BlendTreeDirectionalPair(const Blend2dDataConstant& data, const Vector2f* vectors, uint32_t n, uint32_t i, uint32_t j,
                               float x, float y)
{
    const Vector2f* p = data.m_ChildPositionArray.Get();
    float ai = vectors[i].x;
    const float mi = vectors[i].y;
    const Vector2f pair = data.m_ChildPairVectorArray[i + j * n];
    float vx = pair.x;
    const float vy = pair.y;
    const float s = data.m_ChildPairAvgMagInvArray[i + j * n];
    // A child at the origin has no angle of its own, so the pair's stored angle is replaced by the
    // input's angle to the other child. In the last case, where the pair has no angle between its
    // children or the input has no direction, ai is set so that the angle does not separate the
    // two.
    if (BlendTreeAtOrigin(p[i].x, p[i].y))
        vx = vectors[j].x;
    else if (BlendTreeAtOrigin(p[j].x, p[j].y))
        vx = ai;
    else if (vx == 0.0f || BlendTreeAtOrigin(x, y))
        ai = vx;
    // Only mi is multiplied by s; vy enters as stored in the pair table. With a pair of (1, 0) and
    // ai 0.25 the result is 0.75.
    return 1.0f - (ai * vx + mi * s * vy) / (vx * vx + vy * vy);
}

void BlendTreeFreeformDirectionalWeights(const Blend2dDataConstant& data, uint32_t n, float* weights, Vector2f* vectors, float x,
                                         float y)
{
    if (n == 0)
        return;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    const float* magnitudes = data.m_ChildMagnitudeArray.Get();
    const float r = BlendTreeLength(x, y);
    const bool inputAtOrigin = BlendTreeAtOrigin(x, y);
    for (uint32_t i = 0; i < n; ++i)
    {
        const float m = r - magnitudes[i];
        // Without a direction on either side the cosine below would divide by 0, so the angle is
        // taken as 0 and only the radius difference counts.
        if (inputAtOrigin || BlendTreeAtOrigin(p[i].x, p[i].y))
        {
            vectors[i] = Vector2f(0.0f, m);
            continue;
        }
        float cosine = (p[i].x * x + p[i].y * y) / (BlendTreeLength(p[i].x, p[i].y) * r);
        // Rounding can push the cosine slightly past 1 or -1, where acos returns NaN. The negated
        // comparison also catches a NaN cosine and turns it into -1.
        if (!(cosine > -1.0f))
            cosine = -1.0f;
        if (!(cosine < 1.0f))
            cosine = 1.0f;
        float angle = std::acos(cosine);
        // acos gives no sign; the cross product supplies it, negative when the input is clockwise
        // of the child. Child (1, 0) with input (0, -2) gives minus a quarter turn.
        if (p[i].x * y - p[i].y * x < 0.0f)
            angle = -angle;
        vectors[i] = Vector2f(angle, m);
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        // The starting weight falls with the angle to the input: 1 when aligned, 0.5 at a right
        // angle, 0 when opposite. Each neighbour can then only lower it, as the smallest value
        // wins.
        float w = 1.0f - std::fabs(vectors[i].x) / kBlendTreePi;
        const MotionNeighborList& list = data.m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < list.m_Count; ++k)
        {
            const uint32_t j = list.m_NeighborArray[k];
            // Vectors were computed for the first n children only, so a neighbour past them has
            // nothing to compare with.
            if (j >= n)
                continue;
            const float h = BlendTreeDirectionalPair(data, vectors, n, i, j, x, y);
            if (h <= 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = h < w ? h : w;
        }
        weights[i] = w;
    }
    // The weights so far are separate influences whose sum can be anything, hence the scaling.
    BlendTreeNormalize(weights, n);
}

void BlendTreeFreeformCartesianWeights(const Blend2dDataConstant& data, uint32_t n, float* weights, Vector2f* vectors, float x,
                                       float y)
{
    if (n == 0)
        return;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    for (uint32_t i = 0; i < n; ++i)
        vectors[i] = Vector2f(x - p[i].x, y - p[i].y);
    for (uint32_t i = 0; i < n; ++i)
    {
        float w = 1.0f;
        const MotionNeighborList& list = data.m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < list.m_Count; ++k)
        {
            const uint32_t j = list.m_NeighborArray[k];
            if (j == i || j >= n)
                continue;
            const Vector2f q = data.m_ChildPairVectorArray[i + j * n];
            const float s = data.m_ChildPairAvgMagInvArray[i + j * n];
            // Here s scales the whole dot product, unlike in the directional pair, where it scales
            // only the radius part. With q (2, 0), s 0.25 and the input 0.5 to the right of child
            // i, h is 1 - 0.25 * 1 = 0.75.
            const float h = 1.0f - s * (vectors[i].x * q.x + vectors[i].y * q.y);
            if (h < 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = h < w ? h : w;
        }
        weights[i] = w;
    }
    BlendTreeNormalize(weights, n);
}

// Whether the 2D data holds what a kind reads for n children.
bool BlendTree2dDataFits(const Blend2dDataConstant* data, uint32_t kind, uint32_t n)
{
    if (data == nullptr || data->m_ChildPositionCount < n)
        return false;
    if (kind == kBlendTreeSimpleDirectional2D)
        return true;
    // Widened before multiplying: 65536 children squared would wrap to 0 in 32 bits and pass the
    // test with empty tables.
    const uint64_t pairs = uint64_t(n) * n;
    return (kind != kBlendTreeFreeformDirectional2D || data->m_ChildMagnitudeCount >= n) && data->m_ChildPairVectorCount >= pairs &&
           data->m_ChildPairAvgMagInvCount >= pairs && data->m_ChildNeighborListCount >= n;
}

// Reads the float parameter id from the input; false when the input lacks it.
bool BlendTreeParameter(const BlendTreeInput* input, uint32_t id, float& value)
{
    if (input == nullptr || input->m_Values == nullptr)
        return false;
    // The id leads to an entry that holds the value's type and its index among the values of that
    // type, so both are checked before the read. On failure value is left as the caller set it.
    const int32_t entry = FindValueIndex(input->m_ValuesConstant, id);
    if (entry < 0)
        return false;
    const ValueConstant& constant = input->m_ValuesConstant->m_ValueArray[uint32_t(entry)];
    if (constant.m_Type != kFloatType || constant.m_Index >= input->m_Values->m_FloatCount)
        return false;
    value = input->m_Values->m_FloatValues[constant.m_Index];
    return true;
}

// Counterpart of MakeBlendTreeClipLengths, which stores the array as the context. The entry is not
// checked here; the evaluation compares it with m_EntryCount first.
float BlendTreeArrayClipLength(const void* context, uint32_t entry) { return static_cast<const float*>(context)[entry]; }

uint32_t BlendTreeMaxActive(const BlendTreeConstant& tree, uint32_t index, uint32_t depth)
{
    const BlendTreeNodeConstant* node = tree.GetNode(index);
    // The depth limit is a second stop beside the index test below: no path through distinct nodes
    // is longer than the node count.
    if (node == nullptr || depth > tree.m_NodeCount)
        return 0;
    const uint32_t own = node->IsLeaf() ? 1u : 0u;
    if (node->m_ChildCount == 0)
        return own;
    // Children lie after their node; a link elsewhere would loop, and counts as nothing.
    const auto child = [&](uint32_t c) {
        const uint32_t childIndex = node->m_ChildIndices[c];
        return childIndex > index ? BlendTreeMaxActive(tree, childIndex, depth + 1) : 0u;
    };
    // One parameter gives weight to two neighbouring children at most, so the largest sum of
    // adjacent counts is enough: counts 1, 3, 2 give 5. The other kinds can weight all children at
    // once and need the full sum.
    if (node->m_BlendType == kBlendTree1D)
    {
        uint32_t best = own, previous = 0;
        for (uint32_t c = 0; c < node->m_ChildCount; ++c)
        {
            const uint32_t count = child(c);
            const uint32_t pair = previous + count;
            if (pair > best)
                best = pair;
            previous = count;
        }
        return best;
    }
    uint32_t sum = own;
    for (uint32_t c = 0; c < node->m_ChildCount; ++c)
        sum += child(c);
    return sum;
}
} // namespace

BlendTreeClipLengths MakeBlendTreeClipLengths(const float* lengths, uint32_t count)
{
    BlendTreeClipLengths clips;
    // The array is referenced, not copied, and must stay alive as long as the result is used. A
    // null array gets 0 entries, so every lookup then yields length 0.
    clips.m_Context = lengths;
    clips.m_EntryCount = lengths != nullptr ? count : 0;
    clips.m_ClipLength = &BlendTreeArrayClipLength;
    return clips;
}

BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator) { return allocator.Construct<BlendTreeInput>(4); }

void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator)
{
    if (input != nullptr)
        allocator.Deallocate(input);
}

BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, memory::Allocator& allocator)
{
    BlendTreeOutput* output = allocator.Construct<BlendTreeOutput>(4);
    if (output == nullptr)
        return nullptr;
    if (leafCapacity > 0)
    {
        output->m_Leaves = allocator.ConstructArray<BlendTreeLeaf>(leafCapacity, 4);
        // The capacity is set only if the array exists. The evaluation's loops and writes go by
        // it, so a failed allocation yields an output that takes no leaves.
        if (output->m_Leaves != nullptr)
            output->m_LeafCapacity = leafCapacity;
    }
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    allocator.Deallocate(output->m_Leaves);
    allocator.Deallocate(output);
}

BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t length, memory::Allocator& allocator)
{
    BlendTreeWorkspace* workspace = allocator.Construct<BlendTreeWorkspace>(4);
    if (workspace == nullptr || length == 0)
        return workspace;
    // Zero-filled, weights included: a node whose weights are not computed then hands its children
    // 0 rather than whatever the memory held.
    workspace->m_NodeWeights = allocator.ConstructArray<float>(length, 4);
    workspace->m_ChildWeights = allocator.ConstructArray<float>(length, 4);
    workspace->m_ChildVectors = allocator.ConstructArray<Vector2f>(length, 4);
    // Set only when all three arrays exist. The evaluation compares its counts with m_Length
    // before touching them, so a partly allocated workspace is not used.
    if (workspace->m_NodeWeights != nullptr && workspace->m_ChildWeights != nullptr && workspace->m_ChildVectors != nullptr)
        workspace->m_Length = length;
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    allocator.Deallocate(workspace->m_ChildVectors);
    allocator.Deallocate(workspace->m_ChildWeights);
    allocator.Deallocate(workspace->m_NodeWeights);
    allocator.Deallocate(workspace);
}

// The weight of child i rises from 0 at the previous threshold to 1 at its own and falls to 0 at
// the next. Expects ascending thresholds and i below n. With thresholds 0, 1, 3 and x = 2 the
// weights are 0, 0.5, 0.5.
float GetWeight1D(const float* t, uint32_t n, uint32_t i, float x)
{
    float b;
    if (x >= t[i])
    {
        // Children sharing one threshold: the first of them takes the value that equals it, the
        // others get 0 (the formula below would divide 0 by 0 for all but the last).
        if (i > 0 && t[i - 1] == t[i] && x == t[i])
            return 0.0f;
        if (i == n - 1)
            return 1.0f;
        b = t[i + 1];
        if (b < x)
            return 0.0f;
        // x then equals both thresholds, and this is the first child that shares them. With
        // thresholds 0, 1, 1, 2 and x = 1 the weights are 0, 1, 0, 0.
        if (b == t[i])
            return 1.0f;
    }
    else
    {
        if (i == 0)
            return 1.0f;
        b = t[i - 1];
        if (b > x)
            return 0.0f;
    }
    // b is the neighbouring threshold on the input's side of t[i]. It differs from t[i] here,
    // because the equal cases have returned above.
    return (x - b) / (t[i] - b);
}

void ComputeWeights1D(const Blend1dDataConstant& data, float* childWeights, float x)
{
    BlendTree1DWeights(data.m_ChildThresholdArray.Get(), data.m_ChildCount, childWeights, x);
}

void ComputeWeightsSimpleDirectional(const Blend2dDataConstant& data, float* childWeights, float x, float y)
{
    BlendTreeSimpleDirectionalWeights(data.m_ChildPositionArray.Get(), data.m_ChildPositionCount, childWeights, x, y);
}

void ComputeWeightsFreeformDirectional(const Blend2dDataConstant& data, float* childWeights, Vector2f* childVectors, float x,
                                       float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    // When the tables are too short nothing is written and childWeights keeps its previous
    // contents. Both buffers need room for one entry per position.
    if (BlendTree2dDataFits(&data, kBlendTreeFreeformDirectional2D, n))
        BlendTreeFreeformDirectionalWeights(data, n, childWeights, childVectors, x, y);
}

float GetPairWeightFreeformDirectional(const Blend2dDataConstant& data, const Vector2f* childVectors, uint32_t i, uint32_t j,
                                       float x, float y)
{
    // childVectors must come from a weight computation with the same data, x and y, as the pair is
    // judged from the angles and radii stored there.
    return BlendTreeDirectionalPair(data, childVectors, data.m_ChildPositionCount, i, j, x, y);
}

void ComputeWeightsFreeformCartesian(const Blend2dDataConstant& data, float* childWeights, Vector2f* childVectors, float x,
                                     float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    if (BlendTree2dDataFits(&data, kBlendTreeFreeformCartesian2D, n))
        BlendTreeFreeformCartesianWeights(data, n, childWeights, childVectors, x, y);
}

void ComputeBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x,
                              float y)
{
    const uint32_t n = node.m_ChildCount;
    // On this return, as on every case whose data does not fit, childWeights is left untouched, so
    // the caller has to clear it beforehand.
    if (n == 0 || n > workspace.m_Length)
        return;
    switch (node.m_BlendType)
    {
    case kBlendTree1D:
    {
        const Blend1dDataConstant* data = node.m_Blend1dData.Get();
        if (data != nullptr && data->m_ChildCount >= n)
            BlendTree1DWeights(data->m_ChildThresholdArray.Get(), n, childWeights, x);
        break;
    }
    case kBlendTreeSimpleDirectional2D:
    {
        const Blend2dDataConstant* data = node.m_Blend2dData.Get();
        if (BlendTree2dDataFits(data, node.m_BlendType, n))
            BlendTreeSimpleDirectionalWeights(data->m_ChildPositionArray.Get(), n, childWeights, x, y);
        break;
    }
    case kBlendTreeFreeformDirectional2D:
    {
        const Blend2dDataConstant* data = node.m_Blend2dData.Get();
        if (BlendTree2dDataFits(data, node.m_BlendType, n))
            BlendTreeFreeformDirectionalWeights(*data, n, childWeights, workspace.m_ChildVectors, x, y);
        break;
    }
    case kBlendTreeFreeformCartesian2D:
    {
        const Blend2dDataConstant* data = node.m_Blend2dData.Get();
        if (BlendTree2dDataFits(data, node.m_BlendType, n))
            BlendTreeFreeformCartesianWeights(*data, n, childWeights, workspace.m_ChildVectors, x, y);
        break;
    }
    default: break; // an unknown kind computes nothing
    }
}

void EvaluateBlendTree(const BlendTreeConstant* tree, const BlendTreeInput* input, BlendTreeOutput* output,
                       BlendTreeWorkspace* workspace, const BlendTreeClipLengths& clips, uint32_t leafOffset)
{
    if (output == nullptr)
        return;
    // Marks every record as empty, so a reader can tell the written leaves at the front from the
    // unused rest.
    for (uint32_t r = 0; r < output->m_LeafCapacity; ++r)
        output->m_Leaves[r].m_ClipID = kBlendTreeNone;
    output->m_Duration = 0.0f;

    uint32_t written = 0;
    const uint32_t nodeCount = tree != nullptr ? tree->m_NodeCount : 0;
    // A tree longer than the workspace is not evaluated in part: it yields no leaves, like a
    // missing tree.
    if (nodeCount > 0 && workspace != nullptr && nodeCount <= workspace->m_Length)
    {
        float* nodeWeights = workspace->m_NodeWeights;
        float* childWeights = workspace->m_ChildWeights;
        // Weights are rewritten by the parents in this pass; a node no parent reaches keeps 0.
        std::memset(nodeWeights, 0, sizeof(float) * nodeCount);
        nodeWeights[0] = 1.0f;
        uint32_t leaf = 0;
        for (uint32_t i = 0; i < nodeCount; ++i)
        {
            const BlendTreeNodeConstant* node = tree->GetNode(i);
            if (node == nullptr)
                continue;
            const float weight = nodeWeights[i];
            if (node->IsLeaf())
            {
                if (weight > 0.0f && written < output->m_LeafCapacity)
                {
                    const uint32_t entry = leafOffset + leaf;
                    // entry >= leafOffset rejects a sum that wrapped around in 32 bits, which
                    // would otherwise select an unrelated low entry.
                    const bool hasEntry = clips.m_ClipLength != nullptr && entry >= leafOffset && entry < clips.m_EntryCount;
                    const float length = hasEntry ? clips.m_ClipLength(clips.m_Context, entry) : 0.0f;
                    // The sign of the product sets the direction, its size the time. A clip of
                    // length 2 with node duration -0.5 and weight 0.25 gives d = -1: played in
                    // reverse, adding 0.25 to the total.
                    const float d = length * node->m_Duration;
                    BlendTreeLeaf& out = output->m_Leaves[written++];
                    out.m_Weight = weight;
                    out.m_ClipID = node->m_ClipID;
                    out.m_Reverse = d < 0.0f;
                    out.m_Mirror = node->m_Mirror;
                    out.m_CycleOffset = node->m_CycleOffset;
                    output->m_Duration += std::fabs(d) * weight;
                }
                // Counted for silent or dropped leaves too, because the clip entries follow the
                // order of all leaves in the tree, not of the written ones.
                ++leaf;
                continue;
            }
            const uint32_t n = node->m_ChildCount;
            if (n == 0 || n > workspace->m_Length)
                continue;
            // Uncomputed weights (a missing parameter, an unknown kind, data that does not fit)
            // stay 0, so such a node silences its children instead of replaying stale weights.
            std::memset(childWeights, 0, sizeof(float) * n);
            float x = 0.0f, y = 0.0f;
            // A 2D node needs both parameters: if only x is found, no weights are computed rather
            // than using 0 for y.
            const bool found = node->m_BlendType == kBlendTree1D
                                   ? BlendTreeParameter(input, node->m_BlendEventID, x)
                                   : BlendTreeParameter(input, node->m_BlendEventID, x) && BlendTreeParameter(input, node->m_BlendEventYID, y);
            if (found)
                ComputeBlendChildWeights(*node, *workspace, childWeights, x, y);
            for (uint32_t c = 0; c < n; ++c)
            {
                const uint32_t childIndex = node->m_ChildIndices[c];
                // A link back or to the node itself would set the weight of a node already
                // visited, so it is ignored. The weight is assigned, not added: a child linked
                // twice keeps the last value. Parent 0.5 and child 0.25 give 0.125.
                if (childIndex > i && childIndex < nodeCount)
                    nodeWeights[childIndex] = childWeights[c] * weight;
            }
        }
    }
    // Applies only when no leaf was written; written leaves of length 0 leave the duration at 0.
    if (written == 0)
        output->m_Duration = 1.0f;
}

uint32_t GetBlendTreeLeafCount(const BlendTreeConstant* tree)
{
    uint32_t count = 0;
    if (tree != nullptr)
        for (uint32_t i = 0; i < tree->m_NodeCount; ++i)
            if (const BlendTreeNodeConstant* node = tree->GetNode(i); node != nullptr && node->IsLeaf())
                ++count;
    return count;
}

void GetBlendTreeLeafClipIDs(const BlendTreeConstant* tree, uint32_t* out)
{
    if (tree == nullptr || out == nullptr)
        return;
    uint32_t k = 0;
    // Same order and same leaf test as GetBlendTreeLeafCount and the evaluation, so out needs room
    // for that count and position k matches the evaluation's k-th leaf.
    for (uint32_t i = 0; i < tree->m_NodeCount; ++i)
        if (const BlendTreeNodeConstant* node = tree->GetNode(i); node != nullptr && node->IsLeaf())
            out[k++] = node->m_ClipID;
}

uint32_t GetBlendTreeMaxActiveLeafCount(const BlendTreeConstant* tree)
{
    if (tree == nullptr || tree->m_NodeCount == 0)
        return 0;
    return BlendTreeMaxActive(*tree, 0, 0);
}

BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipID, memory::Allocator& allocator)
{
    BlendTreeNodeConstant* node = CreateBlendTreeLeafNodeConstant(clipID, 1.0f, allocator);
    if (node == nullptr)
        return nullptr;
    BlendTreeConstant* tree = CreateBlendTreeConstant(&node, 1, allocator);
    // Without a tree nothing else holds the node, so it is freed here.
    if (tree == nullptr)
        DestroyBlendTreeNodeConstant(node, allocator);
    return tree;
}

// The result is the workspace length with which any tree of any state can be evaluated, so one
// workspace per motion set can serve all states in turn.
uint32_t GetStateMachineMaxBlendTreeNodeCount(const StateMachineConstant* stateMachine)
{
    uint32_t longest = 0;
    if (stateMachine == nullptr)
        return 0;
    for (uint32_t s = 0; s < stateMachine->m_StateConstantCount; ++s)
    {
        const StateConstant* state = stateMachine->GetState(s);
        if (state == nullptr)
            continue;
        for (uint32_t t = 0; t < state->m_BlendTreeCount; ++t)
        {
            const BlendTreeConstant* tree = state->m_BlendTreeConstantArray[t].Get();
            if (tree != nullptr && tree->m_NodeCount > longest)
                longest = tree->m_NodeCount;
        }
    }
    return longest;
}

StateMachineBlendTreeRecords* CreateStateMachineBlendTreeRecords(const StateMachineConstant* stateMachine, uint32_t leafCapacity,
                                                                 memory::Allocator& allocator)
{
    StateMachineBlendTreeRecords* records = allocator.Construct<StateMachineBlendTreeRecords>(4);
    const uint32_t motionSets = stateMachine != nullptr ? stateMachine->m_MotionSetCount : 0;
    if (records == nullptr || motionSets == 0)
        return records;
    records->m_Inputs = allocator.ConstructArray<BlendTreeInput*>(motionSets, 4);
    records->m_Outputs = allocator.ConstructArray<BlendTreeOutput*>(motionSets, 4);
    records->m_Workspaces = allocator.ConstructArray<BlendTreeWorkspace*>(motionSets, 4);
    if (records->m_Inputs == nullptr || records->m_Outputs == nullptr || records->m_Workspaces == nullptr)
        return records; // no motion sets: the owner's evaluation then plays nothing
    // Set once the three arrays exist and before they are filled. Single records may still be null
    // after a failed allocation, which the evaluation and the destroy functions accept.
    records->m_MotionSetCount = motionSets;
    const uint32_t length = GetStateMachineMaxBlendTreeNodeCount(stateMachine);
    for (uint32_t m = 0; m < motionSets; ++m)
    {
        records->m_Inputs[m] = CreateBlendTreeInput(allocator);
        records->m_Outputs[m] = CreateBlendTreeOutput(leafCapacity, allocator);
        records->m_Workspaces[m] = CreateBlendTreeWorkspace(length, allocator);
    }
    return records;
}

void DestroyStateMachineBlendTreeRecords(StateMachineBlendTreeRecords* records, memory::Allocator& allocator)
{
    if (records == nullptr)
        return;
    // After a failed creation the count may not have been set; the loop then does not index the
    // arrays, some of which may be null.
    for (uint32_t m = 0; m < records->m_MotionSetCount; ++m)
    {
        DestroyBlendTreeWorkspace(records->m_Workspaces[m], allocator);
        DestroyBlendTreeOutput(records->m_Outputs[m], allocator);
        DestroyBlendTreeInput(records->m_Inputs[m], allocator);
    }
    allocator.Deallocate(records->m_Workspaces);
    allocator.Deallocate(records->m_Outputs);
    allocator.Deallocate(records->m_Inputs);
    allocator.Deallocate(records);
}
} // namespace tarvok
