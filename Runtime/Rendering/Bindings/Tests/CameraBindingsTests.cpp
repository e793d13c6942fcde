// The managed Camera's camera-list calls: every entry of the table names an internal call that the
// engine module declares, and the calls reach the render manager's lists.
#include "Runtime/Rendering/Bindings/CameraBindings.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptCallModules.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"

namespace
{
MonoClass* CameraClass()
{
    ScriptingImagePtr image = LoadEngineModuleForTests();
    return image != nullptr ? ToMonoClass(GetTestClass(image, "OrvelEngine", "Camera")) : nullptr;
}

MonoObject* InvokeCamera(const char* methodName, int argumentCount, void** arguments, MonoObject** exception)
{
    MonoClass* klass = CameraClass();
    MonoMethod* method = klass != nullptr ? mono_class_get_method_from_name(klass, methodName, argumentCount) : nullptr;
    EXPECT_NE(method, nullptr) << methodName;
    if (method == nullptr)
        return nullptr;
    *exception = nullptr;
    return mono_runtime_invoke(method, nullptr, arguments, exception);
}

std::string ExceptionMessage(MonoObject* exception)
{
    MonoClass* klass = mono_object_get_class(exception);
    MonoProperty* property = mono_class_get_property_from_name(mono_get_exception_class(), "Message");
    MonoObject* inner = nullptr;
    MonoObject* text = property != nullptr ? mono_property_get_value(property, exception, nullptr, &inner) : nullptr;
    std::string message = text != nullptr ? MonoStringToStdString(reinterpret_cast<MonoString*>(text)) : "";
    return std::string(mono_class_get_name(klass)) + ": " + message;
}

TEST(CameraBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetCameraInternalCalls());
}

TEST(CameraBindingsTest, ScriptsCountAndListTheCamerasAndAShortArrayIsRefused)
{
    if (Object::ClassIDToClassRecord(Camera::kClassID) == nullptr)
    {
        GameObject::RegisterClassID();
        Component::RegisterClassID();
        Behaviour::RegisterClassID();
        Camera::RegisterClassID();
        Object::InitializeAllClasses();
    }
    CreateRenderManager();
    AddInternalCallTable(GetCameraInternalCalls().calls, GetCameraInternalCalls().count);
    auto* front = static_cast<Camera*>(Object::Produce(Camera::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    auto* back = static_cast<Camera*>(Object::Produce(Camera::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    back->SetDepth(2.0f);
    GetRenderManager().AddCamera(*back);
    GetRenderManager().AddCamera(*front);

    MonoObject* exception = nullptr;
    MonoObject* count = InvokeCamera("get_allCamerasCount", 0, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(count)), 2);

    void* shortArray[] = {mono_array_new(mono_domain_get(), CameraClass(), 1)};
    InvokeCamera("GetAllCameras", 1, shortArray, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ExceptionMessage(exception),
              "ArgumentException: Passed in array to fill with cameras is to small to hold the number of cameras. Use "
              "Camera.allCamerasCount to get the needed size.");

    void* longArray[] = {mono_array_new(mono_domain_get(), CameraClass(), 3)};
    MonoObject* filled = InvokeCamera("GetAllCameras", 1, longArray, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(filled)), 2);

    // No camera rendered yet: no current camera.
    EXPECT_EQ(InvokeCamera("get_current", 0, nullptr, &exception), nullptr);
    EXPECT_EQ(exception, nullptr);

    GetRenderManager().RemoveCamera(*front);
    GetRenderManager().RemoveCamera(*back);
    Object::DestroySingleObject(front);
    Object::DestroySingleObject(back);
    DestroyRenderManager();
}

void ScriptEffect(Object*, Object*, Object*) {}
void OtherScriptEffect(Object*, Object*, Object*) {}

// The hooks link the script behaviours to the render manager's list, and the script runtime's
// "OnRenderImage" effects reach a real camera's image filters (the after-opaque ones to their own
// list) and leave them again.
TEST(CameraBindingsTest, TheHooksLinkScriptBehavioursToTheRenderManagersListAndTheCamerasImageFilters)
{
    if (Object::ClassIDToClassRecord(Camera::kClassID) == nullptr)
    {
        GameObject::RegisterClassID();
        Component::RegisterClassID();
        Behaviour::RegisterClassID();
        Camera::RegisterClassID();
        Object::InitializeAllClasses();
    }
    CreateRenderManager();
    RegisterCameraScriptHooks();
    ASSERT_NE(GetMonoBehaviourHooks().getRenderObjectBehaviourList, nullptr);
    EXPECT_EQ(GetMonoBehaviourHooks().getRenderObjectBehaviourList(), &GetRenderManager().GetOnRenderObjectBehaviours());

    IScriptCameraModule* module = GetScriptCameraModule();
    ASSERT_NE(module, nullptr);
    auto* camera = static_cast<Camera*>(Object::Produce(Camera::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    const ImageFilters& filters = GetRenderLoopImageFilters(camera->GetRenderLoop());
    ScriptImageEffect effect;
    effect.behaviour = camera; // any object stands for the behaviour
    effect.callback = &ScriptEffect;
    ScriptImageEffect opaque = effect;
    opaque.callback = &OtherScriptEffect;
    opaque.afterOpaque = 1;
    opaque.transformsToLDR = 1;
    module->InsertImageFilter(*camera, effect);
    module->InsertImageFilter(*camera, opaque);
    ASSERT_EQ(filters.GetEndFilters().size(), 1u);
    EXPECT_EQ(filters.GetEndFilters()[0].function, &ScriptEffect);
    ASSERT_EQ(filters.GetAfterOpaqueFilters().size(), 1u);
    EXPECT_EQ(filters.GetAfterOpaqueFilters()[0].function, &OtherScriptEffect);
    EXPECT_EQ(filters.GetAfterOpaqueFilters()[0].transformsToLDR, 1);
    module->EraseImageFilter(*camera, camera, &ScriptEffect);
    EXPECT_TRUE(filters.GetEndFilters().empty());
    EXPECT_EQ(filters.GetAfterOpaqueFilters().size(), 1u) << "only the erased callback leaves";
    Object::DestroySingleObject(camera);

    UnregisterCameraScriptHooks();
    EXPECT_EQ(GetMonoBehaviourHooks().getRenderObjectBehaviourList, nullptr);
    EXPECT_EQ(GetScriptCameraModule(), nullptr);
    DestroyRenderManager();
}
} // namespace
