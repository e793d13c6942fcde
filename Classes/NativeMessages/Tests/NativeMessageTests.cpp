// The native send-message queue delivered through real script behaviours, and the script
// bindings of game objects and transforms seen from a test script (Managed/BindingScripts.cs).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Classes/NativeMessages/NativeMessageQueue.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/InternalCallNames.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Player/Bindings/TransformBindings.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
// Every class lookup of these tests names this assembly, so it has to be in the list given to
// SetAssemblyNames in EnsureWorld as well.
constexpr const char* kModule = "OrvelNativeMessageTests.dll";

// Lets a test script queue a message while DeliverAll is calling it. The call comes in on the
// script's own thread, so Push takes the queue's lock a second time, which works because that lock
// is recursive. The temporary strings live until the call returns, and OrvelSendMessage has copied
// their text by then.
void BindingProbe_QueueNative(MonoString* receiver, MonoString* method, MonoString* text)
{
    OrvelSendMessage(ScriptingStringToStdString(receiver).c_str(), ScriptingStringToStdString(method).c_str(),
                     ScriptingStringToStdString(text).c_str());
}
// Hands the pointer that GetRef takes out of a managed handle back to the script as a number. The
// cast keeps the low 32 bits, so the test has to use a record value that fits in an int.
int BindingProbe_HandleRecord(MonoObject* handle) { return static_cast<int>(reinterpret_cast<uintptr_t>(GetRef<void>(handle))); }
// The names are the link to the script side: each must equal the namespace, class and method under
// which the test module declares the call.
const ScriptingInternalCall kProbeCalls[] = {
    {"BindingTests.BindingProbe::QueueNative", reinterpret_cast<const void*>(&BindingProbe_QueueNative)},
    {"BindingTests.BindingProbe::HandleRecord", reinterpret_cast<const void*>(&BindingProbe_HandleRecord)},
};

// Builds the script world on the first call and returns the same manager afterwards, so the tests
// can run in any order or alone. The steps depend on each other: the classes are registered before
// the manager is produced, and the base folder and the assembly names are set before the manager
// awakes.
MonoManager* EnsureWorld()
{
    static MonoManager* s_Manager = nullptr;
    if (s_Manager != nullptr)
        return s_Manager;
    StartTestWorld({.registerClasses = &RegisterScriptWorldClasses, .beforeClassInit = &RegisterScriptWorldServices});
    // Both tables go in before any test script runs, so that a script finds its native functions
    // at its first call.
    AddInternalCallTable(GetTransformInternalCalls().calls, GetTransformInternalCalls().count);
    AddInternalCallTable(kProbeCalls);
    RegisterDefaultTagsAndLayers();
    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    s_Manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    s_Manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kModule});
    // Captures what the start-up reports until the function returns, which keeps it out of the
    // test output.
    CapturedReports quiet;
    s_Manager->AwakeAfterLoad(kAwakeMadeFromCode);
    return s_Manager;
}

// Goes through EnsureWorld, so a test may ask for a class before anything else has started the
// world.
ScriptingClass* TestClass(const char* name) { return EnsureWorld()->GetMonoClass(name, "BindingTests", kModule); }

// Invokes a static method without parameters and reads its result as a string; the cast requires
// that the method returns a string or nothing. A missing method, a null result and a void method
// all give "", but the missing method also fails the test.
std::string CallStatic(const char* className, const char* method)
{
    MonoMethod* runtimeMethod = mono_class_get_method_from_name(ToMonoClass(TestClass(className)), method, 0);
    EXPECT_NE(runtimeMethod, nullptr) << className << "." << method;
    if (runtimeMethod == nullptr)
        return std::string();
    // Given this slot, Mono hands an uncaught script exception back here, where the next
    // expectation turns it into a test failure.
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(runtimeMethod, nullptr, nullptr, &thrown);
    EXPECT_EQ(thrown, nullptr) << className << "." << method << " threw";
    return result != nullptr ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)) : std::string();
}

