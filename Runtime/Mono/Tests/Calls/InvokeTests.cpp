// Invoke, InvokeRepeating, CancelInvoke and IsInvoking: delayed calls of a script's method by name.
#include <limits>

#include "Runtime/Mono/Tests/Calls/CallTestSupport.h"

namespace
{
class InvokeTest : public CallTest
{
protected:
    MonoBehaviour* AddInvoker()
    {
        GameObject* gameObject = MakeGameObject("Invoker");
        return AddScript(*gameObject, "Invoker");
    }

    std::string Repeat(MonoBehaviour* invoker, const char* name, float delay, float rate)
    {
        return ScriptingStringToStdString(
            static_cast<MonoString*>(CallScript(invoker, "Repeat", {ScriptingStringNew(name), &delay, &rate})));
    }

    void Once(MonoBehaviour* invoker, const char* name, float delay) { CallScript(invoker, "Once", {ScriptingStringNew(name), &delay}); }

    bool Pending(MonoBehaviour* invoker, const char* name)
    {
        return ScriptingUnboxBoolean(CallScript(invoker, "Pending", {name != nullptr ? ScriptingStringNew(name) : nullptr}));
    }
};

// The rate is checked before anything is queued (or copied): a refused call leaves nothing.
TEST_F(InvokeTest, RepeatRateAtOrBelowTheLimitIsRefused)
{
    struct Case
    {
        float rate;
        bool accepted;
    };
    const Case cases[] = {
        {0.00001F, false},
        {0.000011F, true},
        {0.0F, true},
        {-1.0F, false},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {0.5F, true},
    };
    MonoBehaviour* invoker = AddInvoker();
    for (const Case& c : cases)
    {
        const int queued = m_Calls->GetQueuedCallCount();
        EXPECT_EQ(Repeat(invoker, "Tick", 1.0F, c.rate), c.accepted ? "ok" : "Invoke repeat rate has to be larger than 0.00001F)")
            << c.rate;
        EXPECT_EQ(m_Calls->GetQueuedCallCount(), queued + (c.accepted ? 1 : 0)) << c.rate;
    }
}

// A call made inside a pass waits for a later pass; Invoke runs in the fixed-step and
// after-update passes only.
TEST_F(InvokeTest, DelayZeroRunsAtTheNextPassOfItsModes)
{
    MonoBehaviour* invoker = AddInvoker();
    Once(invoker, "TickThenTock", 0.0F);
    RunDelayedCalls(kRunStartupFrame | kEndOfFrame | kAfterLoadingCompleted);
    EXPECT_EQ(Trace(), "");
    RunDelayedCalls(kRunDynamicFrameRate);
    EXPECT_EQ(Trace(), "0:tick");
    RunDelayedCalls(kRunFixedFrameRate);
    EXPECT_EQ(Trace(), "0:tock");
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);
}

// Frames of 1/16 s: a call after 1/8 s, repeated every 1/8 s, runs every second frame, also while
// the behaviour is disabled, until cancelled.
TEST_F(InvokeTest, InvokeRepeatingRunsAtItsRateUntilCancelled)
{
    MonoBehaviour* invoker = AddInvoker();
    EXPECT_EQ(Repeat(invoker, "Tick", 0.125F, 0.125F), "ok");
    Frames(4);
    EXPECT_EQ(Trace(), "2:tick 4:tick");
    invoker->SetEnabled(false);
    Frames(2);
    EXPECT_EQ(Trace(), "6:tick");
    EXPECT_TRUE(Pending(invoker, "Tick"));
    CallScript(invoker, "Cancel", {ScriptingStringNew("Tick")});
    EXPECT_FALSE(Pending(invoker, "Tick"));
    Frames(2);
    EXPECT_EQ(Trace(), "");
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);
}

TEST_F(InvokeTest, CancelByNameLeavesTheOthersAndCancelAllEndsEveryRequest)
{
    MonoBehaviour* invoker = AddInvoker();
    MonoBehaviour* other = AddInvoker();
    Once(invoker, "Tick", 1.0F);
    Once(invoker, "Tock", 1.0F);
    Once(other, "Tick", 1.0F);
    EXPECT_TRUE(Pending(invoker, nullptr));
    EXPECT_FALSE(Pending(invoker, "NoSuchMethod"));

    CallScript(invoker, "Cancel", {ScriptingStringNew("Tick")});
    EXPECT_FALSE(Pending(invoker, "Tick"));
    EXPECT_TRUE(Pending(invoker, "Tock"));
    EXPECT_TRUE(Pending(other, "Tick"));

    CallScript(invoker, "CancelAll");
    EXPECT_FALSE(Pending(invoker, nullptr));
    EXPECT_TRUE(Pending(other, "Tick"));
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 1);
    CallScript(other, "CancelAll");
}

// A repeating method that cancels its own request while it runs (which frees the name the call
// owns) runs once.
TEST_F(InvokeTest, MethodThatCancelsItselfRunsOnce)
{
    MonoBehaviour* invoker = AddInvoker();
    EXPECT_EQ(Repeat(invoker, "CancelSelf", 0.0625F, 0.0625F), "ok");
    Frames(3);
    EXPECT_EQ(Trace(), "1:cancel self");
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);
}

TEST_F(InvokeTest, UnknownNameAndDestroyedBehaviourCallNothing)
{
    MonoBehaviour* invoker = AddInvoker();
    CapturedReports reports;
    Once(invoker, "NoSuchMethod", 0.0625F);
    Frames(2);
    EXPECT_EQ(Trace(), "");
    EXPECT_TRUE(reports.Console().empty());
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);

    Once(invoker, "Tick", 0.0625F);
    DestroyObjectChecked(invoker->GetGameObjectPtr());
    Frames(2);
    EXPECT_EQ(Trace(), "");
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);
}
} // namespace
