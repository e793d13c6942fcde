/*
 * Generates a flared tube in code, hangs it on a child of the skinned dancer, binds it to the hips
 * bone and sets it up as cloth. SkirtPoint alone defines the shape; MakeSkirtMesh samples it ring
 * by ring, and AddDancerSkirt fills the cloth's coefficients in the same order, so both depend on
 * the same ring and segment counts. The dancer has to be in the made list beforehand, with its
 * hips as a direct child. No result is returned: a failure ends the work early and the rest of the
 * data build goes on.
 */
#include "Tools/DancerSkirtBuild.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/SkinnedCloth.h"
#include "Tools/SerializedFileWriter.h"
#include "Tools/SkinnedDancerBuild.h"

namespace
{
// The skirt in the dancer's own space (the stand-in stands on y 0, its hips bone at y 0.22): the
// waist ring hugs the hips box, the hem flares out just above the knees' height.
constexpr float kWaistHeight = 0.25f, kHemHeight = 0.07f;
constexpr float kWaistRadiusX = 0.095f, kWaistRadiusZ = 0.065f;
constexpr float kHemRadiusX = 0.17f, kHemRadiusZ = 0.14f;
// Has to agree with the height of the hips bone, since the bind pose is made from it.
constexpr float kHipsHeight = 0.22f;
// How far each ring below the waist may swing from its skinned place (world units; the dancer is
// drawn at twice the stand-in's size).
constexpr float kSwingPerRing = 0.035f;

// Gives a point on an ellipse that widens evenly from waist to hem, with segment 0 towards +Z.
// Ring 2 of 5 at segment 4 of 16 has t = 0.5 and an angle of 90 degrees, which gives x = 0.1325, y
// = 0.16 and z = 0, up to rounding.
Vector3f SkirtPoint(int ring, int segment)
{
    const float t = float(ring) / float(kDancerSkirtRings - 1);
    // The modulo turns segment 16 into segment 0, so the seam copy lands on exactly the same
    // coordinates; the sine of a full turn would be slightly off, and welding relies on equal
    // positions.
    const float angle = 2.0f * kPi * float(segment % kDancerSkirtSegments) / float(kDancerSkirtSegments);
    const float rx = kWaistRadiusX + (kHemRadiusX - kWaistRadiusX) * t, rz = kWaistRadiusZ + (kHemRadiusZ - kWaistRadiusZ) * t;
    return {rx * std::sin(angle), kWaistHeight + (kHemHeight - kWaistHeight) * t, rz * std::cos(angle)};
}

// Rings of segments + 1 vertices (the last a seam copy of the first with u = 1), outward normals,
// triangles wound to face outward, every vertex on the hips bone alone.
Mesh* MakeSkirtMesh()
{
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("dancer skirt");
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uv;
    std::vector<BoneInfluence> skin;
    BoneInfluence hips;
    // The whole weight goes to bone 0, the only entry of the bone list that AddDancerSkirt sets.
    hips.weight[0] = 1.0f;
    hips.boneIndex[0] = 0;
    // 17 vertices per ring, 85 in all.
    const int across = kDancerSkirtSegments + 1;
    for (int r = 0; r < kDancerSkirtRings; ++r)
        for (int s = 0; s < across; ++s)
        {
            const Vector3f p = SkirtPoint(r, s);
            positions.push_back(p);
            // Outward and a little down the flare.
            const Vector3f out = NormalizeSafe(Vector3f(p.x, 0.0f, p.z), Vector3f(0, 0, 1));
            // The positive y tilts the normal upward, as suits a surface that widens downward:
            // over the drop of 0.18 both radii grow by 0.075, a slope of about 0.42.
            normals.push_back(NormalizeSafe(out + Vector3f(0, 0.35f, 0), out));
            uv.push_back({float(s) / float(kDancerSkirtSegments), 1.0f - float(r) / float(kDancerSkirtRings - 1)});
            skin.push_back(hips);
        }
    std::vector<int32_t> indices;
    for (int r = 0; r + 1 < kDancerSkirtRings; ++r)
        for (int s = 0; s < kDancerSkirtSegments; ++s)
        {
            // a and b lie on the upper ring, d and e below them. The first quad has a = 0, b = 1,
            // d = 17 and e = 18, giving the triangles 0, 17, 1 and 1, 17, 18. In the last segment
            // b and e are the seam copies, so no index wraps round.
            const int a = r * across + s, b = a + 1, d = a + across, e = d + 1;
            indices.insert(indices.end(), {a, d, b, b, d, e});
        }
    Matrix4x4f bindPose = Matrix4x4f::identity();
    // A shift alone is enough as long as the bone is not turned in its bind pose: the waist at
    // 0.25 lies 0.03 above the bone.
    bindPose.Get(1, 3) = -kHipsHeight; // from the dancer's space into the hips bone's
    const bool filled = mesh->SetVertices(positions) && mesh->SetNormals(normals) && mesh->SetUV(uv) &&
                        mesh->SetIndices(indices.data(), indices.size(), 0, kMeshTopologyTriangles) && mesh->SetBoneWeights(skin);
    if (!filled)
    {
        ORVEL_ERROR("Data build: the dancer's skirt mesh could not be filled");
        Object::DestroySingleObject(mesh);
        return nullptr;
    }
    mesh->SetBindposes(&bindPose, 1);
    mesh->RecalculateBounds();
    return mesh;
}

// Looks at direct children only, not deeper down, and returns the first match.
Transform* FindChildNamed(Transform& parent, const char* name)
{
    for (int i = 0; i < parent.GetChildrenCount(); ++i)
    {
        Transform* child = parent.GetChild(i);
        if (child != nullptr && child->GetGameObjectPtr() != nullptr && std::strcmp(child->GetGameObjectPtr()->GetName(), name) == 0)
            return child;
    }
    return nullptr;
}
} // namespace

