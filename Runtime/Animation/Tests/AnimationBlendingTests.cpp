// Blending legacy animation states into bound targets: layer weights, the weighted sums by kind,
// hemisphere-corrected rotations, additive states, the masked and the general path, and the
// notifications after the writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationBlending.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/TimeManager.h"

namespace
{
constexpr int kBlendProbeClassID = 234;

// A component with two float fields that records the awake calls and the transform changes it hears.
class BlendProbe : public Component
{
public:
    static constexpr int kClassID = kBlendProbeClassID;
    static constexpr const char* kClassName = "BlendProbe";
    using Super = Component;
    BlendProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        Component::AwakeAfterLoad(mode);
        m_AwakeModes.push_back(mode);
    }
    // BindField hands out the addresses of these two fields, so the blend writes straight into
    // them.
    float m_A = 0.0f;
    float m_B = 0.0f;
    // Each call and message is kept as an entry of its own, so a test can check how many came as
    // well as what they carried.
    std::vector<int> m_AwakeModes;
    std::vector<int> m_ChangeFlags;
};

void BlendProbeTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<BlendProbe*>(receiver)->m_ChangeFlags.push_back(data.GetInt());
}

void RegisterBlendProbeClass()
{
    Object::RegisterClassInfo(kBlendProbeClassID, Component::kClassID, BlendProbe::kClassName, sizeof(BlendProbe),
                              &ProduceObjectOfClass<BlendProbe>, false);
}

const Quaternionf kBlendIdentity(0, 0, 0, 1);

