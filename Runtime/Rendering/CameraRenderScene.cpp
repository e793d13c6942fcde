// The camera's render work that needs the scene: its transform's pose, messages to its game
// object, its target texture and the components that change how it draws. Apart from
// CameraRender.cpp, which holds the device work (the scene's and the device's transform-type
// enumerations share a name).
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/GUILayer.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Shaders/Material.h"

void Camera::GetRenderPose(Vector3f& position, Matrix4x4f& worldToLocal, Matrix4x4f& localToWorld) const
{
    GameObject* gameObject = GetGameObjectPtr();
    if (Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr)
    {
        position = transform->GetPosition();
        worldToLocal = transform->GetWorldToLocalMatrixNoScale();
        localToWorld = transform->GetLocalToWorldMatrixNoScale();
        return;
    }
    position = GetCameraToWorldMatrix().GetPosition();
    worldToLocal = Matrix4x4f::identity();
    localToWorld = Matrix4x4f::identity();
}

void Camera::SendRenderMessage(const MessageIdentifier& message)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendBuiltinMessage(message);
}

Object* Camera::GetTargetTextureObject() const
{
    const int instanceID = m_TargetTexture.GetInstanceID();
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && IsDerivedFrom(object->GetClassID(), kRenderTextureClassID) ? object : nullptr;
}

void Camera::SetTargetTexture(PPtr<RenderTexture> texture)
{
    if (texture == m_TargetTexture)
        return;
    m_TargetTexture = texture;
    // The list a camera sits in follows its target.
    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr && IsAddedToManager())
    {
        manager->RemoveCamera(*this);
        manager->AddCamera(*this);
    }
}

Material* Camera::GetSkyboxMaterial() const
{
    // An enabled Skybox component with a material on the game object wins over the scene's sky.
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        auto* skybox = static_cast<Skybox*>(gameObject->GetComponentExactClassID(Skybox::kClassID));
        if (skybox != nullptr && skybox->GetEnabled())
        {
            if (Material* material = skybox->GetMaterial())
                return material;
        }
    }
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? static_cast<Material*>(settings->GetSkyboxMaterial()) : nullptr;
}

void Camera::RenderGUILayer()
{
    GameObject* gameObject = GetGameObjectPtr();
    auto* layer = gameObject != nullptr ? static_cast<GUILayer*>(gameObject->GetComponentExactClassID(GUILayer::kClassID)) : nullptr;
    if (layer != nullptr && layer->GetEnabled())
        layer->Render();
}

void Camera::RenderSkybox(GfxDevice& /*device*/)
{
    if (m_ClearFlags != kCameraClearSkybox)
        return;
    // DrawSkyboxMaterial draws on the process's device, the one the camera renders with.
    DrawSkyboxMaterial(GetSkyboxMaterial(), *this);
}
