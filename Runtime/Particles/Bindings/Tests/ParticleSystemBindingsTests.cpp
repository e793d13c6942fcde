// The managed ParticleSystem: every entry names an internal call of the engine module, and a
// script's reads, settings, play, stop and emits reach a real system (the test module's probe,
// "OrvelParticleTests.dll").
#include "Runtime/Particles/Bindings/ParticleSystemBindings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "Runtime/Particles/TrailRenderer.h"

namespace
{
// A whole or short value as the probe writes it.
std::string G(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

TEST(ParticleSystemBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetParticleSystemInternalCalls());
}

class ParticleSystemScriptTest : public ParticleTest
{
protected:
    static void SetUpTestSuite()
    {
        ParticleTest::SetUpTestSuite();
        AddInternalCallTable(GetParticleSystemInternalCalls().calls, GetParticleSystemInternalCalls().count);
        s_Image = LoadTestModule("OrvelParticleTests.dll");
    }

    void SetUp() override
    {
        ParticleTest::SetUp();
        ASSERT_NE(s_Image, nullptr);
        m_System = &AddSystem();
        ScriptingImagePtr engine = LoadEngineModuleForTests();
        ASSERT_NE(engine, nullptr);
        m_Wrapper = BindManagedWrapper(ScriptingInstantiateObject(GetTestClass(engine, "OrvelEngine", "ParticleSystem")), m_System);
        ASSERT_NE(m_Wrapper, nullptr);
    }

    void TearDown() override
    {
        if (m_Wrapper != nullptr)
            ScriptingObjectSetCachedPtr(m_Wrapper, nullptr);
        ParticleTest::TearDown();
    }

    std::string Call(const char* method, std::initializer_list<void*> extra = {})
    {
        void* arguments[4] = {m_Wrapper};
        int i = 1;
        for (void* argument : extra)
            arguments[i++] = argument;
        ScriptingObjectPtr result = ScriptingCallMethodByName(GetTestClass(s_Image, "OrvelParticleTests", "ParticleProbe"), method, arguments);
        return result != nullptr ? MonoStringToStdString(static_cast<ScriptingStringPtr>(result)) : std::string();
    }