// A stage with one root and named children, on which tests build a blend by hand. Targets are
// bound first, then states are added, then curves are put into the states' slots, and Blend runs
// them. Slot i of a state belongs to entry i of m_Bound, and a state gets slots only for the
// targets bound before it, so that order has to be kept.
class AnimationBlendingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartTestWorld({[] {
                            GameObject::RegisterClassID();
                            Component::RegisterClassID();
                            Transform::RegisterClassID();
                            AnimationClip::RegisterClassID();
                            Animation::RegisterClassID();
                            TimeManager::RegisterClassID();
                            RegisterClassCallbacks(kBlendProbeClassID, &RegisterBlendProbeClass, nullptr, nullptr, nullptr);
                        },
                        nullptr,
                        [] {
                            RegisterMessageHandler(kBlendProbeClassID, kTransformChanged, &BlendProbeTransformChanged,
                                                   kMessageParameterInt);
                        }});
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        // The manager enters the context before the Animation component is created; TearDown takes
        // it out again before destroying it, so the context is not left with a dead pointer.
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        GameObject* root = CreateGameObjectWithComponents("Stage", {"Transform", "Animation"});
        m_GameObjectIDs.push_back(root->GetInstanceID());
        m_Root = root->GetTransformPtr();
        m_Clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_ClipIDs.push_back(m_Clip->GetInstanceID());
        m_Clip->AwakeAfterLoad(kAwakeMadeFromCode); // range (0, 1): the states' curves sample at clamped time 1
    }

    void TearDown() override
    {
        // The switch is set through a free function and would carry over into the next test, also
        // when an assertion ended this one early.
        SetForceGeneralBlendPath(false);
        // The states were initialised with a clip that is destroyed below, so they go first.
        m_States.clear();
        for (int id : m_GameObjectIDs)
            if (Object* gameObject = Object::IDToPointer(id))
                DestroyObjectChecked(gameObject);
        for (int id : m_ClipIDs)
            if (Object* clip = Object::IDToPointer(id))
                Object::DestroySingleObject(clip);
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(m_Time);
        StopTestWorld();
    }

    // An existing child is reused, so tests may name it as often as they like; the first mention
    // creates it, with a probe beside its transform.
    Transform& Child(const std::string& name)
    {
        if (Transform* found = m_Root->FindRelativeTransformWithPath(name.c_str()))
            return *found;
        GameObject* child = CreateGameObjectWithComponents(name.c_str(), {"Transform", "BlendProbe"});
        m_GameObjectIDs.push_back(child->GetInstanceID());
        child->GetTransformPtr()->SetParent(m_Root);
        return *child->GetTransformPtr();
    }
    BlendProbe& ProbeOf(const std::string& name)
    {
        return *static_cast<BlendProbe*>(Child(name).GetGameObjectPtr()->GetComponentExactClassID(kBlendProbeClassID));
    }

    // Binds a transform attribute of a child; returns the target index.
    int BindTransform(const std::string& child, const char* attribute)
    {
        Child(child);
        BoundCurve bound;
        EXPECT_TRUE(BindCurveToObject(m_TypeTrees, MakeCurveBindingKey(child, 4, attribute, nullptr), *m_Root, bound));
        m_Bound.push_back(bound);
        // A transform with several bound attributes is listed once, so it is told of its change
        // once; the mask covers what changed.
        if (std::find(m_Animated.begin(), m_Animated.end(), bound.object) == m_Animated.end())
            m_Animated.push_back(static_cast<Transform*>(bound.object));
        return static_cast<int>(m_Bound.size()) - 1;
    }
    // A float field of the child's probe (kind 5, bound by hand: the probe has no stored layout).
    int BindField(const std::string& child, bool second)
    {
        BlendProbe& probe = ProbeOf(child);
        BoundCurve bound;
        bound.instanceID = probe.GetInstanceID();
        // For a plain float the target is the field's address, and the kind needs no component or
        // property packed into it.
        bound.target = reinterpret_cast<uintptr_t>(second ? &probe.m_B : &probe.m_A);
        bound.kind = kBindFloat;
        bound.object = &probe;
        m_Bound.push_back(bound);
        return static_cast<int>(m_Bound.size()) - 1;
    }

    // An enabled state at clip time 1 (clamped), with a slot for every target bound so far.
    AnimationState& AddState(int layer, float weight, int blendMode = AnimationState::kBlend)
    {
        auto state = std::make_unique<AnimationState>();
        state->Init("State" + std::to_string(m_States.size()), m_Clip, 0.0, kAnimationWrapClampForever, false);
        state->SetLayer(layer);
        state->SetBlendMode(blendMode);
        state->SetEnabled(true);
        state->SetWeightImmediate(weight, false);
        state->SetTime(1.0);
        state->AllocateCurves(static_cast<int>(m_Bound.size()));
        m_States.push_back(std::move(state));
        // The state is held by a unique_ptr, so the reference stays good when the vector grows
        // with later states.
        return *m_States.back();
    }
    // Curves from a first key at time 0 to the value sampled at time 1.
    void Vector(AnimationState& state, int target, Vector3f value, Vector3f first = Vector3f(0, 0, 0))
    {
        // The state's slot keeps a bare pointer to the curve. A deque leaves its elements in place
        // when more are added at the end, which a vector would not, so earlier slots stay valid.
        Vector3KeyframeCurve& curve = m_Vectors.emplace_back();
        // The first key matters to additive states, which add the difference from it; blended
        // states see just the value at time 1.
        curve.AddKey(KeyframeTpl<Vector3f>(0.0f, first));
        curve.AddKey(KeyframeTpl<Vector3f>(1.0f, value));
        state.GetCurves()[target] = &curve;
    }
    void Rotation(AnimationState& state, int target, Quaternionf value, Quaternionf first = kBlendIdentity)
    {
        QuaternionKeyframeCurve& curve = m_Rotations.emplace_back();
        curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, first));
        curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, value));
        state.GetCurves()[target] = &curve;
    }
    void Float(AnimationState& state, int target, float value)
    {
        AnimationCurve& curve = m_Floats.emplace_back();
        curve.AddKey(Keyframe(0.0f, 0.0f));
        curve.AddKey(Keyframe(1.0f, value));
        state.GetCurves()[target] = &curve;
    }

    void Blend(bool animatePhysics = false)
    {
        std::vector<AnimationState*> states;
        // Nothing here sorts: the states are passed in the order they were added, so a test adds
        // its highest layer first.
        for (auto& state : m_States)
            states.push_back(state.get());
        uint32_t mask = 0;
        for (const BoundCurve& bound : m_Bound)
        {
            const uint32_t kind = GetBoundCurveKind(bound.kind);
            // The change bits are joined over the bound targets: a position and a scale give 1 | 8
            // = 9, and a float field adds nothing.
            mask |= kind == kBindTransformPosition ? 1u : kind == kBindTransformRotation ? 2u : kind == kBindTransformScale ? 8u : 0u;
        }
        AnimationBlendTargets targets;
        targets.states = states.data();
        targets.stateCount = static_cast<int>(states.size());
        targets.boundCurves = m_Bound.data();
        targets.boundCurveCount = static_cast<int>(m_Bound.size());
        targets.sampledStates = m_Sampled;
        targets.sampledCount = &m_SampledCount;
        targets.animatedTransforms = m_Animated.data();
        targets.animatedTransformCount = static_cast<int>(m_Animated.size());
        targets.transformChangeMask = mask;
        targets.animatePhysics = animatePhysics;
        BlendAnimationStates(targets);
    }

    // A legacy clip holding the child's local position at value from time 0 to 1.
    AnimationClip& NewLegacyClip(const char* name, const std::string& child, Vector3f value)
    {
        Child(child);
        auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_ClipIDs.push_back(clip->GetInstanceID());
        clip->SetName(name);
        AnimationClip::Vector3Curve record;
        record.path = child;
        record.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, value));
        record.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, value));
        clip->GetPositionCurves().push_back(record);
        // The record was added straight into the clip's list, so the clip has to be told that its
        // curves changed.
        clip->ClipWasModified(false);
        return *clip;
    }
    Animation& RootAnimation()
    {
        return *static_cast<Animation*>(m_Root->GetGameObjectPtr()->GetComponentExactClassID(Animation::kClassID));
    }

    Vector3f PositionOf(const std::string& child) { return Child(child).GetLocalPosition(); }
    Quaternionf RotationOf(const std::string& child) { return Child(child).GetLocalRotation(); }

    AnimationTypeTreeCache m_TypeTrees;
    Transform* m_Root = nullptr;
    AnimationClip* m_Clip = nullptr;
    std::vector<int> m_ClipIDs;
    TimeManager* m_Time = nullptr;
    std::vector<int> m_GameObjectIDs;
    std::vector<BoundCurve> m_Bound;
    std::vector<Transform*> m_Animated;
    std::vector<std::unique_ptr<AnimationState>> m_States;
    std::deque<Vector3KeyframeCurve> m_Vectors;
    std::deque<QuaternionKeyframeCurve> m_Rotations;
    std::deque<AnimationCurve> m_Floats;
    // These two live in the fixture so that they last from one Blend to the next. The blend
    // compares them with the states it samples now and recomputes the targets' state masks when
    // the set differs.
    AnimationState* m_Sampled[kMaxMaskedBlendStates] = {};
    int m_SampledCount = 0;
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}
} // namespace

