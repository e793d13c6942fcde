#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Player/Tests/Time/TimeTestSupport.h"

namespace
{
std::vector<std::string>& CallLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// userData is the call's label (a string literal, not owned).
void Record(Object*, void* userData) { CallLog().push_back(static_cast<const char*>(userData)); }
void RecordOther(Object*, void* userData) { CallLog().push_back(std::string("other:") + static_cast<const char*>(userData)); }

// Owned userData: a heap label whose cleanup logs and frees it.
struct OwnedLabel
{
    std::string name;
};
void RecordOwned(Object*, void* userData) { CallLog().push_back(static_cast<OwnedLabel*>(userData)->name); }
void FreeOwned(void* userData)
{
    auto* label = static_cast<OwnedLabel*>(userData);
    CallLog().push_back("free " + label->name);
    delete label;
}
bool SameName(void* callUserData, void* cancelUserData)
{
    return static_cast<OwnedLabel*>(callUserData)->name == static_cast<const char*>(cancelUserData);
}

class DelayedCallTest : public TimeTest
{
protected:
    void SetUp() override
    {
        TimeTest::SetUp();
        CallLog().clear();
        m_Target = ProduceTimeTestObject<DelayedCallTarget>();
        // Past the held and the nominal frame, so frames follow the clock.
        PassStartFrames();
    }

    void Queue(const char* label, float delay, int mode, float repeatRate = 0.0F, DelayedCallFunction callback = &Record)
    {
        CallDelayed(callback, PPtr<Object>(m_Target), delay, const_cast<char*>(label), repeatRate, nullptr, mode);
    }
    void QueueOwned(const char* name, float delay, int mode, float repeatRate = 0.0F, Object* target = nullptr)
    {
        CallDelayed(&RecordOwned, PPtr<Object>(target != nullptr ? target : m_Target), delay, new OwnedLabel {name},
                    repeatRate, &FreeOwned, mode);
    }
    // The log since the last call, then cleared.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(CallLog());
        return taken;
    }

    DelayedCallTarget* m_Target = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(DelayedCallTest, DueCallsRunInDueOrderInThePassesTheirModeNames)
{
    Queue("later", 0.5F, kRunDynamicFrameRate);
    Queue("now", 0.0F, kRunDynamicFrameRate);
    Queue("negative", -10.0F, kRunDynamicFrameRate | kRunStartupFrame);
    Queue("fixed", 0.0F, kRunFixedFrameRate);
    Queue("end", 0.0F, kEndOfFrame);
    Queue("now2", 0.0F, kRunDynamicFrameRate);

    m_Calls->Update(kRunStartupFrame);
    EXPECT_EQ(Take(), (Log {"negative"}));
    m_Calls->Update(kRunDynamicFrameRate);
    // Delay 0 and -10 are both "at once"; -10 sorts first, equal times keep their queue order.
    EXPECT_EQ(Take(), (Log {"now", "now2"}));
    m_Calls->Update(kRunFixedFrameRate | kEndOfFrame);
    EXPECT_EQ(Take(), (Log {"fixed", "end"}));
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 1);

    Frame(0.3);
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_TRUE(Take().empty());
    Frame(0.25);
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Take(), (Log {"later"}));
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);
}

TEST_F(DelayedCallTest, CallsDueAtOnceFromSeveralFramesInterleaveWithOtherDueTimes)
{
    // Calls with delay 0 (due at once, as continuations are) from two frames, around calls with
    // negative delays whose due times fall before, between and among them, and calls that this
    // pass passes by (another mode, the next frame). One pass runs them in due-time order, equal
    // times in queue order.
    Queue("a1", 0.0F, kRunDynamicFrameRate);
    Queue("early", -3.0F, kRunDynamicFrameRate);
    Queue("fixed", 0.0F, kRunFixedFrameRate);
    Queue("a2", 0.0F, kRunDynamicFrameRate);
    Frame(0.3);
    Queue("b1", 0.0F, kRunDynamicFrameRate);
    Queue("mid", -1.2F, kRunDynamicFrameRate); // between the two frames' calls
    Queue("wait", 0.0F, kRunDynamicFrameRate | kWaitForNextFrame);
    Queue("same", -1.0F, kRunDynamicFrameRate); // the same due time as b1 and b2, queued between
    Queue("b2", 0.0F, kRunDynamicFrameRate);
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Take(), (Log {"early", "a1", "a2", "mid", "b1", "same", "b2"}));
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 2);
    EXPECT_TRUE(m_Calls->HasDelayedCall(PPtr<Object>(m_Target), &Record));
    Frame(0.02);
    m_Calls->Update(kRunDynamicFrameRate | kRunFixedFrameRate);
    EXPECT_EQ(Take(), (Log {"fixed", "wait"}));
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);
}