    static inline ScriptingImagePtr s_Image = nullptr;
    ParticleSystem* m_System = nullptr;
    ScriptingObjectPtr m_Wrapper = nullptr;
};

TEST_F(ParticleSystemScriptTest, EmittedParticlesAreReadIntoAsManyRecordsAsBothHold)
{
    EXPECT_EQ(Call("Describe"), "duration " + G(m_System->GetLengthInSec()) + " count 0");
    int emit = 3;
    int length10 = 10;
    // Ten records for three particles: three copied, the other seven left zero; no axis module, so
    // the record carries the default axis (0, 1, 0).
    const std::string startLifetime = G(m_System->GetInitialModule().startLifetime.scalar);
    EXPECT_EQ(Call("EmitAndRead", {&emit, &length10}), "3 copied, 3 alive, first start lifetime " + startLifetime + ", axis 1");
    EXPECT_EQ(m_System->GetParticleCount(), 3u);
    // Two records for five particles: two copied. Nothing is emitted for 0 or a negative count.
    int none = 0;
    int negative = -4;
    int two = 2;
    emit = 2;
    EXPECT_EQ(Call("EmitAndRead", {&emit, &two}).substr(0, 18), "2 copied, 2 alive,");
    EXPECT_EQ(Call("EmitAndRead", {&none, &two}).substr(0, 9), "2 copied,");
    EXPECT_EQ(Call("EmitAndRead", {&negative, &none}).substr(0, 9), "0 copied,");
    EXPECT_EQ(m_System->GetParticleCount(), 5u);
}

TEST_F(ParticleSystemScriptTest, SettingsPlayAndStopReachTheSystem)
{
    float rate = 42.0F;
    float speed = 7.5F;
    MonoBoolean off = 0;
    m_System->GetState().invalidateProcedural = false;
    Call("Set", {&rate, &speed, &off});
    EXPECT_EQ(m_System->GetEmissionModule().rate.scalar, 42.0F);
    EXPECT_EQ(m_System->GetInitialModule().startSpeed.scalar, 7.5F);
    EXPECT_FALSE(m_System->GetEmissionModule().enabled);
    EXPECT_TRUE(m_System->GetState().invalidateProcedural) << "the state is marked dirty";

    Call("Play");
    EXPECT_TRUE(m_System->IsPlaying());
    Call("Stop");
    EXPECT_TRUE(m_System->IsStopped());
}

// The records written back replace the live particles, as many as the size says; a size beyond
// the array, a negative one and a null array raise and change nothing.
TEST_F(ParticleSystemScriptTest, ParticlesWrittenBackReplaceTheLiveOnes)
{
    m_System->Emit(3);
    int size = 2;
    EXPECT_EQ(Call("WriteBack", {&size}), "2 back, first size 9; ArgumentException() ArgumentException() NullReferenceException((null))");
    ASSERT_EQ(m_System->GetParticleCount(), 2u);
    EXPECT_EQ(m_System->GetParticles().size[0], 9.0F);
    // The maximum bounds what is kept.
    m_System->GetInitialModule().maxNumParticles = 1;
    EXPECT_EQ(Call("WriteBack", {&size}).substr(0, 6), "1 back");
    EXPECT_EQ(m_System->GetParticleCount(), 1u);
}

TEST_F(ParticleSystemScriptTest, PauseClearAndAliveFollowTheSystem)
{
    Call("Play");
    Frame();
    m_System->Emit(2);
    m_System->Clear();
    m_System->Emit(2);
    EXPECT_EQ(Call("State"), "playing alive 2 at " + G(m_System->GetTime()));
    EXPECT_GT(m_System->GetTime(), 0.0F) << "one frame played";
    Call("Pause");
    Frame();
    EXPECT_EQ(Call("State"), "- alive 2 at " + G(m_System->GetTime())) << "paused: not playing, particles kept";
    Call("Stop");
    Call("Clear");
    EXPECT_EQ(Call("State"), "- - 0 at " + G(m_System->GetTime()));
}

// A script's widths reach the trail as they are.
TEST_F(ParticleSystemScriptTest, TrailWidthsAreStoredAsGiven)
{
    if (Object::ClassIDToClassRecord(TrailRenderer::kClassID) == nullptr)
    {
        TrailRenderer::RegisterClass();
        Object::InitializeAllClasses();
    }
    auto* trail = static_cast<TrailRenderer*>(Object::Produce(TrailRenderer::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    trail->Reset();
    ScriptingObjectPtr wrapper =
        BindManagedWrapper(ScriptingInstantiateObject(GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "TrailRenderer")), trail);
    ASSERT_NE(wrapper, nullptr);
    float start = 0.25F;
    float end = -3.0F;
    void* startArgument[] = {&start};
    void* endArgument[] = {&end};
    MonoClass* klass = mono_object_get_class(ToMonoObject(wrapper));
    MonoObject* exception = nullptr;
    mono_runtime_invoke(mono_class_get_method_from_name(klass, "set_startWidth", 1), wrapper, startArgument, &exception);
    EXPECT_EQ(exception, nullptr);
    mono_runtime_invoke(mono_class_get_method_from_name(klass, "set_endWidth", 1), wrapper, endArgument, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(trail->m_StartWidth, 0.25F);
    EXPECT_EQ(trail->m_EndWidth, -3.0F);
    ScriptingObjectSetCachedPtr(wrapper, nullptr);
    Object::DestroySingleObject(trail);
}

TEST_F(ParticleSystemScriptTest, ANullArrayAndADestroyedSystemRaise)
{
    EXPECT_EQ(Call("Raises"), "NullReferenceException((null)) - -");
    // The component goes (its wrapper stays, as a script's reference would).
    DestroyObjectChecked(m_System);
    ScriptingObjectSetCachedPtr(m_Wrapper, nullptr);
    EXPECT_EQ(Call("Raises"), "NullReferenceException() NullReferenceException() NullReferenceException()");
}
} // namespace
