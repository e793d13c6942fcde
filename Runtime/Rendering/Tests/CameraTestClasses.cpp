/*
 * Prepares the engine classes for camera tests and supplies small helpers on top of them.
 * Registration has to run before an object of one of these classes is produced; a function-local
 * flag makes repeat calls return at once, so each test suite can ask for it. CullAndRender fills a
 * local CullResults and hands the same one to Render, so the results live for that one call. The
 * pose helpers go from a component through its game object to the Transform.
 */
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

// A render texture as a camera target: what sends a camera to the off-screen list.
Object* NewTestRenderTexture()
{
    return Object::Produce(kRenderTextureClassID, 0, kMemBaseObject, kCreationModeMainThread);
}

Object* NewTestShader() { return Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeMainThread); }

void CullAndRender(Camera& camera, GfxDevice& device, uint32_t flags, Shader* replacementShader)
{
    CullResults results;
    camera.CullWithShaderReplacement(replacementShader, replacementShader != nullptr ? "RenderType" : "", results);
    camera.Render(device, results, flags);
}

void EnsureCameraTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    GameObject::RegisterClassID();
    Component::RegisterClassID();
    Transform::RegisterClassID();
    Behaviour::RegisterClassID();
    Camera::RegisterClassID();
    GameManager::RegisterClassID();
    TimeManager::RegisterClassID();
    Shader::RegisterClassID();
    Texture::RegisterClassID();
    RenderTexture::RegisterClassID();
    // Runs after the whole list above is registered, so that initialization sees every class in
    // it.
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

void SetTestPose(Component& component, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    // The component must already sit on a game object that has a Transform, as both pointers are
    // used straight away.
    Transform* transform = component.GetGameObjectPtr()->GetTransformPtr();
    transform->SetPosition(position);
    transform->SetRotation(rotation);
    transform->SetLocalScale(scale);
}

void GetTestPose(Component& component, Vector3f& position, Quaternionf& rotation, Vector3f& scale)
{
    Transform* transform = component.GetGameObjectPtr()->GetTransformPtr();
    position = transform->GetPosition();
    rotation = transform->GetRotation();
    scale = transform->GetLocalScale();
}
