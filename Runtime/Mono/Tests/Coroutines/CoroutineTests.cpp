// Coroutines of real script behaviours, stepped by hand-driven frames: the time manager on a fake
// clock, the behaviour managers and the delayed-call passes in the player loop's order. The test
// scripts (Managed/CoroutineScripts.cs) write "<frame>:<what>" entries into a trace the tests read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptFrameTestSupport.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/AsyncOperation.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"

namespace
{
constexpr const char* kModule = "OrvelCoroutineTests.dll";
constexpr const char* kNamespace = "CoroutineTests";
// One fixed step per frame: both are exact in binary.
constexpr double kFrameSeconds = 0.0625;

MonoManager* s_Manager = nullptr;
int s_ReloadResult = -1;

double& ClockNow()
{
    static double s_Now = 0.0;
    return s_Now;
}

double FakeClock() { return ClockNow(); }

void EnsureWorld()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    // The managed runtime's registration fills the script behaviours' entries into the runtime's bridge.
    StartTestWorld({.registerClasses = &RegisterScriptWorldClasses, .beforeClassInit = &RegisterScriptWorldServices});

    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager =
        static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // Slot 1 is the editor module's (absent in a player); the scripts start at slot 2.
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kModule});
    {
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    s_Manager = manager;
    s_ReloadResult = manager->GetLastReloadResult();
}

ScriptingClass* TestClass(const char* name) { return s_Manager->GetMonoClass(name, kNamespace, kModule); }

// Trace.SetFrame and Trace.Take.
void SetTraceFrame(int frame)
{
    ScriptingInvocation invocation(TestClass("Trace"), "SetFrame");
    invocation.arguments.AddInt(frame);
    invocation.InvokeChecked();
}

std::string TakeTrace()
{
    ScriptingInvocation invocation(TestClass("Trace"), "Take");
    return ScriptingStringToStdString(static_cast<MonoString*>(invocation.InvokeChecked()));
}

// A test AsyncOperation finished by hand.
class ManualOperation : public AsyncOperation
{
public:
    bool IsDone() override { return m_Done; }
    float GetProgress() override { return m_Done ? 1.0F : 0.0F; }
    bool m_Done = false;
};

// The report texts, without the reporter's file-and-line trailer.
std::vector<std::string> Lines(const CapturedReports& reports)
{
    std::vector<std::string> lines;
    for (const CapturedReports::ConsoleLine& line : reports.Console())
    {
        std::string text = line.text.substr(0, line.text.find("(Filename:"));
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
            text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

class CoroutineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureWorld();
        ASSERT_NE(s_Manager, nullptr);
        ASSERT_EQ(s_ReloadResult, 0) << "the test modules did not load";
        m_PreviousClock = SetTimeSinceStartupFunction(&FakeClock);
        ClockNow() = 10.0;
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->SetFixedDeltaTime(static_cast<float>(kFrameSeconds));
        m_Calls = static_cast<DelayedCallManager*>(
            Object::Produce(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Calls);
        // The first frames after a reset hold the time still.
        m_Time->Update();
        m_Time->Update();
        while (m_Time->StepFixedTime())
        {
        }
        SetFrame(0);
        Trace();
        m_RunningAtStart = RunningRecords();
    }

    void TearDown() override
    {
        for (int id : m_GameObjectIDs)
            DestroyObjectChecked(Object::IDToPointer(id));
        ProcessPendingCoroutineReleases();
        EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0) << "continuations outlived their behaviours";
        // Ended records may stay for their managed objects until those are collected; none may
        // still count as running.
        EXPECT_EQ(RunningRecords(), m_RunningAtStart) << "coroutine records kept running";
        Object::DestroySingleObject(m_Calls);
        Object::DestroySingleObject(m_Time);
        SetTimeSinceStartupFunction(m_PreviousClock);
    }

    // An active game object with a script behaviour of the class.
    MonoBehaviour* AddRunner(const char* className = "CoroutineRunner", const char* name = "Runner")
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, {});
        m_GameObjectIDs.push_back(gameObject->GetInstanceID());
        std::string error;
        auto* behaviour =
            static_cast<MonoBehaviour*>(AddComponent(*gameObject, MonoBehaviour::kClassID, TestClass(className), &error));
        EXPECT_NE(behaviour, nullptr) << error;
        EXPECT_NE(behaviour->GetInstance(), nullptr);
        return behaviour;
    }

    void SetFrame(int frame) { SetTraceFrame(frame); }
    // The trace since the last call.
    std::string Trace() { return TakeTrace(); }

    // One frame in the player loop's order.
    void Frame()
    {
        SetFrame(++m_Frame);
        ClockNow() += kFrameSeconds;
        m_Time->Update();
        RunScriptFrameSteps(*m_Time);
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    // Calls the runner's method with the arguments fill adds and returns its bool result.
    template <class Fill>
    bool Call(MonoBehaviour* behaviour, const char* method, Fill fill)
    {
        ScriptingInvocation invocation(behaviour->GetClass(), method);
        invocation.object = behaviour->GetInstance();
        fill(invocation.arguments);
        return ScriptingUnboxBoolean(invocation.Invoke());
    }
    bool Call(MonoBehaviour* behaviour, const char* method)
    {
        return Call(behaviour, method, [](ScriptingArguments&) {});
    }

    // The record of the managed Coroutine in the runner's field.
    Coroutine* RecordOfField(MonoBehaviour* behaviour, const char* field)
    {
        MonoObject* instance = ToMonoObject(behaviour->GetInstance());
        MonoClassField* classField = mono_class_get_field_from_name(ToMonoClass(behaviour->GetClass()), field);
        MonoObject* managed = nullptr;
        mono_field_get_value(instance, classField, &managed);
        if (managed == nullptr)
            return nullptr;
        return *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(managed) + sizeof(MonoObject));
    }

    // A managed AsyncOperation for the operation.
    static ScriptingObjectPtr ManagedOperation(AsyncOperation* operation)
    {
        ScriptingObjectPtr managed = ScriptingInstantiateObject(s_Manager->GetCommonClasses().asyncOperation);
        *reinterpret_cast<AsyncOperation**>(static_cast<char*>(managed) + sizeof(MonoObject)) = operation;
        return managed;
    }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    TimeSinceStartupFunction m_PreviousClock = nullptr;
    static int RunningRecords() { return GetLiveCoroutineRecordCount() - GetKeptCoroutineRecordCount(); }

    std::vector<int> m_GameObjectIDs;
    int m_Frame = 0;
    int m_RunningAtStart = 0;
};

