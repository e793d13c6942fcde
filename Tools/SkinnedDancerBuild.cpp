/*
 * Builds a small skinned character and stores it in a serialized file. One bone table drives
 * everything: the mesh's bone hashes, the bone game objects and the order of the renderer's bone
 * list, so all three agree on the indices. The mesh is stored first, then its material, then the
 * root game object with its components and last the bones, while one running local ID passes
 * through every step. The renderer, the bones and the script must be set up before the game
 * objects are handed to the writer.
 */
#include "Tools/SkinnedDancerBuild.h"

#include <zlib.h>

#include <cmath>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/GameScriptFields.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DemoMeshesBuild.h"
#include "Tools/ScriptBehaviourBuild.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
// A parent must stand before its children, because the loops below look up a parent's path or game
// object by index while they are still filling their lists. The positions are in the mesh's space,
// not relative to the parent. The head must stay at index 1, which the blend shapes test for, and
// the single root at index 0.
constexpr DancerBone kDancerBones[] = {
    {"Hips", -1, {0.0f, 0.22f, 0.0f}},
    {"Head", 0, {0.0f, 0.47f, 0.0f}},
    {"Left Arm", 0, {-0.13f, 0.46f, 0.0f}},
    {"Right Arm", 0, {0.13f, 0.46f, 0.0f}},
};
// Where the dancer stands: on the floor at the front left, twice the stand-in's size.
constexpr Vector3f kDancerPosition(-2.1f, -1.0f, 4.0f);
constexpr float kDancerScale = 2.0f;
// The centre and radius put the head between y = 0.47 and y = 0.59; both blend shapes measure
// their offsets from these values.
constexpr Vector3f kHeadCentre(0.0f, 0.53f, 0.0f);
constexpr float kHeadRadius = 0.06f;

// The inner call with Z_NULL yields zlib's starting value, which the outer call then carries over
// the bytes of the text.
uint32_t Crc32(const std::string& text)
{
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()),
                                       static_cast<uInt>(text.size())));
}

// Stores the game object and then its components in index order under consecutive IDs. A failed
// add still uses up its ID, and &= lets the remaining objects be tried, so one failure shows only
// in the result.
bool AddObjects(SerializedFileWriter& writer, GameObject& gameObject, int32_t& nextLocalID)
{
    bool added = writer.AddObject(&gameObject, nextLocalID++);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        added &= writer.AddObject(gameObject.GetComponentAtIndex(i), nextLocalID++);
    return added;
}
} // namespace

// The span views the constant table itself, so it stays valid for the whole run.
std::span<const DancerBone> SkinnedDancerBones()
{
    return kDancerBones;
}

