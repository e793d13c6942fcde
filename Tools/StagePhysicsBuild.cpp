#include "Tools/StagePhysicsBuild.h"

#include <cstring>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
constexpr float kStagePropRadius = 0.25f;

GameObject* FindStageRenderer(const std::vector<GameObject*>& renderers, const char* name)
{
    for (GameObject* gameObject : renderers)
        if (gameObject != nullptr && std::strcmp(gameObject->GetName(), name) == 0)
            return gameObject;
    return nullptr;
}

bool AddStagePhysicsObject(SerializedFileWriter& writer, GameObject& gameObject)
{
    bool added = writer.AddObject(&gameObject, static_cast<int32_t>(writer.GetObjectCount()) + 1);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        added &= writer.AddObject(gameObject.GetComponentAtIndex(i), static_cast<int32_t>(writer.GetObjectCount()) + 1);
    return added;
}

// A collider-only child of the renderer, at its origin.
template <class ColliderClass>
ColliderClass* AddStageColliderChild(SerializedFileWriter& writer, GameObject& parent, const char* name)
{
    GameObject* child = CreateChildGameObject(name, &parent);
    if (child == nullptr || AddComponent(*child, ColliderClass::kClassID) == nullptr)
        return nullptr;
    // Made at the origin and parented keeping its world place: put it on its parent.
    child->GetTransformPtr()->SetLocalPosition(Vector3f::zero());
    child->GetTransformPtr()->SetLocalRotation(Quaternionf::identity());
    child->SetLayer(parent.GetLayer());
    auto* collider = static_cast<ColliderClass*>(child->GetComponentExactClassID(ColliderClass::kClassID));
    return AddStagePhysicsObject(writer, *child) ? collider : nullptr;
}
} // namespace

const std::vector<StagePropStart>& StagePropStarts()
{
    // Over the dancer's shoulders (its capsule: radius 0.5 about x 0, z 7, top at y 1), each a
    // little off its axis so that it glances off to its side.
    static const std::vector<StagePropStart> s_Starts = {
        {0.42f, 2.4f, 7.0f}, {-0.45f, 3.1f, 7.05f}, {0.3f, 3.9f, 6.8f}, {-0.3f, 4.7f, 7.25f}};
    return s_Starts;
}

void AddStagePhysics(SerializedFileWriter& writer, const std::vector<GameObject*>& lobbyRenderers)
{
    if (Object::ClassIDToString(BoxCollider::kClassID)[0] == '\0' || Object::ClassIDToString(Rigidbody::kClassID)[0] == '\0')
        return;
    GameObject* floor = FindStageRenderer(lobbyRenderers, "Floor");
    GameObject* dancer = FindStageRenderer(lobbyRenderers, "Dancer");
    GameObject* globe = FindStageRenderer(lobbyRenderers, "Globe");
    if (floor == nullptr || dancer == nullptr || globe == nullptr)
    {
        ORVEL_ERROR("Data build: the stage's floor, dancer or globe is missing; the stage has no physics");
        return;
    }
    // The floor plane's collider: a slab whose top is the plane.
    if (BoxCollider* slab = AddStageColliderChild<BoxCollider>(writer, *floor, "Floor Collider"))
    {
        slab->SetSize({10.0f, 0.2f, 10.0f});
        slab->SetCenter({0.0f, -0.1f, 0.0f});
    }
    if (GameObject* plinth = FindStageRenderer(lobbyRenderers, "Plinth"))
        AddStageColliderChild<BoxCollider>(writer, *plinth, "Plinth Collider");
    // The dancer's capsule, as tall as its mesh (2) and as wide (radius 0.5).
    if (CapsuleCollider* capsule = AddStageColliderChild<CapsuleCollider>(writer, *dancer, "Dancer Collider"))
    {
        capsule->SetRadius(0.5f);
        capsule->SetHeight(2.0f);
    }
    // The balls: the globe's mesh and material at half its size, each with its body.
    auto* globeFilter = static_cast<MeshFilter*>(globe->GetComponentExactClassID(MeshFilter::kClassID));
    auto* globeRenderer = static_cast<MeshRenderer*>(globe->GetComponentExactClassID(MeshRenderer::kClassID));
    int index = 0;
    for (const StagePropStart& start : StagePropStarts())
    {
        GameObject* ball = CreateChildGameObject(FormatString("Prop Ball %d", index++).c_str(), floor);
        if (ball == nullptr)
            break;
        for (int classID : {MeshFilter::kClassID, MeshRenderer::kClassID, SphereCollider::kClassID, Rigidbody::kClassID})
            AddComponent(*ball, classID);
        ball->SetLayer(globe->GetLayer());
        Transform& transform = *ball->GetTransformPtr();
        transform.SetPosition({start.x, start.y, start.z});
        transform.SetLocalScale({2.0f * kStagePropRadius, 2.0f * kStagePropRadius, 2.0f * kStagePropRadius});
        auto* filter = static_cast<MeshFilter*>(ball->GetComponentExactClassID(MeshFilter::kClassID));
        auto* renderer = static_cast<MeshRenderer*>(ball->GetComponentExactClassID(MeshRenderer::kClassID));
        if (filter != nullptr && globeFilter != nullptr)
            filter->SetSharedMesh(PPtr<Mesh>(globeFilter->GetSharedMesh()));
        if (renderer != nullptr && globeRenderer != nullptr && globeRenderer->GetMaterialCount() > 0)
        {
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(globeRenderer->GetMaterial(0), 0);
        }
        if (auto* sphere = static_cast<SphereCollider*>(ball->GetComponentExactClassID(SphereCollider::kClassID)))
            sphere->SetRadius(0.5f); // the mesh's radius, under the ball's scale
        if (auto* body = static_cast<Rigidbody*>(ball->GetComponentExactClassID(Rigidbody::kClassID)))
        {
            // Rolling slows on the floor: they come to rest beside the dancer, short of the extras.
            body->SetMass(0.3f);
            body->SetDrag(0.8f);
            body->SetAngularDrag(3.0f);
        }
        if (!AddStagePhysicsObject(writer, *ball))
            ORVEL_ERROR("Data build: the stage's ball \"%s\" could not be added to \"mainData\"", ball->GetName());
    }
}
