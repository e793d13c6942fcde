// A skinned cube on both OpenGL ES devices: its upper half follows a bone turned and raised, its
// lower half a bone at rest, drawn in the colours of its skinned normals. The per-frame skinning
// batch deforms it with the player setting "gpuSkinning" on: by transform feedback on ES 3.0, by
// the CPU skinning jobs on ES 2.0; the two references must show the same figure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Golden/GoldenImage.h"
#include "Tests/Golden/GoldenRender.h"

namespace
{
// The object-space normal as a colour.
constexpr const char* kNormalColourShader = R"(Shader "Golden/Normal Colour" {
    SubShader {
        Tags { "Queue" = "Geometry" "RenderType" = "Opaque" }
        Pass {
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec3 colour;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; colour = _glesNormal * 0.5 + 0.5; }
#endif
#ifdef FRAGMENT
varying lowp vec3 colour;
void main() { gl_FragColor = vec4(colour, 1.0); }
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec3 colour;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; colour = _glesNormal * 0.5 + 0.5; }
#endif
#ifdef FRAGMENT
in lowp vec3 colour;
out lowp vec4 fragColor;
void main() { fragColor = vec4(colour, 1.0); }
#endif
"
                }
            }
        }
    }
})";

// Runs each test on the device its parameter names, with a PlayerSettings object of its own put in
// the manager context for the length of the test. Objects made through the two helpers are
// recorded by ID and destroyed in TearDown, even when an ASSERT ends the test early.
class SkinnedGoldenTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        std::string error;
        ASSERT_TRUE(m_Renderer.Begin(GetParam(), &error)) << error;
        m_Settings = NewAsset<PlayerSettings>();
        // On for both devices, so that the choice between GPU and CPU skinning rests on the device
        // and not on the setting.
        m_Settings->SetGPUSkinning(true);
        // The context holds one manager per slot; the previous one is kept here and put back
        // before this fixture's settings object is destroyed.
        m_SavedSettings = GetManagerFromContext(ManagerContext::kPlayerSettings);
        SetManagerInContext(ManagerContext::kPlayerSettings, m_Settings);
    }
    void TearDown() override
    {
        // Game objects go first, since the skinned renderer among them still refers to the mesh
        // and material in the asset list.
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        SetManagerInContext(ManagerContext::kPlayerSettings, m_SavedSettings);
        for (int id : m_Assets)
            if (Object* object = Object::IDToPointer(id))
                Object::DestroySingleObject(object);
        m_Renderer.End();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a scene left objects alive";
    }

    // Makes an object of any class that has a kClassID and leaves it to the fixture: callers use
    // the pointer but must not destroy the object.
    template <class T>
    T* NewAsset()
    {
        T* object = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Assets.push_back(object->GetInstanceID());
        return object;
    }
    // The transform comes with the game object and need not be listed, which is why the bones
    // below can pass an empty component list.
    GameObject& NewGameObject(const char* name, std::initializer_list<int> components, const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, components);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        gameObject->GetTransformPtr()->SetPosition(position);
        return *gameObject;
    }

    GoldenRenderer m_Renderer;
    PlayerSettings* m_Settings = nullptr;
    GameManager* m_SavedSettings = nullptr;
    std::vector<int> m_GameObjects;
    std::vector<int> m_Assets;
    int m_ObjectCountAtStart = 0;
};

