// SendMessage: arguments converted to the receiving method's parameter, the parameter-count
// errors, and the walks over one game object, its descendants and its ancestors.
#include <limits>

#include "Runtime/Core/Thread.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptCalls.h"
#include "Runtime/Mono/Tests/Calls/CallTestSupport.h"

namespace
{
struct Vector3Value
{
    float x, y, z;
};

// The argument of each case, made once the runtime runs.
enum class Argument
{
    kFloat275,
    kFloatMinus275,
    kFloatHuge,
    kFloatNaN,
    kInt7,
    kFloat25,
    kDouble,
    kBoolTrue,
    kString,
    kVector,
    kTransform,
};

class SendMessageTest : public CallTest
{
protected:
    ScriptingObjectPtr Make(Argument argument, GameObject& gameObject)
    {
        switch (argument)
        {
        case Argument::kFloat275:
            return BoxFloat(2.75F);
        case Argument::kFloatMinus275:
            return BoxFloat(-2.75F);
        case Argument::kFloatHuge:
            return BoxFloat(3.0e10F);
        case Argument::kFloatNaN:
            return BoxFloat(std::numeric_limits<float>::quiet_NaN());
        case Argument::kInt7:
            return BoxInt(7);
        case Argument::kFloat25:
            return BoxFloat(2.5F);
        case Argument::kDouble:
            return BoxDouble(0.1);
        case Argument::kBoolTrue:
            return BoxBool(true);
        case Argument::kString:
            return ScriptingStringNew("text");
        case Argument::kVector:
        {
            Vector3Value value{1.0F, 2.0F, 3.0F};
            MonoClass* vector = ToMonoClass(GetEngineClass("Vector3", true));
            return mono_value_box(mono_domain_get(), vector, &value);
        }
        case Argument::kTransform:
            return GetOrCreateManagedWrapperDirect(gameObject.GetTransformPtr());
        }
        return nullptr;
    }
};

// Each argument kind against each parameter kind: the value the method received, or, where no
// conversion of the engine's own applies, what the managed binder of InvokeMember made of it.
TEST_F(SendMessageTest, ArgumentsAreConvertedToTheParameterType)
{
    struct Case
    {
        const char* method;
        Argument argument;
        const char* trace;
    };
    const Case cases[] = {
        {"TakeInt", Argument::kFloat275, "0:a int 2"},
        {"TakeInt", Argument::kFloatMinus275, "0:a int -2"},
        // Out of range and NaN would be undefined in a plain cast: saturated, and 0.
        {"TakeInt", Argument::kFloatHuge, "0:a int 2147483647"},
        {"TakeInt", Argument::kFloatNaN, "0:a int 0"},
        {"TakeInt", Argument::kInt7, "0:a int 7"},
        {"TakeFloat", Argument::kInt7, "0:a float 7"},
        {"TakeFloat", Argument::kDouble, "0:a float 0.1"},
        {"TakeDouble", Argument::kFloat25, "0:a double 2.5"},
        {"TakeDouble", Argument::kInt7, "0:a double 7"},
        {"TakeBool", Argument::kBoolTrue, "0:a bool True"},
        {"TakeString", Argument::kString, "0:a string text"},
        {"TakeObject", Argument::kInt7, "0:a object Int32"},
        {"TakeObject", Argument::kString, "0:a object String"},
        {"TakeVector", Argument::kVector, "0:a vector 1,2,3"},
        {"TakeComponent", Argument::kTransform, "0:a component Transform"},
        // No rule of our own: InvokeMember's binder widens int to long.
        {"TakeLong", Argument::kInt7, "0:a long 7"},
        // The binding flags reach private methods.
        {"Hidden", Argument::kInt7, "0:a hidden 7"},
        // A given argument is ignored by a method without parameters.
        {"NoArgs", Argument::kInt7, "0:a none"},
    };
    GameObject* gameObject = MakeGameObject("A");
    AddScript(*gameObject, "Receiver", "a");
    for (const Case& c : cases)
    {
        CapturedReports reports;
        EXPECT_TRUE(GameObjectSendMessage(*gameObject, c.method, Make(c.argument, *gameObject))) << c.method;
        EXPECT_EQ(Trace(), c.trace) << c.method;
        EXPECT_TRUE(reports.Console().empty()) << c.method << ": " << ReportTexts(reports).front();
    }
}

// A float has no rule for a string parameter: the call goes through InvokeMember, whose binder
// finds no such method; its exception is logged and nothing is called.
TEST_F(SendMessageTest, ArgumentWithoutConversionGoesThroughInvokeMember)
{
    GameObject* gameObject = MakeGameObject("A");
    AddScript(*gameObject, "Receiver", "a");
    CapturedReports reports;
    EXPECT_TRUE(GameObjectSendMessage(*gameObject, "TakeString", BoxFloat(1.5F)));
    EXPECT_EQ(Trace(), "");
    EXPECT_TRUE(AnyReportContains(reports, "MissingMethodException"));
}

TEST_F(SendMessageTest, ParameterCountMismatchLogsTwoLinesAndCallsNothing)
{
    struct Case
    {
        const char* method;
        bool withArgument;
        const char* message;
    };
    const Case cases[] = {
        {"TakeInt", false,
         "Failed to call function TakeInt of class Receiver\nCalling function TakeInt with no parameters but the function requires 1."},
        {"TakeTwo", true,
         "Failed to call function TakeTwo of class Receiver\nCalling function TakeTwo with 1 parameter but the function requires 2."},
        {"TakeTwo", false,
         "Failed to call function TakeTwo of class Receiver\nCalling function TakeTwo with no parameters but the function requires 2."},
    };
    GameObject* gameObject = MakeGameObject("A");
    AddScript(*gameObject, "Receiver", "a");
    for (const Case& c : cases)
    {
        CapturedReports reports;
        EXPECT_TRUE(GameObjectSendMessage(*gameObject, c.method, c.withArgument ? BoxInt(1) : nullptr));
        EXPECT_EQ(Trace(), "") << c.method;
        const std::vector<std::string> texts = ReportTexts(reports);
        ASSERT_EQ(texts.size(), 1U) << c.method;
        EXPECT_EQ(texts[0], c.message);
        EXPECT_EQ(reports.Console()[0].consoleType, kConsoleTypeError);
    }
}

TEST_F(SendMessageTest, ExceptionOfTheReceiverIsLoggedAndTheWalkGoesOn)
{
    GameObject* gameObject = MakeGameObject("A");
    AddScript(*gameObject, "Receiver", "first");
    AddScript(*gameObject, "Receiver", "second");
    CapturedReports reports;
    EXPECT_TRUE(GameObjectSendMessage(*gameObject, "Throw", nullptr));
    int thrown = 0;
    for (const std::string& text : ReportTexts(reports))
        thrown += text.find("thrown by Throw") != std::string::npos ? 1 : 0;
    EXPECT_EQ(thrown, 2);
}

// Every behaviour of the game object in component order; an inactive game object receives
// nothing; a name no script has finds no receiver and reports nothing.
TEST_F(SendMessageTest, SendMessageReachesEveryScriptInComponentOrderOnActiveObjectsOnly)
{
    GameObject* gameObject = MakeGameObject("A");
    AddScript(*gameObject, "Receiver", "a");
    AddScript(*gameObject, "OtherReceiver", "a");
    AddScript(*gameObject, "Receiver", "a2");
    EXPECT_TRUE(GameObjectSendMessage(*gameObject, "Ping", nullptr));
    EXPECT_EQ(Trace(), "0:a ping 0:a other ping 0:a2 ping");

    CapturedReports reports;
    EXPECT_FALSE(GameObjectSendMessage(*gameObject, "NoSuchMethod", nullptr));
    EXPECT_TRUE(reports.Console().empty());

    gameObject->Deactivate();
    gameObject->SetActive(false);
    EXPECT_FALSE(GameObjectSendMessage(*gameObject, "Ping", nullptr));
    EXPECT_EQ(Trace(), "");
}

TEST_F(SendMessageTest, ReceiverThatDestroysItsGameObjectStopsTheWalk)
{
    GameObject* gameObject = MakeGameObject("A");
    MonoBehaviour* first = AddScript(*gameObject, "Receiver", "first");
    AddScript(*gameObject, "Receiver", "second");
    SetScriptField(first, "destroyOnPing", GetOrCreateManagedWrapperDirect(gameObject));
    const int id = gameObject->GetInstanceID();
    EXPECT_TRUE(GameObjectSendMessage(*gameObject, "Ping", nullptr));
    EXPECT_EQ(Trace(), "0:first ping");
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

// root
// ├─ a ── a1
// └─ b
TEST_F(SendMessageTest, BroadcastGoesDepthFirstAndUpwardsToTheRoot)
{
    GameObject* root = MakeGameObject("root");
    GameObject* a = MakeGameObject("a", root);
    GameObject* a1 = MakeGameObject("a1", a);
    GameObject* b = MakeGameObject("b", root);
    for (auto [gameObject, label] : {std::pair{root, "root"}, {a, "a"}, {a1, "a1"}, {b, "b"}})
        AddScript(*gameObject, "Receiver", label);

    EXPECT_TRUE(GameObjectBroadcastMessage(*root, "Ping", nullptr));
    EXPECT_EQ(Trace(), "0:root ping 0:a ping 0:a1 ping 0:b ping");
    EXPECT_TRUE(GameObjectSendMessageUpwards(*a1, "Ping", nullptr));
    EXPECT_EQ(Trace(), "0:a1 ping 0:a ping 0:root ping");
    EXPECT_FALSE(GameObjectBroadcastMessage(*a1, "NoSuchMethod", nullptr));

    // An inactive branch receives nothing; the rest still does.
    a->SetActive(false);
    EXPECT_TRUE(GameObjectBroadcastMessage(*root, "Ping", nullptr));
    EXPECT_EQ(Trace(), "0:root ping 0:b ping");
}

// A receiver that destroys a later part of the hierarchy: the walk skips what is gone.
TEST_F(SendMessageTest, BroadcastSkipsObjectsAnEarlierReceiverDestroyed)
{
    GameObject* root = MakeGameObject("root");
    GameObject* a = MakeGameObject("a", root);
    GameObject* b = MakeGameObject("b", root);
    MonoBehaviour* receiverA = AddScript(*a, "Receiver", "a");
    AddScript(*b, "Receiver", "b");
    SetScriptField(receiverA, "destroyOnPing", GetOrCreateManagedWrapperDirect(b));
    EXPECT_TRUE(GameObjectBroadcastMessage(*root, "Ping", nullptr));
    EXPECT_EQ(Trace(), "0:a ping");

    // Upwards: the receiver destroys its own parent (and so itself); the chain was taken when the
    // message started, so the root still receives it.
    GameObject* child = MakeGameObject("child", a);
    MonoBehaviour* receiverChild = AddScript(*child, "Receiver", "child");
    SetScriptField(receiverChild, "destroyOnPing", GetOrCreateManagedWrapperDirect(a));
    SetScriptField(receiverA, "destroyOnPing", nullptr);
    AddScript(*root, "Receiver", "root");
    const int childID = child->GetInstanceID();
    EXPECT_TRUE(GameObjectSendMessageUpwards(*child, "Ping", nullptr));
    EXPECT_EQ(Trace(), "0:child ping 0:root ping");
    EXPECT_EQ(Object::IDToPointer(childID), nullptr);
}

// The managed forms on Component and GameObject reach the same walks.
TEST_F(SendMessageTest, ScriptsSendThroughTheManagedAPI)
{
    GameObject* root = MakeGameObject("root");
    GameObject* child = MakeGameObject("child", root);
    MonoBehaviour* sender = AddScript(*root, "Sender");
    AddScript(*root, "Receiver", "root");
    MonoBehaviour* childSender = AddScript(*child, "Sender");
    AddScript(*child, "Receiver", "child");

    CallScript(sender, "SendFloatToInt");
    EXPECT_EQ(Trace(), "0:root int 2");
    CallScript(sender, "BroadcastPing");
    EXPECT_EQ(Trace(), "0:root ping 0:child ping");
    CallScript(childSender, "UpwardsPing");
    EXPECT_EQ(Trace(), "0:child ping 0:root ping");

    ScriptingObjectPtr rootWrapper = GetOrCreateManagedWrapperDirect(root);
    CallStatic("Sender", "SendFromGameObject", {rootWrapper, ScriptingStringNew("TakeDouble"), BoxFloat(0.5F)});
    EXPECT_EQ(Trace(), "0:root double 0.5");
    CallStatic("Sender", "BroadcastFromGameObject", {rootWrapper, ScriptingStringNew("Ping")});
    EXPECT_EQ(Trace(), "0:root ping 0:child ping");
    CallStatic("Sender", "UpwardsFromGameObject", {GetOrCreateManagedWrapperDirect(child), ScriptingStringNew("Ping")});
    EXPECT_EQ(Trace(), "0:child ping 0:root ping");
}

// A method that returns an enumerator runs as a coroutine: its first step at once, the rest in
// the next frame.
TEST_F(SendMessageTest, EnumeratorMethodBecomesACoroutine)
{
    GameObject* gameObject = MakeGameObject("A");
    MonoBehaviour* receiver = AddScript(*gameObject, "Receiver", "a");
    EXPECT_TRUE(GameObjectSendMessage(*gameObject, "Routine", nullptr));
    EXPECT_EQ(Trace(), "0:a routine start");
    EXPECT_TRUE(receiver->HasCoroutines());
    Frame();
    EXPECT_EQ(Trace(), "1:a routine resumed");
    EXPECT_FALSE(receiver->HasCoroutines());
}

// A thread that is not attached to the runtime may not call scripts.
TEST_F(SendMessageTest, CallFromAThreadNotAttachedIsRefused)
{
    GameObject* gameObject = MakeGameObject("A");
    MonoBehaviour* receiver = AddScript(*gameObject, "Receiver", "a");
    struct Work
    {
        MonoBehaviour* behaviour;
        ScriptingMethod* method;
        ScriptingObjectPtr result = reinterpret_cast<ScriptingObjectPtr>(1);
    } work{receiver, receiver->FindMethod("NoArgs")};
    ASSERT_NE(work.method, nullptr);
    CapturedReports reports(true);
    Thread thread;
    thread.Run(
        [](void* data) -> void* {
            auto* w = static_cast<Work*>(data);
            ScriptingExceptionPtr exception = nullptr;
            w->result = w->behaviour->InvokeWithArgument(w->method, nullptr, &exception);
            return nullptr;
        },
        &work);
    thread.WaitForExit();
    EXPECT_EQ(work.result, nullptr);
    EXPECT_EQ(Trace(), "");
    EXPECT_TRUE(AnyReportContains(reports, "Thread is not attached to scripting runtime"));
}
} // namespace
