// The managed Projector: every entry of the table names an internal call of the engine module, a
// script's reads and writes of the frustum values, the ignored layers and the material reach the
// projector, and a destroyed projector raises in the script.
#include "Runtime/Rendering/Bindings/ProjectorBindings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Shaders/Material.h"

namespace
{
TEST(ProjectorBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetProjectorInternalCalls());
}

class ProjectorScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bool added = false;
        for (auto [classID, registerClassID] :
             {std::pair{GameObject::kClassID, &GameObject::RegisterClassID}, std::pair{Component::kClassID, &Component::RegisterClassID},
              std::pair{Behaviour::kClassID, &Behaviour::RegisterClassID}, std::pair{NamedObject::kClassID, &NamedObject::RegisterClassID},
              std::pair{Material::kClassID, &Material::RegisterClassID}, std::pair{Projector::kClassID, &Projector::RegisterClassID}})
        {
            if (Object::ClassIDToClassRecord(classID) == nullptr)
            {
                registerClassID();
                added = true;
            }
        }
        if (added)
            Object::InitializeAllClasses();
        AddInternalCallTable(GetProjectorInternalCalls().calls, GetProjectorInternalCalls().count);
        ScriptingImagePtr engine = LoadEngineModuleForTests();
        ASSERT_NE(engine, nullptr);
        m_Projector = static_cast<Projector*>(Object::Produce(Projector::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Projector->Reset();
        m_Material = static_cast<Material*>(Object::Produce(Material::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Material->Reset();
        m_Wrapper = Bind(GetTestClass(engine, "OrvelEngine", "Projector"), m_Projector);
        m_MaterialWrapper = Bind(GetTestClass(engine, "OrvelEngine", "Material"), m_Material);
        ASSERT_NE(m_Wrapper, nullptr);
        ASSERT_NE(m_MaterialWrapper, nullptr);
        m_Class = mono_object_get_class(m_Wrapper);
    }
    void TearDown() override
    {
        if (m_Projector != nullptr)
            Object::DestroySingleObject(m_Projector);
        Object::DestroySingleObject(m_Material);
    }
    static MonoObject* Bind(ScriptingClass* klass, Object* object)
    {
        if (klass == nullptr)
            return nullptr;
        return ToMonoObject(BindManagedWrapper(ScriptingInstantiateObject(klass), object));
    }
    // The getter (no argument) or the setter with one argument (a value's address or an object).
    MonoObject* Call(const char* method, void* argument, bool withArgument, MonoObject** exception)
    {
        MonoMethod* found = mono_class_get_method_from_name(m_Class, method, withArgument ? 1 : 0);
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return nullptr;
        void* arguments[] = {argument};
        *exception = nullptr;
        return mono_runtime_invoke(found, m_Wrapper, withArgument ? arguments : nullptr, exception);
    }
    template <class T>
    T SetThenGet(const std::string& property, T value)
    {
        MonoObject* exception = nullptr;
        Call(("set_" + property).c_str(), &value, true, &exception);
        EXPECT_EQ(exception, nullptr) << property;
        MonoObject* result = Call(("get_" + property).c_str(), nullptr, false, &exception);
        EXPECT_EQ(exception, nullptr) << property;
        return result != nullptr ? *static_cast<T*>(mono_object_unbox(result)) : T{};
    }

    Projector* m_Projector = nullptr;
    Material* m_Material = nullptr;
    MonoObject* m_Wrapper = nullptr;
    MonoObject* m_MaterialWrapper = nullptr;
    MonoClass* m_Class = nullptr;
};

TEST_F(ProjectorScriptTest, AScriptsValuesReachTheProjectorAsGiven)
{
    const struct
    {
        const char* property;
        float value;
        float (Projector::*get)() const;
    } floats[] = {
        {"nearClipPlane", 0.25f, &Projector::GetNearClipPlane},   {"farClipPlane", 42.0f, &Projector::GetFarClipPlane},
        {"fieldOfView", 33.0f, &Projector::GetFieldOfView},       {"aspectRatio", 1.75f, &Projector::GetAspectRatio},
        {"orthographicSize", 2.5f, &Projector::GetOrthographicSize},
    };
    for (const auto& f : floats)
    {
        EXPECT_EQ(SetThenGet(f.property, f.value), f.value) << f.property;
        EXPECT_EQ((m_Projector->*f.get)(), f.value) << f.property;
    }
    EXPECT_EQ(SetThenGet<MonoBoolean>("orthographic", 1), 1);
    EXPECT_TRUE(m_Projector->GetOrthographic());
    EXPECT_EQ(SetThenGet<int32_t>("ignoreLayers", -1), -1) << "all 32 layers";
    EXPECT_EQ(m_Projector->GetIgnoreLayers(), 0xFFFFFFFFu);
}

TEST_F(ProjectorScriptTest, AScriptsMaterialReachesTheProjectorAndNullClearsIt)
{
    MonoObject* exception = nullptr;
    EXPECT_EQ(Call("get_material", nullptr, false, &exception), nullptr) << "no material yet";
    ASSERT_EQ(exception, nullptr);
    Call("set_material", m_MaterialWrapper, true, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(m_Projector->GetMaterial(), m_Material);
    EXPECT_EQ(Call("get_material", nullptr, false, &exception), m_MaterialWrapper) << "the material's own wrapper";
    ASSERT_EQ(exception, nullptr);
    Call("set_material", nullptr, true, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(m_Projector->GetMaterialPPtr().GetInstanceID(), 0);
}

TEST_F(ProjectorScriptTest, ADestroyedProjectorRaisesInTheScript)
{
    Object::DestroySingleObject(m_Projector);
    m_Projector = nullptr;
    ScriptingObjectSetCachedPtr(m_Wrapper, nullptr);
    MonoObject* exception = nullptr;
    Call("get_material", nullptr, false, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
    float value = 1.0f;
    Call("set_farClipPlane", &value, true, &exception);
    ASSERT_NE(exception, nullptr);
}
} // namespace
