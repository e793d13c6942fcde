/*
 * Checks how the curve bindings of several clips are merged into one sorted set, and how each
 * clip's curves are mapped onto the merged values. The fixture makes clips with AddClip, Build
 * turns them and the controller into a set, Remap reads a clip's table back, and Destroy releases
 * the set and checks that no block is left. Clips and controller live in allocators of their own,
 * so the counting allocator sees only what the set and its memory take. Anything else taken from
 * it must therefore be released before Destroy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Runtime/Animation/Clip.h"
#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/AnimationSetMemory.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Animator/CurveSlots.h"
#include "Runtime/Animator/Foundation/NamedConstantIDs.h"

using namespace tarvok;
using namespace tarvok::animation;

namespace
{
// Counts live blocks so that the destroy operations are seen to give back all they took.
struct SetBindingCountingAllocator : memory::Allocator
{
    memory::TarvokAllocator inner{kMemAnimation};
    int live = 0;
    void* Allocate(size_t size, size_t alignment) override
    {
        ++live;
        return inner.Allocate(size, alignment);
    }
    void Deallocate(void* pointer) override
    {
        // A null release gives back no block, so it must not lower the count.
        if (pointer != nullptr)
            --live;
        inner.Deallocate(pointer);
    }
};

// Script, custom type and the reference flag keep their defaults.
GenericBinding TransformBindingOf(uint32_t path, uint32_t attribute)
{
    GenericBinding b;
    b.path = path;
    b.attribute = attribute;
    b.classID = kTransformClassID;
    return b;
}

// The arguments after the class are attribute, path, script, custom type and reference flag. This
// is not the sort order, in which attribute comes last, so read the positional calls below with
// care.
GenericBinding ValueBindingOf(uint16_t classID, uint32_t attribute, uint32_t path = 0, int script = 0,
                              uint8_t customType = 0, uint8_t pptr = 0)
{
    GenericBinding b;
    b.path = path;
    b.attribute = attribute;
    b.script = PPtr<Object>(script);
    b.classID = classID;
    b.customType = customType;
    b.isPPtrCurve = pptr;
    return b;
}

// A clip of `sampled` dense curves (one frame of zeros) followed by the given constant values, and
// its bindings.
struct SetTestClip
{
    // Stays null in a clip made by AddMissingClip, which is how the tests stand for a clip that
    // could not be loaded.
    ClipMuscleConstant* muscle = nullptr;
    AnimationClipBindingConstant bindings;
};

struct SetBindingsFixture : ::testing::Test
{
    memory::ChainedAllocator clipAllocator{1 << 16};
    memory::ChainedAllocator controllerAllocator{1 << 16};
    SetBindingCountingAllocator allocator;
    std::vector<std::unique_ptr<SetTestClip>> clips;
    ControllerConstant* controller = nullptr;

    // Each test starts with the one-state controller; a test that needs another replaces the
    // pointer before it calls Build.
    void SetUp() override { controller = builder::BuildController(OneStateController(), controllerAllocator); }

    static builder::ControllerDesc OneStateController()
    {
        builder::ControllerDesc desc;
        // The order matters to the parameter links: Speed is parameter 0 and Blend parameter 1.
        desc.parameters = {{"Speed"}, {"Blend"}};
        builder::StateMachineDesc machine;
        builder::StateDesc state;
        state.name = "Idle";
        state.motions = {builder::MotionDesc::Clip(0)};
        machine.states = {state};
        desc.stateMachines = {machine};
        desc.layers = {builder::LayerDesc{}};
        return desc;
    }

    // Curves are numbered through the sampled ones first, then the constants, and the bindings
    // claim them in the order given. With 3 sampled curves and 8 constants, the constants are
    // curves 3 to 10. Nothing here checks that the bindings claim as many curves as the clip has,
    // which one test uses on purpose.
    SetTestClip& AddClip(uint32_t sampled, std::vector<float> constants, std::vector<GenericBinding> bindings)
    {
        std::vector<float> samples(sampled, 0.0f);
        ClipParts parts;
        parts.denseFrameCount = 1;
        parts.denseCurveCount = sampled;
        parts.denseSampleRate = 30.0f;
        parts.denseSamples = samples.data();
        parts.constantValues = constants.data();
        parts.constantCount = uint32_t(constants.size());
        auto clip = std::make_unique<SetTestClip>();
        clip->muscle = CreateClipMuscleConstant(CreateClip(parts, clipAllocator), clipAllocator);
        for (const GenericBinding& b : bindings)
            clip->bindings.genericBindings.push_back(b);
        clips.push_back(std::move(clip));
        // The clip lies on the heap behind a unique_ptr, so this reference stays valid when later
        // clips make the vector grow. Clearing clips ends it.
        return *clips.back();
    }
    void AddMissingClip() { clips.push_back(std::make_unique<SetTestClip>()); }

    // The sources point into the clips, so they must not outlive them. A clip's position here is
    // its index in the set.
    std::vector<AnimationSetClipSource> Sources() const
    {
        std::vector<AnimationSetClipSource> sources;
        for (const auto& clip : clips)
            sources.push_back({clip->muscle, &clip->bindings});
        return sources;
    }

    // Reads the controller and clips as they are at the time of the call, so a test can change a
    // clip and build again.
    AnimationSetBindings* Build()
    {
        const std::vector<AnimationSetClipSource> sources = Sources();
        return CreateAnimationSetBindings(controller, sources.data(), uint32_t(sources.size()), allocator);
    }

    // The count covers every block taken from the fixture's allocator, so a set memory still alive
    // at this point would fail the check.
    void Destroy(AnimationSetBindings* bindings)
    {
        DestroyAnimationSetBindings(bindings, allocator);
        EXPECT_EQ(allocator.live, 0);
    }

    // Copies one clip's table for one kind: entry i is the clip's first curve for the i-th value
    // of that kind, or -1 if the clip feeds it nothing. Do not call it for a missing clip when the
    // set has values of that kind, because that clip's table is null.
    static std::vector<int> Remap(const AnimationSetBindings& b, uint32_t clip, AnimationSetRemapKind kind)
    {
        const AnimationSetClip& entry = b.m_AnimationSet->m_ClipArray[clip];
        // Indexed by the remap kind, so the order must follow AnimationSetRemapKind.
        static const uint32_t kTypes[] = {kPositionType, kQuaternionType, kScaleType, kFloatType, kIntType};
        uint32_t count = 0;
        const ValueArrayConstant* constant = b.m_AnimationSet->m_ValueConstant;
        // The table carries no length of its own; it has one entry per value of its kind in the
        // whole set, whether or not this clip has the curve. With no such value the loop below
        // never touches the table, which may be null.
        for (uint32_t v = 0; v < constant->m_Count; ++v)
            count += constant->m_ValueArray[v].m_Type == kTypes[kind] ? 1 : 0;
        std::vector<int> out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(entry.m_RemapTables[kind][i]);
        return out;
    }
};

// The three paths ascend, so bindings with the same property sort as A, B, C.
constexpr uint32_t kPathA = 0xA;
constexpr uint32_t kPathB = 0xB;
constexpr uint32_t kPathC = 0xC;
} // namespace

TEST(GenericBindingOrder, StrictWeakOrderOverTheKeys)
{
    // In most pairs the keys that should not decide are set the other way round. In the first,
    // path 9 against 1 would put a last, so only comparing the property first gives the expected
    // answer.
    const GenericBindingLess less;
    // Each pair: a sorts strictly before b.
    const std::pair<GenericBinding, GenericBinding> cases[] = {
        {TransformBindingOf(9, 1), TransformBindingOf(1, 2)},             // transform: property first
        {TransformBindingOf(1, 3), TransformBindingOf(2, 3)},             // then path
        {TransformBindingOf(99, 3), ValueBindingOf(0, 0)},                // transforms before class 0
        {ValueBindingOf(23, 9, 9, 9, 9, 1), ValueBindingOf(114, 0)},      // class id first
        {ValueBindingOf(114, 9, 9, 9, 9, 0), ValueBindingOf(114, 0, 0, 0, 0, 1)}, // then the pptr flag
        {ValueBindingOf(114, 9, 9, 9, 1), ValueBindingOf(114, 0, 0, 0, 2)},       // custom type
        {ValueBindingOf(114, 9, 1, 9), ValueBindingOf(114, 0, 2, 0)},             // path
        {ValueBindingOf(114, 9, 1, -5), ValueBindingOf(114, 0, 1, 3)},            // script id, signed
        {ValueBindingOf(114, 1, 1, 3), ValueBindingOf(114, 2, 1, 3)},             // attribute last
    };
    for (const auto& [a, b] : cases)
    {
        // Both directions are tested: a comparison that answered true both ways would break
        // std::sort.
        EXPECT_TRUE(less(a, b)) << a.classID << "/" << a.attribute;
        EXPECT_FALSE(less(b, a)) << a.classID << "/" << a.attribute;
    }
    // Transform bindings ignore every key but property and path.
    GenericBinding scripted = TransformBindingOf(4, 1);
    // Neither sorts before the other, so the two count as equivalent although their scripts
    // differ.
    scripted.script = PPtr<Object>(77);
    EXPECT_FALSE(less(scripted, TransformBindingOf(4, 1)));
    EXPECT_FALSE(less(TransformBindingOf(4, 1), scripted));
}

TEST_F(SetBindingsFixture, BindingOrderExample)
{
    // Clip curves: float 0, scale B 1-3, position A 4-6, position C 7-9.
    AddClip(10, {},
            {ValueBindingOf(114, 0x5151, 0, 12), TransformBindingOf(kPathB, kTransformScale),
             TransformBindingOf(kPathA, kTransformPosition), TransformBindingOf(kPathC, kTransformPosition)});
    AnimationSetBindings* b = Build();
    ASSERT_NE(b, nullptr);
    // The transforms sort by property before path, so both positions come ahead of the scale
    // although B lies between A and C.
    ASSERT_EQ(b->m_TransformBindingCount, 3u);
    EXPECT_EQ(b->m_TransformBindings[0].m_Path, kPathA);
    EXPECT_EQ(b->m_TransformBindings[0].m_Attribute, kTransformPosition);
    EXPECT_EQ(b->m_TransformBindings[1].m_Path, kPathC);
    EXPECT_EQ(b->m_TransformBindings[2].m_Path, kPathB);
    EXPECT_EQ(b->m_TransformBindings[2].m_Attribute, kTransformScale);
    EXPECT_EQ(b->m_AnimatedTransformCount, 3u);
    ASSERT_EQ(b->m_FloatBindingCount, 1u);
    EXPECT_EQ(b->m_FloatBindings[0].attribute, 0x5151u);
    EXPECT_EQ(b->m_FloatBindings[0].script.GetInstanceID(), 12);
    EXPECT_EQ(b->m_ConstantValueCount, 0u);

    // The value constant: the float, then the transforms with their index within their kind.
    const ValueArrayConstant* constant = b->m_AnimationSet->m_ValueConstant;
    // Four values for ten curves: a position or scale is one value however many curves it takes.
    ASSERT_EQ(constant->m_Count, 4u);
    const uint32_t expected[4][3] = {{0x5151, kFloatType, 0}, {kPathA, kPositionType, 0},
                                     {kPathC, kPositionType, 1}, {kPathB, kScaleType, 0}};
    for (uint32_t v = 0; v < 4; ++v)
    {
        EXPECT_EQ(constant->m_ValueArray[v].m_ID, expected[v][0]) << v;
        EXPECT_EQ(constant->m_ValueArray[v].m_Type, expected[v][1]) << v;
        EXPECT_EQ(constant->m_ValueArray[v].m_Index, expected[v][2]) << v;
        EXPECT_EQ(constant->m_ValueArray[v].m_TypeID, 0u) << v;
    }
    // Only the first curve of each value is stored: position A starts at 4 and position C at 7.
    EXPECT_EQ(Remap(*b, 0, kRemapPosition), (std::vector<int>{4, 7}));
    EXPECT_EQ(Remap(*b, 0, kRemapScale), (std::vector<int>{1}));
    EXPECT_EQ(Remap(*b, 0, kRemapFloat), (std::vector<int>{0}));
    // No rotation or integer exists in the set, so these kinds have no table at all.
    EXPECT_EQ(b->m_AnimationSet->m_ClipArray[0].m_RemapTables[kRemapRotation], nullptr);
    EXPECT_EQ(b->m_AnimationSet->m_ClipArray[0].m_RemapTables[kRemapInteger], nullptr);
    EXPECT_EQ(b->m_AnimationSet->m_ClipArray[0].m_NeededCurveCount, 10u);
    EXPECT_EQ(b->m_AnimationSet->m_IntegerRemapStride, 4);
    Destroy(b);
}

TEST_F(SetBindingsFixture, ConstantTransformsTrailTheAnimatedOnes)
{
    // Rotation of A constant and equal in both clips, rotation of C constant but different: A stays
    // constant (after every animated transform, its values kept), C becomes animated.
    const GenericBinding rotA = TransformBindingOf(kPathA, kTransformRotation);
    const GenericBinding rotC = TransformBindingOf(kPathC, kTransformRotation);
    const GenericBinding posB = TransformBindingOf(kPathB, kTransformPosition);
    // Curves 0 to 2 are position B, 3 to 6 rotation A and 7 to 10 rotation C. The two calls differ
    // only in the last four constants.
    AddClip(3, {0, 0, 0.5f, 0.5f, 0, 0, 0, 1}, {posB, rotA, rotC});
    AddClip(3, {0, 0, 0.5f, 0.5f, 0, 1, 0, 0}, {posB, rotA, rotC});
    AnimationSetBindings* b = Build();
    ASSERT_EQ(b->m_TransformBindingCount, 3u);
    EXPECT_EQ(b->m_AnimatedTransformCount, 2u);
    EXPECT_EQ(b->m_TransformBindings[0].m_Path, kPathB);
    EXPECT_EQ(b->m_TransformBindings[1].m_Path, kPathC);
    EXPECT_EQ(b->m_TransformBindings[2].m_Path, kPathA);
    // Only the four values of rotation A are kept; those of C differ between the clips and have to
    // be read from each.
    ASSERT_EQ(b->m_ConstantValueCount, 4u);
    EXPECT_EQ(std::vector<float>(b->m_ConstantValues, b->m_ConstantValues + 4), (std::vector<float>{0, 0, 0.5f, 0.5f}));
    // Rotation indices: C (animated) 0, A (constant) 1; curves 3 and 7 in both clips.
    EXPECT_EQ(Remap(*b, 0, kRemapRotation), (std::vector<int>{7, 3}));
    EXPECT_EQ(Remap(*b, 1, kRemapRotation), (std::vector<int>{7, 3}));
    // Needed: up to the last animated binding (rotation C ends at 11); a built-in slot on curve 11
    // of the second clip extends it.
    EXPECT_EQ(b->m_AnimationSet->m_ClipArray[0].m_NeededCurveCount, 11u);
    Destroy(b);

    // Changed between two builds, so that the next one sees it. Needing curve 11 means reading
    // curves 0 to 11, hence 12 below instead of 11.
    clips[1]->muscle->m_IndexArray[kMuscleSlotBegin + 3] = 11;
    AddClip(3, {0, 0, 0.5f, 0.5f}, {posB, rotA}); // only A: its needed count stops after B
    b = Build();
    EXPECT_EQ(b->m_AnimationSet->m_ClipArray[1].m_NeededCurveCount, 12u);
    // Rotation C is still animated because the first two clips disagree on it, but this clip has
    // no such curve. Its only animated binding is position B on curves 0 to 2, which gives 3.
    EXPECT_EQ(b->m_AnimationSet->m_ClipArray[2].m_NeededCurveCount, 3u);
    EXPECT_EQ(Remap(*b, 2, kRemapRotation), (std::vector<int>{-1, 3})); // lacks C
    Destroy(b);
}

TEST_F(SetBindingsFixture, AnimatorCurvesParametersAndGravityWeight)
{
    const uint32_t speed = builder::NameID("Speed");
    const uint32_t gravity = GetNamedConstantID(kGravityWeightNamedConstant);
    // Curves: muscle 0 (no value), Speed 1, gravity 2, a renderer float 3, an object reference 4.
    SetTestClip& clip = AddClip(5, {},
                                {ValueBindingOf(kAnimatorClassID, 0x77, 0, 0, kMuscleCurveCustomType),
                                 ValueBindingOf(kAnimatorClassID, speed), ValueBindingOf(kAnimatorClassID, gravity),
                                 ValueBindingOf(23, 0x99), ValueBindingOf(212, 0x42, 0, 0, 0, 1)});
    // These two are the objects the reference curve picks from, and their instance IDs reappear in
    // order in the clip's object table.
    clip.bindings.pptrCurveMapping.push_back(PPtr<Object>(501));
    clip.bindings.pptrCurveMapping.push_back(PPtr<Object>(502));
    AddMissingClip();
    AnimationSetBindings* b = Build();
    const AnimationSet& set = *b->m_AnimationSet;
    // Floats in binding order: class 23 before class 95 (Speed and gravity by attribute).
    ASSERT_EQ(b->m_FloatBindingCount, 3u);
    EXPECT_EQ(b->m_FloatBindings[0].classID, 23);
    // Speed and gravity share class, path and script, so their hashes decide which comes first.
    // The test finds the order instead of assuming it.
    const int speedFloat = b->m_FloatBindings[1].attribute == speed ? 1 : 2;
    ASSERT_EQ(set.m_ParameterCount, 2u);
    EXPECT_EQ(set.m_ParameterLinks[0], speedFloat);
    // No clip has a curve for Blend, so its link is -1.
    EXPECT_EQ(set.m_ParameterLinks[1], -1);
    // The two share float indices 1 and 2, so the gravity weight has the one Speed did not take: 3
    // - 1 = 2 or 3 - 2 = 1.
    EXPECT_EQ(set.m_GravityWeightIndex, 3 - speedFloat);
    ASSERT_EQ(b->m_ObjectReferenceBindingCount, 1u);
    EXPECT_EQ(b->m_ObjectReferenceBindings[0].attribute, 0x42u);
    // Three floats and one object reference make the four values.
    EXPECT_EQ(set.m_ValueConstant->m_Count, 4u); // the muscle curve makes no value
    // An object reference goes through the integer table; its curve is the fifth, number 4.
    EXPECT_EQ(Remap(*b, 0, kRemapInteger), (std::vector<int>{4}));
    EXPECT_EQ(Remap(*b, 0, kRemapFloat)[0], 3);
    ASSERT_EQ(set.m_ClipArray[0].m_ObjectReferenceCount, 2u);
    EXPECT_EQ(set.m_ClipArray[0].m_ObjectReferenceTable[1], 502);

    // The missing clip keeps its place and takes no part.
    const AnimationSetClip& missing = set.m_ClipArray[1];
    EXPECT_EQ(missing.m_Clip, nullptr);
    EXPECT_EQ(missing.m_ClipIndex, 1);
    EXPECT_EQ(missing.m_NeededCurveCount, 0u);
    EXPECT_EQ(missing.m_ObjectReferenceTable, nullptr);
    for (int16_t* table : missing.m_RemapTables)
        EXPECT_EQ(table, nullptr);
    Destroy(b);
}

TEST_F(SetBindingsFixture, LayerMasksAndBlendStates)
{
    builder::ControllerDesc desc = OneStateController();
    builder::StateDesc blended;
    blended.name = "Run";
    blended.motions = {builder::MotionDesc::Blend2D(kBlendTreeFreeformDirectional2D, "Speed", "Blend",
                                                    {{1, 0, Vector2f(0, 1)}, {2, 0, Vector2f(1, 0)}, {3, 0, Vector2f(-1, 0)}})};
    // The added state makes the blend tree count towards the blend states; the one-clip state
    // stays beside it.
    desc.stateMachines[0].states.push_back(blended);
    builder::LayerDesc masked;
    masked.maskedPaths = {"Hips"};
    desc.layers.push_back(masked);
    // The second controller replaces the one from SetUp, which stays in the controller allocator.
    // It has to be in place before Build, as the masks and the blend state count depend on it.
    controller = builder::BuildController(desc, controllerAllocator);
    const uint32_t hips = builder::NameID("Hips");

    AddClip(8, {}, {TransformBindingOf(hips, kTransformPosition), TransformBindingOf(kPathC, kTransformRotation),
                    ValueBindingOf(114, 0x10), ValueBindingOf(114, hips, 0, 0, 0, 1)});
    AnimationSetBindings* b = Build();
    const AnimationSet& set = *b->m_AnimationSet;
    EXPECT_EQ(set.m_MaxBlendState, 6u); // three 2D leaves can all carry weight
    ASSERT_EQ(set.m_LayerCount, 2u);
    const ValueArrayMask& all = *set.m_LayerMasks[0];
    // The first layer has no masked paths, so all four values are on: 1 + 1 + 1 + 1.
    EXPECT_EQ(all.m_PositionValues[0] + all.m_QuaternionValues[0] + all.m_FloatValues[0] + all.m_IntValues[0], 4);
    const ValueArrayMask& hipsOnly = *set.m_LayerMasks[1];
    EXPECT_EQ(hipsOnly.m_PositionValues[0], 1);
    // Path C is not among the masked paths, so its rotation is off in this layer.
    EXPECT_EQ(hipsOnly.m_QuaternionValues[0], 0);
    // The script float names the masked path neither as path nor as attribute and is on all the
    // same.
    EXPECT_EQ(hipsOnly.m_FloatValues[0], 1);
    EXPECT_EQ(hipsOnly.m_IntValues[0], 1); // its attribute hash is the masked path's
    Destroy(b);
}

TEST_F(SetBindingsFixture, EmptyAndNullInputs)
{
    // Without a controller there is no set, and destroying a null set has to be harmless.
    EXPECT_EQ(CreateAnimationSetBindings(nullptr, nullptr, 0, allocator), nullptr);
    DestroyAnimationSetBindings(nullptr, allocator);
    AnimationSetBindings* b = Build(); // no clips
    EXPECT_EQ(b->m_FloatBindingCount + b->m_TransformBindingCount + b->m_ObjectReferenceBindingCount, 0u);
    EXPECT_EQ(b->m_FloatBindings, nullptr);
    // The value constant exists even when it is empty, so code that reads its count needs no null
    // test, unlike the binding arrays.
    ASSERT_NE(b->m_AnimationSet->m_ValueConstant, nullptr);
    EXPECT_EQ(b->m_AnimationSet->m_ValueConstant->m_Count, 0u);
    EXPECT_EQ(b->m_AnimationSet->m_MaxBlendState, 2u);
    // -1 stands for no gravity weight curve, as 0 would be a valid float index.
    EXPECT_EQ(b->m_AnimationSet->m_GravityWeightIndex, -1);
    Destroy(b);
}

TEST_F(SetBindingsFixture, TransformBindingWithAnotherPropertyIsAFloat)
{
    // Property 5 of a transform takes one curve (curve 3, a constant one, after position A) and
    // becomes an animated float that sorts with the transforms, before the script float (curve 7).
    AddClip(3, {0.25f, 0, 0, 0, 9}, {TransformBindingOf(kPathA, kTransformPosition), TransformBindingOf(kPathB, 5),
                                     TransformBindingOf(kPathC, kTransformScale), ValueBindingOf(114, 0x33)});
    AnimationSetBindings* b = Build();
    ASSERT_EQ(b->m_TransformBindingCount, 2u);
    EXPECT_EQ(b->m_TransformBindings[1].m_Attribute, kTransformScale);
    // Of the two transforms only position A is animated; the three constants of the scale are the
    // kept values counted next.
    EXPECT_EQ(b->m_AnimatedTransformCount, 1u); // the scale of C sits on constant curves 4-6
    EXPECT_EQ(b->m_ConstantValueCount, 3u);
    ASSERT_EQ(b->m_FloatBindingCount, 2u);
    EXPECT_EQ(b->m_FloatBindings[0].classID, kTransformClassID);
    EXPECT_EQ(b->m_FloatBindings[0].attribute, 5u);
    // Floats lead the value constant, and the transform's float sorts ahead of the script's, so
    // property 5 is value 0.
    EXPECT_EQ(b->m_AnimationSet->m_ValueConstant->m_ValueArray[0].m_ID, 5u);
    EXPECT_EQ(Remap(*b, 0, kRemapFloat), (std::vector<int>{3, 7}));
    EXPECT_EQ(Remap(*b, 0, kRemapScale), (std::vector<int>{4}));
    // The script float on curve 7 is the last one animated, so 8 curves are needed, the constant
    // scale at 4 to 6 included because it lies before it.
    EXPECT_EQ(b->m_AnimationSet->m_ClipArray[0].m_NeededCurveCount, 8u);
    Destroy(b);
}

TEST_F(SetBindingsFixture, AThousandOneCurveBindings)
{
    std::vector<GenericBinding> distinct, repeated;
    for (uint32_t i = 0; i < 1000; ++i)
    {
        // Attributes run down from 1000 to 1 while the curves run up, so sorting has to reverse
        // them completely.
        distinct.push_back(ValueBindingOf(114, 1000 - i));
        repeated.push_back(ValueBindingOf(114, 7));
    }
    AddClip(1000, {}, distinct);
    AddClip(1000, {}, repeated);
    AnimationSetBindings* b = Build();
    ASSERT_EQ(b->m_FloatBindingCount, 1000u); // attribute 7 is one of the distinct ones
    const std::vector<int> first = Remap(*b, 0, kRemapFloat);
    const std::vector<int> second = Remap(*b, 1, kRemapFloat);
    for (uint32_t j = 0; j < 1000; ++j)
    {
        ASSERT_EQ(b->m_FloatBindings[j].attribute, j + 1);
        // Attribute j + 1 was added at i = 999 - j: attribute 1, at j = 0, sits on curve 999.
        ASSERT_EQ(first[j], int(999 - j));
        // Attribute 7 is float 6, and the last of its thousand copies is curve 999. The second
        // clip has no curve for the other floats.
        ASSERT_EQ(second[j], j + 1 == 7 ? 999 : -1); // one value, fed by the last of the copies
    }
    EXPECT_EQ(b->m_AnimationSet->m_ClipArray[1].m_NeededCurveCount, 1000u);
    Destroy(b);
}

TEST_F(SetBindingsFixture, InconsistentBindingCountsStayInsideTheClip)
{
    // The clip holds 3 sampled curves and 2 constants, its bindings claim 3 + 4 + 3: the rotation's
    // constants are cut short (animated, not read past the clip) and the scale lies past the clip.
    AddClip(3, {1, 2}, {TransformBindingOf(kPathA, kTransformPosition), TransformBindingOf(kPathA, kTransformRotation),
                        TransformBindingOf(kPathA, kTransformScale)});
    // A clip with more curves than bindings name.
    AddClip(40, {}, {TransformBindingOf(kPathA, kTransformPosition)});
    AnimationSetBindings* b = Build();
    // Position A is sampled; the rotation and scale also count as animated, since neither has a
    // full set of constants inside the clip.
    EXPECT_EQ(b->m_AnimatedTransformCount, 3u);
    EXPECT_EQ(b->m_ConstantValueCount, 0u);
    // The rotation starts on curve 3, inside the clip's five curves, so its start is kept. The
    // scale would start on curve 7 and gets -1.
    EXPECT_EQ(Remap(*b, 0, kRemapRotation), (std::vector<int>{3}));
    EXPECT_EQ(Remap(*b, 0, kRemapScale), (std::vector<int>{-1}));
    EXPECT_EQ(Remap(*b, 1, kRemapPosition), (std::vector<int>{0}));
    EXPECT_EQ(b->m_AnimationSet->m_ClipArray[1].m_NeededCurveCount, 3u);

    // The second clip's needed count (3) is below its 40 sampled curves: its read state and the
    // shared buffer still take all 40, so a whole-clip read fills them.
    AnimationSetMemory* memory = CreateAnimationSetMemory(b->m_AnimationSet, 1, allocator);
    ASSERT_NE(memory->m_ClipMemory[1], nullptr);
    EXPECT_EQ(memory->m_ClipOutput->count, 40u);
    // A marker that the clip's zero samples must overwrite; if the read stopped at the needed 3
    // curves, it would remain.
    memory->m_ClipOutput->values[39] = -1.0f;
    ReadClipValues(*clips[1]->muscle->m_Clip, 0.0f, *memory->m_ClipMemory[1], *memory->m_ClipOutput);
    EXPECT_EQ(memory->m_ClipOutput->values[39], 0.0f);
    // The memory goes before the set, since Destroy expects no live block.
    DestroyAnimationSetMemory(memory, allocator);
    Destroy(b);
}

TEST_F(SetBindingsFixture, CurvesPastSixteenBitsFeedNothing)
{
    // 11,000 positions take curves up to 33,000: a 16-bit table cannot name those from 32,768 on.
    std::vector<GenericBinding> bindings;
    for (uint32_t i = 0; i < 11000; ++i)
        bindings.push_back(TransformBindingOf(i + 1, kTransformPosition));
    AddClip(33000, {}, bindings);
    AnimationSetBindings* b = Build();
    const std::vector<int> remap = Remap(*b, 0, kRemapPosition);
    ASSERT_EQ(remap.size(), 11000u);
    // 3 · 10922 = 32766 still fits a signed 16-bit entry. The next start, 32769, is above 32767
    // and becomes -1 instead of wrapping to a negative curve.
    EXPECT_EQ(remap[10922], 32766);
    EXPECT_EQ(remap[10923], -1);
    EXPECT_EQ(remap[10999], -1);
    Destroy(b);
}

TEST_F(SetBindingsFixture, SetMemoryReadStatesAndBuffer)
{
    const GenericBinding pos = TransformBindingOf(kPathA, kTransformPosition);
    const GenericBinding rot = TransformBindingOf(kPathB, kTransformRotation);
    AddClip(3, {0, 0, 0, 1, 5}, {pos, rot, ValueBindingOf(114, 1)}); // rotation constant, float on a constant curve
    AddClip(6, {}, {pos});
    AddMissingClip();
    AnimationSetBindings* b = Build();
    // The float on curve 7 counts as animated even though its curve is constant, so all 8 curves
    // are needed.
    EXPECT_EQ(b->m_AnimationSet->m_ClipArray[0].m_NeededCurveCount, 8u);

    struct Case
    {
        int useNeeded;
        uint32_t counts[2];
        uint32_t buffer;
    };
    // The needed count of the first clip equals its full count, so reading by need or in full must
    // give the same sizes.
    for (const Case& c : {Case{0, {8, 6}, 8}, Case{1, {8, 6}, 8}})
    {
        AnimationSetMemory* memory = CreateAnimationSetMemory(b->m_AnimationSet, c.useNeeded, allocator);
        ASSERT_EQ(memory->m_ClipCount, 3u);
        EXPECT_EQ(memory->m_ClipMemory[2], nullptr);
        // The counts include the 3 sampled curves, so 8 - 3 leaves 5 constants.
        EXPECT_EQ(memory->m_ClipMemory[0]->constantCount, c.counts[0] - 3);
        EXPECT_EQ(memory->m_ClipMemory[1]->constantCount, 0u);
        // One buffer serves all clips, so it takes the largest count: 8 out of 8 and 6.
        EXPECT_EQ(memory->m_ClipOutput->count, c.buffer);
        DestroyAnimationSetMemory(memory, allocator);
    }
    Destroy(b);

    // Only a float on the last constant curve is animated: with the needed count the rotation's
    // constants need not be read.
    clips.clear();
    AddClip(3, {0, 0, 0, 1, 5}, {pos, rot});
    b = Build();
    // With the float gone, the constant rotation on curves 3 to 6 needs no reading, and the count
    // stops after the position.
    EXPECT_EQ(b->m_AnimationSet->m_ClipArray[0].m_NeededCurveCount, 3u);
    AnimationSetMemory* memory = CreateAnimationSetMemory(b->m_AnimationSet, 1, allocator);
    EXPECT_EQ(memory->m_ClipMemory[0]->constantCount, 0u);
    EXPECT_EQ(memory->m_ClipOutput->count, 3u);
    DestroyAnimationSetMemory(memory, allocator);
    memory = CreateAnimationSetMemory(b->m_AnimationSet, 0, allocator);
    // With the flag at 0 the needed count is ignored and all five constants are taken, including
    // the one no binding names.
    EXPECT_EQ(memory->m_ClipMemory[0]->constantCount, 5u);
    DestroyAnimationSetMemory(memory, allocator);
    Destroy(b);

    // Clips without muscle constants: every read state null, an empty buffer.
    clips.clear();
    AddMissingClip();
    AddMissingClip();
    b = Build();
    // Even with nothing to read there is an output buffer, so its count can be read without a null
    // test.
    memory = CreateAnimationSetMemory(b->m_AnimationSet, 1, allocator);
    EXPECT_EQ(memory->m_ClipMemory[0], nullptr);
    EXPECT_EQ(memory->m_ClipMemory[1], nullptr);
    EXPECT_EQ(memory->m_ClipOutput->count, 0u);
    DestroyAnimationSetMemory(memory, allocator);
    DestroyAnimationSetMemory(nullptr, allocator);
    EXPECT_EQ(CreateAnimationSetMemory(nullptr, 1, allocator), nullptr);
    Destroy(b);
}

TEST_F(SetBindingsFixture, BindingOrderMatchesASortOfTheUnion)
{
    // The two clips share one script float, so their six bindings make five distinct ones, and
    // neither clip lists its own in sorted order.
    AddClip(10, {}, {ValueBindingOf(114, 3, 0, 2), TransformBindingOf(kPathB, kTransformScale), ValueBindingOf(23, 1)});
    AddClip(10, {}, {TransformBindingOf(kPathA, kTransformPosition), ValueBindingOf(114, 3, 0, 2), ValueBindingOf(95, 1)});
    std::vector<GenericBinding> all;
    for (const auto& clip : clips)
        for (const GenericBinding& binding : clip->bindings.genericBindings)
            all.push_back(binding);
    std::sort(all.begin(), all.end(), GenericBindingLess());
    // unique removes only neighbours that are equal, so the sort has to come first.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    const std::vector<AnimationSetClipSource> sources = Sources();
    // The order is collected from the sources alone, without controller or allocator, and must
    // equal this plain sort of the union.
    EXPECT_EQ(CollectAnimationSetBindingOrder(sources.data(), uint32_t(sources.size())), all);
}