TEST_F(CoroutineTest, CoroutineThatNeverYieldsFinishesInsideStartCoroutine)
{
    MonoBehaviour* runner = AddRunner();
    EXPECT_FALSE(Call(runner, "StartImmediate"));
    EXPECT_EQ(Trace(), "0:immediate");
    EXPECT_FALSE(runner->HasCoroutines());
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);
}

// Null resumes once per frame after Update and before LateUpdate; WaitForSeconds of zero or less
// waits for the next frame like null, a positive time for the first frame that reaches it; the
// fixed step and the frame end resume in their own passes.
TEST_F(CoroutineTest, YieldedValuesResumeInTheirPasses)
{
    struct Case
    {
        const char* what;
        const char* method;
        float seconds;
        int frames;
        const char* trace;
    };
    const Case cases[] = {
        {"null", "StartYieldNull", 2.0F, 3,
         "0:null0 1:FixedUpdate 1:Update 1:null1 1:LateUpdate 2:FixedUpdate 2:Update 2:end 2:LateUpdate "
         "3:FixedUpdate 3:Update 3:LateUpdate"},
        {"zero seconds", "StartSeconds", 0.0F, 2,
         "0:wait 1:FixedUpdate 1:Update 1:waited 1:LateUpdate 2:FixedUpdate 2:Update 2:LateUpdate"},
        {"negative seconds", "StartSeconds", -1.0F, 1, "0:wait 1:FixedUpdate 1:Update 1:waited 1:LateUpdate"},
        // Due at 0.15 s: frames end at 0.0625, 0.125, 0.1875.
        {"seconds", "StartSeconds", 0.15F, 3,
         "0:wait 1:FixedUpdate 1:Update 1:LateUpdate 2:FixedUpdate 2:Update 2:LateUpdate 3:FixedUpdate 3:Update "
         "3:waited 3:LateUpdate"},
        {"fixed step", "StartFixed", 0.0F, 1, "1:FixedUpdate 1:fixed 1:Update 1:LateUpdate"},
        {"end of frame", "StartEndOfFrame", 0.0F, 1, "1:FixedUpdate 1:Update 1:LateUpdate 1:eof"},
        {"unknown value", "StartUnknownYield", 0.0F, 1, "1:FixedUpdate 1:Update 1:after-string 1:LateUpdate"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Frame = 0;
        SetFrame(0);
        MonoBehaviour* runner = AddRunner("FrameRunner");
        const std::string method = c.method;
        EXPECT_TRUE(Call(runner, c.method, [&](ScriptingArguments& arguments) {
            if (method == "StartYieldNull")
                arguments.AddInt(static_cast<int>(c.seconds));
            else if (method == "StartSeconds")
                arguments.AddFloat(c.seconds);
        }));
        Frames(c.frames);
        EXPECT_EQ(Trace(), c.trace);
        EXPECT_FALSE(runner->HasCoroutines());
        DestroyObjectChecked(runner->GetGameObjectPtr());
    }
}

TEST_F(CoroutineTest, StartThatReturnsAnEnumeratorRunsAsACoroutine)
{
    MonoBehaviour* behaviour = AddRunner("CoroutineStart");
    Frames(2);
    EXPECT_EQ(Trace(), "1:start 2:start-end");
    EXPECT_FALSE(behaviour->HasCoroutines());
}

TEST_F(CoroutineTest, WaitingForAnotherCoroutineResumesWhenItFinishes)
{
    MonoBehaviour* runner = AddRunner();
    EXPECT_TRUE(Call(runner, "StartOuter"));
    Frames(3);
    EXPECT_EQ(Trace(), "0:outer 0:null0 1:null1 2:end 2:outer-end");
    EXPECT_FALSE(runner->HasCoroutines());
}

TEST_F(CoroutineTest, WaitingForAFinishedCoroutineContinuesInTheSameStep)
{
    MonoBehaviour* runner = AddRunner();
    EXPECT_TRUE(Call(runner, "StartYieldFinished"));
    Frames(2);
    EXPECT_EQ(Trace(), "0:null0 1:end 2:yield-finished 2:continued");
    EXPECT_FALSE(runner->HasCoroutines());
    // The finished coroutine's record stays, cleared, while its managed object lives.
    Coroutine* kept = RecordOfField(runner, "kept");
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->m_DoneRunning);
    EXPECT_FALSE(kept->IsInList());
}