// Cuts a script's answer at each bar and keeps empty parts, so that a field's position stays
// meaningful: "a||b" gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start))
    {
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Gives each test an empty trace at its start, and afterwards removes the objects it made and the
// messages it left in the process-wide queue.
class NativeMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(EnsureWorld(), nullptr);
        ASSERT_NE(TestClass("Tapper"), nullptr) << "the test module did not load";
        // Called for its effect: what an earlier test left in the trace is taken and thrown away,
        // since the tests compare the whole trace text.
        CallStatic("Trace", "Take");
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Made)
            DestroyObjectChecked(gameObject);
        // The queue outlives the test, so leftovers are drained here. The dancers are destroyed
        // first; a leftover message to one of them is then dropped as not found and runs no
        // script.
        NativeMessageQueue::Get().DeliverAll();
    }

    GameObject& MakeDancer(const char* name = "Dancer")
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, {});
        std::string error;
        EXPECT_NE(AddComponent(*gameObject, MonoBehaviour::kClassID, TestClass("Tapper"), &error), nullptr) << error;
        m_Made.push_back(gameObject);
        return *gameObject;
    }

    // Goes to the queue directly because OrvelSendMessage can carry text arguments only.
    static void Push(const char* receiver, const char* method, const NativeMessageArg& argument)
    {
        NativeMessage message{receiver, method, argument};
        NativeMessageQueue::Get().Push(1, &message);
    }

    // Objects that TearDown destroys; a test must not destroy one of them itself.
    std::vector<GameObject*> m_Made;
};

TEST_F(NativeMessages, QueuedMessagesReachTheScriptInOrderInTheNextPass)
{
    MakeDancer();
    InstallNativeMessageDelivery();
    // The counters run for the whole process, so the test compares a difference and not the total.
    const int64_t before = NativeMessageQueue::Get().GetDeliveredCount();
    OrvelSendMessage("Dancer", "OnTap", "1,2");
    OrvelSendMessage("Dancer", "OnTap", "");
    OrvelSendMessage("/Dancer", "OnTap", "root path");
    EXPECT_EQ(CallStatic("Trace", "Take"), "") << "nothing runs before the pass";
    ASSERT_NE(GetPlayerLoopServices().deliverNativeMessages, nullptr);
    // Runs the pass through the player loop's slot, which also proves that
    // InstallNativeMessageDelivery filled it with a working function.
    GetPlayerLoopServices().deliverNativeMessages();
    EXPECT_EQ(CallStatic("Trace", "Take"), "tap [1,2];tap [];tap [root path];");
    EXPECT_EQ(NativeMessageQueue::Get().GetDeliveredCount() - before, 3);
    EXPECT_EQ(NativeMessageQueue::Get().GetQueuedCount(), 0);
}

TEST_F(NativeMessages, FailedDeliveriesAreReportedAndDropped)
{
    GameObject& dancer = MakeDancer();
    // Hidden carries the same script as Dancer, so its message can fail for no other reason than
    // that the object is inactive.
    MakeDancer("Hidden").Deactivate();
    m_Made.back()->SetActive(false);
    OrvelSendMessage("Nobody", "OnTap", "x");
    OrvelSendMessage("Hidden", "OnTap", "x");
    OrvelSendMessage("Dancer", "NoSuchMethod", "x");
    OrvelSendMessage("", "OnTap", "x");
    // Queued behind four failing messages to show that a failure skips one message and not the
    // rest of the pass.
    OrvelSendMessage("Dancer", "OnTap", "after");
    CapturedReports reports;
    NativeMessageQueue::Get().DeliverAll();
    const std::string console = reports.Text();
    EXPECT_NE(console.find("SendMessage: object Nobody not found!"), std::string::npos) << console;
    EXPECT_NE(console.find("SendMessage: object Hidden not found!"), std::string::npos) << console;
    EXPECT_NE(console.find("SendMessage: object Dancer does not have receiver for function NoSuchMethod!"), std::string::npos)
        << console;
    // The empty receiver name leaves two spaces in a row in the printed line.
    EXPECT_NE(console.find("SendMessage: object  not found!"), std::string::npos) << console;
    EXPECT_EQ(CallStatic("Trace", "Take"), "tap [after];");
    (void)dancer;
}

