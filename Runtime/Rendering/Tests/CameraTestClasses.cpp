#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Rendering/Camera.h"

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
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

void SetTestPose(Component& component, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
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