// Each yield of a finished coroutine continues at once, however many come in a row: the step
// goes on in a loop, not by nesting one step in the other on the native stack.
TEST_F(CoroutineTest, ManyFinishedCoroutinesInARowContinueInOneStep)
{
    MonoBehaviour* runner = AddRunner();
    EXPECT_TRUE(Call(runner, "StartYieldFinishedMany", [](ScriptingArguments& arguments) { arguments.AddInt(100000); }));
    Frames(2);
    EXPECT_EQ(Trace(), "0:null0 1:end 2:yielding 2:continued");
    EXPECT_FALSE(runner->HasCoroutines());
}

TEST_F(CoroutineTest, SecondWaiterIsRefusedAndNeverResumed)
{
    MonoBehaviour* runner = AddRunner();
    CapturedReports reports;
    EXPECT_FALSE(Call(runner, "StartTwoWaiters")) << "the refused waiter holds nothing and ends at once";
    EXPECT_TRUE(Contains(Lines(reports), "Another coroutine is already waiting for this coroutine!\nCurrently only one "
                                         "coroutine can wait for another coroutine!"));
    Frames(4);
    EXPECT_EQ(Trace(), "0:null0 1:null1 2:null2 3:end 3:first-resumed");
    EXPECT_FALSE(runner->HasCoroutines());
}

TEST_F(CoroutineTest, ExceptionsEndTheCoroutineAndAreLogged)
{
    MonoBehaviour* runner = AddRunner();
    {
        CapturedReports reports;
        EXPECT_TRUE(Call(runner, "StartThrowing"));
        Frames(2);
        EXPECT_TRUE(Contains(Lines(reports), "boom"));
        EXPECT_EQ(Trace(), "0:throw-next");
    }
    {
        CapturedReports reports;
        EXPECT_FALSE(Call(runner, "StartThrowingCurrent"));
        EXPECT_TRUE(Contains(Lines(reports), "no current"));
        EXPECT_EQ(Trace(), "2:move");
    }
    Frame();
    EXPECT_EQ(Trace(), "");
    EXPECT_FALSE(runner->HasCoroutines());
}