TEST_F(NativeMessages, ArgumentsConvertByTypeAndDepth)
{
    MakeDancer();
    // Invalid UTF-8 arrives as an empty string, never null.
    NativeMessageArg bad;
    bad.type = NativeMessageArg::kText;
    // 0xC3 opens a two-byte UTF-8 sequence, and 0x28 is not a byte that can continue it.
    bad.text = "\xC3\x28";
    Push("Dancer", "OnTap", bad);
    // Arrays nested 10 deep convert whole; at 11 the innermost becomes null.
    auto nest = [](int depth) {
        NativeMessageArg leaf;
        leaf.type = NativeMessageArg::kInteger;
        leaf.integer = 7;
        // Wraps the value once per round, so a depth of 0 returns the bare integer. Copies are
        // deep, so reusing the leaf variable does not disturb the array that already holds its old
        // value.
        for (int i = 0; i < depth; ++i)
        {
            NativeMessageArg array;
            array.type = NativeMessageArg::kArray;
            array.array.push_back(leaf);
            leaf = array;
        }
        return leaf;
    };
    // The outermost array converts at level 1, so under 9 arrays the integer is at level 10, the
    // last that converts. Under 10 arrays it is at level 11 and becomes null, while all ten arrays
    // are still made.
    Push("Dancer", "OnNested", nest(9));
    Push("Dancer", "OnNested", nest(10));
    NativeMessageArg number;
    number.type = NativeMessageArg::kFloat;
    number.floatValue = 2.5f;
    Push("Dancer", "OnNested", number);
    NativeMessageQueue::Get().DeliverAll();
    EXPECT_EQ(CallStatic("Trace", "Take"), "tap [];nested 9 Int32;nested 10 null;nested 0 Single;");
}

// A script that queues while the pass runs: its message is delivered in the same pass, even when
// the push grows the array (the message being delivered is not read after scripts ran).
TEST_F(NativeMessages, AMessageQueuedDuringThePassIsDeliveredInThatPass)
{
    // Two receivers: the second is called after the first grew the queue.
    GameObject& dancer = MakeDancer();
    std::string error;
    // With a second Tapper on the same object, each delivered message calls the method twice.
    ASSERT_NE(AddComponent(dancer, MonoBehaviour::kClassID, TestClass("Tapper"), &error), nullptr) << error;
    OrvelSendMessage("Dancer", "Chain", "one");
    NativeMessageQueue::Get().DeliverAll();
    // One Chain message runs both scripts before anything they queued, because a push only
    // appends. The four taps are two queued messages, each reaching both scripts.
    EXPECT_EQ(CallStatic("Trace", "Take"), "chain one;chain one;tap [chained];tap [chained];tap [chained];tap [chained];");
    EXPECT_EQ(CallStatic("Tapper", "Counted"), "256");
    EXPECT_EQ(NativeMessageQueue::Get().GetQueuedCount(), 0);
}

