#pragma once
// A fixture for the managed side of a component that holds a material (Skybox, Projector): the
// classes it needs registered, its internal calls added, a component and a material made from code
// with their managed wrappers, and calls of the wrapper's property methods. The test program's
// main has started the runtime.
//
//     class SkyboxScriptTest : public MaterialComponentScriptTest<Skybox>
//     {
//         void SetUp() override { SetUpWith(GetSkyboxInternalCalls(), "Skybox"); }
//     };

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Tests/ClassTestSupport.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Shaders/Material.h"

template <class ComponentClass>
class MaterialComponentScriptTest : public ::testing::Test
{
protected:
    // Registers what is missing, adds the calls and binds a new component and material to
    // instances of OrvelEngine.<managedClass> and OrvelEngine.Material.
    template <class CallTable>
    void SetUpWith(const CallTable& calls, const char* managedClass)
    {
        RegisterMissingClassIDs({{GameObject::kClassID, &GameObject::RegisterClassID}, {Component::kClassID, &Component::RegisterClassID},
                                 {Behaviour::kClassID, &Behaviour::RegisterClassID}, {NamedObject::kClassID, &NamedObject::RegisterClassID},
                                 {Material::kClassID, &Material::RegisterClassID},
                                 {ComponentClass::kClassID, &ComponentClass::RegisterClassID}});
        AddInternalCallTable(calls.calls, calls.count);
        ScriptingImagePtr engine = LoadEngineModuleForTests();
        ASSERT_NE(engine, nullptr);
        m_Component = static_cast<ComponentClass*>(
            Object::Produce(ComponentClass::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Component->Reset();
        m_Material = static_cast<Material*>(Object::Produce(Material::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Material->Reset();
        m_Wrapper = Bind(GetTestClass(engine, "OrvelEngine", managedClass), m_Component);
        m_MaterialWrapper = Bind(GetTestClass(engine, "OrvelEngine", "Material"), m_Material);
        ASSERT_NE(m_Wrapper, nullptr);
        ASSERT_NE(m_MaterialWrapper, nullptr);
        m_Class = mono_object_get_class(m_Wrapper);
    }
    void TearDown() override
    {
        if (m_Component != nullptr)
            Object::DestroySingleObject(m_Component);
        if (m_Material != nullptr)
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
    // A script's material reaches the component and comes back as the material's own wrapper;
    // null clears it.
    void ExpectMaterialRoundTrip()
    {
        MonoObject* exception = nullptr;
        EXPECT_EQ(Call("get_material", nullptr, false, &exception), nullptr) << "no material yet";
        ASSERT_EQ(exception, nullptr);
        Call("set_material", m_MaterialWrapper, true, &exception);
        ASSERT_EQ(exception, nullptr);
        EXPECT_EQ(m_Component->GetMaterial(), m_Material);
        EXPECT_EQ(Call("get_material", nullptr, false, &exception), m_MaterialWrapper) << "the material's own wrapper";
        ASSERT_EQ(exception, nullptr);
        Call("set_material", nullptr, true, &exception);
        ASSERT_EQ(exception, nullptr);
        EXPECT_EQ(m_Component->GetMaterialPPtr().GetInstanceID(), 0);
    }
    // Destroys the material from code (its wrapper stays, as a script's reference would), hands
    // the component its wrapper and answers the instance id the component stored, with the one the
    // material had (for a component that stores the wrapper's id as it is, the two are equal; for
    // one that resolves it, the stored id is 0).
    std::pair<int, int> StoredIDForADestroyedMaterial()
    {
        const int id = m_Material->GetInstanceID();
        Object::DestroySingleObject(m_Material);
        m_Material = nullptr;
        ScriptingObjectSetCachedPtr(m_MaterialWrapper, nullptr);
        MonoObject* exception = nullptr;
        Call("set_material", m_MaterialWrapper, true, &exception);
        EXPECT_EQ(exception, nullptr);
        EXPECT_EQ(Call("get_material", nullptr, false, &exception), nullptr) << "a destroyed material reads as none";
        return {m_Component->GetMaterialPPtr().GetInstanceID(), id};
    }
    // Destroys the component from code (its wrapper stays, as a script's reference would) and
    // expects the material getter to raise a NullReferenceException, and the setter to raise.
    void DestroyAndExpectTheMaterialCallsToRaise()
    {
        Object::DestroySingleObject(m_Component);
        m_Component = nullptr;
        ScriptingObjectSetCachedPtr(m_Wrapper, nullptr);
        MonoObject* exception = nullptr;
        Call("get_material", nullptr, false, &exception);
        ASSERT_NE(exception, nullptr);
        EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
        Call("set_material", m_MaterialWrapper, true, &exception);
        EXPECT_NE(exception, nullptr);
    }

    ComponentClass* m_Component = nullptr;
    Material* m_Material = nullptr;
    MonoObject* m_Wrapper = nullptr;
    MonoObject* m_MaterialWrapper = nullptr;
    MonoClass* m_Class = nullptr;
};
