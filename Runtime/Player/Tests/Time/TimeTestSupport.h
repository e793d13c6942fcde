#pragma once
// Fixtures of the time and delayed-call tests. They run in a program of their own because the
// player's other tests register a stand-in under the time manager's class id.
//   213 DelayedCallTarget  a named object that delayed calls are bound to
// The clock is a fake that the tests move by hand; each test gets a fresh time manager in slot 7
// and a fresh delayed-call manager in slot 8.

#include <gtest/gtest.h>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/Behaviours/TimeManager.h"

inline constexpr int kDelayedCallTargetClassID = 213;

class DelayedCallTarget : public NamedObject
{
public:
    static constexpr int kClassID = kDelayedCallTargetClassID;
    DelayedCallTarget(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
};

inline double& FakeClockNow()
{
    static double s_Now = 0.0;
    return s_Now;
}

inline double FakeClock() { return FakeClockNow(); }

inline void EnsureTimeTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    GameManager::RegisterClassID();
    NamedObject::RegisterClassID();
    TimeManager::RegisterClassID();
    DelayedCallManager::RegisterClassID();
    RegisterClassCallbacks(
        kDelayedCallTargetClassID,
        [] {
            Object::RegisterClassInfo(kDelayedCallTargetClassID, NamedObject::kClassID, "DelayedCallTarget",
                                      sizeof(DelayedCallTarget), &ProduceObjectOfClass<DelayedCallTarget>, false);
        },
        nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
    ManagerContext::InitializeClassIDs();
}

template <class T>
T* ProduceTimeTestObject()
{
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

class TimeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureTimeTestClassesRegistered(); }

    void SetUp() override
    {
        m_PreviousClock = SetTimeSinceStartupFunction(&FakeClock);
        FakeClockNow() = 100.0;
        m_Time = ProduceTimeTestObject<TimeManager>();
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        m_Calls = ProduceTimeTestObject<DelayedCallManager>();
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Calls);
    }

    void TearDown() override
    {
        // The managers' destructors empty their slots.
        Object::DestroySingleObject(m_Calls);
        Object::DestroySingleObject(m_Time);
        EXPECT_EQ(GetTimeManager(), nullptr);
        EXPECT_EQ(GetDelayedCallManager(), nullptr);
        dynamic_array<int> left(kMemTempAlloc);
        Object::FindAllDerivedObjects(kDelayedCallTargetClassID, &left, false);
        for (int id : left)
            Object::DestroySingleObject(Object::IDToPointer(id));
        SetTimeSinceStartupFunction(m_PreviousClock);
    }

    // A fresh delayed-call manager in slot 8, after a test destroyed the first.
    void RemakeCallManager()
    {
        m_Calls = ProduceTimeTestObject<DelayedCallManager>();
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Calls);
    }

    // Moves the fake clock, then runs one time-manager frame.
    void Frame(double seconds)
    {
        FakeClockNow() += seconds;
        m_Time->Update();
    }

    // Runs the fixed steps of the frame, returning how many ran.
    int FixedSteps()
    {
        int steps = 0;
        while (m_Time->StepFixedTime())
            ++steps;
        return steps;
    }

    // After a reset: the held frame and the nominal frame, so the next Update follows the clock.
    void PassStartFrames()
    {
        Frame(0.0);
        Frame(0.0);
    }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    TimeSinceStartupFunction m_PreviousClock = nullptr;
};
