/*
 * Registers the scene, camera and texture classes, then the test texture derived from Texture,
 * before Object initializes them all together.
 */
#include "Classes/Screenshot/Tests/ScreenshotTestSupport.h"

#include "Runtime/Objects/Scene/Transform.h"

void EnsureScreenshotTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    // Set before the work, so a nested call would return instead of registering twice.
    s_Done = true;
    GameObject::RegisterClassID();
    Component::RegisterClassID();
    Transform::RegisterClassID();
    Behaviour::RegisterClassID();
    Camera::RegisterClassID();
    Texture::RegisterClassID();
    RegisterClassCallbacks(ScreenshotTestTexture::kClassID, &ScreenshotTestTexture::RegisterClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}
