// The managed ParticleEmitter: every entry names an internal call of the engine module; a script
// reads the emission range and the particles in the managed form, switches emission, and Emit
// stops at the emitter's cap; a destroyed emitter raises.
#include "Runtime/Particles/Bindings/ParticleEmitterBindings.h"

#include <gtest/gtest.h>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Tests/ClassTestSupport.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Player/Bindings/RandomBindings.h"

namespace
{
TEST(ParticleEmitterBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetParticleEmitterInternalCalls());
}

// Ties a native MeshParticleEmitter to a managed wrapper, so that a test can act through the
// script method and check the result on the native object, or the other way round.
class ParticleEmitterScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterMissingClassIDs({{GameObject::kClassID, &GameObject::RegisterClassID}, {Component::kClassID, &Component::RegisterClassID},
                                 {ParticleEmitter::kClassID, &ParticleEmitter::RegisterClassID},
                                 {MeshParticleEmitter::kClassID, &MeshParticleEmitter::RegisterClassID}});
        AddInternalCallTable(GetParticleEmitterInternalCalls().calls, GetParticleEmitterInternalCalls().count);
        // The burst of Emit () draws its count with Random.Range.
        AddInternalCallTable(GetRandomInternalCalls().calls, GetRandomInternalCalls().count);
        m_Emitter = static_cast<MeshParticleEmitter*>(
            Object::Produce(MeshParticleEmitter::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Emitter->Reset();
        // The test program has no class table: the wrapper (the base's managed class) is bound here.
        ScriptingClass* klass = GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "ParticleEmitter");
        // A failed assertion here skips the test body, but TearDown still runs and destroys the
        // emitter made above.
        ASSERT_NE(klass, nullptr);
        m_Class = ToMonoClass(klass);
        m_Wrapper = ToMonoObject(BindManagedWrapper(ScriptingInstantiateObject(klass), m_Emitter));
        ASSERT_NE(m_Wrapper, nullptr);
    }
    void TearDown() override
    {
        // Null when a test has already destroyed the emitter itself, which keeps it from being
        // destroyed twice.
        if (m_Emitter != nullptr)
            Object::DestroySingleObject(m_Emitter);
    }
    MonoObject* Call(const char* method, void* argument, MonoObject** exception)
    {
        // Found by name and argument count, so a null argument selects the overload without
        // parameters: "Emit" alone is the burst, "Emit" with a pointer is the one taking a count.
        MonoMethod* found = mono_class_get_method_from_name(m_Class, method, argument != nullptr ? 1 : 0);
        EXPECT_NE(found, nullptr) << method;
        // The expectation above only records the failure, so the null method has to be kept from
        // the invoke.
        if (found == nullptr)
            return nullptr;
        // The runtime takes a value-type argument as a pointer to the value, which is why callers
        // pass the address of a local.
        void* arguments[] = {argument};
        *exception = nullptr;
        return mono_runtime_invoke(found, m_Wrapper, argument != nullptr ? arguments : nullptr, exception);
    }
    MonoObject* CallOk(const char* method, void* argument = nullptr)
    {
        // For calls that must not raise; a test that expects an exception uses Call and inspects
        // it.
        MonoObject* exception = nullptr;
        MonoObject* result = Call(method, argument, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    template <class T>
    T Unbox(MonoObject* boxed)
    {
        // A missing result is recorded as a failure and read as T(), so the test goes on instead
        // of crashing. T must be the exact managed type, as the bytes are reinterpreted, not
        // converted.
        EXPECT_NE(boxed, nullptr);
        return boxed != nullptr ? *static_cast<T*>(mono_object_unbox(boxed)) : T();
    }

    MeshParticleEmitter* m_Emitter = nullptr;
    MonoClass* m_Class = nullptr;
    MonoObject* m_Wrapper = nullptr;
};

TEST_F(ParticleEmitterScriptTest, AScriptReadsTheParticlesAndEmitsUpToTheCap)
{
    // Two different values, so getters bound the wrong way round would show.
    m_Emitter->SetMinEmission(10.0f);
    m_Emitter->SetMaxEmission(20.0f);
    EXPECT_EQ(Unbox<float>(CallOk("get_minEmission")), 10.0f);
    EXPECT_EQ(Unbox<float>(CallOk("get_maxEmission")), 20.0f);
    MonoBoolean off = 0;
    CallOk("set_emit", &off);
    EXPECT_FALSE(m_Emitter->GetEmit());

    m_Emitter->SetAngularVelocity(180.0f, 0.0f);
    // Equal bounds leave one possible size, which allows the exact comparison below.
    m_Emitter->SetSizeRange(0.25f, 0.25f);
    int two = 2;
    CallOk("Emit", &two);
    EXPECT_EQ(Unbox<int>(CallOk("get_particleCount")), 2);
    auto* particles = reinterpret_cast<MonoArray*>(CallOk("get_particles"));
    ASSERT_NE(particles, nullptr);
    ASSERT_EQ(mono_array_length(particles), 2u);
    // The native side writes its records straight into the array's memory, so the managed struct
    // must have the same size, or each record after the first would land at a wrong offset.
    ASSERT_EQ(mono_class_value_size(mono_class_get_element_class(mono_object_get_class(reinterpret_cast<MonoObject*>(particles))), nullptr),
              static_cast<int>(sizeof(ManagedLegacyParticle)));
    // Index 1 is the second record: record 0 would look right even with a wrong stride.
    const auto* first = reinterpret_cast<const ManagedLegacyParticle*>(mono_array_addr_with_size(particles, sizeof(ManagedLegacyParticle), 1));
    EXPECT_EQ(first->size, 0.25f);
    EXPECT_NEAR(first->angularVelocity, 180.0f, 1e-3f) << "degrees, as scripts see them";
    EXPECT_EQ(first->color.g, 1.0f);
    // The same index on both sides, so the copy must also keep the order.
    EXPECT_EQ(first->energy, m_Emitter->GetParticles()[1].energy);

    // 16200 live, 100 more: the emitter stops at 16250.
    int many = 16198;
    // The 2 particles from before and these 16198 make 16200, so only 50 of the next hundred fit.
    CallOk("Emit", &many);
    int hundred = 100;
    CallOk("Emit", &hundred);
    EXPECT_EQ(m_Emitter->GetParticleCount(), 16250);
    EXPECT_EQ(Unbox<int>(CallOk("get_particleCount")), 16250);
}

TEST_F(ParticleEmitterScriptTest, ADestroyedEmitterRaisesWithoutMessage)
{
    Object::DestroySingleObject(m_Emitter);
    m_Emitter = nullptr;
    // The wrapper was bound by hand and would still hold the freed address; cleared, it is in the
    // state a script sees after a destroy.
    ScriptingObjectSetCachedPtr(m_Wrapper, nullptr);
    for (const char* getter : {"get_particles", "get_particleCount", "get_minEmission"})
    {
        MonoObject* exception = nullptr;
        Call(getter, nullptr, &exception);
        // Fatal, because the exception's class is read on the next line.
        ASSERT_NE(exception, nullptr) << getter;
        EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
    }
}
// A burst draws one count between the minimum and the maximum emission and drops the fraction;
// a range of one whole number gives exactly that.
TEST_F(ParticleEmitterScriptTest, ABurstEmitsARandomCountWithinTheEmissionRange)
{
    // Each row is an emission range and the counts it may give: 2.75 to 2.75 must give 2, not 3,
    // and 3 to 6 may give anything from 3 to 6.
    const struct
    {
        float min, max;
        int low, high;
    } cases[] = {{2.0f, 2.0f, 2, 2}, {2.75f, 2.75f, 2, 2}, {3.0f, 6.0f, 3, 6}};
    for (const auto& c : cases)
    {
        m_Emitter->SetMinEmission(c.min);
        m_Emitter->SetMaxEmission(c.max);
        // The draw is random and no seed is set here, so the bounds are checked over several
        // bursts and not against one exact count.
        for (int draw = 0; draw < 8; ++draw)
        {
            // Without this the bursts would add up: a second burst of 2 would read as 4 and break
            // the upper bound.
            m_Emitter->ClearParticles();
            CallOk("Emit");
            EXPECT_GE(m_Emitter->GetParticleCount(), c.low) << c.min << " .. " << c.max;
            EXPECT_LE(m_Emitter->GetParticleCount(), c.high) << c.min << " .. " << c.max;
        }
    }
}
} // namespace
