// Built-in engine messages reaching script methods: the argument of each parameter kind, the
// disabled-behaviour option, script-object checks, coroutines, and the message mask.
#include <functional>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptCalls.h"
#include "Runtime/Mono/Tests/Calls/CallTestSupport.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
using MessageForwardingTest = CallTest;

// Each row fills a message record with one kind of value, sends it to a single script and compares
// the text that script wrote. For example, SetInt(-2) sent as kAnimatorIK must come out as "0:ik
// -2", so the sign survives the trip. The number before the colon is the frame, which stays 0
// because no frame is run here.
TEST_F(MessageForwardingTest, EachParameterKindArrivesAsItsManagedValue)
{
    GameObject* gameObject = MakeGameObject("A");
    AddScript(*gameObject, "MessageScript");
    struct Case
    {
        const MessageIdentifier* message;
        // A callback rather than a stored value, since each parameter kind has its own setter and
        // the quit row sets nothing at all.
        std::function<void(MessageData&)> fill;
        const char* trace;
    };
    const Case cases[] = {
        {&kApplicationPause, [](MessageData& d) { d.SetBool(true); }, "0:pause True"},
        {&kLevelWasLoaded, [](MessageData& d) { d.SetInt(3); }, "0:level 3"},
        {&kAnimatorIK, [](MessageData& d) { d.SetInt(-2); }, "0:ik -2"},
        // The record carries the float itself, fraction included.
        {&kJointBreak, [](MessageData& d) { d.SetFloat(2.5F); }, "0:joint 2.5"},
        {&kParticleCollisionEvent, [gameObject](MessageData& d) { d.SetPointer(gameObject, GameObject::kClassID); },
         "0:particle GameObject"},
        {&kApplicationQuit, [](MessageData&) {}, "0:quit"},
    };
    for (const Case& c : cases)
    {
        // The capture and the record are made anew for each row, so neither a report nor a value
        // from one message can carry over into the next.
        CapturedReports reports;
        MessageData data;
        c.fill(data);
        gameObject->SendBuiltinMessage(*c.message, data);
        EXPECT_EQ(Trace(), c.trace) << c.message->m_Name;
        EXPECT_TRUE(reports.Console().empty()) << c.message->m_Name;
    }
}

TEST_F(MessageForwardingTest, DisabledBehaviourMissesOnlyMessagesMarkedForEnabledScripts)
{
    GameObject* gameObject = MakeGameObject("A");
    MonoBehaviour* script = AddScript(*gameObject, "MessageScript");
    script->SetEnabled(false);
    gameObject->SendBuiltinMessage(kWillRenderObject);
    gameObject->SendBuiltinMessage(kApplicationQuit);
    // One check covers both sends: the trace holds the quit message alone, so the render message
    // sent before it was dropped, not delayed.
    EXPECT_EQ(Trace(), "0:quit");
    script->SetEnabled(true);
    gameObject->SendBuiltinMessage(kWillRenderObject);
    EXPECT_EQ(Trace(), "0:will render");
}

TEST_F(MessageForwardingTest, ScriptObjectOfTheWrongClassIsNotDelivered)
{
    GameObject* gameObject = MakeGameObject("A");
    AddScript(*gameObject, "MessageScript");
    MessageData data;
    // The pointer stays null and only the parameter kind is set here; the object to deliver
    // travels separately in m_ScriptingObject.
    data.SetPointer(nullptr, kMessageParameterControllerColliderHit);
    data.m_ScriptingObject = ScriptingStringNew("not a hit");
    {
        CapturedReports reports;
        gameObject->SendBuiltinMessage(kControllerColliderHit, data);
        EXPECT_EQ(Trace(), "");
        const std::vector<std::string> texts = ReportTexts(reports);
        // Stops the test when the count is wrong, because the next line reads element 0.
        ASSERT_EQ(texts.size(), 1U);
        // The text names the class the method expects first, then the class of the object it was
        // given.
        EXPECT_EQ(texts[0], "OnControllerColliderHit couldn't be called because the expected parameter HitRecord doesn't match String.");
    }
    // The record is reused with only its object replaced, so the class of that object alone
    // decides between refusal and delivery.
    data.m_ScriptingObject = ScriptingInstantiateObject(CallTestClass("HitRecord"));
    gameObject->SendBuiltinMessage(kControllerColliderHit, data);
    EXPECT_EQ(Trace(), "0:hit");
}

// A sender that gives no value for a method that takes one: reported, not called (the runtime
// would read an argument that is not there).
TEST_F(MessageForwardingTest, MessageWithoutItsValueIsReportedNotCalled)
{
    GameObject* gameObject = MakeGameObject("A");
    AddScript(*gameObject, "MessageScript");
    CapturedReports reports;
    // Sent without a record, although this message carries an int.
    gameObject->SendBuiltinMessage(kLevelWasLoaded);
    EXPECT_EQ(Trace(), "");
    EXPECT_TRUE(AnyReportContains(reports, "OnLevelWasLoaded couldn't be called"));
}

TEST_F(MessageForwardingTest, MessageMethodReturningAnEnumeratorBecomesACoroutine)
{
    GameObject* gameObject = MakeGameObject("A");
    MonoBehaviour* script = AddScript(*gameObject, "MessageScript");
    gameObject->SendBuiltinMessage(kBecameVisible);
    // The part before the first yield runs during the send itself, still in frame 0; the remainder
    // needs the Frame() below and is traced in frame 1.
    EXPECT_EQ(Trace(), "0:visible");
    EXPECT_TRUE(script->HasCoroutines());
    Frame();
    EXPECT_EQ(Trace(), "1:visible resumed");
}

TEST_F(MessageForwardingTest, SupportedMessagesFollowTheScriptsMethods)
{
    GameObject* gameObject = MakeGameObject("A");
    MonoBehaviour* messages = AddScript(*gameObject, "MessageScript");
    MonoBehaviour* receiver = AddScript(*gameObject, "Receiver", "a");
    // An exact comparison: this script also handles quit, pause and others, yet those add no bits
    // to the mask.
    EXPECT_EQ(messages->GetSupportedMessages(), kSupportsWillRenderObject | kSupportsAnimatorIK);
    EXPECT_EQ(receiver->GetSupportedMessages(), 0U);
    // Masked to the two bits under test, so bits contributed by other components would not affect
    // the result.
    EXPECT_EQ(gameObject->GetSupportedMessages() & (kSupportsWillRenderObject | kSupportsAnimatorIK),
              kSupportsWillRenderObject | kSupportsAnimatorIK);

    MessageData none;
    EXPECT_TRUE(MonoBehaviour::CanHandleMessage(messages, kApplicationQuit.m_MessageIndex, none));
    EXPECT_FALSE(MonoBehaviour::CanHandleMessage(receiver, kApplicationQuit.m_MessageIndex, none));
    // One handling script is enough for the game object, even though the receiver beside it cannot
    // take the message.
    EXPECT_TRUE(gameObject->WillHandleMessage(kApplicationQuit));

    // Without a script instance the behaviour supports and handles nothing.
    messages->ReleaseScriptInstance();
    EXPECT_EQ(messages->GetSupportedMessages(), 0U);
    EXPECT_FALSE(MonoBehaviour::CanHandleMessage(messages, kApplicationQuit.m_MessageIndex, none));
}
} // namespace
