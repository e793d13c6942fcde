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
