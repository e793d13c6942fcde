// The managed Skybox: both calls name internal calls of the engine module, a script's material
// reaches the component and comes back as the material's own wrapper, null clears it, and a
// destroyed Skybox raises in the script.
#include "Runtime/Rendering/Bindings/SkyboxBindings.h"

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
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Shaders/Material.h"

namespace
{
TEST(SkyboxBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetSkyboxInternalCalls()); }

class SkyboxScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bool added = false;
        for (auto [classID, registerClassID] :
             {std::pair{GameObject::kClassID, &GameObject::RegisterClassID}, std::pair{Component::kClassID, &Component::RegisterClassID},
              std::pair{Behaviour::kClassID, &Behaviour::RegisterClassID}, std::pair{NamedObject::kClassID, &NamedObject::RegisterClassID},
              std::pair{Material::kClassID, &Material::RegisterClassID}, std::pair{Skybox::kClassID, &Skybox::RegisterClassID}})
        {
            if (Object::ClassIDToClassRecord(classID) == nullptr)
            {
                registerClassID();
                added = true;
            }
        }
        if (added)
            Object::InitializeAllClasses();
        AddInternalCallTable(GetSkyboxInternalCalls().calls, GetSkyboxInternalCalls().count);
        ScriptingImagePtr engine = LoadEngineModuleForTests();
        ASSERT_NE(engine, nullptr);
        m_Skybox = static_cast<Skybox*>(Object::Produce(Skybox::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Skybox->Reset();
        m_Material = static_cast<Material*>(Object::Produce(Material::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Material->Reset();
        m_Wrapper = Bind(GetTestClass(engine, "OrvelEngine", "Skybox"), m_Skybox);
        m_MaterialWrapper = Bind(GetTestClass(engine, "OrvelEngine", "Material"), m_Material);
        ASSERT_NE(m_Wrapper, nullptr);
        ASSERT_NE(m_MaterialWrapper, nullptr);
        m_Class = mono_object_get_class(m_Wrapper);
    }
    void TearDown() override
    {
        if (m_Skybox != nullptr)
            Object::DestroySingleObject(m_Skybox);
        Object::DestroySingleObject(m_Material);
    }
    static MonoObject* Bind(ScriptingClass* klass, Object* object)
    {
        if (klass == nullptr)
            return nullptr;
        return ToMonoObject(BindManagedWrapper(ScriptingInstantiateObject(klass), object));
    }
    MonoObject* Call(const char* method, MonoObject* argument, bool withArgument, MonoObject** exception)
    {
        MonoMethod* found = mono_class_get_method_from_name(m_Class, method, withArgument ? 1 : 0);
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return nullptr;
        void* arguments[] = {argument};
        *exception = nullptr;
        return mono_runtime_invoke(found, m_Wrapper, withArgument ? arguments : nullptr, exception);
    }

    Skybox* m_Skybox = nullptr;
    Material* m_Material = nullptr;
    MonoObject* m_Wrapper = nullptr;
    MonoObject* m_MaterialWrapper = nullptr;
    MonoClass* m_Class = nullptr;
};

TEST_F(SkyboxScriptTest, AScriptsMaterialReachesTheSkyboxAndNullClearsIt)
{
    MonoObject* exception = nullptr;
    EXPECT_EQ(Call("get_material", nullptr, false, &exception), nullptr) << "no material yet";
    ASSERT_EQ(exception, nullptr);
    Call("set_material", m_MaterialWrapper, true, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(m_Skybox->GetMaterial(), m_Material);
    EXPECT_EQ(Call("get_material", nullptr, false, &exception), m_MaterialWrapper) << "the material's own wrapper";
    ASSERT_EQ(exception, nullptr);
    Call("set_material", nullptr, true, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(m_Skybox->GetMaterialPPtr().GetInstanceID(), 0);
}

TEST_F(SkyboxScriptTest, ADestroyedSkyboxRaisesInTheScript)
{
    Object::DestroySingleObject(m_Skybox);
    m_Skybox = nullptr;
    ScriptingObjectSetCachedPtr(m_Wrapper, nullptr);
    MonoObject* exception = nullptr;
    Call("get_material", nullptr, false, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
    Call("set_material", m_MaterialWrapper, true, &exception);
    ASSERT_NE(exception, nullptr);
}
} // namespace