TEST_F(AnimationBlendingTest, LayerWeightsTakeWhatHigherLayersLeaveAndNormalise)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> layerAndWeight; // highest layer first
        std::vector<uint8_t> participates;
        std::vector<float> expected;
    };
    // The states of one layer are scaled down when their weights exceed 1 in sum, each layer then
    // takes its part of what the layers above left, and at the end the results are divided by
    // their sum. In the row with a non-participant the two layer 2 states are not neighbours and
    // so form two groups: 0.5 of 1, then 0.5 of the remaining 0.5, which gives 0.25; divided by
    // 0.75 this is 2/3 and 1/3. As one group they would get 0.5 each.
    const Case cases[] = {
        {"one state alone drives fully", {{0, 0.3f}}, {1}, {1.0f}},
        {"upper layer leaves the rest", {{1, 0.25f}, {0, 1.0f}}, {1, 1}, {0.25f, 0.75f}},
        {"a full upper layer is scaled to 1", {{1, 0.6f}, {1, 0.6f}, {0, 1.0f}}, {1, 1, 1}, {0.5f, 0.5f, 0.0f}},
        {"one layer normalised", {{0, 0.2f}, {0, 0.2f}}, {1, 1}, {0.5f, 0.5f}},
        // Each layer takes its share of what is left: 0.5 of 1, 0.5 of 0.5, 0.5 of 0.25; the sum
        // 0.875 is then normalised away.
        {"three layers each leave a remainder", {{2, 0.5f}, {1, 0.5f}, {0, 0.5f}}, {1, 1, 1}, {4.0f / 7.0f, 2.0f / 7.0f, 1.0f / 7.0f}},
        {"a non-participant still separates groups", {{2, 0.5f}, {1, 0.9f}, {2, 0.5f}}, {1, 0, 1}, {2.0f / 3.0f, 0.0f, 1.0f / 3.0f}},
        {"nobody participating", {{0, 1.0f}, {0, 1.0f}}, {0, 0}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        m_States.clear();
        std::vector<const AnimationState*> states;
        for (auto [layer, weight] : c.layerAndWeight)
            states.push_back(&AddState(layer, weight));
        // Starts at -1, so the 0 expected for a state that does not take part must have been
        // written.
        std::vector<float> weights(states.size(), -1.0f);
        ComputeLayerWeights(states.data(), static_cast<int>(states.size()), c.participates.data(), weights.data());
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(weights[i], c.expected[i], 1e-6f) << c.what << ", state " << i;
    }

    // Past the stack scratch (more than 496 states) the temporary allocator serves the same.
    m_States.clear();
    std::vector<const AnimationState*> many;
    for (int i = 0; i < 600; ++i)
        many.push_back(&AddState(0, 1.0f));
    std::vector<uint8_t> all(600, 1);
    std::vector<float> weights(600);
    ComputeLayerWeights(many.data(), 600, all.data(), weights.data());
    EXPECT_NEAR(weights[0], 1.0f / 600.0f, 1e-7f);
    EXPECT_NEAR(weights[599], 1.0f / 600.0f, 1e-7f);
}

