// Blend trees: the weights of the four kinds (with their tie-breaks and degenerate layouts), the
// propagation of weights to the leaves, the output records and the blended duration, parameters
// missing from the input, the tree queries, the single-clip tree and the evaluation records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animator/BlendTree.h"
#include "Runtime/Animator/StateMachineConstant.h"

// Inside a namespace of its own, so that the using-directive stays out of the files that share
// this file's unity batch.
namespace blend_tree_tests
{
using namespace tarvok;

namespace
{
constexpr float kTreePi = 3.14159265358979f;
// SetUp gives the first three ids to float parameters. kMissingID belongs to none of them, so a
// node that reads it finds no parameter unless a test assigns it.
constexpr uint32_t kSpeedID = 0x1001, kXID = 0x1002, kYID = 0x1003, kMissingID = 0x7777;

// Gives each test four parameters with their values, an input bound to them, an output of eight
// leaf records and a workspace of sixteen entries. A tree used here must fit those sizes, or the
// test makes its own records. Tests build trees through the helpers, set the parameters with Set,
// evaluate, and read the result back through Leaves.
class BlendTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The float parameters come first, so parameters 0 to 2 match slots 0 to 2 of
        // m_FloatValues. The integer at index 3 gets no id here; one test lends it an id to check
        // that its type is respected.
        const uint32_t types[] = {kFloatType, kFloatType, kFloatType, kIntType};
        parameters = CreateValueArrayConstant(types, 4, allocator);
        parameters->m_ValueArray[0].m_ID = kSpeedID;
        parameters->m_ValueArray[1].m_ID = kXID;
        parameters->m_ValueArray[2].m_ID = kYID;
        values = CreateValueArray(parameters, allocator);
        input = CreateBlendTreeInput(allocator);
        // The input only borrows the parameters and values: TearDown destroys all three
        // separately.
        input->m_ValuesConstant = parameters;
        input->m_Values = values;
        output = CreateBlendTreeOutput(8, allocator);
        workspace = CreateBlendTreeWorkspace(16, allocator);
    }
    void TearDown() override
    {
        for (BlendTreeConstant* t : trees)
            DestroyBlendTreeConstant(t, allocator);
        // Only data that stands alone is listed here. Data handed to a 2D node must stay out of
        // the list.
        for (Blend2dDataConstant* d : data2d)
            DestroyBlend2dDataConstant(d, allocator);
        for (Blend1dDataConstant* d : data1d)
            DestroyBlend1dDataConstant(d, allocator);
        DestroyBlendTreeWorkspace(workspace, allocator);
        DestroyBlendTreeOutput(output, allocator);
        DestroyBlendTreeInput(input, allocator);
        DestroyValueArray(values, allocator);
        DestroyValueArrayConstant(parameters, allocator);
    }
    // Writes all three floats every time, so Set(0.5f) also puts x and y back to 0 and no value
    // survives from an earlier call.
    void Set(float speed, float x = 0.0f, float y = 0.0f)
    {
        values->m_FloatValues[0] = speed;
        values->m_FloatValues[1] = x;
        values->m_FloatValues[2] = y;
    }
    // Node 0 is the root, and children are named by their index in this list. The tree is recorded
    // for TearDown, so a test must not destroy it itself.
    BlendTreeConstant* Tree(std::vector<BlendTreeNodeConstant*> nodes)
    {
        return trees.emplace_back(CreateBlendTreeConstant(nodes.data(), uint32_t(nodes.size()), allocator));
    }
    // The sign of the duration matters: a negative one makes the leaf's record play in reverse.
    BlendTreeNodeConstant* Leaf(uint32_t clip, float duration = 1.0f) { return CreateBlendTreeLeafNodeConstant(clip, duration, allocator); }
    // The children are node indices in the tree, not clip ids. The count is taken from children
    // alone, so thresholds must have at least as many entries.
    BlendTreeNodeConstant* Node1D(uint32_t parameter, std::vector<uint32_t> children, std::vector<float> thresholds)
    {
        return CreateBlend1dNodeConstant(parameter, children.data(), thresholds.data(), uint32_t(children.size()), allocator);
    }
    // Gradient-band data for children at positions, every other child a neighbour of each: for the
    // cartesian kind the pair vector p[j] − p[i] with 1/|p[j] − p[i]|²; for the directional kind the
    // signed angle from p[i] to p[j] and the difference of lengths, both scaled by 2/(|p[i]| + |p[j]|).
    Blend2dDataConstant* BandData(const std::vector<Vector2f>& p, bool directional)
    {
        const uint32_t n = uint32_t(p.size());
        // The n × n tables are flat, with the entry for child i and neighbour j at i + j * n. The
        // diagonal keeps its zeros.
        std::vector<float> magnitudes(n), avgMagInv(n * n, 0.0f);
        std::vector<Vector2f> pairs(n * n);
        std::vector<std::vector<uint32_t>> lists(n);
        for (uint32_t i = 0; i < n; ++i)
            magnitudes[i] = std::hypot(p[i].x, p[i].y);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j)
            {
                // A child is not its own neighbour, and its pair vector of length 0 would make the
                // reciprocal below divide by zero.
                if (i == j)
                    continue;
                lists[i].push_back(j);
                if (!directional)
                {
                    const Vector2f d(p[j].x - p[i].x, p[j].y - p[i].y);
                    pairs[i + j * n] = d;
                    // The positions must differ from one another, since two equal ones give 1 / 0
                    // here.
                    avgMagInv[i + j * n] = 1.0f / (d.x * d.x + d.y * d.y);
                    continue;
                }
                float angle = 0.0f;
                // The cross and dot products give the signed angle, counter-clockwise positive:
                // from (1, 0) to (0, 1) they are 1 and 0, so the angle is π/2. A child at the
                // centre has no direction, and its pairs keep the angle 0.
                if (magnitudes[i] > 0 && magnitudes[j] > 0)
                    angle = std::atan2(p[i].x * p[j].y - p[i].y * p[j].x, p[i].x * p[j].x + p[i].y * p[j].y);
                // One child at the centre is fine, but two of them would make this sum zero.
                const float s = 2.0f / (magnitudes[i] + magnitudes[j]);
                // The angle is stored in plain radians; only the difference of lengths is
                // multiplied by s. Lengths 1 and 2 give s = 2/3 and a second component of 2/3.
                pairs[i + j * n] = Vector2f(angle, (magnitudes[j] - magnitudes[i]) * s);
                avgMagInv[i + j * n] = s;
            }
        std::vector<uint32_t> counts(n);
        std::vector<const uint32_t*> neighbors(n);
        // The pointers are taken only once every list is complete, because a later push_back could
        // move a list's storage and leave its pointer dangling.
        for (uint32_t i = 0; i < n; ++i)
            counts[i] = uint32_t(lists[i].size()), neighbors[i] = lists[i].data();
        // The result is not recorded for TearDown, unlike that of Positions, so the caller has to
        // add it to data2d.
        return CreateBlend2dDataConstant(n, p.data(), magnitudes.data(), pairs.data(), avgMagInv.data(), counts.data(),
                                         neighbors.data(), allocator);
    }
    Blend2dDataConstant* Positions(const std::vector<Vector2f>& p)
    {
        // The simple directional kind is tested with positions alone, so the magnitudes, the pair
        // tables and the neighbour lists stay null.
        return data2d.emplace_back(CreateBlend2dDataConstant(uint32_t(p.size()), p.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                                             allocator));
    }
    std::vector<float> Weights(uint32_t n) const { return std::vector<float>(workspace->m_ChildWeights, workspace->m_ChildWeights + n); }
    // The written records, up to the first clip id −1.
    std::vector<BlendTreeLeaf> Leaves() const
    {
        std::vector<BlendTreeLeaf> leaves;
        // The capacity is tested first, so a full output without an end mark is not read past its
        // end. The result means something only after an evaluation, because fresh records hold
        // clip id 0, which does not end the list.
        for (uint32_t r = 0; r < output->m_LeafCapacity && output->m_Leaves[r].m_ClipID != kBlendTreeNone; ++r)
            leaves.push_back(output->m_Leaves[r]);
        return leaves;
    }

    memory::TarvokAllocator allocator{kMemAnimation};
    ValueArrayConstant* parameters = nullptr;
    ValueArray* values = nullptr;
    BlendTreeInput* input = nullptr;
    BlendTreeOutput* output = nullptr;
    BlendTreeWorkspace* workspace = nullptr;
    // What is added to these three lists lives until TearDown, which destroys the trees before the
    // data.
    std::vector<BlendTreeConstant*> trees;
    std::vector<Blend1dDataConstant*> data1d;
    std::vector<Blend2dDataConstant*> data2d;
};

