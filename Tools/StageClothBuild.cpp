/*
 * Builds a hanging cloth, the rail that holds it and a ball that strikes it, and adds them to a
 * serialized scene file. The mesh and the rail are made and added before the cloth, because the
 * cloth component refers to both. The floor becomes the parent of the three objects, while the
 * column and the globe lend layers and materials, and the globe its mesh as well. Local IDs follow
 * the writer's object count. The caller gets no result: a step that fails ends the work early or
 * is logged, and what was added before it stays in the writer.
 */
#include "Tools/StageClothBuild.h"

#include "Runtime/Physics/ConstantForce.h"

#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/ClothRenderer.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/InteractiveCloth.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
// Vertex counts, not cell counts: 13 by 11 gives 143 vertices and 12 by 10 = 120 cells, which with
// both windings make 480 triangles.
constexpr int kCurtainColumns = 13, kCurtainRows = 11;

// The match is exact and case-sensitive, null entries are skipped, and the first of several
// objects with the same name wins.
GameObject* FindCurtainRenderer(const std::vector<GameObject*>& renderers, const char* name)
{
    for (GameObject* gameObject : renderers)
        if (gameObject != nullptr && std::strcmp(gameObject->GetName(), name) == 0)
            return gameObject;
    return nullptr;
}

bool AddCurtainObject(SerializedFileWriter& writer, GameObject& gameObject)
{
    bool added = writer.AddObject(&gameObject, static_cast<int32_t>(writer.GetObjectCount()) + 1);
    // The components are read from the object at this moment, so attach them before calling. The
    // &= does not short-circuit: after one failure the remaining components are still offered to
    // the writer, and the result stays false.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        added &= writer.AddObject(gameObject.GetComponentAtIndex(i), static_cast<int32_t>(writer.GetObjectCount()) + 1);
    return added;
}

// The curtain's grid in its object's space: the top edge along X at y 0, hanging down to -drop,
// facing -Z (the audience); every triangle also wound the other way for the back face.
Mesh* MakeCurtainMesh()
{
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    mesh->SetName("stage curtain");
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uv;
    for (int r = 0; r < kCurtainRows; ++r)
        for (int c = 0; c < kCurtainColumns; ++c)
        {
            // Dividing by the count less one makes the last column and row land exactly on 1.
            // Column 6 of 0 to 12 gives u 0.5 and so x 0; row 10 gives v 1 and so y -1.3, the full
            // drop.
            const float u = float(c) / float(kCurtainColumns - 1), v = float(r) / float(kCurtainRows - 1);
            positions.push_back({(u - 0.5f) * kStageCurtainWidth, -v * kStageCurtainDrop, 0.0f});
            normals.push_back({0, 0, -1});
            // The texture's v runs upwards while the rows run downwards, so the top row gets 1 and
            // the bottom row 0.
            uv.push_back({u, 1 - v});
        }
    std::vector<int32_t> indices;
    for (int r = 0; r + 1 < kCurtainRows; ++r)
        for (int c = 0; c + 1 < kCurtainColumns; ++c)
        {
            // The cell's corners are a top left, b top right, d below a and e below b. Row 1,
            // column 2 gives a = 15, b = 16, d = 28, e = 29.
            const int a = r * kCurtainColumns + c, b = a + 1, d = a + kCurtainColumns, e = d + 1;
            // This pair winds towards -Z, in agreement with the normals; the next line reverses
            // the same two triangles. Both share the vertices, so the back face is lit with the
            // front's normals.
            indices.insert(indices.end(), {a, b, d, b, e, d});
            indices.insert(indices.end(), {a, d, b, b, d, e});
        }
    // The chain stops at the first setter that fails.
    const bool filled = mesh->SetVertices(positions) && mesh->SetNormals(normals) && mesh->SetUV(uv) &&
                        mesh->SetIndices(indices.data(), indices.size(), 0, kMeshTopologyTriangles);
    mesh->RecalculateBounds();
    if (!filled)
    {
        ORVEL_ERROR("Data build: the stage curtain's mesh could not be filled");
        // The caller receives null and could not free the mesh, so it is destroyed here.
        Object::DestroySingleObject(mesh);
        return nullptr;
    }
    return mesh;
}
} // namespace

