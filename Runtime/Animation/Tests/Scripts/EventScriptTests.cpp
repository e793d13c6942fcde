// Animation events fired into real script behaviours (the test module "OrvelAnimationTests.dll",
// Managed/EventScripts.cs): the argument by the handler's parameter, the handlers of several
// scripts, the unsupported signatures, inactive game objects and the clip's firing order; and the
// clip's and curve's script interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Tests/Scripts/AnimationScriptWorld.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
// Reduces each captured console report to its bare message, so a test can compare whole lines
// without depending on the file details that follow "(Filename:".
std::vector<std::string> ReportLines(const CapturedReports& reports)
{
    std::vector<std::string> lines;
    for (const auto& line : reports.Console())
    {
        // Where the marker is absent, find gives npos and substr keeps the whole text. The loop
        // below then strips the spaces and newlines left at the end, while newlines inside the
        // message stay.
        std::string text = line.text.substr(0, line.text.find("(Filename:"));
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
            text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

// Keeps the instance IDs of what a test makes, not pointers, so TearDown can look each one up
// again and pass over an object that is already gone.
class AnimationEventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This must come before the Trace call: TestClass uses the manager without a null check,
        // and a fatal failure in SetUp keeps the test body from running.
        ASSERT_NE(EnsureAnimationScriptWorld(), nullptr) << "the test module did not load";
        // Discards any trace an earlier test left behind, since the script world is shared by the
        // whole program.
        Trace();
    }
    void TearDown() override
    {
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        for (int id : m_Clips)
            if (Object* object = Object::IDToPointer(id))
                Object::DestroySingleObject(object);
    }
    GameObject& MakeGameObject(const char* name)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, {});
        m_GameObjects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    // Adds a StepHandler script and fills its managed fields directly through Mono. The label
    // starts each of its trace entries, which shows which handler ran and in what order;
    // destroyTarget is the handler's own game object, used by the DestroyOwn event.
    MonoBehaviour* AddHandler(GameObject& gameObject, const char* label)
    {
        std::string error;
        auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(gameObject, MonoBehaviour::kClassID, TestClass("StepHandler"), &error));
        EXPECT_NE(behaviour, nullptr) << error;
        MonoClassField* field = mono_class_get_field_from_name(ToMonoClass(behaviour->GetClass()), "label");
        // Both fields hold references, so mono_field_set_value takes the managed object itself,
        // not the address of a variable holding it.
        mono_field_set_value(ToMonoObject(behaviour->GetInstance()), field, ScriptingStringNew(label));
        MonoClassField* target = mono_class_get_field_from_name(ToMonoClass(behaviour->GetClass()), "destroyTarget");
        mono_field_set_value(ToMonoObject(behaviour->GetInstance()), target, GetOrCreateManagedWrapperDirect(&gameObject));
        return behaviour;
    }
    AnimationClip& NewClip()
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Clips.push_back(clip->GetInstanceID());
        return *clip;
    }
    // Taking the trace also empties it, so every call returns only what was recorded since the one
    // before. A second call with no event between them gives "".
    std::string Trace() { return CallStaticString("Trace", "Take"); }

    std::vector<int> m_GameObjects;
    std::vector<int> m_Clips;
};

// Fills the float, int and string parameters together, so the trace shows which of them the
// handler's signature picked. The int 1 also serves the enum case, where it arrives as Right.
AnimationEvent MakeEvent(const char* function, float time = 0.0f)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    event.floatParameter = 2.5f;
    event.intParameter = 1;
    event.stringParameter = "left";
    return event;
}
} // namespace

TEST_F(AnimationEventTest, TheArgumentFollowsTheHandlersParameter)
{
    GameObject& dancer = MakeGameObject("Dancer");
    AddHandler(dancer, "a");
    AddHandler(dancer, "b");
    struct Case
    {
        const char* function;
        bool withObject;
        const char* trace;
    };
    const Case cases[] = {
        {"Plain", false, "a plain b plain"},
        {"TakeFloat", false, "a float 2.5 b float 2.5"},
        {"TakeInt", false, "a int 1 b int 1"},
        {"TakeString", false, "a string left b string left"},
        {"TakeFoot", false, "a enum Right b enum Right"},
        {"TakeObject", false, "a object null b object null"},
        {"TakeObject", true, "a object Transform b object Transform"},
        {"TakeEvent", false, "a event TakeEvent 1 bound True b event TakeEvent 1 bound True"},
        {"NoSuchMethod", false, ""},
    };
    for (const Case& c : cases)
    {
        AnimationEvent event = MakeEvent(c.function);
        // Without this the reference stays null and TakeObject traces "object null"; with it the
        // handler receives the Transform.
        if (c.withObject)
            event.objectReferenceParameter = PPtr<Object>(dancer.GetTransformPtr());
        CapturedReports reports;
        // True is expected for NoSuchMethod too, with an empty trace and no report: the result
        // does not tell whether a handler was found.
        EXPECT_TRUE(FireAnimationEvent(event, nullptr, *dancer.GetTransformPtr())) << c.function;
        EXPECT_EQ(Trace(), c.trace) << c.function;
        EXPECT_TRUE(reports.Console().empty()) << c.function;
    }
    // The event a handler kept is unbound once the call is over, and keeps a copy of its values.
    EXPECT_EQ(CallStaticString("StepHandler", "KeptIsBound"), "False TakeEvent left");
}