void AddDancerSkirt(SerializedFileWriter& writer, Shader* diffuse, std::vector<Object*>& made)
{
    if (Object::ClassIDToString(Orvel::SkinnedCloth::kClassID)[0] == '\0' ||
        Object::ClassIDToString(SkinnedMeshRenderer::kClassID)[0] == '\0')
        return;
    GameObject* dancer = nullptr;
    for (Object* object : made)
        if (object != nullptr && object->GetClassID() == GameObject::kClassID && std::strcmp(object->GetName(), "Skinned Dancer") == 0)
            dancer = static_cast<GameObject*>(object);
    Transform* hips = dancer != nullptr ? FindChildNamed(*dancer->GetTransformPtr(), "Hips") : nullptr;
    if (hips == nullptr)
    {
        ORVEL_ERROR("Data build: the skinned dancer or its hips are missing; the dancer has no skirt");
        return;
    }
    Mesh* mesh = MakeSkirtMesh();
    if (mesh == nullptr)
        return;
    // Handed to made before it is added to the file, so the caller destroys it even if a later
    // step fails.
    made.push_back(mesh);
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    if (!writer.AddObject(mesh, nextLocalID++))
    {
        ORVEL_ERROR("Data build: the dancer's skirt mesh could not be added to \"mainData\"");
        return;
    }
    // As a child of the dancer the skirt moves with it. The dancer was added to the file earlier,
    // but objects are stored only when the file is written, so its new child is still included.
    GameObject* skirt = CreateChildGameObject(kDancerSkirtName, dancer);
    if (skirt == nullptr)
        return;
    skirt->SetLayer(dancer->GetLayer());
    // No offset and unit scale keep the skirt's space the same as the dancer's, in which
    // SkirtPoint gives its points.
    skirt->GetTransformPtr()->SetLocalPosition(Vector3f(0, 0, 0));
    skirt->GetTransformPtr()->SetLocalScale(Vector3f(1, 1, 1));
    auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(*skirt, SkinnedMeshRenderer::kClassID));
    auto* cloth = static_cast<Orvel::SkinnedCloth*>(AddComponent(*skirt, Orvel::SkinnedCloth::kClassID));
    if (renderer == nullptr || cloth == nullptr)
    {
        ORVEL_ERROR("Data build: the dancer's skirt could not take its renderer and cloth");
        return;
    }
    SetUpDancerRenderer(writer, *renderer, mesh, diffuse, "Dancer Skirt", ColorRGBAf(0.85f, 0.15f, 0.45f, 1.0f), made, nextLocalID);
    // One bone for the mesh's one bind pose; bone index 0 in the skin weights means this entry.
    renderer->SetBones({PPtr<Transform>(hips)});
    renderer->SetRootBone(PPtr<Transform>(hips));

    // Has to come before the setters, as it would put their values back to the defaults.
    cloth->Reset();
    cloth->SetBendingStiffness(0.3f);
    cloth->SetStretchingStiffness(0.9f);
    cloth->SetDamping(0.15f);
    cloth->SetThickness(0.01f);
    cloth->SetRandomAcceleration({2.0f, 0.0f, 2.0f});
    cloth->SetWorldVelocityScale(2.0f);
    cloth->SetWorldAccelerationScale(1.0f);
    // One entry per simulation vertex: the welded rings in order (the seam copies share their
    // first vertex's entry), the waist tied, each ring below freer.
    std::vector<Orvel::ClothConstrainCoefficients>& coefficients = cloth->GetCoefficients();
    // Makes 5 x 16 = 80 entries for the mesh's 85 vertices, the five seam copies having none.
    coefficients.clear();
    for (int r = 0; r < kDancerSkirtRings; ++r)
        for (int s = 0; s < kDancerSkirtSegments; ++s)
        {
            Orvel::ClothConstrainCoefficients c;
            // Ring 0 gets 0 and cannot leave its skinned place; the rings below get 0.035, 0.07,
            // 0.105 and, at the hem, 0.14.
            c.maxDistance = kSwingPerRing * float(r);
            c.maxDistanceBias = 0.0f;
            c.collisionSphereRadius = 0.15f;
            c.collisionSphereDistance = 0.0f;
            coefficients.push_back(c);
        }
    bool added = writer.AddObject(skirt, nextLocalID++);
    for (int i = 0; i < skirt->GetComponentCount(); ++i)
        added &= writer.AddObject(skirt->GetComponentAtIndex(i), nextLocalID++);
    if (!added)
        ORVEL_ERROR("Data build: the dancer's skirt could not be added to \"mainData\"");
}