void AddStageCurtain(SerializedFileWriter& writer, const std::vector<GameObject*>& lobbyRenderers)
{
    if (Object::ClassIDToString(Orvel::InteractiveCloth::kClassID)[0] == '\0' || Object::ClassIDToString(ClothRenderer::kClassID)[0] == '\0')
        return;
    GameObject* floor = FindCurtainRenderer(lobbyRenderers, "Floor");
    GameObject* column = FindCurtainRenderer(lobbyRenderers, "Column");
    GameObject* globe = FindCurtainRenderer(lobbyRenderers, "Globe");
    if (floor == nullptr || column == nullptr || globe == nullptr)
    {
        ORVEL_ERROR("Data build: the stage's floor, column or globe is missing; the stage has no curtain");
        return;
    }
    auto* columnRenderer = static_cast<MeshRenderer*>(column->GetComponentExactClassID(MeshRenderer::kClassID));
    Mesh* mesh = MakeCurtainMesh();
    if (mesh == nullptr || columnRenderer == nullptr || columnRenderer->GetMaterialCount() == 0)
        return;
    // The ID is the number of objects already held plus one: with 40 in the writer the mesh
    // becomes 41.
    if (!writer.AddObject(mesh, static_cast<int32_t>(writer.GetObjectCount()) + 1))
    {
        ORVEL_ERROR("Data build: the stage curtain's mesh could not be added to \"mainData\"");
        return;
    }
    // The rail: a thin static box along the top edge, which the top row of the cloth is pinned to.
    GameObject* rail = CreateChildGameObject("Curtain Rail", floor);
    // The box must exist past this point, because railBox is used below without a null test.
    if (rail == nullptr || AddComponent(*rail, BoxCollider::kClassID) == nullptr)
        return;
    // The constant is a world position, hence SetPosition rather than a local one under the floor.
    // The curtain takes the same point, which lines its top row up with the rail.
    rail->GetTransformPtr()->SetPosition(kStageCurtainTop);
    rail->GetTransformPtr()->SetLocalScale({1, 1, 1});
    rail->SetLayer(column->GetLayer());
    auto* railBox = static_cast<BoxCollider*>(rail->GetComponentExactClassID(BoxCollider::kClassID));
    // The box is 1.1 wide for a curtain of 1.0, so it reaches 0.05 past each end and the corner
    // vertices are not left on its edge.
    railBox->SetSize({kStageCurtainWidth + 0.1f, 0.05f, 0.05f});
    if (!AddCurtainObject(writer, *rail))
        ORVEL_ERROR("Data build: the curtain rail could not be added to \"mainData\"");

    GameObject* curtain = CreateChildGameObject(kStageCurtainName, floor);
    if (curtain == nullptr)
        return;
    for (int classID : {Orvel::InteractiveCloth::kClassID, ClothRenderer::kClassID})
        AddComponent(*curtain, classID);
    curtain->SetLayer(column->GetLayer());
    curtain->GetTransformPtr()->SetPosition(kStageCurtainTop);
    curtain->GetTransformPtr()->SetLocalScale({1, 1, 1});
    auto* cloth = static_cast<Orvel::InteractiveCloth*>(curtain->GetComponentExactClassID(Orvel::InteractiveCloth::kClassID));
    auto* renderer = static_cast<ClothRenderer*>(curtain->GetComponentExactClassID(ClothRenderer::kClassID));
    // The results of AddComponent were not checked, so a component that could not be added shows
    // up here as null and its settings are skipped.
    if (cloth != nullptr)
    {
        // Reset comes first, as it would otherwise put defaults over the values below.
        cloth->Reset();
        cloth->SetMesh(PPtr<Mesh>(mesh));
        cloth->SetThickness(0.04f);
        cloth->SetBendingStiffness(0.2f);
        cloth->SetDamping(0.1f);
        cloth->SetDensity(0.4f);
        // A light draught keeps the cloth alive between knocks.
        cloth->SetRandomAcceleration({1.0f, 0.0f, 3.0f});
        cloth->m_AttachedColliders = {{PPtr<Collider>(railBox), false, false}};
    }
    if (renderer != nullptr)
    {
        renderer->Reset();
        renderer->SetMaterialCount(1);
        // Index 0 exists: a column without materials has already ended the function.
        renderer->SetMaterial(columnRenderer->GetMaterial(0), 0);
        // The curtain keeps moving off screen: the run's frames compare it.
        renderer->SetPauseWhenNotVisible(false);
    }
    if (!AddCurtainObject(writer, *curtain))
        ORVEL_ERROR("Data build: the stage curtain could not be added to \"mainData\"");

    // The ball that knocks it: dropped just in front of the curtain's right half and pushed into it.
    GameObject* ball = CreateChildGameObject("Curtain Ball", floor);
    if (ball == nullptr)
        return;
    for (int classID : {MeshFilter::kClassID, MeshRenderer::kClassID, SphereCollider::kClassID, Rigidbody::kClassID, ConstantForce::kClassID})
        AddComponent(*ball, classID);
    ball->SetLayer(globe->GetLayer());
    // The start is 0.2 right of the curtain's centre and 0.45 in front of it. A radius of 0.5 at
    // scale 0.5 is 0.25, leaving a gap of 0.2 before any scale of the floor. Raise the radius or
    // the scale and that gap shrinks.
    ball->GetTransformPtr()->SetPosition(kStageCurtainBallStart);
    ball->GetTransformPtr()->SetLocalScale({0.5f, 0.5f, 0.5f});
    auto* fromFilter = static_cast<MeshFilter*>(globe->GetComponentExactClassID(MeshFilter::kClassID));
    auto* fromRenderer = static_cast<MeshRenderer*>(globe->GetComponentExactClassID(MeshRenderer::kClassID));
    auto* filter = static_cast<MeshFilter*>(ball->GetComponentExactClassID(MeshFilter::kClassID));
    auto* ballRenderer = static_cast<MeshRenderer*>(ball->GetComponentExactClassID(MeshRenderer::kClassID));
    if (fromFilter != nullptr && filter != nullptr)
        filter->SetSharedMesh(PPtr<Mesh>(fromFilter->GetSharedMesh()));
    if (fromRenderer != nullptr && ballRenderer != nullptr && fromRenderer->GetMaterialCount() > 0)
    {
        ballRenderer->SetMaterialCount(1);
        ballRenderer->SetMaterial(fromRenderer->GetMaterial(0), 0);
    }
    if (auto* sphere = static_cast<SphereCollider*>(ball->GetComponentExactClassID(SphereCollider::kClassID)))
        sphere->SetRadius(0.5f);
    if (auto* body = static_cast<Rigidbody*>(ball->GetComponentExactClassID(Rigidbody::kClassID)))
    {
        body->SetMass(0.5f);
        body->SetDrag(0.3f);
    }
    if (auto* push = static_cast<ConstantForce*>(ball->GetComponentExactClassID(ConstantForce::kClassID)))
    {
        push->Reset();
        // A force of 1 on the mass of 0.5 accelerates the ball by 2 units per second squared along
        // +Z, before drag and contacts.
        push->m_Force = kStageCurtainBallPush;
    }
    if (!AddCurtainObject(writer, *ball))
        ORVEL_ERROR("Data build: the curtain's ball could not be added to \"mainData\"");
}