TEST(InternalCallRegistration, EveryNameOfTheListIsBoundOnceAndStubsRaise)
{
    ASSERT_NE(EnsureWorld(), nullptr);
    const char* const* names = GetEngineInternalCallNames();
    std::set<std::string> unique;
    int stubs = 0;
    for (int i = 0; i < kEngineInternalCallCount; ++i)
    {
        // A set keeps one copy of a name, so a repeated entry would leave it smaller than the
        // list.
        unique.insert(names[i]);
        const void* function = FindRegisteredInternalCall(names[i]);
        ASSERT_NE(function, nullptr) << names[i];
        stubs += IsInternalCallStub(function) ? 1 : 0;
    }
    EXPECT_EQ(unique.size(), 780u);
    EXPECT_EQ(names[0], std::string("OrvelEngine.Animation::get_clip"));
    EXPECT_EQ(names[779], std::string("OrvelEngine.WebCamTexture::get_didUpdateThisFrame"));
    // The bodies built here are bound, not stubbed.
    for (const char* built : {"OrvelEngine.Transform::GetChild", "OrvelEngine.GameObject::Internal_CreateGameObject",
                              "OrvelEngine.Object::get_name", "OrvelEngine.Behaviour::get_enabled"})
        EXPECT_FALSE(IsInternalCallStub(FindRegisteredInternalCall(built))) << built;
    EXPECT_GT(stubs, 0);
    // Calls one stub from a script: it raises an exception that names the missing function, and
    // the probe catches it and returns it as text.
    EXPECT_EQ(CallStatic("BindingProbe", "Stub"),
              "OrvelException:OrvelEngine.Gizmos::INTERNAL_CALL_DrawLine is not available in this player");
}

TEST(ManagedWrapperFrame, FixedOffsetsMatchTheEngineModule)
{
    ASSERT_NE(EnsureWorld(), nullptr);
    EXPECT_TRUE(CheckManagedWrapperLayout(EnsureWorld()->GetMonoClass("Object", "OrvelEngine", "OrvelEngine.dll")));
    EXPECT_EQ(CallStatic("BindingProbe", "Handles"), "NullReferenceException:GetRef|NullReferenceException:GetRef|4660");
    EXPECT_TRUE(ScriptingBoolArgument(0x0001));
    // A bit above the low 16 does not make the argument true, so a plain comparison of the whole
    // value with zero would give the wrong answer here.
    EXPECT_FALSE(ScriptingBoolArgument(0x10000));
}

TEST(ScriptBindings, GameObjectsFromScripts)
{
    ASSERT_NE(EnsureWorld(), nullptr);
    // Has to exist before the script runs, because the expectations at the end read what was
    // reported during the call.
    CapturedReports reports;
    const std::vector<std::string> got = Split(CallStatic("BindingProbe", "GameObjects"));
    // The fields are matched by position, so a step added to the script needs its value at the
    // same place here. Commas belong to a field; only bars separate fields.
    const std::vector<std::string> expected = {
        "New Game Object", "Probe", "1", "Renamed é", "True", "0", "5", "True", "False", "True", "True,False,False", "True",
        "ok", "True", "OrvelException:Tag: nope is not defined!", "OrvelException:Tag: nope is not defined!", "0",
        "Renamed é(Clone)", "1,2,3", "1", "True", "Renamed é (OrvelEngine.Transform)", "NullReferenceException:",
        "NullReferenceException:", "True,True", "null"};
    EXPECT_EQ(got, expected);
    // A bad layer and an unknown component class are reported and not thrown, so the script goes
    // on to its later fields.
    EXPECT_NE(reports.Text().find("The layer needs to be in the range [0...31]"), std::string::npos) << reports.Text();
    EXPECT_NE(reports.Text().find("Can't add component because class 'NoSuchClass' doesn't exist!"), std::string::npos)
        << reports.Text();
}

TEST(ScriptBindings, TransformsFromScripts)
{
    ASSERT_NE(EnsureWorld(), nullptr);
    const std::vector<std::string> got = Split(CallStatic("BindingProbe", "Transforms"));
    // Numbers are compared as the text the script formats, for example -0.707, so a change of its
    // rounding fails the test too.
    const std::vector<std::string> expected = {
        // The children keep their world pose when parented: the scale of 2 above gives a local 0.5.
        "3,2,3", "3,2,3", "1,0,0", "1,1,1", "2,2", "OrvelException:Transform child out of bounds",
        "OrvelException:Transform child out of bounds", "True", "True", "True", "True", "True", "NullReferenceException:", "0",
        "1,0,0", "0,0,1", "0,0,0,1", "3,2,3", "1,1,1", "True", "0,0,0,1", "-0.707,0,0,0.707", "0,1,0", "False", "0", "NullReferenceException:"};
    EXPECT_EQ(got, expected);
}
} // namespace