TEST_F(DelayedCallTest, ARepeatingCallDueAtOnceKeepsRepeating)
{
    // A delay of exactly -1 gives the due time of a delay of 0 without repeat; the call must still
    // be requeued after each run.
    Queue("tick", -1.0F, kRunDynamicFrameRate, -0.001F);
    for (int pass = 0; pass < 3; ++pass)
        m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Take(), (Log {"tick", "tick", "tick"}));
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 1);
    m_Calls->CancelCallDelayed(PPtr<Object>(m_Target), &Record, nullptr, nullptr);
}

TEST_F(DelayedCallTest, NonFiniteDelaysAndRatesCountAsZeroAndBlockNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    {
        const CapturedReports reports;
        Queue("nan", nan, kRunDynamicFrameRate);
        Queue("inf", inf, kRunDynamicFrameRate);
        Queue("minusInf", -inf, kRunDynamicFrameRate);
        Queue("nanRate", 0.0F, kRunDynamicFrameRate, nan);
        EXPECT_EQ(reports.Console().size(), 4U);
        EXPECT_TRUE(reports.Contains("not a finite number counts as 0"));
    }
    Queue("soon", 0.1F, kRunDynamicFrameRate);
    Frame(0.2);
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Take(), (Log {"nan", "inf", "minusInf", "nanRate", "soon"}));
    // The NaN rate made a single call.
    Frame(0.2);
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);
}

// A call queued during the pass after Update waits for the pass after LateUpdate.
void QueueFromCallback(Object* object, void*)
{
    CallLog().push_back("update");
    CallDelayed(&Record, PPtr<Object>(object), 0.0F, const_cast<char*>("queued"), 0.0F, nullptr, kRunDynamicFrameRate);
}

TEST_F(DelayedCallTest, CallQueuedDuringAPassWaitsForTheNextPass)
{
    // The new call sorts after "second", so the walk reaches it in the same pass and passes it by.
    Queue("first", 0.0F, kRunDynamicFrameRate, 0.0F, &QueueFromCallback);
    Queue("second", 0.0F, kRunDynamicFrameRate);
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Take(), (Log {"update", "second"}));
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Take(), (Log {"queued"}));
}

TEST_F(DelayedCallTest, WaitForNextFrameHoldsACallToTheFollowingFrame)
{
    Queue("next", 0.0F, kRunDynamicFrameRate | kWaitForNextFrame);
    m_Calls->Update(kRunDynamicFrameRate);
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_TRUE(Take().empty());
    Frame(0.02);
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Take(), (Log {"next"}));
}

TEST_F(DelayedCallTest, RepeatingCallRunsOncePerPassUnlessALaterDueCallFollowsIt)
{
    // Alone and far behind: once per pass.
    Queue("tick", 0.0F, kRunDynamicFrameRate, 0.1F);
    Frame(1.0 / 3.0);
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Take(), (Log {"tick"}));
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Take(), (Log {"tick"}));
    m_Calls->CancelCallDelayed(PPtr<Object>(m_Target), &Record, nullptr, nullptr);

    // A due call with a later time follows it: the copy sorts after that call and runs again.
    Frame(0.02);
    Queue("tick", -0.2F, kRunDynamicFrameRate, 0.1F);
    Queue("after", -0.15F, kRunDynamicFrameRate, 0.0F, &RecordOther);
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Take(), (Log {"tick", "other:after", "tick"}));
    m_Calls->CancelCallDelayedByCallbacks(PPtr<Object>(m_Target), &Record, &RecordOther);
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);
}

TEST_F(DelayedCallTest, RepeatingCallWithNoDelayRunsAtOnceThenAtItsRate)
{
    Frame(0.5);
    Queue("tick", 0.0F, kRunDynamicFrameRate, 0.1F);
    const double frames[] = {0.0, 0.05, 0.04, 0.02, 0.05, 0.05};
    const size_t expected[] = {1, 0, 0, 1, 0, 1};
    for (size_t i = 0; i < sizeof(frames) / sizeof(frames[0]); ++i)
    {
        Frame(frames[i]);
        m_Calls->Update(kRunDynamicFrameRate);
        EXPECT_EQ(Take().size(), expected[i]) << "frame " << i;
    }
    m_Calls->CancelCallDelayed(PPtr<Object>(m_Target), &Record, nullptr, nullptr);
}

TEST_F(DelayedCallTest, RateMinusOneWithMode10RunsOncePerFrameUntilCancelled)
{
    Queue("wait", 0.0F, kRunDynamicFrameRate | kWaitForNextFrame, -1.0F);
    for (int frame = 0; frame < 4; ++frame)
    {
        Frame(0.02);
        m_Calls->Update(kRunDynamicFrameRate);
        m_Calls->Update(kRunDynamicFrameRate);
    }
    EXPECT_EQ(Take(), (Log {"wait", "wait", "wait", "wait"}));
    EXPECT_TRUE(m_Calls->HasDelayedCall(PPtr<Object>(m_Target), &Record));
    m_Calls->CancelCallDelayed(PPtr<Object>(m_Target), &Record, nullptr, nullptr);
    Frame(0.02);
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_TRUE(Take().empty());
}

