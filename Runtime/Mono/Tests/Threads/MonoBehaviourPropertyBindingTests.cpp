/*
 * Checks how animation curves switch a script behaviour on and off through a custom binding: its
 * registration in the binding cache, the conversion between floats and the enabled state, and the
 * targets and attributes it turns down. The fixture makes a game object with one behaviour, points
 * a bound value at it and then initializes the binding, which the tests fetch through its global
 * getter. The cache test at the end needs none of this and works on a cache and bindings of its
 * own.
 */
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/AnimationBindingCache.h"
#include "Runtime/Mono/Tests/Threads/ThreadTestWorld.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"

namespace
{
class MonoBehaviourPropertyBindingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureThreadTestWorld(); }

    void SetUp() override
    {
        m_GameObject = CreateGameObjectWithComponentIDs("Animated", {ThreadTestBehaviour::kClassID});
        ASSERT_NE(m_GameObject, nullptr);
        m_Behaviour = static_cast<ThreadTestBehaviour*>(m_GameObject->GetComponentAtIndex(1));
        ASSERT_NE(m_Behaviour, nullptr);
        // The target is set by hand, so the tests of reading and writing values do not depend on
        // BindValue.
        m_Bound.target = m_Behaviour;
        InitializeMonoBehaviourPropertyBinding();
    }
    void TearDown() override
    {
        // The binding goes first, while the behaviour it was used on still exists. The
        // registration test has already cleaned up by then, so a second cleanup must do no harm.
        CleanupMonoBehaviourPropertyBinding();
        DestroyObjectChecked(m_GameObject);
    }

    GameObject* m_GameObject = nullptr;
    ThreadTestBehaviour* m_Behaviour = nullptr;
    BoundValue m_Bound;
};
} // namespace

TEST_F(MonoBehaviourPropertyBindingTest, RegisteredForScriptBehavioursUnderType24UntilCleanup)
{
    MonoBehaviourPropertyBinding* binding = GetMonoBehaviourPropertyBinding();
    ASSERT_NE(binding, nullptr);
    InitializeMonoBehaviourPropertyBinding();
    EXPECT_EQ(GetMonoBehaviourPropertyBinding(), binding) << "a second init made a second instance";
    ASSERT_NE(GetAnimationBindingCache(), nullptr) << "the init callbacks made no cache";
    EXPECT_EQ(GetAnimationBindingCache()->GetCustomBinding(24), binding);
    bool registered = false;
    // The slot lookup above knows only the type; the list of registrations also ties type 24 to
    // class 114.
    for (const AnimationBindingCache::Registration& r : GetAnimationBindingCache()->GetRegistrations())
        registered |= r.classID == 114 && r.customType == 24;
    EXPECT_TRUE(registered);

    CleanupMonoBehaviourPropertyBinding();
    EXPECT_EQ(GetMonoBehaviourPropertyBinding(), nullptr);
    // Cleanup empties the slot but leaves the cache itself in place, which is why it can still be
    // asked.
    EXPECT_EQ(GetAnimationBindingCache()->GetCustomBinding(24), nullptr);
}

TEST_F(MonoBehaviourPropertyBindingTest, FloatValuesSwitchTheEnabledState)
{
    const MonoBehaviourPropertyBinding& binding = *GetMonoBehaviourPropertyBinding();
    EXPECT_EQ(binding.GetFloatValue(m_Bound), 1.0f);
    // The magnitude counts, and it must exceed 0.001: exactly 0.001 is off in both signs, while
    // 0.0011 and -0.5 are on. NaN compares false with everything and so ends up off.
    const struct
    {
        float value;
        bool enabled;
    } cases[] = {
        {0.0f, false}, {1.0f, true}, {0.0005f, false}, {-0.0005f, false}, {0.001f, false},
        {-0.001f, false}, {0.0011f, true}, {-0.5f, true}, {std::nanf(""), false},
    };
    for (const auto& c : cases)
    {
        binding.SetFloatValue(m_Bound, c.value);
        EXPECT_EQ(m_Behaviour->GetEnabled(), c.enabled) << c.value;
        EXPECT_EQ(m_Behaviour->IsAddedToManager(), c.enabled) << "the added state did not follow " << c.value;
        // The value read back is the state and not the number written: after -0.5 it is 1.
        EXPECT_EQ(binding.GetFloatValue(m_Bound), c.enabled ? 1.0f : 0.0f);
    }
}

TEST_F(MonoBehaviourPropertyBindingTest, OnlyEnabledFloatCurvesBindAndOtherTargetsAreLeftAlone)
{
    const MonoBehaviourPropertyBinding& binding = *GetMonoBehaviourPropertyBinding();
    EXPECT_TRUE(binding.GenerateBinding("m_Enabled", false));
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true));
    EXPECT_FALSE(binding.GenerateBinding("m_enabled", false));
    EXPECT_FALSE(binding.GenerateBinding("", false));

    BoundValue bound;
    EXPECT_EQ(binding.BindValue(*m_Behaviour, GenericBinding(), bound), kBoundValueTypeBool);
    EXPECT_EQ(binding.GetPPtrValue(m_Bound), 0);
    binding.SetPPtrValue(m_Bound, 42);
    EXPECT_TRUE(m_Behaviour->GetEnabled());

    // A record bound to something that is no behaviour reads 0 and writes nothing.
    BoundValue onGameObject;
    onGameObject.target = m_GameObject;
    EXPECT_EQ(binding.GetFloatValue(onGameObject), 0.0f);
    // Zero is the value that would disable a behaviour, so the game object staying active shows
    // that nothing was written.
    binding.SetFloatValue(onGameObject, 0.0f);
    EXPECT_TRUE(m_GameObject->IsActive());
    EXPECT_EQ(binding.GetFloatValue(BoundValue()), 0.0f);

    std::string attribute;
    EXPECT_TRUE(binding.SerializedPropertyPathToCurveAttribute(*m_Behaviour, "m_Enabled", attribute));
    EXPECT_EQ(attribute, "m_Enabled");
}

TEST(AnimationBindingCache, TypesOutsideTheTableAreReportedAndIgnored)
{
    AnimationBindingCache cache;
    MonoBehaviourPropertyBinding binding;
    CapturedReports reports;
    // The types 25 and 0 lie just beyond the two ends of the valid range 1 to 24.
    cache.RegisterBinding(114, 25, &binding);
    cache.RegisterBinding(114, 0, &binding);
    EXPECT_TRUE(reports.Contains("custom binding type 25 lies outside 1..24"));
    EXPECT_TRUE(cache.GetRegistrations().empty());
    EXPECT_EQ(cache.GetCustomBinding(25), nullptr);
    cache.RegisterBinding(114, 24, &binding);
    MonoBehaviourPropertyBinding later;
    cache.RegisterBinding(114, 24, &later);
    EXPECT_EQ(cache.GetCustomBinding(24), &later) << "a later registration replaces the earlier binding";
    // The slot belongs to "later" by now. Unregistering compares the binding, so an owner that was
    // replaced cannot remove its successor.
    cache.UnregisterBinding(24, &binding);
    EXPECT_EQ(cache.GetCustomBinding(24), &later) << "unregistering another binding cleared the slot";
}
