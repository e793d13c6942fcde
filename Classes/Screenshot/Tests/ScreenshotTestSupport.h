#pragma once
// The object world of the screenshot tests: cameras on game objects in the render manager, and a
// test texture kind (class id 205) whose mip maps and applied settings the tests choose and count.

#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/Texture.h"

class ScreenshotTestTexture : public Texture
{
public:
    static constexpr int kClassID = 205;
    ScreenshotTestTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    int GetDimension() const override { return 2; }
    bool HasMipMap() const override { return m_HasMipMap; }
    void ApplySettings() override
    {
        Texture::ApplySettings();
        m_AppliedBiases.push_back(GetMipMapBias());
    }
    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(Texture::kClassID) == nullptr)
            Texture::RegisterClass();
        Object::RegisterClassInfo(kClassID, Texture::kClassID, "ScreenshotTestTexture", sizeof(ScreenshotTestTexture),
                                  &ProduceObjectOfClass<ScreenshotTestTexture>, false);
    }

    bool m_HasMipMap = true;
    std::vector<float> m_AppliedBiases;
};

// Registers the classes above (once per process; ScreenshotTestSupport.cpp, apart because the
// scene's Transform header and the device's types cannot share a file).
void EnsureScreenshotTestClassesRegistered();

// Per test: a fresh message registry and render manager on a window of the frame's size; every
// object made through it is destroyed at the end.
struct ScreenshotTestWorld
{
    void SetUp(int width, int height)
    {
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        InitializeMessageHandlers();
        CreateRenderManager();
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)));
    }
    void TearDown()
    {
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
            {
                if (object->GetClassID() == GameObject::kClassID)
                    DestroyObjectChecked(object);
                else
                    Object::DestroySingleObject(object);
            }
        m_Objects.clear();
        DestroyRenderManager();
        GameObject::CleanupClass();
    }

    Camera& NewCamera(const Rectf& viewport, bool orthographic, uint32_t clearFlags,
                      const ColorRGBAf& background = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), float depth = 0.0f)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID});
        m_Objects.push_back(gameObject->GetInstanceID());
        Camera& camera = *static_cast<Camera*>(gameObject->GetComponentAtIndex(1));
        camera.SetNormalizedViewportRect(viewport);
        camera.SetOrthographic(orthographic);
        camera.SetClearFlags(clearFlags);
        camera.SetBackgroundColor(background);
        camera.SetDepth(depth);
        return camera;
    }

    ScreenshotTestTexture& NewTexture(bool hasMipMap, float bias)
    {
        auto* texture = static_cast<ScreenshotTestTexture*>(
            Object::Produce(ScreenshotTestTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Objects.push_back(texture->GetInstanceID());
        texture->m_HasMipMap = hasMipMap;
        texture->GetSettings().m_MipBias = bias;
        return *texture;
    }

    std::vector<int> m_Objects;
};