// Cancels the owned calls named "victim" of the object.
void CancelVictim(Object* object, void*)
{
    CallLog().push_back("canceller");
    GetDelayedCallManager()->CancelCallDelayed(PPtr<Object>(object), &RecordOwned, &SameName, const_cast<char*>("victim"));
}

TEST_F(DelayedCallTest, CancellingTheNextCallFromACallbackRemovesItBeforeItRuns)
{
    Queue("canceller", 0.0F, kRunDynamicFrameRate, 0.0F, &CancelVictim);
    QueueOwned("victim", 0.0F, kRunDynamicFrameRate);
    QueueOwned("survivor", 0.0F, kRunDynamicFrameRate);
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Take(), (Log {"canceller", "free victim", "survivor", "free survivor"}));
}

// Runs a pass of the frame-start mode from inside a call, as a level integration does.
void RunInnerPass(Object* object, void*)
{
    CallLog().push_back("outer");
    GetDelayedCallManager()->Update(kRunStartupFrame);
}

TEST_F(DelayedCallTest, APassRunFromACallbackLeavesTheOuterPassItsPlace)
{
    Queue("outer", 0.0F, kRunDynamicFrameRate, 0.0F, &RunInnerPass);
    QueueOwned("inner", 0.0F, kRunStartupFrame);
    QueueOwned("after", 0.0F, kRunDynamicFrameRate);
    QueueOwned("last", 0.0F, kRunDynamicFrameRate);
    m_Calls->Update(kRunDynamicFrameRate);
    // The inner pass takes "inner" (removing a call the outer pass had not reached yet); the outer
    // pass then goes on and still runs the two after it in the same frame.
    EXPECT_EQ(Take(), (Log {"outer", "inner", "free inner", "after", "free after", "last", "free last"}));
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);
}

TEST_F(DelayedCallTest, CallOfADestroyedObjectIsDroppedAndOnlyItsCleanupRuns)
{
    DelayedCallTarget* doomed = ProduceTimeTestObject<DelayedCallTarget>();
    QueueOwned("invoke", 0.5F, kRunFixedFrameRate | kRunDynamicFrameRate, 0.0F, doomed);
    QueueOwned("repeat", 0.0F, kRunDynamicFrameRate, 0.1F, doomed);
    CallDelayed(&Record, PPtr<Object>(), 0.0F, const_cast<char*>("null object"), 0.0F, nullptr, kRunDynamicFrameRate);
    Object::DestroySingleObject(doomed);
    // Not yet due: kept until a pass reaches it.
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Take(), (Log {"free repeat"}));
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 1);
    Frame(0.3);
    Frame(0.3);
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Take(), (Log {"free invoke"}));
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);
}

TEST_F(DelayedCallTest, CancelClearAndTeardownRunEveryCleanupOnce)
{
    QueueOwned("a", 1.0F, kRunDynamicFrameRate);
    QueueOwned("b", 1.0F, kRunDynamicFrameRate);
    QueueOwned("c", 2.0F, kRunDynamicFrameRate, 0.5F);
    m_Calls->CancelCallDelayed(PPtr<Object>(m_Target), &RecordOwned, &SameName, const_cast<char*>("b"));
    EXPECT_EQ(Take(), (Log {"free b"}));
    // Another object's calls are not touched.
    m_Calls->CancelCallDelayed(PPtr<Object>(m_Calls), &RecordOwned, nullptr, nullptr);
    EXPECT_TRUE(Take().empty());

    // A repeating call keeps its userData across runs.
    for (int frame = 0; frame < 7; ++frame)
        Frame(0.3);
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Take(), (Log {"a", "free a", "c"}));

    m_Calls->ClearAll();
    EXPECT_EQ(Take(), (Log {"free c"}));
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);

    // The manager's destruction frees what is still queued.
    QueueOwned("left", 5.0F, kRunDynamicFrameRate);
    Object::DestroySingleObject(m_Calls);
    EXPECT_EQ(Take(), (Log {"free left"}));
    RemakeCallManager();
}

TEST_F(DelayedCallTest, DestroyObjectDelayedDestroysAfterTheDelay)
{
    DelayedCallTarget* doomed = ProduceTimeTestObject<DelayedCallTarget>();
    const int id = doomed->GetInstanceID();
    DestroyObjectDelayed(doomed, 0.25F);
    m_Calls->Update(kRunDynamicFrameRate);
    EXPECT_NE(Object::IDToPointer(id), nullptr);
    Frame(0.3);
    m_Calls->Update(kRunFixedFrameRate);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST_F(DelayedCallTest, WithoutAManagerACallIsReportedAndItsUserDataFreed)
{
    Object::DestroySingleObject(m_Calls);
    m_Calls = nullptr;
    {
        const CapturedReports reports;
        QueueOwned("orphan", 0.0F, kRunDynamicFrameRate);
        EXPECT_TRUE(reports.Contains("there is no DelayedCallManager"));
    }
    EXPECT_EQ(Take(), (Log {"free orphan"}));
    RemakeCallManager();
}
} // namespace