TEST_F(CoroutineTest, StartRefusals)
{
    MonoBehaviour* runner = AddRunner("CoroutineRunner", "Sleeper");
    // Nothing to run is a null reference; a behaviour the engine did not make an argument error.
    EXPECT_FALSE(Call(runner, "StartNull"));
    EXPECT_EQ(Trace(), "0:NullReferenceException:(null) 0:NullReferenceException:(null) 0:NullReferenceException:(null) "
                       "0:ArgumentException:Coroutines can only be started from a MonoBehaviour "
                       "0:ArgumentException:Coroutines can only be started from a MonoBehaviour");
    {
        // An object that is no enumerator, from a method: the method is named.
        CapturedReports reports;
        MonoObject* notEnumerator = mono_object_new(mono_domain_get(), ToMonoClass(TestClass("NotAnEnumerator")));
        ScriptingMethod* method = runner->FindMethod("YieldNull");
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(runner->StartCoroutineManaged(notEnumerator, method), nullptr);
        EXPECT_EQ(Lines(reports), std::vector<std::string>{"Coroutine 'YieldNull' couldn't be started!"});
    }
    runner->GetGameObjectPtr()->SetActive(false);
    {
        CapturedReports reports;
        EXPECT_FALSE(Call(runner, "StartYieldNull", [](ScriptingArguments& arguments) { arguments.AddInt(1); }));
        EXPECT_TRUE(Contains(Lines(reports), "Coroutine couldn't be started because the the game object 'Sleeper' is "
                                             "inactive!"));
    }
    {
        CapturedReports reports;
        EXPECT_FALSE(Call(runner, "StartByName", [](ScriptingArguments& arguments) {
            arguments.AddString("YieldNull");
            arguments.AddObject(nullptr);
        }));
        EXPECT_TRUE(Contains(Lines(reports), "Coroutine 'YieldNull' couldn't be started because the the game object "
                                             "'Sleeper' is inactive!"));
    }
    EXPECT_EQ(Trace(), "");
}

TEST_F(CoroutineTest, StartCoroutineByName)
{
    MonoBehaviour* runner = AddRunner();
    int32_t value = 2;
    ScriptingObjectPtr two = mono_value_box(mono_domain_get(), mono_get_int32_class(), &value);
    EXPECT_TRUE(Call(runner, "StartByName", [&](ScriptingArguments& arguments) {
        arguments.AddString("YieldNull");
        arguments.AddObject(two);
    }));
    Frames(2);
    EXPECT_EQ(Trace(), "0:null0 1:null1 2:end");

    // A method that returns no enumerator runs as a plain call and gives no Coroutine.
    value = 7;
    ScriptingObjectPtr seven = mono_value_box(mono_domain_get(), mono_get_int32_class(), &value);
    EXPECT_FALSE(Call(runner, "StartByName", [&](ScriptingArguments& arguments) {
        arguments.AddString("Plain");
        arguments.AddObject(seven);
    }));
    EXPECT_EQ(Trace(), "2:plain7");

    // A private method without parameters, by name with no argument, over frames of the clock
    // (a wait of 0.05 s ends in the next frame of 0.0625 s).
    EXPECT_TRUE(Call(runner, "StartByName", [](ScriptingArguments& arguments) {
        arguments.AddString("PrivateSteps");
        arguments.AddObject(nullptr);
    }));
    EXPECT_EQ(Trace(), "2:private");
    Frames(2);
    EXPECT_EQ(Trace(), "3:after wait");

    CapturedReports reports;
    EXPECT_FALSE(Call(runner, "StartByName", [](ScriptingArguments& arguments) {
        arguments.AddString("Missing");
        arguments.AddObject(nullptr);
    }));
    EXPECT_TRUE(Contains(Lines(reports), "Coroutine 'Missing' couldn't be started!"));
}

TEST_F(CoroutineTest, AsyncOperationResumesTheCoroutineWhenItCompletes)
{
    MonoBehaviour* runner = AddRunner();
    auto* operation = new ManualOperation();
    ScriptingObjectPtr managed = ManagedOperation(operation);
    EXPECT_TRUE(Call(runner, "StartOperation", [&](ScriptingArguments& arguments) {
        arguments.AddObject(managed);
        arguments.AddString("first");
    }));
    EXPECT_TRUE(operation->HasCoroutineCallback());
    EXPECT_EQ(operation->GetRetainCount(), 2) << "the waiting record holds the operation";

    // A second coroutine yielding the same operation is refused and resumes in the next frame.
    {
        CapturedReports reports;
        EXPECT_TRUE(Call(runner, "StartOperation", [&](ScriptingArguments& arguments) {
            arguments.AddObject(managed);
            arguments.AddString("second");
        }));
        EXPECT_TRUE(Contains(Lines(reports), "This asynchronous operation is already being yielded from another "
                                             "coroutine. An asynchronous operation can only be yielded once."));
    }
    Frames(2);
    EXPECT_EQ(Trace(), "1:second-done");

    operation->m_Done = true;
    operation->InvokeCoroutine();
    EXPECT_EQ(Trace(), "2:first-done");
    EXPECT_FALSE(runner->HasCoroutines());
    EXPECT_EQ(operation->GetRetainCount(), 1) << "the ended record gave the operation back";

    // A done operation resumes in the next frame.
    EXPECT_TRUE(Call(runner, "StartOperation", [&](ScriptingArguments& arguments) {
        arguments.AddObject(managed);
        arguments.AddString("third");
    }));
    EXPECT_EQ(Trace(), "");
    Frame();
    EXPECT_EQ(Trace(), "3:third-done");
    operation->Release();
}

