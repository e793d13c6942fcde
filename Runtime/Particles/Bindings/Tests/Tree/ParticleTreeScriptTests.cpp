// The managed ParticleSystem's Play, Stop, Pause and Simulate over the tree of systems below the
// receiving one: collected afresh on each call in pre-order (the root, then each child system
// followed by its own child systems, before the next child), where a child without a system is
// skipped together with everything below it. The walk goes through the transforms' child
// enumeration and finds each child's system by type, so the world is a scripting manager's reload
// (once per process) of the engine module and the probe ("OrvelParticleTreeTests.dll").
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Particles/Bindings/ParticleSystemBindings.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "Runtime/Player/Bindings/TransformBindings.h"

namespace
{
constexpr const char* kTreeModule = "OrvelParticleTreeTests.dll";

class ParticleTreeScriptTest : public ParticleTest
{
protected:
    static void SetUpTestSuite()
    {
        // The scripting manager's classes join the particle tests' before those are initialised.
        RegisterScriptWorldClasses();
        RegisterMonoScriptingBridge();
        ParticleTest::SetUpTestSuite();
        AddInternalCallTable(GetParticleSystemInternalCalls().calls, GetParticleSystemInternalCalls().count);
        AddInternalCallTable(GetTransformInternalCalls().calls, GetTransformInternalCalls().count);
        if (s_Manager != nullptr)
            return;
        SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
        s_Manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        s_Manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kTreeModule});
        CapturedReports quiet;
        s_Manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }

    void SetUp() override
    {
        ParticleTest::SetUp();
        ASSERT_NE(s_Manager, nullptr);
        ASSERT_EQ(s_Manager->GetLastReloadResult(), 0) << "the modules did not load";
        m_Probe = s_Manager->GetMonoClass("TreeProbe", "OrvelParticleTreeTests", kTreeModule);
        ASSERT_NE(m_Probe, nullptr);
    }

    // Calls the probe with the system's wrapper first; a text result, else "".
    std::string Call(ParticleSystem& system, const char* method, std::initializer_list<void*> extra = {})
    {
        void* arguments[5] = {GetOrCreateManagedWrapperDirect(&system)};
        int i = 1;
        for (void* argument : extra)
            arguments[i++] = argument;
        ScriptingObjectPtr result = ScriptingCallMethodByName(m_Probe, method, arguments);
        return result != nullptr ? MonoStringToStdString(static_cast<ScriptingStringPtr>(result)) : std::string();
    }

    void Act(ParticleSystem& system, int action, bool withChildren, bool useDefault = false)
    {
        MonoBoolean children = withChildren ? 1 : 0;
        MonoBoolean byDefault = useDefault ? 1 : 0;
        Call(system, "Act", {&action, &children, &byDefault});
    }

    static inline MonoManager* s_Manager = nullptr;
    ScriptingClass* m_Probe = nullptr;
};

constexpr int kPlay = 0;
constexpr int kStop = 1;
constexpr int kPause = 2;

// Root "Particles" with the children A (with A1 below it), the plain B (with B1 below it) and C.
TEST_F(ParticleTreeScriptTest, TheLifeCycleReachesTheTreeInPreOrderSkippingChildrenWithoutASystem)
{
    ParticleSystem& root = AddSystem("Particles", false);
    Transform* rootTransform = root.GetGameObjectPtr()->GetTransformPtr();
    ParticleSystem& a = AddSystem("A", false, rootTransform);
    ParticleSystem& a1 = AddSystem("A1", false, a.GetGameObjectPtr()->GetTransformPtr());
    GameObject* plain = CreateGameObjectWithComponents("B", {"Transform"});
    plain->GetTransformPtr()->SetParent(rootTransform);
    ParticleSystem& b1 = AddSystem("B1", false, plain->GetTransformPtr());
    ParticleSystem& c = AddSystem("C", false, rootTransform);

    EXPECT_EQ(Call(root, "Collect"), "Particles A A1 C");
    EXPECT_EQ(Call(a, "Collect"), "A A1");
    EXPECT_EQ(Call(b1, "Collect"), "B1");

    // One letter per system (root, A, A1, B1, C): p playing, x stopped while its particles live
    // on, - paused, s idle.
    auto states = [&] {
        std::string text;
        for (ParticleSystem* system : {&root, &a, &a1, &b1, &c})
        {
            const bool emitting = !system->GetState().stopEmitting;
            text += system->IsPlaying() ? (emitting ? "p" : "x") : (emitting ? "-" : "s");
        }
        return text;
    };
    EXPECT_EQ(states(), "sssss");
    const struct
    {
        int action;
        bool withChildren, useDefault;
        const char* expected;
    } steps[] = {
        {kPlay, false, false, "pssss"}, // Play (false): the receiver only
        {kPlay, true, true, "pppsp"},   // Play (): the tree; B1 below the plain child stays as it was
        {kPause, false, false, "-ppsp"},
        {kPause, true, true, "---s-"},
        {kPlay, true, false, "pppsp"},
        {kStop, false, false, "xppsp"},
        {kStop, true, true, "xxxsx"},
    };
    for (const auto& step : steps)
    {
        Act(root, step.action, step.withChildren, step.useDefault);
        EXPECT_EQ(states(), step.expected) << "action " << step.action << (step.useDefault ? " ()" : step.withChildren ? " (true)" : " (false)");
    }

    // Simulate: the receiver alone, then the tree (in the system's fixed steps); both end paused.
    float t = 0.5F;
    MonoBoolean alone = 0, tree = 1;
    Call(root, "Simulate", {&t, &alone});
    const float simulated = root.GetTime();
    EXPECT_GT(simulated, 0.4F);
    EXPECT_EQ(a.GetTime(), 0.0F);
    Call(root, "Simulate", {&t, &tree});
    for (ParticleSystem* system : {&root, &a, &a1, &c})
        EXPECT_EQ(system->GetTime(), simulated) << system->GetGameObjectPtr()->GetName();
    EXPECT_EQ(b1.GetTime(), 0.0F);
    EXPECT_EQ(states(), "---s-");
}
} // namespace
