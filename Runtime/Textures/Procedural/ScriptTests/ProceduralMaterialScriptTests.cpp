// The managed ProceduralMaterial: every entry names an internal call of the engine module, and a
// script's input values reach the material within their range (at once, without a procedural
// system); a wrapper of a destroyed material raises.
#include "Runtime/Textures/Procedural/ProceduralMaterialBindings.h"

#include <gtest/gtest.h>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Tests/ClassTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Procedural/ProceduralSystem.h"

namespace
{
// Hands over the whole table, so an entry added to the bindings later is checked here without a
// change to the test.
TEST(ProceduralMaterialBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetProceduralMaterialInternalCalls());
}

// Builds a native material with one clamped input, binds a managed wrapper to it and calls the
// script methods by name through Mono, first while the material lives and then after it is
// destroyed.
TEST(ProceduralMaterialScriptTest, InputsSetFromScriptsAreClampedAndADeadWrapperRaises)
{
    // Base classes stand before the classes derived from them, and the ones another test has
    // registered already are left alone.
    RegisterMissingClassIDs({{NamedObject::kClassID, &NamedObject::RegisterClassID},
                             {Material::kClassID, &Material::RegisterClassID},
                             {ProceduralMaterial::kClassID, &ProceduralMaterial::RegisterClassID}});
    AddInternalCallTable(GetProceduralMaterialInternalCalls().calls, GetProceduralMaterialInternalCalls().count);
    ScriptingImagePtr engine = LoadEngineModuleForTests();
    ASSERT_NE(engine, nullptr);
    // The rest counts on there being no procedural system, so one left over from elsewhere stops
    // the test here.
    ASSERT_EQ(GetProceduralSystem(), nullptr);

    auto* material = static_cast<ProceduralMaterial*>(Object::Produce(ProceduralMaterial::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    SubstanceInput blend;
    blend.name = "Pattern Blend";
    // The flag and the range work together: with 0 to 1 set here, the 7.5 written below reads back
    // as 1.0.
    blend.flags |= SubstanceInput::kClamp;
    blend.minimum = 0.0f;
    blend.maximum = 1.0f;
    material->GetInputs().push_back(blend);
    ScriptingClass* klass = GetTestClass(engine, "OrvelEngine", "ProceduralMaterial");
    ASSERT_NE(klass, nullptr);
    MonoObject* wrapper = ToMonoObject(BindManagedWrapper(ScriptingInstantiateObject(klass), material));
    ASSERT_NE(wrapper, nullptr);

    // Looks a method up by name and argument count and invokes it on the wrapper. Following Mono's
    // convention, value types are passed as a pointer to the value and reference types as the
    // object itself, hence &value beside name.
    const auto call = [&](const char* method, std::initializer_list<void*> arguments, MonoObject** exception) {
        MonoMethod* found = mono_class_get_method_from_name(mono_object_get_class(wrapper), method, static_cast<int>(arguments.size()));
        EXPECT_NE(found, nullptr) << method;
        // Two slots are the limit of this helper; a call with three arguments would write past the
        // array.
        void* values[2] = {};
        int i = 0;
        for (void* argument : arguments)
            values[i++] = argument;
        *exception = nullptr;
        // The result is null for a missing method, a void method or a raised exception, so callers
        // assert on it before unboxing.
        return found != nullptr ? mono_runtime_invoke(found, wrapper, values, exception) : nullptr;
    };
    MonoObject* exception = nullptr;
    MonoString* name = mono_string_new(mono_domain_get(), "Pattern Blend");
    float value = 7.5f;
    call("SetProceduralFloat", {name, &value}, &exception);
    EXPECT_EQ(exception, nullptr);
    MonoObject* read = call("GetProceduralFloat", {name}, &exception);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*static_cast<float*>(mono_object_unbox(read)), 1.0f) << "kept within the input's range";
    MonoObject* has = call("HasProceduralProperty", {mono_string_new(mono_domain_get(), "Nothing")}, &exception);
    ASSERT_NE(has, nullptr);
    EXPECT_FALSE(*static_cast<MonoBoolean*>(mono_object_unbox(has)));

    Object::DestroySingleObject(material);
    // The managed wrapper outlives the native object, and the null pointer is how a later call can
    // tell that the material is gone.
    ScriptingObjectSetCachedPtr(wrapper, nullptr); // as the script bridge does when an object goes
    call("RebuildTextures", {}, &exception);
    EXPECT_NE(exception, nullptr) << "a destroyed material raises";
}
} // namespace