// Poses two bones, skins the cube, draws it, then skins and draws it again from the same pose. The
// two frames must be equal, and the first must match the device's reference.
TEST_P(SkinnedGoldenTest, TwoBoneCubeThroughTheSkinningBatch)
{
    GameObject& cameraObject = NewGameObject("Camera", {Camera::kClassID}, Vector3f(0.0f, 0.6f, -3.0f));
    // The camera stands 0.6 up and 3 back. A downward pitch of 0.2 radians drops the view by about
    // 3 * tan(0.2) = 0.61 over that distance, so it looks almost exactly at the origin, where the
    // cube is.
    cameraObject.GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(0.2f, 0.0f, 0.0f)));
    auto& camera = *static_cast<Camera*>(cameraObject.GetComponentExactClassID(Camera::kClassID));
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.15f, 1.0f));

    Mesh& mesh = *NewAsset<Mesh>();
    ASSERT_TRUE(AssignPrimitiveMeshData(mesh, MakePrimitiveMeshData(PrimitiveMeshShape::kCube)));
    const std::vector<Vector3f> positions = mesh.GetVertices();
    std::vector<BoneInfluence> skin(positions.size());
    for (size_t v = 0; v < positions.size(); ++v)
    {
        // Each vertex follows one bone with full weight, so nothing is blended at a vertex. The
        // side faces have corners on both bones and are stretched and twisted between them. A
        // vertex at exactly y = 0 would stay with the lower bone.
        skin[v].boneIndex[0] = positions[v].y > 0.0f ? 1 : 0;
        skin[v].weight[0] = 1.0f;
    }
    ASSERT_TRUE(mesh.SetBoneWeights(skin));
    // One per bone, in bone order. Identity means that the mesh's coordinates are already the
    // bone's own, so the bone's transform alone places the vertex: an upper one is rotated about
    // the origin and then raised by 0.35.
    mesh.SetBindposes({Matrix4x4f::identity(), Matrix4x4f::identity()});

    Shader& shader = *NewAsset<Shader>();
    shader.SetScript(kNormalColourShader, false);
    Material* material = Material::CreateWithShader(&shader, 0);
    // The material is not made by NewAsset, so its ID has to be recorded by hand; otherwise it
    // would outlive the test and fail the object count.
    m_Assets.push_back(material->GetInstanceID());

    GameObject& body = NewGameObject("Body", {SkinnedMeshRenderer::kClassID}, Vector3f(0, 0, 0));
    GameObject& lower = NewGameObject("Lower", {}, Vector3f(0, 0, 0));
    GameObject& upper = NewGameObject("Upper", {}, Vector3f(0.0f, 0.35f, 0.0f));
    upper.GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(0.0f, 0.7f, 0.3f)));
    auto& renderer = *static_cast<SkinnedMeshRenderer*>(body.GetComponentExactClassID(SkinnedMeshRenderer::kClassID));
    renderer.SetQuality(1);
    renderer.SetMesh(&mesh);
    // The order gives the bone indices used in the weights: 0 is the lower bone at rest, 1 the
    // raised and turned one.
    renderer.SetBones({PPtr<Transform>(lower.GetTransformPtr()), PPtr<Transform>(upper.GetTransformPtr())});
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(material), 0);
    // As the player's frame has it: seen by a camera, then skinned by the batch before the cameras
    // draw.
    renderer.RendererBecameVisible();
    // Has to run before the frame is drawn, as it produces the deformed vertices; the check below
    // expects the vertex buffer to exist by then.
    SkinnedMeshRenderer::UpdateAllSkinning(1, nullptr);
    ASSERT_NE(renderer.GetVBO(), nullptr);
    // ES 2.0 has no transform feedback, so there the info must be null although the setting is on.
    // This catches a run on ES 3.0 that quietly took the CPU path and still drew the right
    // picture.
    EXPECT_EQ(renderer.GetGPUSkinningInfo() != nullptr, GetParam() == 3) << "transform feedback on ES 3.0 only";

    const GoldenImage first = m_Renderer.RenderFrame();
    // Skinning is repeated as well as drawing, so the comparison also covers a second pass over
    // buffers that already exist.
    SkinnedMeshRenderer::UpdateAllSkinning(1, nullptr);
    const GoldenImage second = m_Renderer.RenderFrame();
    ASSERT_FALSE(first.rgba.empty()) << "the frame could not be read back";
    EXPECT_TRUE(first.rgba == second.rgba) << "two skinned frames of one pose differ";
    EXPECT_TRUE(MatchesGoldenReference("skinned-cube-" + GoldenDeviceName(GetParam()), first, {2, 8}, DefaultGoldenFolders(),
                                       IsGoldenUpdateRequested()));
}

// 3 and 2 choose the ES 3.0 and ES 2.0 devices; the device's name becomes the test's suffix and
// part of the reference name.
INSTANTIATE_TEST_SUITE_P(Devices, SkinnedGoldenTest, ::testing::Values(3, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return GoldenDeviceName(info.param); });
} // namespace