TEST_F(AnimationEventTest, UnsupportedHandlersAreReportedAndTheOthersStillCalled)
{
    GameObject& dancer = MakeGameObject("Dancer");
    AddHandler(dancer, "a");
    AddHandler(dancer, "b");
    for (const char* function : {"TakeTwo", "TakeVector"})
    {
        AnimationEvent event = MakeEvent(function);
        CapturedReports reports;
        EXPECT_TRUE(FireAnimationEvent(event, nullptr, *dancer.GetTransformPtr()));
        const std::string expected = std::string("Failed to call AnimationEvent ") + function +
                                     " of class StepHandler.\nThe function must have either 0 or 1 parameters and the "
                                     "parameter can only be: string, float, int, enum, Object and AnimationEvent.";
        // The message is expected twice because each of the two handlers is reported separately;
        // the first failure does not end the walk over the scripts.
        EXPECT_EQ(ReportLines(reports), (std::vector<std::string>{expected, expected})) << function;
        EXPECT_EQ(Trace(), "");
    }

    // Destroying its own game object right away is refused while events fire; the next handler
    // still runs and the game object lives on.
    AnimationEvent destroy = MakeEvent("DestroyOwn");
    {
        CapturedReports reports;
        EXPECT_TRUE(FireAnimationEvent(destroy, nullptr, *dancer.GetTransformPtr()));
    }
    EXPECT_EQ(Trace(), "a destroy b destroy");
    EXPECT_NE(Object::IDToPointer(m_GameObjects[0]), nullptr);
    // The block on immediate destruction must be lifted once firing ends, or later destruction in
    // the program would be refused too.
    EXPECT_FALSE(Object::GetDisableImmediateDestroy());

    // On an inactive game object the call returns false and no handler runs, unlike the missing
    // method above, which still gives true.
    dancer.Deactivate();
    AnimationEvent plain = MakeEvent("Plain");
    EXPECT_FALSE(FireAnimationEvent(plain, nullptr, *dancer.GetTransformPtr()));
    EXPECT_EQ(Trace(), "");
}

TEST_F(AnimationEventTest, TheClipFiresTheEventsPassedInOrder)
{
    GameObject& dancer = MakeGameObject("Dancer");
    AddHandler(dancer, "a");
    AnimationClip& clip = NewClip();
    struct Step
    {
        float from;
        float to;
        const char* trace;
    };
    for (float time : {0.0f, 0.5f, 0.7f})
    {
        AnimationEvent event = MakeEvent("TakeFloat", time);
        // The parameter repeats the event's time, so the trace names which events fired.
        event.floatParameter = time;
        clip.AddEvent(event);
    }
    // Consecutive steps share a border, and an event on it must fire once: 0.5 fires as the end of
    // the first step and not again as the start of the third. An event at 0 still fires when the
    // step starts there, and an empty step fires nothing.
    const Step forward[] = {{0.0f, 0.5f, "a float 0 a float 0.5"}, {0.5f, 0.5f, ""}, {0.5f, 1.0f, "a float 0.7"}};
    for (const Step& s : forward)
    {
        clip.FireAnimationEvents(s.from, s.to, *dancer.GetTransformPtr());
        EXPECT_EQ(Trace(), s.trace) << s.from << " " << s.to;
    }

    AnimationClip& wrapped = NewClip();
    for (float time : {0.1f, 0.2f, 0.9f})
    {
        AnimationEvent event = MakeEvent("TakeFloat", time);
        event.floatParameter = time;
        wrapped.AddEvent(event);
    }
    // A start later than the end means playback wrapped: the events after 0.8 come first, then
    // those from the beginning, giving 0.9 before 0.1. The event at 0.2, exactly on the end, is
    // not expected here.
    wrapped.FireAnimationEvents(0.8f, 0.2f, *dancer.GetTransformPtr());
    EXPECT_EQ(Trace(), "a float 0.9 a float 0.1");
}

TEST_F(AnimationEventTest, ScriptsBuildAndEditClipsAndCurves)
{
    ExpectEngineInternalCalls(GetAnimationClipInternalCalls());
    CapturedReports reports;
    // Keys at 0, 1 and 2 (the second AddKey at 1 refused); the move takes key 1 to 1.5.
    EXPECT_EQ(CallStaticString("ClipScript", "Build"), "length 2.5 frameRate 30 middle 1 refused -1 moved 1 keys 3 bounds 3");
    // The streamed message is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(reports.Console().empty()) << ReportLines(reports).front();
}

TEST_F(AnimationEventTest, AScriptsEventOwnsItsRecordUntilDestroyedOnce)
{
    // The count is compared with this starting value, not zero, because events kept by earlier
    // tests may still own records.
    const int before = GetOwnedAnimationEventRecordCount();
    EXPECT_EQ(CallStaticString("EventRecordProbe", "DestroyTwice"),
              "1.5 Step left 1 True False | NullReferenceException:GetRef NullReferenceException:(null)");
    // (Not equal: the finalizer may free an earlier test's kept events meanwhile.)
    EXPECT_LE(GetOwnedAnimationEventRecordCount(), before) << "the record is freed by the first Destroy";
}