Mesh* MakeSkinnedDancerStandIn()
{
    Mesh* mesh = MakeDancerStandIn(0);
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("Dancer Stand-in Skinned");
    // One material draws the whole dancer (SetUpDancerRenderer): its four parts as one sub-mesh, in
    // their order, draw in one call a pass where they took four.
    if (!mesh->SetTriangles(mesh->GetIndices()))
        return mesh;
    // Each bone's hash is that of its path from the avatar root ("Hips/Head"), which is what an
    // avatar skeleton's node ids are, so that an animator over a flattened dancer finds its bones.
    std::vector<uint32_t> hashes;
    // The paths come out as "Hips", "Hips/Head", "Hips/Left Arm" and "Hips/Right Arm"; each child
    // extends its parent's finished entry.
    std::vector<std::string> paths;
    for (const DancerBone& bone : kDancerBones)
    {
        paths.push_back(bone.parent < 0 ? std::string(bone.name) : paths[bone.parent] + "/" + bone.name);
        hashes.push_back(Crc32(paths.back()));
    }
    // The hashes are in table order, the same order as the skin's bone indices, and the first one
    // names the root bone.
    mesh->SetBoneNameHashes(hashes, hashes[0]);

    // The head's vertices (bone 1 alone): "Face.Puff" pushes them out from the head's centre by
    // half its radius, "Face.Stretch" draws them up, the top more than the chin.
    const std::vector<Vector3f> positions = mesh->GetVertices();
    const dynamic_array<BoneInfluence>& skin = mesh->GetSkin();
    BlendShapeData shapes;
    const char* names[] = {"Face.Puff", "Face.Stretch"};
    for (int c = 0; c < 2; ++c)
    {
        MeshBlendShape frame;
        // Both shapes share one vertex list, so each frame records where its own run starts; the
        // count follows once the run is complete.
        frame.firstVertex = static_cast<uint32_t>(shapes.vertices.size());
        for (uint32_t v = 0; v < positions.size() && v < skin.size(); ++v)
        {
            // Only vertices bound wholly to the head move. The loop also stops at the end of the
            // skin, so a mesh without skin data gets empty frames.
            if (skin[v].boneIndex[0] != 1 || skin[v].weight[0] < 1.0f)
                continue;
            const Vector3f offset = positions[v] - kHeadCentre;
            BlendShapeVertex delta;
            delta.index = v;
            // For a vertex at the top of the head, y = 0.59, the offset is 0.06: the puff moves it
            // up by 0.03 and the stretch by 0.5 * (0.06 + 0.06) = 0.06. At the chin, y = 0.47, the
            // stretch gives 0, so the head stays joined to the body.
            delta.vertex = c == 0 ? offset * 0.5f : Vector3f(0.0f, 0.5f * (offset.y + kHeadRadius), 0.0f);
            shapes.vertices.push_back(delta);
        }
        frame.vertexCount = static_cast<uint32_t>(shapes.vertices.size()) - frame.firstVertex;
        MeshBlendShapeChannel channel;
        channel.name = names[c];
        channel.nameHash = Crc32(channel.name);
        // Taken before the frame is pushed, so it is the index the frame is about to get: 0 for
        // the puff, 1 for the stretch.
        channel.frameIndex = static_cast<int32_t>(shapes.shapes.size());
        channel.frameCount = 1;
        shapes.shapes.push_back(frame);
        shapes.fullWeights.push_back(100.0f);
        shapes.channels.push_back(channel);
    }
    mesh->SetBlendShapes(shapes);
    mesh->RecalculateBounds();
    return mesh;
}

// The mesh and the settings are applied even without a shader; the renderer then simply gets no
// material. The mesh must not be null once a shader is given, since its sub-mesh count is read.
void SetUpDancerRenderer(SerializedFileWriter& writer, SkinnedMeshRenderer& renderer, Mesh* mesh, Shader* diffuse,
                         const char* materialName, const ColorRGBAf& tint, std::vector<Object*>& made,
                         int32_t& nextLocalID)
{
    renderer.SetMesh(mesh);
    renderer.SetQuality(4);
    renderer.SetUpdateWhenOffscreen(true);
    renderer.SetReceiveShadows(false);
    if (diffuse == nullptr)
        return;
    Material* material = Material::CreateWithShader(diffuse, 0);
    if (material == nullptr)
        return;
    material->SetName(materialName);
    material->GetSavedProperties().m_Colors[FastPropertyName("_Color")] = tint;
    // Recorded before the add, so that the caller destroys the material even if the file refuses
    // it.
    made.push_back(material);
    if (writer.AddObject(material, nextLocalID++))
    {
        // One slot for each sub-mesh, all sharing the one material. The renderer refers to the
        // material only once it is stored.
        renderer.SetMaterialCount(static_cast<int>(mesh->GetSubMeshCount()));
        for (int m = 0; m < renderer.GetMaterialCount(); ++m)
            renderer.SetMaterial(PPtr<Material>(material), m);
    }
}

