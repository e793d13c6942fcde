// The managed AnimationCurve as a handle of the engine's curve, driven by script code through the
// real runtime (Managed/CurveScripts.cs): sorted keys, wrap-mode numbers, evaluation, editing, the
// index and missing-curve errors, and a second Init that must not leak the first curve.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/Tests/Scripts/AnimationScriptWorld.h"
#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Mono/AnimationCurveBindings.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"

namespace
{
class CurveScriptTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(EnsureAnimationScriptWorld(), nullptr) << "the test module did not load"; }
};
} // namespace

TEST_F(CurveScriptTest, TheCallTableNamesManagedInternalCalls)
{
    ExpectEngineInternalCalls(GetAnimationCurveInternalCalls());
}

TEST_F(CurveScriptTest, KeysAreSortedByTime)
{
    EXPECT_EQ(CallStaticString("CurveProbe", "SortedKeys"), "0 1 2 | 10 3 | -1 3 | -");
}

// The line's inner tangents are its slope (infinite or NaN over no time), the ease's all flat; the
// indexer gives a copy that changes the curve only through MoveKey.
TEST_F(CurveScriptTest, ReadyMadeShapesAndTheIndexersCopy)
{
    EXPECT_EQ(CallStaticString("CurveProbe", "ReadyMadeShapes"),
              "0,0,0,2 2,4,2,0 | 0,1,0,0 1,0,0,0 | Infinity NaN | 4 9 0");
}

TEST_F(CurveScriptTest, WrapModesReadBackAsRepeatPingPongOrClamp)
{
    // Set 0, 1, 2, 4, 7, 8: only 2 and 4 are kept, every other number is clamp (8).
    EXPECT_EQ(CallStaticString("CurveProbe", "WrapModes"), "8 8 | 8/8 8/8 2/2 4/4 8/8 8/8");
}

TEST_F(CurveScriptTest, EvaluateAppliesTheWrapModes)
{
    EXPECT_EQ(CallStaticString("CurveProbe", "Evaluation"), "0 0 0 | 0.5 0 0.25 0.25");
}

TEST_F(CurveScriptTest, AddRemoveAndMoveKeys)
{
    EXPECT_EQ(CallStaticString("CurveProbe", "Editing"), "1 -1 -1 5 3 | 2 4 1");
}

TEST_F(CurveScriptTest, BadIndexesAndAMissingCurveRaise)
{
    EXPECT_EQ(CallStaticString("CurveProbe", "Errors"),
              "IndexOutOfRangeException:GetKey IndexOutOfRangeException:GetKey IndexOutOfRangeException:RemoveKey "
              "IndexOutOfRangeException:MoveKey IndexOutOfRangeException:SmoothTangents IndexOutOfRangeException:RemoveKey | "
              "IndexOutOfRangeException:GetKey NullReferenceException:GetRef NullReferenceException:GetRef "
              "NullReferenceException:GetRef NullReferenceException:GetRef NullReferenceException:GetRef");
}

TEST_F(CurveScriptTest, ASecondInitFreesTheCurveItReplaces)
{
    const int before = GetScriptAnimationCurveCount();
    MonoObject* curve = CallStaticMethod(TestClass("CurveProbe"), "Reinitialised");
    ASSERT_NE(curve, nullptr);
    const ScriptingGCHandle handle = ScriptingGCHandleNewPinned(curve);
    EXPECT_EQ(GetScriptAnimationCurveCount(), before + 1) << "one curve per managed curve";
    const AnimationCurve* native = GetScriptAnimationCurve(curve);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetKeyCount(), 2);
    CallStaticMethod(TestClass("CurveProbe"), "Free", {curve});
    EXPECT_EQ(GetScriptAnimationCurve(curve), nullptr);
    EXPECT_EQ(GetScriptAnimationCurveCount(), before);
    ScriptingGCHandleFree(handle);
}

TEST_F(CurveScriptTest, TheRuntimesEndFreesTheCurvesManagedCurvesStillHold)
{
    MonoObject* curve = CallStaticMethod(TestClass("CurveProbe"), "Make");
    ASSERT_NE(curve, nullptr);
    const ScriptingGCHandle handle = ScriptingGCHandleNewPinned(curve);
    ASSERT_NE(GetScriptAnimationCurve(curve), nullptr);
    FreeScriptAnimationCurvesHeldByWrappers();
    EXPECT_EQ(GetScriptAnimationCurve(curve), nullptr) << "the managed curve no longer points at the freed curve";
    EXPECT_EQ(GetScriptAnimationCurveCount(), 0);
    ScriptingGCHandleFree(handle);
}