TEST_F(AnimationBlendingTest, TargetsTakeWeightedSumsByKind)
{
    const int position = BindTransform("Arm", "m_LocalPosition");
    const int scale = BindTransform("Arm", "m_LocalScale");
    const int alone = BindTransform("Leg", "m_LocalPosition");
    const int field = BindField("Arm", false);
    const int untouched = BindTransform("Head", "m_LocalPosition");
    Child("Head").SetLocalPosition(Vector3f(7, 7, 7));

    // Weights are worked out per target from the states that animate it. The light state below
    // shares layer 0 with the lower one but has no curve for Arm, so it takes nothing from it
    // there: the sums are 0.25 * 4 = 1 and 0.75 * 8 = 6 for the position, and 0.25 * 10 + 0.75 * 2
    // = 4 for the field.
    AnimationState& upper = AddState(1, 0.25f);
    AnimationState& lower = AddState(0, 1.0f);
    AnimationState& tiny = AddState(0, 0.0001f);
    Vector(upper, position, Vector3f(4, 0, 0));
    Vector(lower, position, Vector3f(0, 8, 0));
    Vector(upper, scale, Vector3f(2, 2, 2));
    Vector(lower, scale, Vector3f(1, 1, 1));
    Float(upper, field, 10.0f);
    Float(lower, field, 2.0f);
    // Were the tiny state sampled, being alone on this target would let it drive fully and set 1,
    // 1, 1.
    Vector(tiny, untouched, Vector3f(1, 1, 1));
    // A state of weight 0.3 alone on a target gives its value unchanged.
    AnimationState& light = AddState(0, 0.3f);
    Vector(light, alone, Vector3f(1, 2, 3));

    Blend();
    ExpectNear(PositionOf("Arm"), Vector3f(1, 6, 0), "0.25 and 0.75");
    ExpectNear(Child("Arm").GetLocalScale(), Vector3f(1.25f, 1.25f, 1.25f), "scale");
    EXPECT_NE(Child("Arm").GetScaleKind(), ScaleNone) << "the scale kind follows the write";
    ExpectNear(PositionOf("Leg"), Vector3f(1, 2, 3), "a single state drives fully");
    EXPECT_NEAR(ProbeOf("Arm").m_A, 4.0f, 1e-5f);
    ExpectNear(PositionOf("Head"), Vector3f(7, 7, 7), "weight 0.0001 is not sampled");
    EXPECT_EQ(m_SampledCount, 3);
    EXPECT_EQ(m_Bound[untouched].stateMask, 0u);
    // The bits number sampled slots and not states: upper holds slot 0 and lower slot 1, so the
    // mask is 1 | 2 = 3. The light state, added fourth, holds slot 2 because the tiny one is
    // passed over.
    EXPECT_EQ(m_Bound[position].stateMask, 3u);

    // Same contributors: the masks stay; a state that stops changes the set and the masks.
    m_Bound[alone].stateMask = 0;
    // The mask was set to 0 by hand just before, a value that recomputing would replace with 4, so
    // finding it still 0 shows that nothing was recomputed.
    Blend();
    EXPECT_EQ(m_Bound[alone].stateMask, 0u) << "masks kept while the sampled states are the same";
    // With upper gone the slots close up, lower in 0 and light in 1, and 1 << 1 gives the mask of
    // 2.
    upper.Stop();
    Blend();
    EXPECT_EQ(m_SampledCount, 2);
    EXPECT_EQ(m_Bound[alone].stateMask, 2u) << "recomputed: the light state now sits in slot 1";
    ExpectNear(PositionOf("Arm"), Vector3f(0, 8, 0), "the lower layer alone");
}