// A record gives back every operation it waited for: one after the other, and when the coroutine
// resumed by an operation stops itself before the operation's clean-up has run.
TEST_F(CoroutineTest, OperationWaitsGiveTheirReferencesBack)
{
    MonoBehaviour* runner = AddRunner();
    auto* first = new ManualOperation();
    auto* second = new ManualOperation();
    ScriptingObjectPtr managedFirst = ManagedOperation(first);
    ScriptingObjectPtr managedSecond = ManagedOperation(second);
    EXPECT_TRUE(Call(runner, "StartTwoOperations", [&](ScriptingArguments& arguments) {
        arguments.AddObject(managedFirst);
        arguments.AddObject(managedSecond);
    }));
    first->m_Done = true;
    first->InvokeCoroutine();
    EXPECT_EQ(first->GetRetainCount(), 1) << "the second wait gave the first operation back";
    EXPECT_EQ(second->GetRetainCount(), 2);
    second->m_Done = true;
    second->InvokeCoroutine();
    Frame();
    EXPECT_EQ(Trace(), "0:first 0:second 1:end");
    EXPECT_EQ(second->GetRetainCount(), 1);

    auto* third = new ManualOperation();
    ScriptingObjectPtr managedThird = ManagedOperation(third);
    EXPECT_TRUE(Call(runner, "StartStopAfterOperation", [&](ScriptingArguments& arguments) {
        arguments.AddObject(managedThird);
    }));
    const int running = RunningRecords();
    third->m_Done = true;
    // Resumes, stops all coroutines inside the step, then runs the wait's clean-up.
    third->InvokeCoroutine();
    EXPECT_EQ(RunningRecords(), running - 1);
    EXPECT_EQ(third->GetRetainCount(), 1);
    Frame();
    EXPECT_EQ(Trace(), "1:resumed");
    first->Release();
    second->Release();
    third->Release();
}

// Stopping detaches every record: queued continuations are cancelled, waits on coroutines and
// operations are given up (the operation no longer names the record), and nothing resumes.
TEST_F(CoroutineTest, StopAllCoroutinesAndDeactivationStopEverything)
{
    for (const bool deactivate : {false, true})
    {
        SCOPED_TRACE(deactivate ? "deactivate" : "StopAllCoroutines");
        MonoBehaviour* runner = AddRunner();
        auto* operation = new ManualOperation();
        ScriptingObjectPtr managed = ManagedOperation(operation);
        EXPECT_TRUE(Call(runner, "StartYieldNull", [](ScriptingArguments& arguments) { arguments.AddInt(5); }));
        EXPECT_TRUE(Call(runner, "StartOuter"));
        EXPECT_TRUE(Call(runner, "StartSeconds", [](ScriptingArguments& arguments) { arguments.AddFloat(1.0F); }));
        EXPECT_TRUE(Call(runner, "StartOperation", [&](ScriptingArguments& arguments) {
            arguments.AddObject(managed);
            arguments.AddString("op");
        }));
        Trace();
        EXPECT_TRUE(runner->HasCoroutines());

        if (deactivate)
            runner->GetGameObjectPtr()->SetActive(false);
        else
            runner->StopAllCoroutines();
        EXPECT_FALSE(runner->HasCoroutines());
        EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);
        EXPECT_FALSE(operation->HasCoroutineCallback());
        EXPECT_EQ(operation->GetRetainCount(), 1);

        if (deactivate)
            runner->GetGameObjectPtr()->SetActive(true);
        Frames(3);
        operation->m_Done = true;
        operation->InvokeCoroutine();
        EXPECT_EQ(Trace(), "") << "re-activation does not restart them";
        operation->Release();
        DestroyObjectChecked(runner->GetGameObjectPtr());
    }
}

