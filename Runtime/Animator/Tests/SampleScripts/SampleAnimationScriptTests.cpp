// GameObject.SampleAnimation called from a script (the test module "OrvelSampleAnimationTests.dll",
// Managed/SampleScripts.cs): the clip the script builds poses the game object's child.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBindings.h"
#include "Runtime/Animation/Tests/Scripts/AnimationScriptWorld.h"
#include "Runtime/Animator/SampleAnimation.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
// Starts the scripting world with the internal calls for clips and for sampling, then runs static
// methods of the managed test class and checks their effect on the native transforms or the text
// they return. The call helper goes through the function that starts the world and looks the class
// up anew each time, so it keeps no class pointer of its own.
constexpr const char* kAnimatorTestsModule = "OrvelSampleAnimationTests.dll";

MonoManager* EnsureSampleScriptWorld()
{
    // Both tables are needed: the script first builds a clip through the clip calls and then poses
    // the object through the sampling call.
    return StartAnimationScriptWorld(kAnimatorTestsModule, {GetAnimationClipInternalCalls(), GetSampleAnimationInternalCalls()});
}

// Calls the static test method with the arguments; the result as text ("" for none).
std::string CallSampleScript(const char* method, std::vector<void*> arguments)
{
    return CallStaticText(EnsureSampleScriptWorld()->GetMonoClass("SampleScript", "SampleAnimationTests", kAnimatorTestsModule), method,
                          std::move(arguments));
}
} // namespace

TEST(SampleAnimationScript, AScriptPosesAGameObjectWithTheClipItBuilt)
{
    ASSERT_NE(EnsureSampleScriptWorld(), nullptr) << "the test module did not load";
    ExpectEngineInternalCalls(GetSampleAnimationInternalCalls());

    GameObject* dancer = CreateGameObjectWithComponents("Dancer", {"Transform"});
    GameObject* hips = CreateGameObjectWithComponents("Hips", {"Transform"});
    const int dancerID = dancer->GetInstanceID();
    const int hipsID = hips->GetInstanceID();
    hips->GetTransformPtr()->SetParent(dancer->GetTransformPtr());

    float time = 5.0f;
    // The object goes in as its managed wrapper and the float as an address, so the variable must
    // outlive the call.
    CallSampleScript("Pose", {GetOrCreateManagedWrapperDirect(dancer), &time});
    EXPECT_NEAR(hips->GetTransformPtr()->GetLocalPosition().x, 1.0f, 1e-5f) << "the loop's time 5 is 1";
    EXPECT_EQ(CallSampleScript("NullClip", {GetOrCreateManagedWrapperDirect(dancer)}), "refused");

    // The IDs were taken while both objects were alive, so the lookup never reads through a
    // pointer to a destroyed one.
    for (int id : {dancerID, hipsID})
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectChecked(object);
}