TEST_F(AnimationBlendingTest, RotationsBlendInOneHemisphere)
{
    const int opposite = BindTransform("Arm", "m_LocalRotation");
    const int mixed = BindTransform("Leg", "m_LocalRotation");
    const float h = std::sqrt(0.5f);
    // A quarter turn about y. Its negative stands for the same rotation, yet a plain weighted sum
    // of the two would be zero.
    const Quaternionf q(0, h, 0, h);
    AnimationState& a = AddState(0, 1.0f);
    AnimationState& b = AddState(0, 1.0f);
    Rotation(a, opposite, q);
    Rotation(b, opposite, -q);
    Rotation(a, mixed, kBlendIdentity);
    Rotation(b, mixed, -q);
    Blend();
    EXPECT_TRUE(CompareApproximately(RotationOf("Arm"), q)) << "q and -q give q";
    // Both states weigh 0.5. The identity and -q have a negative dot product, -h, so -q is turned
    // into q before it is added; the sum points along (0, h, 0, 1 + h). Without the flip it would
    // be (0, -h, 0, 1 - h), a turn the other way.
    const Quaternionf half = Normalize(Quaternionf(0, h, 0, 1 + h));
    EXPECT_TRUE(CompareApproximately(RotationOf("Leg"), half)) << "-q is flipped toward the sum first";

    EXPECT_EQ(NormalizeBlendedRotation(Quaternionf(0, 0, 0.000001f, 0)), kBlendIdentity);
}

TEST_F(AnimationBlendingTest, AdditiveStatesAddTheirChangeFromTheFirstKey)
{
    const int position = BindTransform("Arm", "m_LocalPosition");
    const int rotation = BindTransform("Arm", "m_LocalRotation");
    const int other = BindTransform("Leg", "m_LocalPosition");
    Child("Leg").SetLocalPosition(Vector3f(5, 5, 5));
    AnimationState& base = AddState(0, 1.0f);
    Vector(base, position, Vector3f(1, 0, 0));
    AnimationState& strong = AddState(0, 2.0f, AnimationState::kAdditive);
    // The change is (0, 3, 0) - (0, 1, 0) = (0, 2, 0), added in full because the weight of 2 is
    // capped at 1. The half-weight state adds 0.5 * 4 = 2 on z, and with the base's 1 on x this
    // makes (1, 2, 2).
    Vector(strong, position, Vector3f(0, 3, 0), Vector3f(0, 1, 0));
    const float h = std::sqrt(0.5f);
    const Quaternionf quarter(0, h, 0, h);
    // Two quarter turns measured from a first key of one leave one quarter turn as the change. No
    // blended state drives this target, so the change acts on the identity.
    Rotation(strong, rotation, quarter * quarter, quarter);
    AnimationState& halfWeight = AddState(0, 0.5f, AnimationState::kAdditive);
    Vector(halfWeight, position, Vector3f(0, 0, 4));
    Blend();
    ExpectNear(PositionOf("Arm"), Vector3f(1, 2, 2), "weight 2 acts as 1; 0.5 adds half");
    EXPECT_TRUE(CompareApproximately(RotationOf("Arm"), quarter)) << "identity followed by the quarter turn";
    ExpectNear(PositionOf("Leg"), Vector3f(5, 5, 5), "no additive curve: unchanged");
    (void)other;
}