TEST_F(CoroutineTest, StoppingFromInsideACoroutine)
{
    MonoBehaviour* runner = AddRunner();
    EXPECT_TRUE(Call(runner, "StartStopsAll"));
    EXPECT_TRUE(Call(runner, "StartYieldNull", [](ScriptingArguments& arguments) { arguments.AddInt(5); }));
    Frames(3);
    // The stopping coroutine was queued first: the other one's step of frame 1 is cancelled.
    EXPECT_EQ(Trace(), "0:null0 1:stopping");
    EXPECT_FALSE(runner->HasCoroutines());
}

TEST_F(CoroutineTest, BehaviourDestroyedByItsOwnCoroutine)
{
    MonoBehaviour* runner = AddRunner();
    const int id = runner->GetInstanceID();
    EXPECT_TRUE(Call(runner, "StartDestroysSelf"));
    EXPECT_TRUE(Call(runner, "StartYieldNull", [](ScriptingArguments& arguments) { arguments.AddInt(5); }));
    Frames(3);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(Trace(), "0:null0 1:destroying");

    // In the first step, inside StartCoroutine: the coroutine is stopped there, and StartCoroutine
    // gives null.
    MonoBehaviour* second = AddRunner();
    const int secondID = second->GetInstanceID();
    EXPECT_FALSE(Call(second, "StartDestroysSelfAtOnce"));
    EXPECT_EQ(Object::IDToPointer(secondID), nullptr);
    Frames(2);
    EXPECT_EQ(Trace(), "3:destroying");
}

// The managed Coroutine's finalizer, on another thread while the coroutine runs: the record is
// handed to the main thread and freed when the coroutine ends; once it has ended, at once.
TEST_F(CoroutineTest, FinalizedManagedCoroutine)
{
    MonoBehaviour* runner = AddRunner();
    EXPECT_TRUE(Call(runner, "StartYieldNull", [](ScriptingArguments& arguments) { arguments.AddInt(2); }));
    MonoObject* instance = ToMonoObject(runner->GetInstance());
    MonoClassField* field = mono_class_get_field_from_name(ToMonoClass(runner->GetClass()), "last");
    MonoObject* managed = nullptr;
    mono_field_get_value(instance, field, &managed);
    ASSERT_NE(managed, nullptr);
    Coroutine* record = RecordOfField(runner, "last");
    const int liveBefore = GetLiveCoroutineRecordCount();

    Thread finalizer;
    finalizer.Run(
        [](void* object) -> void* {
            Coroutine_ReleaseCoroutine(static_cast<MonoObject*>(object));
            return nullptr;
        },
        managed);
    finalizer.WaitForExit();
    EXPECT_EQ(GetPendingCoroutineReleaseCount(), 1);
    EXPECT_EQ(record->m_IsReferencedByMono, 1) << "the finalizer thread must not touch the record";

    Frame();
    EXPECT_EQ(GetPendingCoroutineReleaseCount(), 0);
    EXPECT_EQ(record->m_IsReferencedByMono, 0);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), liveBefore) << "still running";
    Frame();
    EXPECT_EQ(Trace(), "0:null0 1:null1 2:end");
    EXPECT_EQ(GetLiveCoroutineRecordCount(), liveBefore - 1) << "freed when it ended";

    // A finished coroutine's record goes with its managed object at once.
    EXPECT_TRUE(Call(runner, "StartYieldNull", [](ScriptingArguments& arguments) { arguments.AddInt(1); }));
    Frame();
    mono_field_get_value(instance, field, &managed);
    ASSERT_EQ(GetLiveCoroutineRecordCount(), liveBefore);
    Coroutine_ReleaseCoroutine(managed);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), liveBefore - 1);
    Coroutine_ReleaseCoroutine(managed);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), liveBefore - 1) << "a second release finds nothing";
    Trace();
}

TEST_F(CoroutineTest, ContinuationForAnotherObjectIsRefused)
{
    MonoBehaviour* runner = AddRunner();
    EXPECT_TRUE(Call(runner, "StartYieldNull", [](ScriptingArguments& arguments) { arguments.AddInt(3); }));
    Coroutine* record = RecordOfField(runner, "last");
    CapturedReports reports;
    // A continuation that arrives for another object than the record's owner.
    Coroutine::ContinueCoroutine(s_Manager, record);
    EXPECT_EQ(Lines(reports), std::vector<std::string>{"Coroutine continue failure"});
    Frames(3);
    EXPECT_EQ(Trace(), "0:null0 1:null1 2:null2 3:end");
}
} // namespace
