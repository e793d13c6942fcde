#include "Runtime/Rendering/Tests/LightTestSupport.h"

#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

// CameraTestClasses.cpp.

namespace
{
template <class T>
void RegisterTestClass()
{
    if (Object::ClassIDToClassRecord(T::kClassID) == nullptr)
        RegisterClassCallbacks(T::kClassID, &T::RegisterClass, nullptr, nullptr, nullptr);
}
} // namespace

void EnsureLightTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    EnsureCameraTestClassesRegistered();
    // The camera classes' set-up has run and dropped its callbacks; enter the light's own now, each
    // only where no record exists yet.
    if (Object::ClassIDToClassRecord(Texture::kClassID) == nullptr)
        Texture::RegisterClassID();
    if (Object::ClassIDToClassRecord(LevelGameManager::kClassID) == nullptr)
        LevelGameManager::RegisterClassID();
    if (Object::ClassIDToClassRecord(Light::kClassID) == nullptr)
        Light::RegisterClassID();
    if (Object::ClassIDToClassRecord(RenderSettings::kClassID) == nullptr)
        RenderSettings::RegisterClassID();
    // The texture kinds register after Texture: the callbacks run by ascending class id, and
    // Texture (27) comes before Texture2D (28) and Cubemap (89).
    RegisterTestClass<LightTest2DTexture>();
    RegisterTestClass<LightTestCubemap>();
    if (Object::ClassIDToClassRecord(Flare::kClassID) == nullptr)
        Flare::RegisterClassID();
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

LightTestTexture* NewLightTestTexture(int classID, int width, int height)
{
    auto* texture = static_cast<LightTestTexture*>(Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread));
    texture->SetSize(width, height);
    return texture;
}