TEST_F(AnimationBlendingTest, GeneralPathMatchesMaskedPathAndTakesOverPast32States)
{
    // A mix of layers, kinds and sparse curves, blended by both paths.
    const int position = BindTransform("Arm", "m_LocalPosition");
    const int rotation = BindTransform("Arm", "m_LocalRotation");
    const int field = BindField("Leg", false);
    const int sparse = BindTransform("Leg", "m_LocalPosition");
    for (int i = 0; i < 32; ++i)
    {
        // Eight states to a layer, from layer 3 down to 0. On the targets that all of them
        // animate, layer 3 already sums to 1.64 and leaves nothing to the rest; on the sparse
        // target it has just states 0 and 5, 0.35 together, so there the lower layers come into
        // play.
        AnimationState& state = AddState(3 - i / 8, 0.1f + 0.03f * static_cast<float>(i));
        Vector(state, position, Vector3f(static_cast<float>(i), 1.0f, -static_cast<float>(i)));
        Rotation(state, rotation, Normalize(Quaternionf(0.1f * static_cast<float>(i), 1.0f, 0.0f, i % 2 ? -1.0f : 1.0f)));
        Float(state, field, static_cast<float>(i * i));
        if (i % 5 == 0)
            Vector(state, sparse, Vector3f(0, static_cast<float>(i), 0));
    }
    Blend();
    const Vector3f maskedPosition = PositionOf("Arm");
    const Quaternionf maskedRotation = RotationOf("Arm");
    const float maskedField = ProbeOf("Leg").m_A;
    const Vector3f maskedSparse = PositionOf("Leg");
    ASSERT_EQ(m_SampledCount, 32);

    SetForceGeneralBlendPath(true);
    // The targets are put back to neutral values, so a second pass that wrote nothing could not
    // pass with the first one's results.
    Child("Arm").SetLocalPosition(Vector3f(0, 0, 0));
    Child("Arm").SetLocalRotation(kBlendIdentity);
    ProbeOf("Leg").m_A = 0.0f;
    Child("Leg").SetLocalPosition(Vector3f(0, 0, 0));
    Blend();
    ExpectNear(PositionOf("Arm"), maskedPosition, "position");
    EXPECT_TRUE(CompareApproximately(RotationOf("Arm"), maskedRotation, 1e-5f));
    EXPECT_NEAR(ProbeOf("Leg").m_A, maskedField, 1e-3f);
    ExpectNear(PositionOf("Leg"), maskedSparse, "sparse");
    SetForceGeneralBlendPath(false);

    // A 33rd contributor: the general path by itself; the sampled slots stay as they were.
    AnimationState& extra = AddState(0, 1.0f);
    Vector(extra, sparse, Vector3f(0, 100, 0));
    Blend();
    EXPECT_EQ(m_SampledCount, 32);
    // Layer 0 holds states 24..31 and the extra; of the sparse states only 0, 5, ... 30 and the
    // extra animate the target: layer 3 (0, 5), layer 2 (10, 15), layer 1 (20), layer 0 (25, 30, extra).
    std::vector<const AnimationState*> all;
    std::vector<uint8_t> participates;
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        all.push_back(m_States[i].get());
        participates.push_back(i % 5 == 0 || i == 32 ? 1 : 0);
    }
    std::vector<float> weights(all.size());
    // The weights are taken from ComputeLayerWeights, which has a test of its own, so this checks
    // that the general path groups and adds the sparse curves in the same way.
    ComputeLayerWeights(all.data(), static_cast<int>(all.size()), participates.data(), weights.data());
    float expected = 0.0f;
    for (size_t i = 0; i < all.size(); ++i)
        if (participates[i])
            expected += weights[i] * (i == 32 ? 100.0f : static_cast<float>(i));
    EXPECT_NEAR(PositionOf("Leg").y, expected, 1e-4f);
}

