/*
 * Registers the Tree component and feeds wind to the mesh renderer beside it. The will-render
 * message reaches OnWillRenderObject through a static handler bound in InitializeClass; the method
 * samples the wind at the renderer's world bounds, turns it into the object's space and stores it
 * with the turbulence in a property block. An object without a mesh renderer or transform is
 * passed over.
 */
#include "Runtime/Terrain/Tree.h"

#include "Runtime/Core/RotationMath.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Particles/WindSources.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

namespace
{
void OnWillRenderObjectMessage(Object* receiver, int, MessageData&) { static_cast<Tree*>(receiver)->OnWillRenderObject(); }
} // namespace

Tree::Tree(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

void Tree::OnWillRenderObject()
{
    GameObject* object = GetGameObjectPtr();
    auto* renderer = object != nullptr ? static_cast<MeshRenderer*>(object->GetComponentExactClassID(MeshRenderer::kClassID)) : nullptr;
    Transform* transform = object != nullptr ? object->GetTransformPtr() : nullptr;
    if (renderer == nullptr || transform == nullptr)
        return;
    const WindValue wind = ComputeTotalWind(GetWindSources(), renderer->GetWorldAABB());
    // The wind is a world-space direction, so the inverse rotation is applied: for a tree turned
    // 180 degrees about Y, wind (1, 0, 0) becomes (-1, 0, 0).
    const Vector3f local = RotateVectorByQuat(Inverse(transform->GetRotation()), wind.wind);
    const FastPropertyName kWind("_Wind");
    ShaderPropertyBlock block;
    const float value[4] = {local.x, local.y, local.z, wind.turbulence};
    block.AddPropertyVector(kWind.index, value);
    const MaterialPropertyBlockView view = block.GetView();
    renderer->SetCustomProperties(&view);
    // Must follow SetCustomProperties, because the hash covers the properties just set.
    renderer->ComputeCustomPropertiesHash();
}

void Tree::InitializeClass()
{
    RegisterMessageHandler(kClassID, kWillRenderObject, &OnWillRenderObjectMessage, kMessageParameterNone);
}

void Tree::RegisterClass()
{
    // The parent class needs its record before Tree is registered under it.
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(Tree), &ProduceObjectOfClass<Tree>, false);
}

void Tree::RegisterClassID() { RegisterClassCallbacks(kClassID, &Tree::RegisterClass, &Tree::InitializeClass, nullptr, nullptr); }