void ExpectWeights(const std::vector<float>& actual, const std::vector<float>& expected, const char* what, float tolerance = 1e-5f)
{
    // A size mismatch ends this helper before the loop can read past the shorter vector, but the
    // calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << ", child " << i;
}
} // namespace

TEST_F(BlendTreeTest, OneDimensionalWeightsInterpolateNeighboursAndClampOutside)
{
    struct Case
    {
        std::vector<float> thresholds;
        float x;
        std::vector<float> weights;
    };
    // Between two thresholds the weights follow the distance: x = 0.25 between 0 and 1 gives 0.75
    // and 0.25. With thresholds 0, 1, 1, 2 the pair depends on the side: 0.5 uses the first child
    // at 1, while 1.5 uses the second.
    const Case cases[] = {
        {{0, 1, 2}, 0.25f, {0.75f, 0.25f, 0}},
        {{0, 1, 2}, -5.0f, {1, 0, 0}},
        {{0, 1, 2}, 9.0f, {0, 0, 1}},
        {{0, 1, 2}, 1.0f, {0, 1, 0}},
        {{3}, -100.0f, {1}},
        {{3}, 100.0f, {1}},
        // Children sharing a threshold: the first of them takes the value that equals it (0 / 0
        // before), and between thresholds the usual neighbours share it.
        {{0, 1, 1, 2}, 1.0f, {0, 1, 0, 0}},
        {{0, 1, 1, 2}, 1.5f, {0, 0, 0.5f, 0.5f}},
        {{0, 1, 1, 2}, 0.5f, {0.5f, 0.5f, 0, 0}},
        {{1, 1, 2}, 0.0f, {1, 0, 0}},
        {{0, 1, 1}, 5.0f, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        Blend1dDataConstant* data = data1d.emplace_back(CreateBlend1dDataConstant(c.thresholds.data(), uint32_t(c.thresholds.size()), allocator));
        // The fill of -1 is no valid weight, so an entry that ComputeWeights1D leaves unwritten
        // fails the comparison.
        std::vector<float> weights(c.thresholds.size(), -1.0f);
        ComputeWeights1D(*data, weights.data(), c.x);
        for (float w : weights)
            EXPECT_TRUE(std::isfinite(w));
        ExpectWeights(weights, c.weights, ("x = " + std::to_string(c.x)).c_str());
    }
}

TEST_F(BlendTreeTest, SimpleDirectionalPicksTheChildrenAroundTheInputAndTheCentre)
{
    const std::vector<Vector2f> star = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const std::vector<Vector2f> ring = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    struct Case
    {
        // Points at one of the local layouts, which therefore have to outlive the table of cases.
        const std::vector<Vector2f>* positions;
        float x, y;
        std::vector<float> weights;
    };
    const std::vector<Vector2f> twoCentres = {{0, 0}, {1, 0}, {0, 0}, {0, 1}};
    // Children on one line through the origin: no triangle with it (det 0).
    const std::vector<Vector2f> lineWithCentre = {{1, 0}, {-1, 0}, {0, 0}};
    const std::vector<Vector2f> line = {{1, 0}, {-2, 0}};
    // The input is split along the two children around it, and the rest goes to the centre: (0.25,
    // 0) takes 0.25 of (1, 0) and leaves 0.75. At (3, 3) the shares 3 and 3 exceed 1 and are
    // divided by their sum 6, giving 0.5 each. Where no pair spans the input, the whole weight of
    // 1 is the rest: the centre gets it, or each of two children gets 0.5.
    const Case cases[] = {
        {&star, 0.5f, 0.5f, {0, 0.5f, 0.5f, 0, 0}},
        {&star, 0.25f, 0.0f, {0.75f, 0.25f, 0, 0, 0}},
        {&star, 0.0f, 0.0f, {1, 0, 0, 0, 0}},
        {&star, 3.0f, 3.0f, {0, 0.5f, 0.5f, 0, 0}}, // beyond the pair: normalised onto it
        // Without a centre the remainder is spread over every child: (0.25, 0.25) leaves 0.5.
        {&ring, 0.25f, 0.25f, {0.375f, 0.375f, 0.125f, 0.125f}},
        {&ring, 0.0f, 0.0f, {0.25f, 0.25f, 0.25f, 0.25f}},
        {&twoCentres, 0.5f, 0.5f, {0, 0, 0, 0}},
        {&lineWithCentre, 0.5f, 0.5f, {0, 0, 1}},
        {&line, 0.5f, 0.5f, {0.5f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        const Blend2dDataConstant* data = Positions(*c.positions);
        std::vector<float> weights(c.positions->size(), -1.0f);
        ComputeWeightsSimpleDirectional(*data, weights.data(), c.x, c.y);
        for (float w : weights)
            EXPECT_TRUE(std::isfinite(w));
        ExpectWeights(weights, c.weights, ("input " + std::to_string(c.x) + ", " + std::to_string(c.y)).c_str());
    }
}

TEST_F(BlendTreeTest, FreeformKindsGiveEachChildItsOwnPositionAndAlwaysSumToOne)
{
    // Eight directions at two radii around a centre: the layout of a locomotion tree.
    std::vector<Vector2f> p = {{0, 0}};
    // Odd k lies at radius 2 and even k at radius 1, so neighbouring directions differ in length
    // as well as in angle. With the centre this makes nine children, within the sixteen entries of
    // the workspace.
    for (int k = 0; k < 8; ++k)
        p.emplace_back((k % 2 ? 2.0f : 1.0f) * std::cos(float(k) * kTreePi / 4), (k % 2 ? 2.0f : 1.0f) * std::sin(float(k) * kTreePi / 4));
    const uint32_t n = uint32_t(p.size());
    for (const bool directional : {false, true})
    {
        Blend2dDataConstant* data = data2d.emplace_back(BandData(p, directional));
        // Both kinds need room for one vector per child and borrow m_ChildVectors for it. The
        // weights go to a vector of their own, again filled with -1 to expose entries left
        // unwritten.
        const auto weigh = [&](float x, float y) {
            std::vector<float> w(n, -1.0f);
            if (directional)
                ComputeWeightsFreeformDirectional(*data, w.data(), workspace->m_ChildVectors, x, y);
            else
                ComputeWeightsFreeformCartesian(*data, w.data(), workspace->m_ChildVectors, x, y);
            return w;
        };
        for (uint32_t i = 0; i < n; ++i)
        {
            std::vector<float> expected(n, 0.0f);
            expected[i] = 1.0f;
            // The tolerance is wider than the default because the positions come from rounded
            // sines and cosines.
            ExpectWeights(weigh(p[i].x, p[i].y), expected, directional ? "directional, at a child" : "cartesian, at a child", 1e-4f);
        }
        // The first point lies inside the inner radius, the next two between the radii, and (5, 5)
        // far outside the layout, where the weights must still sum to 1.
        for (const Vector2f v : {Vector2f(0.3f, 0.4f), Vector2f(-1.2f, 0.7f), Vector2f(0.05f, -1.9f), Vector2f(5.0f, 5.0f)})
        {
            float sum = 0.0f;
            for (float w : weigh(v.x, v.y))
            {
                EXPECT_GE(w, 0.0f);
                EXPECT_LE(w, 1.0f);
                sum += w;
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5f) << (directional ? "directional " : "cartesian ") << v.x << ", " << v.y;
        }
    }

    // Bands too narrow for the input silence every child: the weights fall back to 1/n.
    const Vector2f pair[] = {{0, 0}, {1, 0}};
    // Laid out as i + j * n with n = 2: entry 1 leads from child 1 to child 0, entry 2 from child
    // 0 to child 1.
    const Vector2f pairVectors[] = {{0, 0}, {-1, 0}, {1, 0}, {0, 0}};
    // The true reciprocal for a distance of 1 would be 1; the 10 makes each band ten times
    // narrower. Halfway between the children the input is 0.5 · 10 = 5 band widths from either, so
    // both influences drop to zero.
    const float scalars[] = {0, 10, 10, 0};
    const uint32_t counts[] = {1, 1};
    const uint32_t to1[] = {1}, to0[] = {0};
    const uint32_t* lists[] = {to1, to0};
    Blend2dDataConstant* narrow = data2d.emplace_back(CreateBlend2dDataConstant(2, pair, nullptr, pairVectors, scalars, counts, lists, allocator));
    float w[2] = {-1, -1};
    ComputeWeightsFreeformCartesian(*narrow, w, workspace->m_ChildVectors, 0.5f, 0.0f);
    EXPECT_EQ(w[0], 0.5f);
    EXPECT_EQ(w[1], 0.5f);
}

TEST_F(BlendTreeTest, LeavesCarryTheProductOfTheirPathAndTheDurationIsBlended)
{
    // Root 1D over leaf 0 and a 1D node over leaves 1 and 2.
    const BlendTreeConstant* tree = Tree({Node1D(kSpeedID, {1, 2}, {0, 1}), Leaf(10), Node1D(kXID, {3, 4}, {0, 1}), Leaf(11), Leaf(12, -1.0f)});
    // Node 3 is the leaf of clip 11, so the mirror flag and the cycle offset must turn up in the
    // second record only.
    tree->m_NodeArray[3]->m_Mirror = true;
    tree->m_NodeArray[3]->m_CycleOffset = 0.25f;
    // One length per leaf, in leaf order. Inner nodes take no entry.
    const float lengths[] = {2.0f, 4.0f, 8.0f};
    // Speed 0.5 splits the root into 0.5 and 0.5, and x = 0.25 splits the inner node into 0.75 and
    // 0.25. The inner leaves therefore weigh 0.5 · 0.75 = 0.375 and 0.5 · 0.25 = 0.125.
    Set(0.5f, 0.25f);
    EvaluateBlendTree(tree, input, output, workspace, MakeBlendTreeClipLengths(lengths, 3), 0);
    const std::vector<BlendTreeLeaf> leaves = Leaves();
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(leaves[0].m_ClipID, 10u);
    EXPECT_FLOAT_EQ(leaves[0].m_Weight, 0.5f);
    EXPECT_EQ(leaves[1].m_ClipID, 11u);
    EXPECT_FLOAT_EQ(leaves[1].m_Weight, 0.375f);
    EXPECT_TRUE(leaves[1].m_Mirror);
    EXPECT_FLOAT_EQ(leaves[1].m_CycleOffset, 0.25f);
    EXPECT_FALSE(leaves[1].m_Reverse);
    EXPECT_EQ(leaves[2].m_ClipID, 12u);
    EXPECT_FLOAT_EQ(leaves[2].m_Weight, 0.125f);
    EXPECT_TRUE(leaves[2].m_Reverse) << "a negative duration plays the clip backwards";
    EXPECT_FLOAT_EQ(output->m_Duration, 0.5f * 2 + 0.375f * 4 + 0.125f * 8);
    // With fewer leaves than capacity, the record after the last one carries the end mark that
    // Leaves stops at.
    EXPECT_EQ(output->m_Leaves[3].m_ClipID, kBlendTreeNone);
}

TEST_F(BlendTreeTest, BlendedDurationOfTwoClipsAndTheClipEntryOfEachLeaf)
{
    const BlendTreeConstant* tree = Tree({Node1D(kSpeedID, {1, 2}, {0, 1}), Leaf(1), Leaf(2)});
    const float lengths[] = {2.0f, 4.0f};
    Set(0.75f);
    EvaluateBlendTree(tree, input, output, workspace, MakeBlendTreeClipLengths(lengths, 2), 0);
    EXPECT_FLOAT_EQ(output->m_Duration, 3.5f); // 0.25 · 2 + 0.75 · 4
    ASSERT_EQ(Leaves().size(), 2u);

    // Only the second leaf weighs; it still plays the second entry after the offset, and an entry
    // without a clip adds nothing to the duration.
    const float shifted[] = {100.0f, 100.0f, 5.0f, 0.0f};
    Set(1.0f);
    // Offset 1 plus leaf place 1 is entry 2, with length 5.
    EvaluateBlendTree(tree, input, output, workspace, MakeBlendTreeClipLengths(shifted, 4), 1);
    ASSERT_EQ(Leaves().size(), 1u);
    EXPECT_EQ(Leaves()[0].m_ClipID, 2u);
    EXPECT_FLOAT_EQ(output->m_Duration, 5.0f);
    EvaluateBlendTree(tree, input, output, workspace, MakeBlendTreeClipLengths(shifted, 4), 2);
    EXPECT_EQ(Leaves().size(), 1u);
    // Zero is kept here because a leaf does play; the duration of one second is for trees that
    // play none.
    EXPECT_EQ(output->m_Duration, 0.0f) << "a leaf whose entry has no clip is still played, with length 0";
    // Offset 3 plus leaf place 1 is entry 4, one past the four entries given.
    EvaluateBlendTree(tree, input, output, workspace, MakeBlendTreeClipLengths(shifted, 4), 3);
    EXPECT_EQ(Leaves().size(), 1u) << "an entry beyond the animation set counts as one without a clip";
}

TEST_F(BlendTreeTest, SimpleDirectionalTreeWeighsItsLeaves)
{
    const std::vector<Vector2f> star = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const std::vector<uint32_t> children = {1, 2, 3, 4, 5};
    // This data goes to the node below and is not added to data2d, so the fixture does not destroy
    // it a second time.
    Blend2dDataConstant* data = CreateBlend2dDataConstant(5, star.data(), nullptr, nullptr, nullptr, nullptr, nullptr, allocator);
    const BlendTreeConstant* tree = Tree({CreateBlend2dNodeConstant(kBlendTreeSimpleDirectional2D, kXID, kYID, children.data(), 5, data, allocator),
                                          Leaf(20), Leaf(21), Leaf(22), Leaf(23), Leaf(24)});
    const float lengths[] = {1, 1, 1, 1, 1};
    Set(0.0f, 0.5f, 0.5f);
    EvaluateBlendTree(tree, input, output, workspace, MakeBlendTreeClipLengths(lengths, 5), 0);
    const std::vector<BlendTreeLeaf> leaves = Leaves();
    // Leaves of weight 0 get no record, so the records close up: the first belongs to the second
    // child, clip 21.
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[0].m_ClipID, 21u);
    EXPECT_FLOAT_EQ(leaves[0].m_Weight, 0.5f);
    EXPECT_EQ(leaves[1].m_ClipID, 22u);
    EXPECT_FLOAT_EQ(leaves[1].m_Weight, 0.5f);
    EXPECT_FLOAT_EQ(output->m_Duration, 1.0f);
}

// A node whose parameter the controller lacks must not hand its children the weights another node
// left in the shared workspace.
TEST_F(BlendTreeTest, MissingParameterSilencesTheNodeInsteadOfReusingOldWeights)
{
    const BlendTreeConstant* good = Tree({Node1D(kSpeedID, {1, 2}, {0, 1}), Leaf(1), Leaf(2)});
    const BlendTreeConstant* missing = Tree({Node1D(kMissingID, {1, 2}, {0, 1}), Leaf(3), Leaf(4)});
    const float lengths[] = {2.0f, 2.0f};
    Set(0.5f);
    // This run leaves 0.5 and 0.5 in the workspace, the weights that the next tree must not pick
    // up.
    EvaluateBlendTree(good, input, output, workspace, MakeBlendTreeClipLengths(lengths, 2), 0);
    ASSERT_EQ(Leaves().size(), 2u);
    EvaluateBlendTree(missing, input, output, workspace, MakeBlendTreeClipLengths(lengths, 2), 0);
    EXPECT_TRUE(Leaves().empty());
    // With no leaf played the duration falls back to one second, not to zero or to the 2 of the
    // run before.
    EXPECT_EQ(output->m_Duration, 1.0f);

    // A 2D node needs both parameters; an integer parameter of the right id is not a float.
    parameters->m_ValueArray[3].m_ID = kMissingID;
    const std::vector<Vector2f> two = {{1, 0}, {0, 1}};
    const std::vector<uint32_t> children = {1, 2};
    Blend2dDataConstant* data = CreateBlend2dDataConstant(2, two.data(), nullptr, nullptr, nullptr, nullptr, nullptr, allocator);
    const BlendTreeConstant* halfMissing = Tree(
        {CreateBlend2dNodeConstant(kBlendTreeSimpleDirectional2D, kXID, kMissingID, children.data(), 2, data, allocator), Leaf(5), Leaf(6)});
    // The x parameter is found, but the only match for y is the integer, so the node stays silent
    // as a whole and does not blend along x alone.
    EvaluateBlendTree(halfMissing, input, output, workspace, MakeBlendTreeClipLengths(lengths, 2), 0);
    EXPECT_TRUE(Leaves().empty());
    // Takes the lent id away again, so that kMissingID matches no parameter from here on.
    parameters->m_ValueArray[3].m_ID = 0;

    // The evaluation with a null input behaves the same.
    EvaluateBlendTree(good, nullptr, output, workspace, MakeBlendTreeClipLengths(lengths, 2), 0);
    EXPECT_TRUE(Leaves().empty());
}

TEST_F(BlendTreeTest, TreesThatPlayNothingLastOneSecond)
{
    const float lengths[] = {3.0f};
    const BlendTreeConstant* empty = Tree({});
    const BlendTreeConstant* childless = Tree({Node1D(kSpeedID, {}, {})});
    // The node is otherwise valid, with one leaf that would play, so only the changed kind can
    // silence it.
    BlendTreeNodeConstant* unknownKind = Node1D(kSpeedID, {1}, {0});
    unknownKind->m_BlendType = 7;
    const BlendTreeConstant* unknown = Tree({unknownKind, Leaf(1)});
    for (const BlendTreeConstant* tree : {empty, childless, unknown})
    {
        // Stale values are planted before each run. An evaluation that returned early without
        // writing would leave 42 and a leaf of clip 9 behind.
        output->m_Duration = 42.0f;
        output->m_Leaves[0].m_ClipID = 9;
        EvaluateBlendTree(tree, input, output, workspace, MakeBlendTreeClipLengths(lengths, 1), 0);
        EXPECT_TRUE(Leaves().empty());
        EXPECT_EQ(output->m_Duration, 1.0f);
    }
    EvaluateBlendTree(nullptr, input, output, workspace, MakeBlendTreeClipLengths(lengths, 1), 0);
    EXPECT_EQ(output->m_Duration, 1.0f);
}

TEST_F(BlendTreeTest, LeavesBeyondTheCapacityOrTheWorkspaceAreDropped)
{
    const BlendTreeConstant* tree = Tree({Node1D(kSpeedID, {1, 2}, {0, 1}), Leaf(1), Leaf(2)});
    const float lengths[] = {2.0f, 4.0f};
    Set(0.5f);
    // The leaves are written in order, so the single record goes to clip 1 and clip 2 is the one
    // dropped.
    BlendTreeOutput* small = CreateBlendTreeOutput(1, allocator);
    EvaluateBlendTree(tree, input, small, workspace, MakeBlendTreeClipLengths(lengths, 2), 0);
    EXPECT_EQ(small->m_Leaves[0].m_ClipID, 1u);
    EXPECT_FLOAT_EQ(small->m_Duration, 1.0f); // 0.5 · 2: the dropped leaf adds nothing
    DestroyBlendTreeOutput(small, allocator);

    // The tree has three nodes and this workspace two entries. The tree is then not evaluated in
    // part: no leaf plays at all.
    BlendTreeWorkspace* tiny = CreateBlendTreeWorkspace(2, allocator);
    EvaluateBlendTree(tree, input, output, tiny, MakeBlendTreeClipLengths(lengths, 2), 0);
    EXPECT_TRUE(Leaves().empty());
    DestroyBlendTreeWorkspace(tiny, allocator);
}

TEST_F(BlendTreeTest, QueriesCountLeavesAndTheMostThatWeighAtOnce)
{
    const std::vector<Vector2f> three = {{1, 0}, {0, 1}, {-1, 0}};
    const std::vector<uint32_t> children2d = {3, 4, 5};
    Blend2dDataConstant* data = CreateBlend2dDataConstant(3, three.data(), nullptr, nullptr, nullptr, nullptr, nullptr, allocator);
    // 1D over (leaf, 2D node over three leaves, leaf): neighbouring pairs 1 + 3 and 3 + 1.
    const BlendTreeConstant* tree = Tree({Node1D(kSpeedID, {1, 2, 6}, {0, 1, 2}), Leaf(7),
                                          CreateBlend2dNodeConstant(kBlendTreeFreeformCartesian2D, kXID, kYID, children2d.data(), 3, data, allocator),
                                          Leaf(8), Leaf(9), Leaf(10), Leaf(11)});
    EXPECT_EQ(GetBlendTreeLeafCount(tree), 5u);
    // GetBlendTreeLeafClipIDs is given no size, so the buffer has to hold the full leaf count
    // beforehand.
    std::vector<uint32_t> ids(5);
    GetBlendTreeLeafClipIDs(tree, ids.data());
    EXPECT_EQ(ids, (std::vector<uint32_t>{7, 8, 9, 10, 11}));
    EXPECT_EQ(GetBlendTreeMaxActiveLeafCount(tree), 4u);

    const BlendTreeConstant* row = Tree({Node1D(kSpeedID, {1, 2, 3, 4}, {0, 1, 2, 3}), Leaf(1), Leaf(2), Leaf(3), Leaf(4)});
    EXPECT_EQ(GetBlendTreeMaxActiveLeafCount(row), 2u);
    EXPECT_EQ(GetBlendTreeMaxActiveLeafCount(Tree({})), 0u);
    EXPECT_EQ(GetBlendTreeLeafCount(Tree({})), 0u);
    EXPECT_EQ(GetBlendTreeMaxActiveLeafCount(Tree({Leaf(3)})), 1u);
}

TEST_F(BlendTreeTest, SingleClipTreePlaysItsClipAtFullWeight)
{
    const BlendTreeConstant* tree = trees.emplace_back(CreateSingleClipBlendTree(0xABCD, allocator));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->m_NodeCount, 1u);
    const BlendTreeNodeConstant& node = *tree->m_NodeArray[0];
    EXPECT_EQ(node.m_ClipID, 0xABCDu);
    EXPECT_EQ(node.m_Duration, 1.0f);
    EXPECT_EQ(node.m_BlendType, 0u);
    EXPECT_EQ(node.m_BlendEventID, kBlendTreeNone);
    EXPECT_EQ(node.m_ClipIndex, kBlendTreeNone);
    EXPECT_EQ(node.m_ChildCount, 0u);
    EXPECT_TRUE(node.m_Blend1dData.IsNull() && node.m_Blend2dData.IsNull());

    const float lengths[] = {2.5f};
    // A root that is itself a leaf reads no parameter, so a null input does not silence it as it
    // does a 1D node.
    EvaluateBlendTree(tree, nullptr, output, workspace, MakeBlendTreeClipLengths(lengths, 1), 0);
    ASSERT_EQ(Leaves().size(), 1u);
    EXPECT_EQ(Leaves()[0].m_Weight, 1.0f);
    EXPECT_EQ(output->m_Duration, 2.5f);
    EXPECT_EQ(GetBlendTreeMaxActiveLeafCount(tree), 1u);
}

TEST_F(BlendTreeTest, RecordsStartZeroedAndDestroyAcceptsNull)
{
    // Fresh records hold clip id 0 and not kBlendTreeNone, so the end mark exists only once an
    // evaluation has written it.
    for (uint32_t r = 0; r < output->m_LeafCapacity; ++r)
    {
        EXPECT_EQ(output->m_Leaves[r].m_ClipID, 0u);
        EXPECT_EQ(output->m_Leaves[r].m_Weight, 0.0f);
    }
    for (uint32_t i = 0; i < workspace->m_Length; ++i)
    {
        EXPECT_EQ(workspace->m_NodeWeights[i], 0.0f);
        EXPECT_EQ(workspace->m_ChildWeights[i], 0.0f);
        EXPECT_EQ(workspace->m_ChildVectors[i], Vector2f());
    }
    BlendTreeOutput* none = CreateBlendTreeOutput(0, allocator);
    EXPECT_EQ(none->m_Leaves, nullptr);
    EXPECT_EQ(none->m_LeafCapacity, 0u);
    // The output has no array to write to, so the only leaf is dropped and the duration is that of
    // a tree that plays nothing.
    EvaluateBlendTree(Tree({Leaf(1)}), input, none, workspace, MakeBlendTreeClipLengths(nullptr, 0), 0);
    EXPECT_EQ(none->m_Duration, 1.0f);
    DestroyBlendTreeOutput(none, allocator);
    BlendTreeWorkspace* empty = CreateBlendTreeWorkspace(0, allocator);
    EXPECT_EQ(empty->m_NodeWeights, nullptr);
    DestroyBlendTreeWorkspace(empty, allocator);
    DestroyBlendTreeInput(nullptr, allocator);
    DestroyBlendTreeOutput(nullptr, allocator);
    DestroyBlendTreeWorkspace(nullptr, allocator);
}

TEST_F(BlendTreeTest, StateMachineRecordsServeEveryMotionSetWithTheLargestTree)
{
    // Builds a 1D tree whose leaf i has its full weight at speed i. It bypasses Tree because these
    // trees go to a state and are destroyed with the state machine, not by the fixture.
    const auto row = [&](uint32_t leaves) {
        // Place 0 is held for the root, which can be made only when its children are known; leaf i
        // therefore becomes node i + 1.
        std::vector<BlendTreeNodeConstant*> nodes = {nullptr};
        std::vector<uint32_t> children;
        std::vector<float> thresholds;
        for (uint32_t i = 0; i < leaves; ++i)
        {
            nodes.push_back(Leaf(100 + i));
            children.push_back(i + 1);
            thresholds.push_back(float(i));
        }
        nodes[0] = Node1D(kSpeedID, children, thresholds);
        return CreateBlendTreeConstant(nodes.data(), uint32_t(nodes.size()), allocator);
    };
    StateConstant* walk = CreateStateConstant(1, nullptr, allocator);
    // Each state has one tree per motion set: walk brings 3 and 5 nodes, run 7 and 2.
    BlendTreeConstant* walkTrees[] = {row(2), row(4)};
    SetStateBlendTrees(*walk, walkTrees, 2, allocator);
    StateConstant* run = CreateStateConstant(2, nullptr, allocator);
    BlendTreeConstant* runTrees[] = {row(6), row(1)};
    SetStateBlendTrees(*run, runTrees, 2, allocator);
    StateConstant* states[] = {walk, run};
    StateMachineConstant* machine = CreateStateMachineConstant(states, 2, allocator);
    ASSERT_EQ(machine->m_MotionSetCount, 2u);
    // Six leaves and their root make 7, the largest of the four trees.
    EXPECT_EQ(GetStateMachineMaxBlendTreeNodeCount(machine), 7u);

    StateMachineBlendTreeRecords* records = CreateStateMachineBlendTreeRecords(machine, 3, allocator);
    ASSERT_EQ(records->m_MotionSetCount, 2u);
    for (uint32_t m = 0; m < 2; ++m)
    {
        // The records come without values, so the caller has to bind parameters and values before
        // evaluating a tree that reads them.
        EXPECT_EQ(records->m_Inputs[m]->m_Values, nullptr);
        EXPECT_EQ(records->m_Outputs[m]->m_LeafCapacity, 3u);
        // Both workspaces get 7 entries, although the largest tree of the second motion set has
        // only 5 nodes.
        EXPECT_EQ(records->m_Workspaces[m]->m_Length, 7u);
    }
    // The largest tree evaluates in the shared records.
    BlendTreeInput& in = *records->m_Inputs[0];
    in.m_ValuesConstant = parameters;
    in.m_Values = values;
    // 2.5 lies between the thresholds 2 and 3, so the third and fourth leaves play, clips 102 and
    // 103. These two fit the three records.
    Set(2.5f);
    EvaluateBlendTree(runTrees[0], &in, records->m_Outputs[0], records->m_Workspaces[0], MakeBlendTreeClipLengths(nullptr, 0), 0);
    EXPECT_EQ(records->m_Outputs[0]->m_Leaves[0].m_ClipID, 102u);
    EXPECT_EQ(records->m_Outputs[0]->m_Leaves[1].m_ClipID, 103u);
    // Ends the life of the reference in as well. The parameters and values bound to it still
    // belong to the fixture.
    DestroyStateMachineBlendTreeRecords(records, allocator);
    DestroyStateMachineConstant(machine, allocator);

    // Without a state machine the records are still created, with no motion sets, and must be
    // destroyed like any others.
    StateMachineBlendTreeRecords* none = CreateStateMachineBlendTreeRecords(nullptr, 3, allocator);
    EXPECT_EQ(none->m_MotionSetCount, 0u);
    DestroyStateMachineBlendTreeRecords(none, allocator);
    DestroyStateMachineBlendTreeRecords(nullptr, allocator);
}
} // namespace blend_tree_tests