TEST_F(AnimationBlendingTest, WrittenObjectsAndAnimatedTransformsAreToldOnce)
{
    // The two Arm fields are bound next to each other, so their writes form one run on one object
    // and end in a single awake call.
    const int armA = BindField("Arm", false);
    const int armB = BindField("Arm", true);
    const int legA = BindField("Leg", false);
    const int position = BindTransform("Arm", "m_LocalPosition");
    AnimationState& state = AddState(0, 1.0f);
    Float(state, armA, 1.0f);
    Float(state, armB, 2.0f);
    Float(state, legA, 3.0f);
    Vector(state, position, Vector3f(1, 1, 1));
    // Creating the children may have left entries, so counting starts from empty lists.
    ProbeOf("Arm").m_AwakeModes.clear();
    ProbeOf("Leg").m_AwakeModes.clear();
    ProbeOf("Arm").m_ChangeFlags.clear();

    Blend();
    EXPECT_EQ(ProbeOf("Arm").m_AwakeModes, std::vector<int>{kAwakeMadeFromCode}) << "one call after its run of writes";
    EXPECT_EQ(ProbeOf("Leg").m_AwakeModes, std::vector<int>{kAwakeMadeFromCode});
    EXPECT_EQ(ProbeOf("Arm").m_ChangeFlags, std::vector<int>{TransformChangedPosition});

    ProbeOf("Arm").m_ChangeFlags.clear();
    // The physics flag adds bit 16 to the same mask; the rest of the message is unchanged.
    Blend(true);
    EXPECT_EQ(ProbeOf("Arm").m_ChangeFlags, std::vector<int>{TransformChangedPosition | 16}) << "physics animation";
}

TEST_F(AnimationBlendingTest, TheComponentBindsSortsAndBlendsItsStates)
{
    Animation& animation = RootAnimation();
    Animation::Clips clips;
    clips.push_back(PPtr<AnimationClip>(&NewLegacyClip("Base", "Arm", Vector3f(4, 0, 0))));
    clips.push_back(PPtr<AnimationClip>(&NewLegacyClip("Wave", "Arm", Vector3f(8, 0, 0))));
    animation.SetClips(clips);
    AnimationState* base = animation.GetState("Base");
    AnimationState* wave = animation.GetState("Wave");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(wave, nullptr);
    for (auto [state, weight] : {std::pair{base, 1.0f}, std::pair{wave, 0.25f}})
    {
        state->SetEnabled(true);
        state->SetWeightImmediate(weight, false);
    }
    // Built in clip order; the layer makes the wave the upper state once the states are sorted.
    wave->SetLayer(1);
    ProbeOf("Arm").m_ChangeFlags.clear();

    // Sample binds the curves, sorts the states by layer and blends: 0.25 * 8 + 0.75 * 4 = 5. Were
    // the two still in one layer, the result would be (4 + 0.25 * 8) / 1.25 = 4.8.
    animation.Sample();
    ExpectNear(PositionOf("Arm"), Vector3f(5, 0, 0), "0.25 of the wave over 0.75 of the base");
    ASSERT_EQ(animation.GetBoundCurves().size(), 1u) << "both clips share one target";
    EXPECT_EQ(animation.GetStates()[0], wave);
    EXPECT_EQ(ProbeOf("Arm").m_ChangeFlags, std::vector<int>{TransformChangedPosition});

    // The component passes its physics setting on to the blend, so the same extra bit appears as
    // in the hand-built test.
    animation.SetAnimatePhysics(true);
    ProbeOf("Arm").m_ChangeFlags.clear();
    animation.Sample();
    EXPECT_EQ(ProbeOf("Arm").m_ChangeFlags, std::vector<int>{TransformChangedPosition | 16});
}