bool AddSkinnedDancer(SerializedFileWriter& writer, Shader* diffuse, const std::vector<Object*>& madeObjects,
                      std::vector<Object*>& made)
{
    if (Object::ClassIDToString(SkinnedMeshRenderer::kClassID)[0] == '\0' ||
        Object::ClassIDToString(MonoBehaviour::kClassID)[0] == '\0')
        return false;
    Mesh* mesh = MakeSkinnedDancerStandIn();
    if (mesh == nullptr)
        return false;
    made.push_back(mesh);
    // Numbering goes on from the writer's object count: with 10 objects stored, the mesh gets ID
    // 11. This relies on the earlier IDs running from 1 without gaps.
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    if (!writer.AddObject(mesh, nextLocalID++))
    {
        ORVEL_ERROR("Data build: the skinned dancer's mesh could not be added to \"mainData\"");
        return false;
    }
    GameObject* dancer = CreateGameObjectWithComponentIDs("Skinned Dancer", {SkinnedMeshRenderer::kClassID});
    if (dancer == nullptr)
        return false;
    made.push_back(dancer);
    dancer->SetLayer(8); // the dancers' layer
    Transform* root = dancer->GetTransformPtr();
    root->SetLocalPosition(kDancerPosition);
    root->SetLocalScale(Vector3f(kDancerScale, kDancerScale, kDancerScale));

    auto* renderer = static_cast<SkinnedMeshRenderer*>(dancer->GetComponentExactClassID(SkinnedMeshRenderer::kClassID));
    SetUpDancerRenderer(writer, *renderer, mesh, diffuse, "Skinned Dancer", ColorRGBAf(0.95f, 0.85f, 0.75f, 1.0f), made,
                        nextLocalID);

    // The bones under the dancer, each placed relative to its parent.
    std::vector<GameObject*> bones;
    std::vector<PPtr<Transform>> boneTransforms;
    for (const DancerBone& bone : kDancerBones)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(bone.name, {});
        if (gameObject == nullptr)
            return false;
        Transform* parent = bone.parent < 0 ? root : bones[bone.parent]->GetTransformPtr();
        // The table's positions are absolute, so the parent's is subtracted: the head at 0.47
        // under the hips at 0.22 gets a local height of 0.25.
        const Vector3f parentPosition = bone.parent < 0 ? Vector3f(0, 0, 0) : kDancerBones[bone.parent].position;
        // Re-parenting keeps the world pose: the local placement is set after it.
        gameObject->GetTransformPtr()->SetParent(parent);
        gameObject->GetTransformPtr()->SetLocalPosition(bone.position - parentPosition);
        // Keeping the world pose under a root of scale 2 would leave the bone with a local scale
        // of 0.5; setting 1 lets it grow with the dancer.
        gameObject->GetTransformPtr()->SetLocalScale(Vector3f(1, 1, 1));
        bones.push_back(gameObject);
        boneTransforms.push_back(PPtr<Transform>(gameObject->GetTransformPtr()));
    }
    // The list keeps the table's order, because the skin's vertices name their bones by index into
    // it.
    renderer->SetBones(boneTransforms);
    renderer->SetRootBone(boneTransforms[0]);

    // The game's DancerController turns the bones and changes the face.
    if (!AddDancerControllerScript(*dancer, madeObjects))
        return false;
    // Components are counted at this moment, so the script has to be on the dancer already in
    // order to be stored with it.
    bool added = AddObjects(writer, *dancer, nextLocalID);
    for (GameObject* bone : bones)
        added &= AddObjects(writer, *bone, nextLocalID);
    if (!added)
        ORVEL_ERROR("Data build: the skinned dancer could not be added to \"mainData\"");
    return added;
}

// Searches the made objects for the script asset by class name and adds a behaviour for each
// match. Finding none still returns true: the dancer is then stored without the script.
bool AddDancerControllerScript(GameObject& dancer, const std::vector<Object*>& madeObjects, int danceIndex, const Vector3f* stageMark,
                               float stageTurn)
{
    // The behaviour's stored form carries the fields the script declares after the behaviour's
    // own: without them the player's read of the script's fields would run past the object's bytes.
    for (Object* object : madeObjects)
    {
        // The class ID is tested first, since the cast to MonoScript holds only for objects of
        // exactly that class.
        if (object->GetClassID() != MonoScript::kClassID ||
            static_cast<MonoScript*>(object)->GetScriptClassNameRef() != kDancerControllerClassName)
            continue;
        BuiltScriptBehaviour* behaviour = BuiltScriptBehaviour::Create();
        if (behaviour == nullptr)
        {
            ORVEL_ERROR("Data build: the DancerController behaviour of \"%s\" could not be made", dancer.GetName());
            return false;
        }
        behaviour->SetScriptReference(PPtr<MonoScript>(static_cast<MonoScript*>(object)));
        DancerControllerFields fields;
        fields.danceIndex = danceIndex;
        if (stageMark != nullptr)
        {
            fields.placeOnStage = 1;
            fields.stageMark = *stageMark;
            fields.stageTurn = stageTurn;
        }
        // The writer captures its own copy of the fields, because the local ones are gone when
        // this function returns and the behaviour is written later. It is mutable because Transfer
        // is called on that copy.
        behaviour->SetFieldWriter([fields](BinaryWriteTransfer& transfer) mutable { fields.Transfer(transfer); });
        dancer.AddComponentInternal(behaviour);
    }
    return true;
}
