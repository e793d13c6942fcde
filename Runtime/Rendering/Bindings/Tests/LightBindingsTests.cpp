// The managed Light: every entry of the table names an internal call of the engine module, and a
// script's reads and writes reach the light with the light's own clamps (none for the shadow
// values); a destroyed light raises in the script.
#include "Runtime/Rendering/Bindings/LightBindings.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"

namespace
{
// Calls the property accessors of a managed light through Mono and compares what the script sees
// with the native Light behind it. The fixture registers the classes, creates the light manager,
// adds the internal calls, then ties one wrapper to one light by instance id and cached pointer.
// Call and SetThenGet work on that wrapper, so values written earlier in a test stay in force for
// its later checks. A test that destroys the light must null m_Light, because TearDown destroys
// whatever it still points to.
void EnsureLightClassesRegistered()
{
    // Another test of the program may have entered some of them: each only where its record is
    // missing.
    const struct
    {
        int classID;
        void (*registerClassID)();
    } classes[] = {
        {GameObject::kClassID, &GameObject::RegisterClassID},
        {Component::kClassID, &Component::RegisterClassID},
        {Behaviour::kClassID, &Behaviour::RegisterClassID},
        {LevelGameManager::kClassID, &LevelGameManager::RegisterClassID},
        {Light::kClassID, &Light::RegisterClassID},
        {RenderSettings::kClassID, &RenderSettings::RegisterClassID},
    };
    bool added = false;
    for (const auto& c : classes)
    {
        if (Object::ClassIDToClassRecord(c.classID) == nullptr)
        {
            c.registerClassID();
            added = true;
        }
    }
    // When nothing was missing the registry is left as it is, so the SetUp of a later test does
    // not initialize the classes again.
    if (added)
        Object::InitializeAllClasses();
}

class LightScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The classes come first because Object::Produce below looks the light up by its class id.
        EnsureLightClassesRegistered();
        CreateLightManager();
        // Mono resolves an internal call when the managed method first runs, so the table has to
        // be added before any accessor is invoked.
        AddInternalCallTable(GetLightInternalCalls().calls, GetLightInternalCalls().count);
        m_Light = static_cast<Light*>(Object::Produce(Light::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Light->Reset();
        // The accessor test later expects get_type to read this value back.
        m_Light->SetType(kLightSpot);
        ScriptingClass* managedLight = GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "Light");
        ASSERT_NE(managedLight, nullptr);
        m_Class = ToMonoClass(managedLight);
        m_Wrapper = ToMonoObject(ScriptingInstantiateObject(managedLight));
        ScriptingObjectSetInstanceID(m_Wrapper, m_Light->GetInstanceID());
        // Nothing in the fixture clears this pointer when the light goes away, so a test that
        // destroys the light has to null it by hand.
        ScriptingObjectSetCachedPtr(m_Wrapper, m_Light);
    }
    void TearDown() override
    {
        if (m_Light != nullptr)
            Object::DestroySingleObject(m_Light);
        DestroyLightManager();
    }

    // Calls the property's setter with one argument (a float or a struct) or its getter; the
    // exception it threw, if any, goes to *exception.
    MonoObject* Call(const char* method, void* argument, MonoObject** exception)
    {
        // The argument decides the overload: null looks for a method without parameters, anything
        // else for one with a single parameter. A setter can therefore not be given null through
        // this helper.
        MonoMethod* found = mono_class_get_method_from_name(m_Class, method, argument != nullptr ? 1 : 0);
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return nullptr;
        // For a value type Mono expects the address of the value in the argument array, not the
        // value itself.
        void* arguments[] = {argument};
        *exception = nullptr;
        return mono_runtime_invoke(found, m_Wrapper, argument != nullptr ? arguments : nullptr, exception);
    }
    float SetThenGet(const char* property, float value)
    {
        MonoObject* exception = nullptr;
        // The address is passed, so a value of 0.0f still counts as an argument and selects the
        // setter.
        Call(("set_" + std::string(property)).c_str(), &value, &exception);
        EXPECT_EQ(exception, nullptr) << property;
        MonoObject* result = Call(("get_" + std::string(property)).c_str(), nullptr, &exception);
        EXPECT_EQ(exception, nullptr) << property;
        // A float result comes back boxed. The fallback matches no expected value in the table, so
        // a getter that gave nothing fails the comparison instead of reading through null.
        return result != nullptr ? *static_cast<float*>(mono_object_unbox(result)) : -12345.0f;
    }

    Light* m_Light = nullptr;
    MonoClass* m_Class = nullptr;
    MonoObject* m_Wrapper = nullptr;
};

TEST(LightBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetLightInternalCalls()); }

TEST_F(LightScriptTest, ScriptWritesGoThroughTheLightsClampsAndShadowValuesAreStoredAsGiven)
{
    // The order of the rows matters: the checks after the loop depend on the last intensity (1.5)
    // and the last spotAngle (60) still being set.
    const struct
    {
        const char* property;
        float value, expected;
    } cases[] = {
        {"intensity", -1.0f, 0.0f},       {"intensity", 9.0f, 8.0f},       {"intensity", 1.5f, 1.5f},
        {"range", -1.0f, 0.0f},           {"range", 25.0f, 25.0f},         {"spotAngle", 200.0f, 179.0f},
        {"spotAngle", 0.0f, 1.0f},        {"spotAngle", 60.0f, 60.0f},     {"shadowStrength", 5.0f, 5.0f},
        {"shadowBias", -3.0f, -3.0f},     {"shadowSoftness", 0.0f, 0.0f},  {"shadowSoftnessFade", 100.0f, 100.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(SetThenGet(c.property, c.value), c.expected) << c.property << " = " << c.value;

    // The derived values follow the script: a new spot angle gives new spot values.
    EXPECT_NEAR(m_Light->GetCotanHalfSpotAngle(), 1.7320508f, 1e-5f) << "cot 30 degrees after spotAngle = 60";
    // The test has not set a colour yet, so red is what Reset left; with 1.0 there, 1.0 * 1.5
    // gives 1.5.
    EXPECT_FLOAT_EQ(m_Light->GetFinalColor().r, 1.5f) << "colour times the intensity set last";

    MonoObject* exception = nullptr;
    // The four components differ, so swapped channels would show, and each is exact in binary, so
    // plain equality works.
    ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    Call("set_color", &color, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(m_Light->GetColor(), color);
    MonoObject* read = Call("get_color", nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(read, nullptr);
    // The cast relies on the managed colour struct having the same layout as ColorRGBAf.
    EXPECT_EQ(*static_cast<ColorRGBAf*>(mono_object_unbox(read)), color);
    MonoObject* type = Call("get_type", nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(type)), static_cast<int>(kLightSpot));
}

TEST_F(LightScriptTest, ADestroyedLightRaisesInTheScript)
{
    Object::DestroySingleObject(m_Light);
    // Without this TearDown would destroy the same light a second time.
    m_Light = nullptr;
    ScriptingObjectSetCachedPtr(m_Wrapper, nullptr);
    // One getter each for a float, a struct and an enum.
    for (const char* method : {"get_intensity", "get_color", "get_type"})
    {
        MonoObject* exception = nullptr;
        Call(method, nullptr, &exception);
        ASSERT_NE(exception, nullptr) << method;
        EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException") << method;
    }
}
} // namespace
